#pragma once

#include <QString>
#include <string_view>

// The built-in English texts of the application's string tables, by id, and
// the lookup that prefers a loaded table's translation. Shared by the texts
// of LocalizedStrings; no one else needs them.
namespace LocalizedStrings::tables {

// qtTrId answers with the key itself when no table has it: the default then.
QString lookup(const char* key, const QString& translated, const QString& fallback);
// `text` with "%1" replaced by `a1`.
QString arg(QString text, const QString& a1);
// The text of `id` from the loaded tables, else its built-in default.
QString text(const char* id);
// The built-in default of `id`; nullptr for an id the table lacks.
const char* defaultText(std::string_view id);

struct StepLabel {
    std::string_view key;
    const char* id;
    const char* text;  // the default
};
// The words of a step key of the framework; nullptr for a key without any.
const StepLabel* findStepLabel(std::string_view key);

}  // namespace LocalizedStrings::tables

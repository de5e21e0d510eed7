// The closing summary of a run that hid personal data, as the customer
// reads it in English and German: what was hidden, counted per kind; the
// files hiding failed for, counted and named as a failure with why, before
// the files never taken (databases and other binaries), counted and named.
// And the string tables behind every summary line: the English one reads as
// the built-in texts, the German one has its ids.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>
#include <QXmlStreamReader>
#include <map>

#include "LocalizedStrings.h"
#include "StringTables.h"

namespace {

using Report = kelvarin::RedactionReport;

// Marks the report as performed, so a report with empty lists stands for a run that hid nothing
// because it found nothing, as the two "nothing found" cases expect. The arguments are taken by
// value and moved in, so the cases can pass braced lists straight from the table.
Report report(std::vector<Report::KindCount> counts, std::vector<Report::LeftOut> leftOut) {
    Report r;
    r.performed = true;
    r.counts = std::move(counts);
    r.leftOut = std::move(leftOut);
    return r;
}

// No third member here, and the cases expect such an entry under "Left out on purpose", with its
// path alone and without the reason text.
const Report::LeftOut kDatabase{"system/TCC.db", "not rewritable"};
const Report::LeftOut kHistory{"browsers/safari/History.db", "not rewritable"};
// The third member, true, marks a failure: the cases expect this file under the "Hiding personal
// data failed" heading, with the reason reworded as "personal data stayed in it and could not be
// hidden".
const Report::LeftOut kStillPersonal{"preferences/user/com.vandrell.agent.plist",
                                     "still holds a personal value", true};
// Also a failure, but with the other reason, so the cases cover both wordings put in brackets
// after a path.
const Report::LeftOut kUnchecked{"extra/notes.txt", "could not be checked", true};

}  // namespace

TEST(RedactionSummary, SaysWhatWasHiddenAndCountsAndNamesWhatWasLeftOut) {
    struct Case {
        const char* name;
        const char* table;  // nullptr: the built-in English
        Report report;
        // One entry per line of the summary, in order and in UTF-8; the two leading spaces of the
        // file lines count as well.
        std::vector<const char*> lines;
    };
    // How numbers map to text: {"account", 1, 9} must read "1 account", so the first number is
    // shown and the second appears nowhere. Zero takes the plural ("0 host names"), and a fourth
    // member of false replaces the number with "could not be read, not hidden". Where left-out
    // files are mixed, as in database, failure, history, the failure moves to the front and the
    // other two keep their order.
    const Case cases[] = {
        {"healthy: one and other forms, 0 too, a kind the Mac would not tell",
         nullptr,
         report({{"account", 1, 9},
                 {"host name", 0, 0},
                 {"serial number", 0, 0, false},
                 {"IPv4 address", 3, 4}},
                {}),
         {"Personal data was hidden behind placeholders: 1 account, 0 host names, serial number "
          "(could not be read, not hidden), 3 IPv4 addresses."}},
        {"nothing found", nullptr, report({}, {}), {"No personal data was found to hide."}},
        {"a failure comes first, counted and named with why; then the files never taken",
         nullptr,
         report({{"e-mail address", 2, 2}}, {kDatabase, kStillPersonal, kHistory}),
         {"Personal data was hidden behind placeholders: 2 e-mail addresses.",
          "Hiding personal data failed for 1 file, so it was left out of the archive:",
          "  preferences/user/com.vandrell.agent.plist (personal data stayed in it and could not "
          "be hidden)",
          "Left out on purpose: 2 files in which personal data cannot be hidden (databases and "
          "other binary files):",
          "  system/TCC.db", "  browsers/safari/History.db"}},
        {"two failures, one file never taken",
         nullptr,
         report({{"MAC address", 1, 1}}, {kUnchecked, kStillPersonal, kDatabase}),
         {"Personal data was hidden behind placeholders: 1 MAC address.",
          "Hiding personal data failed for 2 files, so they were left out of the archive:",
          "  extra/notes.txt (it could not be checked for personal data)",
          "  preferences/user/com.vandrell.agent.plist (personal data stayed in it and could not "
          "be hidden)",
          "Left out on purpose: 1 file in which personal data cannot be hidden (a database or "
          "other binary file):",
          "  system/TCC.db"}},
        {"the English table says the same",
         ":/i18n/vandrell_en.qm",
         report({{"account", 2, 2}}, {kStillPersonal}),
         {"Personal data was hidden behind placeholders: 2 accounts.",
          "Hiding personal data failed for 1 file, so it was left out of the archive:",
          "  preferences/user/com.vandrell.agent.plist (personal data stayed in it and could not "
          "be hidden)"}},
        {"German: healthy",
         ":/i18n/vandrell_de.qm",
         report({{"account", 1, 9},
                 {"full name", 2, 2},
                 {"provisioning ID", 0, 0, false},
                 {"Wi-Fi network", 0, 0}},
                {}),
         {"Persönliche Daten wurden durch Platzhalter ersetzt: 1 Benutzerkonto, 2 vollständige "
          "Namen, Bereitstellungs-ID (nicht lesbar, nicht ausgeblendet), 0 WLAN-Netze."}},
        {"German: nothing found",
         ":/i18n/vandrell_de.qm",
         report({}, {}),
         {"Es wurden keine persönlichen Daten zum Ausblenden gefunden."}},
        {"German: a failure and files never taken",
         ":/i18n/vandrell_de.qm",
         report({{"IPv4 address", 1, 1}}, {kHistory, kStillPersonal, kDatabase}),
         {"Persönliche Daten wurden durch Platzhalter ersetzt: 1 IPv4-Adresse.",
          "Das Ausblenden persönlicher Daten ist bei 1 Datei fehlgeschlagen, daher fehlt sie im "
          "Archiv:",
          "  preferences/user/com.vandrell.agent.plist (persönliche Daten blieben darin und "
          "ließen sich nicht ausblenden)",
          "Absichtlich nicht ins Archiv aufgenommen: 2 Dateien, in denen sich persönliche Daten "
          "nicht ausblenden lassen (Datenbanken und andere Binärdateien):",
          "  browsers/safari/History.db", "  system/TCC.db"}},
        {"German: two failures, one file never taken",
         ":/i18n/vandrell_de.qm",
         report({{"host name", 3, 3}}, {kStillPersonal, kUnchecked, kDatabase}),
         {"Persönliche Daten wurden durch Platzhalter ersetzt: 3 Rechnernamen.",
          "Das Ausblenden persönlicher Daten ist bei 2 Dateien fehlgeschlagen, daher fehlen sie "
          "im Archiv:",
          "  preferences/user/com.vandrell.agent.plist (persönliche Daten blieben darin und "
          "ließen sich nicht ausblenden)",
          "  extra/notes.txt (sie konnte nicht auf persönliche Daten geprüft werden)",
          "Absichtlich nicht ins Archiv aufgenommen: 1 Datei, in der sich persönliche Daten "
          "nicht ausblenden lassen (eine Datenbank oder andere Binärdatei):",
          "  system/TCC.db"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case has a fresh translator and no table carries over
        // into the next one.
        QTranslator table;
        if (c.table) {
            // An ASSERT, because comparing texts without the table would only add misleading
            // differences. It ends the whole test, so the cases after a table that does not load
            // are not run.
            ASSERT_TRUE(table.load(QString::fromUtf8(c.table)));
            QCoreApplication::installTranslator(&table);
        }
        // The texts are looked up during this call, so the translator has to be installed before
        // it and may go right after it.
        const QStringList lines = LocalizedStrings::redactionSummary(c.report);
        // Taken out before the comparison, so a following case with a null table gets the built-in
        // English and not this table's language.
        if (c.table) QCoreApplication::removeTranslator(&table);
        QStringList expected;
        for (const char* line : c.lines) expected << QString::fromUtf8(line);
        // Joined into one string, so a missing, extra or misplaced line fails too and the message
        // shows both summaries whole. EXPECT lets the remaining cases run; SCOPED_TRACE names the
        // one that failed.
        EXPECT_EQ(lines.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    }
}

namespace {

// The ids of a string table's source, each with its English text.
std::map<QString, QString> tableTexts(const QString& path) {
    std::map<QString, QString> texts;
    QFile file(path);
    // An unreadable file gives an empty map, which the test below turns into a failure with its
    // ASSERT_FALSE checks.
    if (!file.open(QIODevice::ReadOnly)) return texts;
    QXmlStreamReader xml(&file);
    QString id;
    while (!xml.atEnd()) {
        // False comes back at an end tag as well as at the end of the input, so the loop goes on
        // until atEnd(). That walks nested elements without recursion. A syntax error also makes
        // atEnd() true, which ends the loop with the texts read so far.
        if (!xml.readNextStartElement()) continue;
        if (xml.name() == QLatin1String("message")) {
            // Kept across iterations, since the translation element comes later, nested inside its
            // message.
            id = xml.attributes().value(QLatin1String("id")).toString();
        } else if (xml.name() == QLatin1String("translation")) {
            // Reads up to the closing tag and expects plain text: a child element inside the
            // translation would raise a reader error and end the loop. If an id occurs twice, the
            // later text replaces the earlier one.
            texts[id] = xml.readElementText();
        }
    }
    return texts;
}

}  // namespace

// An English table loaded for an English locale reads as the built-in
// texts (a stale one said "not run" where the run says "stopped"), and the
// German table has every id the English one has.
TEST(StringTables, TheEnglishTableIsTheDefaultsAndTheGermanSharesItsIds) {
    // The macro has to be a string literal, since it is joined with the file name at compile time.
    const auto english = tableTexts(QStringLiteral(VANDRELL_TS_DIR "/vandrell_en.ts"));
    const auto german = tableTexts(QStringLiteral(VANDRELL_TS_DIR "/vandrell_de.ts"));
    ASSERT_FALSE(english.empty());
    ASSERT_FALSE(german.empty());
    int compared = 0;
    // Goes through the English ids, so an id found only in the German table is not reported.
    for (const auto& [id, text] : english) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(german.count(id));
        // Held in a variable because constData() points into it and must stay valid during the
        // lookup.
        const QByteArray key = id.toUtf8();
        // A null result means there is no default text under this id in the tables; its English
        // text is then not compared, though the German id was still required above.
        if (const char* builtIn = LocalizedStrings::tables::defaultText(key.constData())) {
            EXPECT_EQ(text.toStdString(), builtIn);
            ++compared;
        }
    }
    // The tables' texts, not only the inline ones, were looked at.
    EXPECT_GT(compared, 0);
}

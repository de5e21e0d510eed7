// Runs one collection through the application's collector inside the fake
// Mac with a recording observer and prints what a host sees:
//   event <fraction> <stage> <step key>        (one per progress event)
//   label <step key> <English text|-> <German text|->
// A text is "-" when the string table lacks the key's entry.
#include <QCoreApplication>
#include <QTranslator>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>

#include "KelvarinCollector.h"
#include "LocalizedStrings.h"
#include "RebrandData.h"

namespace {

std::string tableText(const char* id, const char* language) {
    QTranslator table;
    if (!table.load(QStringLiteral(":/i18n/vandrell_%1.qm").arg(QLatin1String(language))))
        return "-";
    QCoreApplication::installTranslator(&table);
    QString text = qtTrId(id);
    QCoreApplication::removeTranslator(&table);
    return text == QLatin1String(id) || text.isEmpty() ? "-" : text.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::mutex mutex;
    std::set<std::string> keys;
    // Steps in turn: each one is then once the step the events name (at
    // once, the longest running one is named and the others counted).
    CollectorSettings settings;
    settings.jobs = 1;
    KelvarinCollector collector(std::make_shared<RebrandData>(), settings);
    collector.setProgressObserver([&](const kelvarin::ProgressEvent& e) {
        std::lock_guard<std::mutex> lock(mutex);
        std::cout << "event\t" << e.fraction << "\t" << e.stage << "\t" << e.stepKey << "\n";
        if (!e.stepKey.empty()) keys.insert(e.stepKey);
    });
    collector.collect();
    collector.makeArchive(std::nullopt);
    collector.setProgressObserver({});
    for (const auto& key : keys) {
        const char* id = LocalizedStrings::stepLabelId(key);
        std::cout << "label\t" << key << "\t" << (id ? tableText(id, "en") : "-") << "\t"
                  << (id ? tableText(id, "de") : "-") << "\n";
    }
    return collector.archiveWritten() ? 0 : 1;
}

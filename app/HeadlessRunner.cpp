#include "HeadlessRunner.h"

#include <QStringList>
#include <algorithm>
#include <ostream>

#include "LocalizedStrings.h"
#include "RunSummaryText.h"

bool isValidArchiveName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

namespace {

void drawBar(std::ostream& err, const kelvarin::ProgressEvent& e) {
    constexpr int kWidth = 30;
    int filled = e.total > 0 ? std::clamp(e.done * kWidth / e.total, 0, kWidth) : 0;
    // Carriage return and erase-to-end redraw the one status line in place.
    err << "\r[" << std::string(static_cast<size_t>(filled), '#')
        << std::string(static_cast<size_t>(kWidth - filled), '.') << "] " << e.done << "/"
        << e.total << " " << e.stage << ": " << e.step << "\x1b[K" << std::flush;
}

// Where the mapping of a redacted run went, when one was asked for.
void writeRedactionMap(Collector& collector, const HeadlessOptions& options,
                       const kelvarin::RedactionReport& report, std::ostream& err) {
    if (options.redactionMap && report.performed &&
        !collector.writeRedactionMap(*options.redactionMap)) {
        err << LocalizedStrings::redactionMapNotWritten(
                   QString::fromStdString(*options.redactionMap))
                   .toStdString()
            << "\n";
    }
}

}  // namespace

int runHeadless(Collector& collector, const HeadlessOptions& options, std::ostream& out,
                std::ostream& err) {
    bool drewBar = false;
    collector.setProgressObserver([&](const kelvarin::ProgressEvent& e) {
        if (options.liveProgress) {
            drawBar(err, e);
            drewBar = true;
        } else {
            err << e.done << "/" << e.total << " " << e.stage << ": " << e.step << "\n"
                << std::flush;
        }
    });
    collector.setRedaction(options.redact);
    collector.collect();
    std::string archive = collector.makeArchive(options.archiveName);
    collector.setProgressObserver({});
    if (drewBar) err << "\n";
    // What was hidden and what was left out are part of the closing summary.
    kelvarin::RedactionReport redaction;
    QStringList hidden;
    if (options.redact) {
        redaction = collector.redactionReport();
        hidden = LocalizedStrings::redactionSummary(redaction);
    }
    err << runSummaryText(collector.runSummary(), hidden).toStdString() << std::flush;
    if (options.redact) writeRedactionMap(collector, options, redaction, err);

    if (!collector.archiveWritten()) {
        err << LocalizedStrings::archiveNotWritten(
                   QString::fromStdString(collector.workingDirectory()))
                   .toStdString()
            << "\n";
        return 1;
    }
    out << archive << "\n" << std::flush;
    return 0;
}

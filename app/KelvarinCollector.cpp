/*
 * Carries out the Collector interface by handing each call to the one kelvarin::Kelvarin object it
 * holds. The constructor applies the host's settings once, before a run can start; after that,
 * arguments and results pass through unchanged. No state, check or lock is added here, so call
 * order and use from several threads are governed by the facade alone.
 */
#include "KelvarinCollector.h"

KelvarinCollector::KelvarinCollector(std::shared_ptr<const kelvarin::Rebranding> rebranding,
                                     const CollectorSettings& settings)
    : kelvarin_(std::move(rebranding)) {
    // Set only when a value was given, so an absent one leaves the facade's default in place.
    if (settings.commandTimeout) kelvarin_.setCommandTimeout(*settings.commandTimeout);
    if (settings.jobs) kelvarin_.setJobs(*settings.jobs);
    // Passed on even when empty, unlike the two above, because this setter takes the optional
    // itself.
    kelvarin_.setTimeLimit(settings.timeLimit);
}

void KelvarinCollector::collect() { kelvarin_.collect(); }

std::string KelvarinCollector::makeArchive(const std::optional<std::string>& customArchiveName) {
    // The name is not checked here; isValidArchiveName() has to have passed it beforehand.
    return kelvarin_.makeArchive(customArchiveName);
}

bool KelvarinCollector::archiveWritten() const { return kelvarin_.archiveWritten(); }

std::string KelvarinCollector::workingDirectory() const { return kelvarin_.workingDirectory(); }

bool KelvarinCollector::logs() const { return kelvarin_.logs(); }

void KelvarinCollector::setLogs(bool on) { kelvarin_.setLogs(on); }

void KelvarinCollector::setProgressObserver(kelvarin::ProgressObserver observer) {
    // An empty observer is passed on too; runHeadless() uses that to detach its renderer before it
    // goes away.
    kelvarin_.setProgressObserver(std::move(observer));
}

void KelvarinCollector::cancel() { kelvarin_.cancel(); }

bool KelvarinCollector::wasCancelled() const { return kelvarin_.wasCancelled(); }
kelvarin::RunSummary KelvarinCollector::runSummary() const { return kelvarin_.runSummary(); }

kelvarin::PreflightReport KelvarinCollector::preflight() { return kelvarin_.preflight(); }

void KelvarinCollector::setPreflightChoices(bool wentOnWithoutAccess, bool ignoredSpace) {
    kelvarin_.setPreflightChoices(wentOnWithoutAccess, ignoredSpace);
}

void KelvarinCollector::setRedaction(bool on) { kelvarin_.setRedaction(on); }

kelvarin::RedactionReport KelvarinCollector::redactionReport() const {
    return kelvarin_.redactionReport();
}

bool KelvarinCollector::writeRedactionMap(const std::string& path) const {
    return kelvarin_.writeRedactionMap(path);
}

std::vector<std::string> KelvarinCollector::editionKeyFiles() const {
    return kelvarin_.editionKeyFiles();
}

void KelvarinCollector::setEncryptionKeys(const std::vector<std::string>& keyFiles) {
    kelvarin_.setEncryptionKeys(keyFiles);
}

std::string KelvarinCollector::encryptionKeyProblem() const {
    return kelvarin_.encryptionKeyProblem();
}

std::string KelvarinCollector::fileToSend() const { return kelvarin_.fileToSend(); }

// Drives the framework the way a host does, for runs inside the fake Mac:
//   kelvarin-harness [--archive-name NAME] [--timeout SECONDS] [--no-collect]
//                    [--include NAME=PATH] [--include-contents NAME=TEXT]
//                    [--logs on|off|show] [--logs-only]
//                    [--redact] [--redaction-map FILE] [--jobs N]
//                    [--user-side-bytes N] [--wait-before SECONDS]
//                    [--encrypt-to KEYFILE]...
// Prints the archive path on standard output; exit status 0 when the archive
// was written.
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestEdition.h"
#include "kelvarin/Kelvarin.h"

namespace {

// The shipped edition's values; KH_COMPANY, KH_PREFIX, KH_PARTNER_ID and
// KH_ORLUME_HOST let a test collect for another edition.
std::shared_ptr<kelvarin::test::TestEdition> editionFromEnvironment() {
    auto e = std::make_shared<kelvarin::test::TestEdition>();
    auto set = [](const char* name, std::string& field) {
        if (const char* v = std::getenv(name)) field = v;
    };
    set("KH_COMPANY", e->company);
    set("KH_PREFIX", e->prefix);
    set("KH_PARTNER_ID", e->partner);
    set("KH_ORLUME_HOST", e->host);
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> archiveName;
    bool doCollect = true, logsOnly = false, redact = false;
    std::optional<std::string> redactionMap;
    std::vector<std::pair<std::string, std::string>> includes, contents;
    std::vector<std::string> logsOps;
    std::optional<std::chrono::seconds> timeout;
    std::optional<unsigned> jobs;
    std::optional<uint64_t> userSideBytes;
    int waitBefore = 0;
    std::vector<std::string> encryptTo;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        auto split = [](const std::string& kv) {
            auto eq = kv.find('=');
            return std::make_pair(kv.substr(0, eq),
                                  eq == std::string::npos ? "" : kv.substr(eq + 1));
        };
        if (a == "--archive-name")
            archiveName = next();
        else if (a == "--timeout")
            timeout = std::chrono::seconds(std::stoi(next()));
        else if (a == "--no-collect")
            doCollect = false;
        else if (a == "--include")
            includes.push_back(split(next()));
        else if (a == "--include-contents")
            contents.push_back(split(next()));
        else if (a == "--logs")
            logsOps.push_back(next());
        else if (a == "--logs-only")
            logsOnly = true;
        else if (a == "--redact")
            redact = true;
        else if (a == "--redaction-map")
            redactionMap = next();
        else if (a == "--jobs")
            jobs = static_cast<unsigned>(std::stoul(next()));
        else if (a == "--user-side-bytes")
            userSideBytes = std::stoull(next());
        else if (a == "--wait-before")
            waitBefore = std::stoi(next());
        else if (a == "--encrypt-to")
            encryptTo.push_back(next());
        else {
            std::cerr << "unknown argument " << a << "\n";
            return 2;
        }
    }
    kelvarin::Kelvarin k(editionFromEnvironment());
    if (timeout) k.setCommandTimeout(*timeout);
    if (jobs) k.setJobs(*jobs);
    if (userSideBytes) k.setUserSideByteBound(*userSideBytes);
    for (const auto& op : logsOps) {
        if (op == "on")
            k.setLogs(true);
        else if (op == "off")
            k.setLogs(false);
        else
            std::cout << "logs=" << (k.logs() ? "on" : "off") << "\n";
    }
    if (logsOnly) return 0;
    std::cerr << "working directory: " << k.workingDirectory() << "\n";
    for (const auto& [name, path] : includes) k.includeFile(name, std::filesystem::path(path));
    for (const auto& [name, text] : contents) k.includeFile(name, text);
    k.setRedaction(redact);
    // Set without asking encryptionKeyProblem(): the keys are checked only
    // when the archive is sealed, as a host that skips the check gets it.
    if (!encryptTo.empty()) k.setEncryptionKeys(encryptTo);
    // As a window does until the customer clicks.
    if (waitBefore > 0) std::this_thread::sleep_for(std::chrono::seconds(waitBefore));
    if (doCollect) k.collect();
    std::string archive = k.makeArchive(archiveName);
    for (const auto& c : k.redactionReport().counts) {
        std::cerr << "hidden: " << c.kind << " ";
        if (c.readable)
            std::cerr << c.values << " " << c.occurrences << "\n";
        else
            std::cerr << "could not be read\n";
    }
    for (const auto& item : k.redactionReport().leftOut)
        std::cerr << "left out: " << item.path << " (" << item.reason << ")\n";
    if (redactionMap && !k.writeRedactionMap(*redactionMap)) std::cerr << "map not written\n";
    std::cout << archive << "\n";
    if (std::getenv("KH_PEAK_RSS")) {
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        std::cerr << "peak RSS KiB: " << usage.ru_maxrss << "\n";
    }
    return k.archiveWritten() ? 0 : 1;
}

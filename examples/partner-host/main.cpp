// A partner's host of the framework: its edition's values, one collection,
// the archive's path on standard output.
//   partner-host              collect, archive, print the archive path
//   partner-host --logs on|off   the logs switch only
#include <kelvarin/Kelvarin.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Every value an edition names; the framework holds none of them itself.
class QuentarelEdition final : public kelvarin::Rebranding {
  public:
    std::string companyName() const override { return "Quentarel"; }
    std::string partnerPrefix() const override { return "qs"; }
    std::string partnerIdentifier() const override { return "com.quentarel"; }
    std::string orlumeHost() const override { return "cloud.quentarel.example"; }
    std::string korvoDaemonCoreIssues() const override { return "QSCoreIssuesDaemon"; }
    std::string korvoDaemonUpdate() const override { return "QSUpdDaemon"; }
    std::string korvoDaemonScan() const override { return "QSScanDaemon"; }
    std::string korvoDaemonUpgrade() const override { return "QSUpgDaemon"; }
    std::string korvoKextSafeFiles() const override { return "com.quentarel.SafeFiles"; }
    std::string korvoKextQuillon() const override { return "com.quentarel.Shield"; }
    std::string korvoApp() const override { return "Quentarel Guard"; }
    std::string vpnApp() const override { return "Quentarel VPN"; }
};

}  // namespace

int main(int argc, char** argv) {
    kelvarin::Kelvarin collector(std::make_shared<QuentarelEdition>());
    if (argc == 3 && std::strcmp(argv[1], "--logs") == 0) {
        collector.setLogs(std::strcmp(argv[2], "on") == 0);
        std::cout << (collector.logs() ? "logs on" : "logs off") << "\n";
        return 0;
    }
    if (argc != 1) {
        std::cerr << "usage: " << argv[0] << " [--logs on|off]\n";
        return 2;
    }
    collector.collect();
    std::string archive = collector.makeArchive();
    if (!collector.archiveWritten()) {
        std::cerr << "No archive was written; the data stays in " << collector.workingDirectory()
                  << "\n";
        return 1;
    }
    std::cout << archive << "\n";
    return 0;
}

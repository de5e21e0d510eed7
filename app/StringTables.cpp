#include "StringTables.h"

#include <QCoreApplication>

namespace LocalizedStrings::tables {

namespace {

// Every step a run reports, by the framework's step key.
// clang-format off
const StepLabel kStepLabels[] = {
    {"dumpSystemProfile()", "step.systemreport", "Reading the system report"},
    {"dumpSystemProfile() SPApplicationsDataType", "step.systemreport.applications", "Listing installed applications"},
    {"dumpSystemProfile() SPConfigurationProfileDataType", "step.systemreport.profiles", "Reading configuration profiles"},
    {"dumpSystemProfile() SPFirewallDataType", "step.systemreport.firewall", "Reading the firewall settings"},
    {"dumpSystemProfile() SPHardwareDataType", "step.systemreport.hardware", "Reading the hardware overview"},
    {"dumpSystemProfile() SPiBridgeDataType", "step.systemreport.securitychip", "Reading the security chip details"},
    {"dumpSystemProfile() SPInstallHistoryDataType", "step.systemreport.installhistory", "Reading the installation history"},
    {"dumpSystemProfile() SPInternationalDataType", "step.systemreport.language", "Reading language and region settings"},
    {"dumpSystemProfile() SPNetworkDataType", "step.systemreport.network", "Reading the network settings"},
    {"dumpSystemProfile() SPNetworkLocationDataType", "step.systemreport.locations", "Reading the network locations"},
    {"dumpSystemProfile() SPStorageDataType", "step.systemreport.storage", "Reading disk details"},
    {"dumpSystemProfile() SPSoftwareDataType", "step.systemreport.software", "Reading the macOS version"},
    {"dumpFullDiskAccess()", "step.fulldiskaccess", "Checking which apps have Full Disk Access"},
    {"dumpTop()", "step.top", "Measuring processor and memory use"},
    {"dumpLaunchdPlists()", "step.launchitems", "Listing background services"},
    {"dumpUsers()", "step.users", "Listing user accounts"},
    {"dumpLaunchdConf()", "step.launchdconf", "Reading the startup configuration"},
    {"dumpMalware()", "step.adware", "Looking for known adware"},
    {"dummpAppearanceStyle()", "step.appearance", "Reading the appearance setting"},
    {"dump(command:filename:) ls", "step.keychains", "Listing keychains"},
    {"dump(command:filename:) spctl", "step.gatekeeper", "Checking Gatekeeper"},
    {"dump(command:filename:) csrutil", "step.sip", "Checking System Integrity Protection"},
    {"dump(command:filename:) tmutil", "step.timemachine", "Reading the Time Machine settings"},
    {"dump(command:filename:) fdesetup", "step.filevault", "Checking FileVault"},
    {"dump(command:filename:) kextstat", "step.kexts", "Listing kernel extensions"},
    {"dump(command:filename:) systemextensionsctl", "step.systemextensions", "Listing system extensions"},
    {"dump(command:filename:) launchctl", "step.services", "Listing running system services"},
    {"dump(command:filename:) ps", "step.processes", "Listing running processes"},
    {"dumpKextPolicy()", "step.kextpolicy", "Reading the kernel extension approvals"},
    {"logSafari()", "step.safari", "Checking Safari and its extensions"},
    {"logChrome()", "step.chrome", "Checking Chrome and its extensions"},
    {"logFirefox()", "step.firefox", "Checking Firefox and its extensions"},
    {"copyAppLogs()", "step.productlogs", "Copying the logs of the Vandrell products"},
    {"copyDiagnosticReports()", "step.crashreports", "Copying crash reports"},
    {"copyApplicationSupport()", "step.productdata", "Copying the data of the Vandrell products"},
    {"copyPreferences()", "step.productsettings", "Copying the settings of the Vandrell products"},
    {"getPOSIXPermissions()", "step.permissions", "Checking file permissions of the Vandrell products"},
    {"dumpAppSignatures()", "step.signatures", "Checking code signatures of the Vandrell products"},
    {"dumpAppVersions()", "step.versions", "Reading the versions of the Vandrell products"},
    {"extractOSLog()", "step.unifiedlog", "Reading the system log of the last six hours"},
    {"extractSystemLog()", "step.systemlog", "Reading the system log"},
    {"extractInstallLog()", "step.installlog", "Reading the installation log"},
    {"logTraceroute()", "step.tracecloud", "Tracing the route to the Vandrell cloud"},
    {"collect() korvonix", "step.product.antivirus", "Collecting data of the antivirus"},
    {"extractConsoleXarVersion(in:)", "step.antivirus.console", "Reading the version of the antivirus console"},
    {"copyEngineUpdates(in:)", "step.antivirus.updatereports", "Copying the antivirus update reports"},
    {"tracerouteUpdateServers(in:)", "step.antivirus.traceupdates", "Tracing the route to the update servers"},
    {"copyAvxFiles(in:)", "step.antivirus.state", "Copying the antivirus state"},
    {"copyUpdatePlists(in:)", "step.antivirus.updatesettings", "Copying the antivirus update settings"},
    {"copyEngineVersions(in:)", "step.antivirus.engines", "Reading the versions of the scan engines"},
    {"logScanCacheContents(in:)", "step.antivirus.cache", "Listing the scan cache"},
    {"collect() agent", "step.product.agent", "Collecting data of the agent"},
    {"collect() vpn", "step.product.vpn", "Collecting data of the VPN client"},
    {"collect() mirel", "step.product.parental", "Collecting data of the parental control"},
    {"collect() passwordmanager", "step.product.passwords", "Collecting data of the password manager"},
    {"makeArchive(customArchiveName:)", "step.archive", "Writing the archive to your Desktop"},
};
// clang-format on

}  // namespace

const StepLabel* findStepLabel(std::string_view key) {
    for (const auto& label : kStepLabels) {
        if (label.key == key) return &label;
    }
    return nullptr;
}

namespace {

struct Text {
    std::string_view id;
    const char* text;
};
// clang-format off
const Text kTexts[] = {
    {"status.checking", "Checking access and free space..."},
    {"question.stop", "Stop collecting? The archive will hold only what was collected so far."},
    {"status.stopped", "Collection stopped: the archive holds what was collected before the stop. Archive: %1"},
    {"message.quitsaved", "The archive was saved: %1"},
    {"answer.stop", "Stop"},
    {"answer.goon", "Go on"},
    {"answer.anyway", "Collect anyway"},
    {"answer.cancel", "Cancel"},
    {"menu.logs.tip", "Switches detailed logging of the Vandrell products on or off. Support may ask you to switch it on before you collect."},
    {"progress.stopped", "Stopped"},
    {"progress.line", "[%1] %2% %3"},
    {"outcome.ok", "ok"},
    {"outcome.empty", "nothing found"},
    {"outcome.skipped", "skipped"},
    {"outcome.missing", "not found"},
    {"outcome.denied", "denied"},
    {"outcome.failed", "failed"},
    {"outcome.timeout", "timed out"},
    {"outcome.cancelled", "not run"},
    {"reason.missing", "something it reads is not there"},
    {"reason.denied", "could not read: permission denied"},
    {"reason.timeout", "a tool did not answer in time and was stopped"},
    {"reason.failed", "could not be done"},
    {"reason.cancelled", "the run was stopped before this step"},
    {"reason.samename", "a report of the same name is already there"},
    {"reason.archive", "the archive could not be written"},
    {"summary.problem", "%1: %2 (%3)"},
    {"summary.productstep", "%1 (%2)"},
    {"summary.notrun.one", "1 step did not run: the collection was stopped."},
    {"summary.notrun", "%1 steps did not run: the collection was stopped."},
    {"product.korvonix", "Antivirus"},
    {"product.agent", "Agent"},
    {"product.vpn", "VPN client"},
    {"product.mirel", "Parental control"},
    {"product.passwordmanager", "Password manager"},
    {"kind.account", "account"},
    {"kind.fullname", "full name"},
    {"kind.home", "home folder"},
    {"kind.host", "host name"},
    {"kind.serial", "serial number"},
    {"kind.hwuuid", "hardware UUID"},
    {"kind.udid", "provisioning ID"},
    {"kind.wifi", "Wi-Fi network"},
    {"kind.ipv4", "IPv4 address"},
    {"kind.ipv6", "IPv6 address"},
    {"kind.mac", "MAC address"},
    {"kind.email", "e-mail address"},
    {"leftout.notrewritable", "cannot be rewritten safely"},
    {"leftout.personal", "still holds a personal value"},
    {"leftout.uncheckable", "could not be checked"},
    {"notwritten.archiver", "No archive was written: the archiver failed."},
    {"notwritten.save", "No archive was written: it could not be saved in %1."},
    {"notwritten.save.desktop", "No archive was written: it could not be saved on your Desktop."},
    {"notwritten.redaction", "No archive was written: personal data could not be hidden safely."},
    {"notwritten.unknown", "No archive was written."},
    {"notwritten.sealing", "No archive was written: it could not be encrypted for support."},
    {"todo.sealing", "What to do: check the support key files you were given, then collect again."},
    {"todo.archiver", "What to do: make room on the disk of the temporary folder, then collect again."},
    {"todo.save", "What to do: make sure your Desktop has free space and that you may write to it, then collect again."},
    {"todo.redaction", "What to do: collect again; if this happens again, tell Vandrell support."},
    {"kept.user", "The collected data stays in the folder %1."},
    {"kept.admin", "The collected data stays in the folder %1. That folder belongs to the administrator of this Mac (root), so you cannot open it: tell Vandrell support its name, and support will ask your administrator to send it."},
    {"preflight.noaccess.user", "VandrellProfiler cannot read data that macOS protects with Full Disk Access, so the archive will lack it. To grant the access: open System Settings > Privacy & Security > Full Disk Access, switch on VandrellProfiler (add it with + if it is not listed), then start VandrellProfiler again."},
    {"preflight.noaccess.admin", "This run cannot read data that macOS protects with Full Disk Access, so the archive will lack it. Give Full Disk Access to the program that starts it (for example Terminal) in System Settings > Privacy & Security > Full Disk Access."},
    {"preflight.goon", "Collect without Full Disk Access?"},
    // The terminal's answer keys: the first letter of "yes" (upper case: the
    // default) and of "no" in the language of the question.
    {"preflight.goon.keys", "[Y/n]"},
    {"preflight.nospace", "Not enough free space: the collection needs about %1 in %2, and there are %3 free."},
    {"preflight.keys", "The archive could not be encrypted for support (%1): a check before collecting refused the run; nothing was collected. What to do: check the support key files you were given, then collect again."},
    {"preflight.noplace", "This run as root found no folder that only root can change, so it does not start: %1 or a folder above it can be written by others. Nothing was collected. What to do: make sure only root can write to %1 and the folders above it, then collect again."},
    {"preflight.nospace.todo", "Free some space, then collect again."},
    {"preflight.nospace.ignore", "Free some space, then collect again, or start with --ignore-space to collect anyway."},
    {"signal.stopping", "Stopping: the archive will hold what was collected so far (a second signal quits at once)."},
    {"signal.quit", "Quit at once; the collected data stays in %1"},
    {"summary.denied.plain", "Some data could not be read: access was denied (the steps are listed below)."},
    {"summary.denied.admin", "Some data could not be read: access was denied. Give Full Disk Access to the program that starts this run (for example Terminal) in System Settings, Privacy & Security, then run it again."},
    {"usage.error", "%1 (see --help)"},
    {"usage.unexpected", "unexpected argument \"%1\""},
    {"usage.headlessonly", "%1 applies to --headless only"},
    {"usage.seconds", "%1 needs a positive number of seconds"},
    {"usage.jobs", "%1 needs a whole number from 1 to %2"},
    {"usage.archivename", "invalid archive name \"%1\": give a plain file name without \"/\""},
    {"usage.needs", "%1 needs %2"},
    {"usage.exclusive", "%1 and %2 exclude each other"},
    {"usage.exits", "Exit status:\n  0  the archive was written (and sent, when asked)\n  1  no archive was written; the collected data stays in the folder named\n  2  the command line is wrong, or there is no display for the window\n  3  the run was stopped; the archive holds what was collected before the stop\n  4  the archive was written (or, with --send, exists) but was not sent\n  5  a check before the run refused it; nothing was collected\n"},
    {"message.nodisplay", "There is no display to show the window on; use --headless to collect without a window."},
    {"message.noroute", "The standard output and error could not be set up; nothing was collected."},
    {"send.noarchive", "There is no archive at %1; nothing was sent."},
    {"preflight.declined", "Nothing was collected: you chose not to collect without Full Disk Access."},
};
// clang-format on

}  // namespace

QString lookup(const char* key, const QString& translated, const QString& fallback) {
    if (translated.isEmpty() || translated == QLatin1String(key)) return fallback;
    return translated;
}

const char* defaultText(std::string_view id) {
    for (const auto& t : kTexts) {
        if (t.id == id) return t.text;
    }
    return nullptr;
}

QString text(const char* id) {
    const char* fallback = defaultText(id);
    if (!fallback) return QString::fromUtf8(id);
    return lookup(id, qtTrId(id), QString::fromUtf8(fallback));
}

}  // namespace LocalizedStrings::tables

/*
 * Holds the fixed English wording of the application in two constant tables, one for step names
 * and one for all other texts, and puts a translation in front of it at the moment a text is asked
 * for. A request by id first finds the English default, then asks Qt for the translation, and
 * falls back to the default when Qt has none. Placeholders such as "%1" pass through this
 * untouched and are filled afterwards, so that a translation may move them within the sentence.
 * Nothing is cached or changed here: calls need no order among themselves, and a translator
 * installed later takes effect with the next call.
 */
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

// The whole key must match, including what follows the function name. "dump(command:filename:)
// spctl" gives the entry with the id "step.gatekeeper", while "dump(command:filename:)" alone
// gives nullptr, since no entry has just that key. The result points into a constant table that
// lives as long as the program, so a caller may keep it and must not free it. The entry holds the
// untranslated default; translating is left to the caller, which can also build further ids from
// the entry's id, as summaryStepLabel does by appending ".summary".
const StepLabel* findStepLabel(std::string_view key) {
    // The loop variable has to stay a reference, because its address is what the function returns.
    // With a copy, the pointer would lead to a local object that is gone once the function has
    // returned.
    for (const auto& label : kStepLabels) {
        // Compares length and characters, not addresses, so the key may be a slice of a longer
        // string without a terminating zero. Case and spaces count. Were a key entered twice, the
        // earlier entry would win and the later one would never be reached.
        if (label.key == key) return &label;
    }
    // An unknown key is an ordinary result that callers have to test for. summaryStepLabel then
    // builds its id from the stage: an unknown key in the stage "apps" leads to
    // "step.stage.apps.summary", and a stage other than browsers, apps or archive counts as
    // "system".
    return nullptr;
}

namespace {

// One row of the table of defaults. A new text needs a row here before text() can show it, even if
// the translation tables already have its id. Rows are found by id alone, so their order matters
// only between rows with the same id, where the first one counts.
struct Text {
    // Must be the very id that the translation tables use, since text() passes the same string to
    // defaultText() and to qtTrId().
    std::string_view id;
    // Zero-terminated UTF-8, as QString::fromUtf8 expects it here. The numbered markers are a
    // contract with the callers, which replace them by number: a marker that no caller fills is
    // shown as it stands. The texts under "kind." carry two forms parted by a bar, which
    // redactionCount splits: from "account|accounts" a count of 1 takes "account", and 0 or 2
    // takes "accounts". Without a bar the whole text serves for every count.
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
    {"progress.ended", "%1: finished"},
    {"progress.bar", "%p%"},
    {"outcome.ok", "ok"},
    {"outcome.empty", "nothing found"},
    {"outcome.skipped", "skipped"},
    {"outcome.missing", "not found"},
    {"outcome.denied", "denied"},
    {"outcome.failed", "failed"},
    {"outcome.timeout", "timed out"},
    {"outcome.cancelled", "stopped"},
    {"reason.missing", "something it reads is not there"},
    {"reason.denied", "could not read: permission denied"},
    {"reason.timeout", "a tool did not answer in time and was stopped"},
    {"reason.failed", "could not be done"},
    {"reason.cancelled", "the run was stopped before this step"},
    {"reason.samename", "a report of the same name is already there"},
    {"reason.archive", "the archive could not be written"},
    {"summary.problem", "%1: %2 (%3)"},
    {"summary.productstep", "%1 (%2)"},
    {"summary.notrun.one", "1 step did not start: the collection was stopped before it."},
    {"summary.notrun", "%1 steps did not start: the collection was stopped before them."},
    {"outcome.cut", "cut short"},
    {"reason.cut", "stopped with the collection; what it had read is in the archive"},
    {"reason.rootonly", "only a run as administrator (root) may read it; support rarely needs it"},
    {"reason.skipped", "not needed on this Mac"},
    {"size.bytes", "%1 bytes"},
    {"product.korvonix", "Antivirus"},
    {"product.agent", "Agent"},
    {"product.vpn", "VPN client"},
    {"product.mirel", "Parental control"},
    {"product.passwordmanager", "Password manager"},
    {"kind.account", "account|accounts"},
    {"kind.fullname", "full name|full names"},
    {"kind.home", "home folder|home folders"},
    {"kind.host", "host name|host names"},
    {"kind.serial", "serial number|serial numbers"},
    {"kind.hwuuid", "hardware UUID|hardware UUIDs"},
    {"kind.udid", "provisioning ID|provisioning IDs"},
    {"kind.wifi", "Wi-Fi network|Wi-Fi networks"},
    {"kind.ipv4", "IPv4 address|IPv4 addresses"},
    {"kind.ipv6", "IPv6 address|IPv6 addresses"},
    {"kind.mac", "MAC address|MAC addresses"},
    {"kind.email", "e-mail address|e-mail addresses"},
    {"redaction.hidden", "Personal data was hidden behind placeholders: %1."},
    {"redaction.none", "No personal data was found to hide."},
    {"redaction.unreadable", "%1 (could not be read, not hidden)"},
    {"redaction.failed.one", "Hiding personal data failed for 1 file, so it was left out of the archive:"},
    {"redaction.failed", "Hiding personal data failed for %1 files, so they were left out of the archive:"},
    {"redaction.item", "%1 (%2)"},
    {"leftout.personal", "personal data stayed in it and could not be hidden"},
    {"leftout.uncheckable", "it could not be checked for personal data"},
    {"redaction.omitted.one", "Left out on purpose: 1 file in which personal data cannot be hidden (a database or other binary file):"},
    {"redaction.omitted", "Left out on purpose: %1 files in which personal data cannot be hidden (databases and other binary files):"},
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
    {"usage.exits", "Exit status:\n  0  the archive was written (and sent, when asked)\n  1  no archive was written; the collected data stays in the folder named\n  2  the command line is wrong, or there is no display for the window\n  3  the run was stopped; the archive holds what was collected before the stop\n  4  the archive was written (or, with --send, exists) but was not sent\n  5  a check before the run refused it; nothing was collected\n  128+N  a second stop signal N ended the program at once; the working folder stays\n"},
    {"usage.unknown", "unknown option %1"},
    {"usage.retries", "--upload-retries needs a whole number from 0 to 1000"},
    {"usage.retrytime", "--upload-retry-time needs a positive number of seconds"},
    {"usage.needsupload", "%1 needs --upload or --send"},
    {"usage.noaddress", "no upload address: give --upload URL"},
    {"usage.https", "the upload address must begin with https://"},
    {"usage.nocode", "no upload code: set VANDRELL_UPLOAD_CODE or give --upload-code-file FILE"},
    {"usage.codefile", "the upload code file %1 was not taken: %2"},
    {"usage.proxyfile", "the proxy credentials file %1 was not taken: %2"},
    {"usage.cafile", "the CA file %1 was not taken: %2"},
    {"file.missing", "it does not exist"},
    {"file.maynotread", "you may not read it"},
    {"file.symlink", "it is a symbolic link"},
    {"file.notregular", "it is not a regular file"},
    {"file.toolarge", "it is larger than %1"},
    {"file.userrights", "it could not be opened with %1's rights"},
    {"file.notroots", "a run as root takes only a file of root's that no one else may write"},
    {"file.unreadable", "it could not be read"},
    {"file.empty", "its first line is empty"},
    {"help.description", "Collects diagnostic information about this Mac and the Vandrell products into a zip archive on the Desktop."},
    {"help.help", "Show this help, the exit statuses included."},
    {"help.version", "Show the version."},
    {"help.headless", "Run one collection without a window: progress on standard error, the archive path on standard output."},
    {"help.archivename", "Name of the archive on the Desktop, without \".zip\" (headless only)."},
    {"help.commandtimeout", "Time bound of every tool a collection starts, in seconds (default %1); the archive step gets at least the default."},
    {"help.jobs", "How many tools a collection runs at once (default %1); 1 runs every step in turn."},
    {"help.timelimit", "Bound of the whole collection, in seconds: when it expires the run stops and the archive holds what was collected (exit status 3; headless only)."},
    {"help.redact", "Hide personal data (names, host, serial number, addresses, e-mail addresses) behind placeholders before the archive is written (headless only)."},
    {"help.redactionmap", "With --redact: write which placeholder stands for which value to FILE (readable by its owner only); it never goes into the archive."},
    {"help.encryptto", "Seal the archive for support: encrypt it to the OpenPGP public key in FILE (armored or binary; repeat for several keys, any one decrypts). The Desktop then gets NAME.zip.gpg, never the plain zip (headless only)."},
    {"help.noencrypt", "Write the plain zip even when this edition seals archives for its support team (headless only)."},
    {"help.quiet", "Print no progress: only the archive path (headless only)."},
    {"help.ignorespace", "Collect even when the check before the run finds too little free space in the temporary folder or on the Desktop (headless only)."},
    {"help.upload", "After the run, send the archive to support at URL (a resumable upload over HTTPS). The upload code comes from the environment variable VANDRELL_UPLOAD_CODE or --upload-code-file."},
    {"help.codefile", "Read the upload code that support gave for the case from FILE (its first line)."},
    {"help.send", "Send an existing ARCHIVE to support without collecting; an earlier unfinished upload of it is resumed."},
    {"help.proxy", "Send through the proxy at URL instead of the one the system names (HTTPS_PROXY, ALL_PROXY, NO_PROXY)."},
    {"help.proxyuserfile", "Proxy credentials as \"user:password\" in the first line of FILE (Basic, Digest or NTLM)."},
    {"help.uploadca", "Trust the CA certificates in FILE (PEM) besides the system's for the upload address."},
    {"help.anyway", "When the check of the upload address fails before the run, collect anyway and keep the archive."},
    {"help.retries", "Attempts after a broken connection before the upload gives up (default %1)."},
    {"help.retrytime", "Seconds the attempts after a broken connection may take together (default %1)."},
    {"message.nodisplay", "There is no display to show the window on; use --headless to collect without a window."},
    {"message.noroute", "The standard output and error could not be set up; nothing was collected."},
    {"send.noarchive", "There is no archive at %1; nothing was sent."},
    {"preflight.declined", "Nothing was collected: you chose not to collect without Full Disk Access."},
};
// clang-format on

}  // namespace

// Decides between a translation the caller has already fetched and the default; it does not ask Qt
// itself. The caller must pass as `key` the same id it gave to qtTrId, or an id that came back
// untranslated would not be recognised and would be shown to the user. For example, key
// "summary.steps" with the answer "summary.steps" gives the fallback "Steps: %1", whereas any
// other answer that is not empty is returned as the translation.
QString lookup(const char* key, const QString& translated, const QString& fallback) {
    // The test for empty also covers a null string, so an entry left blank in a translation table
    // cannot blank out a message. As a consequence, a translation spelled exactly like its id
    // counts as missing.
    if (translated.isEmpty() || translated == QLatin1String(key)) return fallback;
    // Returned with its markers still in it. A translation has to keep them, because a sentence
    // that lacks "%1" is shown without the value and nothing reports it.
    return translated;
}

// Works on its own copy of the text, so the caller's string stays as it was. Every "%1" is
// replaced, "%2" and higher stay for a later replace, and a text without "%1" comes back
// unchanged. Unlike QString::arg, which fills the lowest marker left, this looks for the literal
// characters, so "%10" would also lose its first two. The inserted value is not searched again
// within this call, but a following replace would search it. That is why summaryProblem fills
// "%3", then "%2", and "%1" last: a "%2" inside a step's name stays as it is.
QString arg(QString text, const QString& a1) { return text.replace(QLatin1String("%1"), a1); }

// Gives the English text without looking at any translation. The pointer leads to a string
// literal, so it stays valid for the whole run and needs no freeing. The table itself is private
// to this source file, which makes this function the way for other code to reach a default
// directly.
const char* defaultText(std::string_view id) {
    for (const auto& t : kTexts) {
        // Only the full id matches: "summary.notrun" does not find the row "summary.notrun.one",
        // although it begins the same way. Singular and plural texts can therefore share a stem,
        // and the caller picks the id by count, as summaryNotRun does for 1.
        if (t.id == id) return t.text;
    }
    // Null means that no row has the id, which differs from a row with an empty text. text()
    // relies on this difference and tests the pointer, not the length.
    return nullptr;
}

// Markers are left for the caller to fill: text("summary.notrun") without a translation gives "%1
// steps did not start: the collection was stopped before them.", and arg() with "3" then turns its
// start into "3 steps did not start". `id` must be a zero-terminated string and not null, because
// the search for the default measures its length first.
QString text(const char* id) {
    const char* fallback = defaultText(id);
    // The default is looked up before the translation, so an id without a row is returned as it
    // stands, even when a loaded table could translate it. A mistyped id thus shows up on screen
    // in place of an empty line. Texts whose default is written at the place of use, such as
    // "message.notwritten", have no row and have to go through lookup() directly.
    if (!fallback) return QString::fromUtf8(id);
    // The same `id` goes in twice so that lookup() can recognise qtTrId's echo of an untranslated
    // id. Qt is asked anew on each call, hence a string fetched earlier keeps its old language
    // after a translator is installed, and only a new call gives the new one.
    return lookup(id, qtTrId(id), QString::fromUtf8(fallback));
}

}  // namespace LocalizedStrings::tables

/*
 * Estimates how long steps and commands usually take, from fixed tables and the text of step
 * messages and command lines. A step's function and opening message are reduced to a key, and that
 * key finds its row in the budget table; commands are priced separately by program name and first
 * argument. Nothing is measured and no state is kept, so calls may come from any thread and in any
 * order.
 */
#include "facade/StepWeights.h"

#include <array>
#include <numeric>
#include <utility>

namespace kelvarin::StepWeights {

namespace {

using std::chrono::milliseconds;

// Steps sharing one of these two function names are told apart by their message. The table's keys
// are spelled the way stepKey() joins them, with one space between, so both must change together.
constexpr std::string_view kDump = "dump(command:filename:)";
constexpr std::string_view kProduct = "collect()";
// The trailing space is part of the prefix: what follows it is taken as the product's name, so
// "Start collecting data for vpn" gives "collect() vpn".
constexpr std::string_view kProductStart = "Start collecting data for ";

// Every step of a run with its usual time on a Mac. The long ones: the
// system report (applications ~20 s, install history ~4 s, nine other
// types ~1 s each), the six-hour unified-log query (~45 s), a traceroute to
// a host that does not answer (up to 45 s), the deep signature check (~1 s
// a bundle, a product set has about fifteen) and three samples of top
// (~1.5 s each). Everything else takes well under a second.
constexpr std::array<std::pair<std::string_view, milliseconds>, 45> kSteps = {{
    {"dumpSystemProfile()", milliseconds(33000)},
    {"dumpFullDiskAccess()", milliseconds(300)},
    {"dumpTop()", milliseconds(4500)},
    {"dumpLaunchdPlists()", milliseconds(300)},
    {"dumpUsers()", milliseconds(100)},
    {"dumpLaunchdConf()", milliseconds(50)},
    {"dumpMalware()", milliseconds(100)},
    {"dummpAppearanceStyle()", milliseconds(50)},
    {"dump(command:filename:) ls", milliseconds(200)},
    {"dump(command:filename:) spctl", milliseconds(300)},
    {"dump(command:filename:) csrutil", milliseconds(200)},
    {"dump(command:filename:) tmutil", milliseconds(500)},
    {"dump(command:filename:) fdesetup", milliseconds(300)},
    {"dump(command:filename:) kextstat", milliseconds(500)},
    {"dump(command:filename:) systemextensionsctl", milliseconds(300)},
    {"dump(command:filename:) launchctl", milliseconds(800)},
    {"dump(command:filename:) ps", milliseconds(300)},
    {"dumpKextPolicy()", milliseconds(100)},
    {"logSafari()", milliseconds(1000)},
    {"logChrome()", milliseconds(300)},
    {"logFirefox()", milliseconds(300)},
    {"copyAppLogs()", milliseconds(1000)},
    {"copyDiagnosticReports()", milliseconds(1000)},
    {"copyApplicationSupport()", milliseconds(2000)},
    {"copyPreferences()", milliseconds(300)},
    {"getPOSIXPermissions()", milliseconds(1000)},
    {"dumpAppSignatures()", milliseconds(15000)},
    {"dumpAppVersions()", milliseconds(300)},
    {"extractOSLog()", milliseconds(45000)},
    {"extractSystemLog()", milliseconds(1000)},
    {"extractInstallLog()", milliseconds(1000)},
    {"logTraceroute()", milliseconds(45000)},
    {"collect() korvonix", milliseconds(200)},
    {"extractConsoleXarVersion(in:)", milliseconds(300)},
    {"copyEngineUpdates(in:)", milliseconds(100)},
    {"tracerouteUpdateServers(in:)", milliseconds(20000)},
    {"copyAvxFiles(in:)", milliseconds(300)},
    {"copyUpdatePlists(in:)", milliseconds(100)},
    {"copyEngineVersions(in:)", milliseconds(200)},
    {"logScanCacheContents(in:)", milliseconds(200)},
    {"collect() agent", milliseconds(100)},
    {"collect() vpn", milliseconds(400)},
    {"collect() mirel", milliseconds(100)},
    {"collect() passwordmanager", milliseconds(100)},
    {"makeArchive(customArchiveName:)", milliseconds(5000)},
}};

// Steps that a step opens inside itself: its usual time includes theirs.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kInner = {{
    {"collect() korvonix", "extractConsoleXarVersion(in:)"},
    {"collect() korvonix", "copyEngineUpdates(in:)"},
    {"collect() korvonix", "tracerouteUpdateServers(in:)"},
    {"collect() korvonix", "copyAvxFiles(in:)"},
    {"collect() korvonix", "copyUpdatePlists(in:)"},
    {"collect() korvonix", "copyEngineVersions(in:)"},
    {"collect() korvonix", "logScanCacheContents(in:)"},
}};

// Gives "spctl" for "/usr/sbin/spctl" and the whole text when there is no slash. The result points
// into the caller's text and must not outlive it.
std::string_view baseName(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The program and first argument of a command line's first command.
std::pair<std::string_view, std::string_view> programAndArgument(std::string_view line) {
    // Without a pipe, find() returns npos and the whole line is kept. "/usr/bin/log show | grep x"
    // becomes "log" and "show". Splitting is at single spaces with no regard for quotes.
    line = line.substr(0, line.find(" | "));
    size_t space = line.find(' ');
    if (space == std::string_view::npos) return {baseName(line), {}};
    std::string_view rest = line.substr(space + 1);
    return {baseName(line.substr(0, space)), rest.substr(0, rest.find(' '))};
}

}  // namespace

// For the list in the example below the result is "dump(command:filename:) spctl", budgeted at 300
// ms. A message of another form leaves the bare function name; for a dump or a product that has no
// row and so counts as an unknown step.
std::string stepKey(std::string_view function, std::string_view message) {
    std::string key(function);
    if (function == kDump && message.rfind("[\"", 0) == 0) {
        // The command in list form: ["/usr/sbin/spctl", "-v", "--status"].
        std::string_view first = message.substr(2);
        first = first.substr(0, first.find('"'));
        if (!first.empty()) key.append(" ").append(baseName(first));
    } else if (function == kProduct && message.rfind(kProductStart, 0) == 0) {
        key.append(" ").append(message.substr(kProductStart.size()));
    }
    return key;
}

// The longer key, such as "dumpSystemProfile() SPApplicationsDataType", has no row in the budget
// table; look up a budget with the plain step key.
std::string activityKey(std::string_view stepKey, std::string_view commandLine) {
    auto [program, argument] = programAndArgument(commandLine);
    std::string key(stepKey);
    if (program == "system_profiler" && !argument.empty()) key.append(" ").append(argument);
    return key;
}

// Returns nothing for an unknown key, which leaves the choice of a fallback to the caller.
std::optional<milliseconds> stepBudget(std::string_view stepKey) {
    for (const auto& [key, budget] : kSteps) {
        if (key == stepKey) return budget;
    }
    return std::nullopt;
}

// Adds one level of inner steps to the step's own budget: "collect() korvonix" has 200 ms of its
// own and 21200 ms in its seven inner steps, 21400 ms together.
milliseconds usualDuration(std::string_view function, std::string_view message) {
    const std::string key = stepKey(function, message);
    milliseconds usual = stepBudget(key).value_or(kUnknownStep);
    for (const auto& [outer, inner] : kInner) {
        if (outer == key) usual += stepBudget(inner).value_or(kUnknownStep);
    }
    return usual;
}

// A pipeline is priced by its first command alone.
milliseconds commandCost(std::string_view commandLine) {
    auto [program, argument] = programAndArgument(commandLine);
    if (program == "system_profiler") {
        // These figures add up to the step's row in the table: 20000 + 4000 + nine other types at
        // 1000 make 33000 ms. Change one side and the other has to follow.
        if (argument == "SPApplicationsDataType") return milliseconds(20000);
        if (argument == "SPInstallHistoryDataType") return milliseconds(4000);
        return milliseconds(1000);
    }
    if (program == "log") return milliseconds(45000);
    if (program == "traceroute") return milliseconds(45000);
    // Three samples at this price make the 4500 ms of "dumpTop()".
    if (program == "top") return milliseconds(1500);
    if (program == "codesign") return milliseconds(400);
    if (program == "spctl" && argument == "-a") return milliseconds(200);
    if (program == "zip") return milliseconds(5000);
    return milliseconds(200);
}

// Counts each row once, 183200 ms in total. Inner steps have rows of their own, so summing
// usualDuration() instead would count them twice.
milliseconds runBudget() {
    return std::accumulate(kSteps.begin(), kSteps.end(), milliseconds(0),
                           [](milliseconds sum, const auto& row) { return sum + row.second; });
}

}  // namespace kelvarin::StepWeights

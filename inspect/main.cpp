// vandrell-inspect: support's triage of a received archive.
//   vandrell-inspect [--html FILE] [--json] [--quiet] ARCHIVE
// Prints the triage as text (or, with --json, the facts as JSON) on
// standard output; --html also writes the page. The exit status tells the
// verdict (docs/inspect.md).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "inspect/Escaping.h"
#include "inspect/Inspection.h"
#include "inspect/TriageHtml.h"
#include "inspect/TriageJson.h"
#include "inspect/TriageText.h"
#include "platform/FileSystem.h"

namespace {

constexpr int kUsage = 2;
constexpr int kCannotWrite = 7;

// A null why prints the usage line alone; the status comes back so that main can return the call
// directly.
int usage(const char* why) {
    if (why) std::cerr << "vandrell-inspect: " << why << "\n";
    std::cerr << "usage: vandrell-inspect [--html FILE] [--json] [--quiet] ARCHIVE\n";
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::string archive, html;
    bool json = false, quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--html") {
            if (i + 1 >= argc) return usage("--html needs a file name");
            // The next argument is taken whatever it looks like: "--html --json a.zip" writes the
            // page to a file named "--json" and prints text.
            html = argv[++i];
        } else if (a == "--json") {
            json = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--help" || a == "-h") {
            // The returned 2 is dropped, so asking for help exits with 0.
            usage(nullptr);
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            // The argument is escaped before it is echoed to the terminal; the temporary string
            // outlives the call that reads its c_str().
            return usage(("unknown option " + kelvarin::inspect::forTerminal(a)).c_str());
        } else if (archive.empty()) {
            archive = a;
        } else {
            return usage("one archive at a time");
        }
    }
    if (archive.empty()) return usage("no archive given");

    using namespace kelvarin::inspect;
    Inspection result = inspectArchive(archive);
    // --json wins over --quiet, which silences only the text.
    if (json)
        std::cout << triageJson(result);
    else if (!quiet)
        std::cout << triageText(result);
    // Flushed so that the report comes before the messages below when both streams share a
    // terminal.
    std::cout.flush();
    if (!html.empty()) {
        if (!kelvarin::platform::writeFileAtomically(html, triageHtml(result))) {
            std::cerr << "vandrell-inspect: cannot write " << forTerminal(html) << "\n";
            // A failed page write replaces the verdict's status and skips the gpg hint.
            return kCannotWrite;
        }
    }
    // Goes to standard error, even with --quiet, so JSON output stays parseable.
    if (result.verdict == Verdict::Sealed)
        std::cerr << "vandrell-inspect: decrypt it first with gpg; see docs/sealing.md\n";
    return exitStatus(result.verdict);
}

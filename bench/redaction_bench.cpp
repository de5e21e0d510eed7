// Redaction of generated log text, for bench/redaction.sh:
//   kelvarin_redaction_bench generate FILE BYTES SEED   a macOS-style log
//   kelvarin_redaction_bench sed-script                 the same expressions for sed -E
//   kelvarin_redaction_bench redact FILE                our streaming redaction, to stdout
//   kelvarin_redaction_bench long-line [KIB...]         one hostile line of each shape, timed
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "platform/FileSystem.h"
#include "redaction/Redactor.h"

using kelvarin::bench::die;
using kelvarin::bench::Rng;
using kelvarin::redaction::Kind;
using kelvarin::redaction::Redactor;
namespace platform = kelvarin::platform;

namespace {

const char* kProgram = "kelvarin_redaction_bench";

// One personal value and its kind. The redactor gets both, the sed script only the value.
struct Known {
    Kind kind;
    const char* value;
};
// generate() spells out several of these again in its lines (alice, /Users/alice,
// Alices-MacBook-Pro, the serial number, Hotel Guest Net), so a value changed here has to change
// there too.
const Known kKnown[] = {
    {Kind::Account, "alice"},        {Kind::Account, "bob"},
    {Kind::FullName, "Alice Smith"}, {Kind::Home, "/Users/alice"},
    {Kind::Home, "/Users/bob"},      {Kind::Host, "Alices-MacBook-Pro"},
    {Kind::Serial, "C02XK0ABJGH5"},  {Kind::HardwareUUID, "4C4C4544-0031-3610-8051-B3C04F4C4B31"},
    {Kind::WiFi, "Alice Home WLAN"}, {Kind::WiFi, "Hotel Guest Net"},
    {Kind::FullName, "Smith"},       {Kind::FullName, "Brändle"},
};
// Forms of the values above that the sed script is given as well (the
// redactor derives them itself).
const char* kExtraForms[] = {"%2FUsers%2Falice", "%252FUsers%252Falice", "Bra\xCC\x88ndle",
                             "Br\\u00e4ndle",    "433032584b304142",     "4C4C45440031361080"};

// The same expressions in POSIX ERE for sed -E (no non-capturing groups).
const char* kIPv4Ere =
    "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-"
    "9])\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?"
    "[0-9])";
// Two alternatives, because the separator has to be the same throughout: six pairs joined by
// colons or six joined by hyphens, not a mixture.
const char* kMacEre = "([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}|([0-9A-Fa-f]{2}-){5}[0-9A-Fa-f]{2}";
// Each domain label starts and ends with a letter or digit, and the last needs two letters or
// more, so demo@localhost does not match.
const char* kEmailEre =
    "[A-Za-z0-9._%+-]+@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-"
    "z0-9])?)*\\.[A-Za-z]{2,}";

// Either eight full groups, or one "::" with at most seven groups around it. ERE cannot count
// across the gap, so each split has its own alternative, with limits that add up to seven.
// fe80::1c42:a6ff:fe3b:1234 has one group before the gap and four after, which (h:){1,3}(:h){1,4}
// takes.
std::string ipv6Ere() {
    const std::string h = "[0-9A-Fa-f]{1,4}";
    return "(" + h + ":){7}" + h + "|(" + h + ":){1,7}:|(" + h + ":){1,6}:" + h + "|(" + h +
           ":){1,5}(:" + h + "){1,2}|(" + h + ":){1,4}(:" + h + "){1,3}|(" + h + ":){1,3}(:" + h +
           "){1,4}|(" + h + ":){1,2}(:" + h + "){1,5}|" + h + ":(:" + h + "){1,6}|:((:" + h +
           "){1,7}|:)";
}

std::string ereQuote(std::string_view s) {
    std::string out;
    for (char c : s) {
        // The slash is no ERE operator but ends the pattern of the s command, so /Users/alice
        // becomes \/Users\/alice.
        if (std::strchr("\\^$.|?*+()[]{}/", c)) out += '\\';
        out += c;
    }
    return out;
}

void generate(const std::string& path, uint64_t bytes, uint64_t seed) {
    platform::AtomicFileWriter out(path);
    Rng rng{seed};
    static const char* procs[] = {"kernel",  "mDNSResponder", "configd",  "korvod",
                                  "launchd", "WindowServer",  "sharingd", "trustd"};
    static const char* words[] = {"connection", "established", "state",   "changed", "request",
                                  "completed",  "timeout",     "cache",   "policy",  "evaluated",
                                  "interface",  "update",      "session", "token",   "refresh"};
    std::string block, line;
    uint64_t written = 0;
    while (written < bytes) {
        auto num = [&](uint64_t n) { line.append(std::to_string(n)); };
        line.clear();
        line.append("2026-12-16 10:");
        // Starting at 10 keeps the field at two digits without padding.
        num(10 + rng.below(50));
        line.append(":");
        num(10 + rng.below(50));
        line.append(".123456+0100 0x");
        num(100000 + rng.below(900000));
        line.append(" Default ").append(procs[rng.below(8)]).append("[");
        num(rng.below(60000));
        line.append("]: ");
        for (int w = 0, n = 6 + static_cast<int>(rng.below(10)); w < n; ++w)
            line.append(words[rng.below(15)]).append(" ");
        // Realistic density: most lines hold nothing personal.
        uint64_t roll = rng.below(1000);
        // The limits are cumulative, in thousandths: 60 lines in 1000 carry an IPv4 address, the
        // next 20 a user and path, and so on up to 123. The other 877 end after the plain words. A
        // new case has to keep the limits rising.
        if (roll < 60) {
            // A machine talks to some thousands of hosts, not to millions.
            uint64_t host = rng.below(4096);
            line.append("from ");
            // The first and third numbers together identify the host, so 4096 hosts give 4096
            // different addresses. Host 4095 becomes 105.0.20.32.
            num(10 + host % 200);
            line.append(".0.");
            num(host / 200);
            line.append(".");
            num(1 + host % 254);
        } else if (roll < 80) {
            line.append("user alice opened /Users/alice/Library/Preferences/com.example.plist");
        } else if (roll < 90) {
            line.append("mail to alice.smith@corp.example.com queued");
        } else if (roll < 95) {
            line.append("addr fe80::1c42:a6ff:fe3b:");
            // Four decimal digits are also a valid hexadecimal group, so the address stays well
            // formed.
            num(1000 + rng.below(8999));
        } else if (roll < 100) {
            line.append("ether 3c:22:fb:1a:2b:");
            num(10 + rng.below(89));
        } else if (roll < 110) {
            line.append("host Alices-MacBook-Pro.local version 14.2.1");
        } else if (roll < 112) {
            line.append("serial C02XK0ABJGH5 on 127.0.0.1");
        } else if (roll < 117) {
            // A version of four numbers has the shape of an IPv4 address, and the sed expression
            // matches it.
            line.append("UpdDaemon version: 7.1.2.");
            num(rng.below(99));
        } else if (roll < 120) {
            // The home directory appears here in its percent-encoded form, which the sed script
            // finds through kExtraForms.
            line.append("url=file%3A%2F%2F%2FUsers%2Falice%2FDocuments joined Hotel Guest Net");
        } else if (roll < 123) {
            // Look-alikes: the sed expressions take "1::" and "Db::add" for IPv6 addresses and the
            // last word for a MAC address.
            line.append("Thread 1:: Db::add(int) de:ad:be:ef:00:11");
        }
        line += '\n';
        block += line;
        // `written` grows only here, so the size is checked once per block of about 1 MiB. Asking
        // for 100 bytes still gives a file of about 1 MiB.
        if (block.size() >= (1 << 20)) {
            if (!out.write(block)) die(kProgram, "write");
            written += block.size();
            block.clear();
        }
    }
    if (!out.write(block) || !out.commit()) die(kProgram, "write");
}

void sedScript() {
    for (const auto& k : kKnown) std::cout << "s/" << ereQuote(k.value) << "/X/gI\n";
    for (const char* f : kExtraForms) std::cout << "s/" << ereQuote(f) << "/X/gI\n";
    for (std::string re :
         {std::string(kEmailEre), ipv6Ere(), std::string(kMacEre), std::string(kIPv4Ere)})
        std::cout << "s/" << re << "/X/g\n";
}

void writeOut(std::string_view data) {
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) die(kProgram, "write");
}

void redact(const std::string& in) {
    Redactor r;
    for (const auto& k : kKnown)
        r.addKnownValue(k.kind, k.value, k.kind == Kind::Home ? "alice" : "");
    // The known values have to be added before this, and the stream and the mask are made only
    // afterwards.
    if (!r.prepare()) die(kProgram, "prepare");
    auto reader = platform::FileReader::open(in);
    if (!reader) die(kProgram, "open " + in);
    // The rewrite, and the final check masking in what it wrote while that
    // is in memory, as a run does.
    Redactor::Stream stream(r);
    Redactor::Mask check(r);
    std::string buf(1 << 20, '\0'), out, checked;
    for (;;) {
        long n = reader->read(buf.data(), buf.size());
        if (n < 0) die(kProgram, "read");
        // The stream and the mask append to their output, as longLine() relies on, so text left
        // from the last round would be written twice.
        out.clear();
        checked.clear();
        if (n == 0) {
            // The order matters: what the stream still holds has to pass through the mask before
            // the mask itself is finished.
            stream.finish(out);
            check.write(out, checked);
            check.finish(checked);
            writeOut(checked);
            break;
        }
        stream.write(std::string_view(buf.data(), static_cast<size_t>(n)), out);
        check.write(out, checked);
        writeOut(checked);
    }
    // The reports go to stderr, since stdout carries the redacted text.
    std::cerr << "final check: " << (check.places() ? "masked a known value" : "clean") << "\n";
    // stdout is buffered, so a write error may show only when the rest is flushed.
    if (std::fflush(stdout) != 0) die(kProgram, "write");
    uint64_t values = 0, places = 0;
    for (const auto& c : r.counts()) {
        values += c.values;
        places += c.occurrences;
    }
    std::cerr << values << " values hidden in " << places << " places\n";
}

// One line of a repeated shape, as a file a user can write may hold: the
// whole-text rewrite, the streaming one and the final check are timed.
void longLine(const std::vector<size_t>& kibs) {
    // The shapes ending in a space give separate matches. "1.2.3.4." runs on as one chain of
    // digits and dots, and "a.b.c.d@e." keeps starting an email address that its one-letter labels
    // never complete.
    static const char* kShapes[] = {"1.2.3.4 ",           "demo@example.com ",
                                    "aa:bb:cc:dd:ee:ff ", "ether aa:bb:cc:dd:ee:ff ",
                                    "Alice Smith ",       "bob ",
                                    "1.2.3.4.",           "version 1.2.3.4 ",
                                    "a.b.c.d@e."};
    for (const char* shape : kShapes) {
        // Comparing sizes shows how the cost grows: four times the text should take about four
        // times as long if the work is linear.
        for (size_t kib : kibs) {
            std::string line;
            while (line.size() < (kib << 10)) line += shape;
            // Each measurement gets a fresh redactor, set up before the clock starts. The three
            // passes below share it.
            Redactor r;
            for (const auto& k : kKnown)
                r.addKnownValue(k.kind, k.value, k.kind == Kind::Home ? "alice" : "");
            if (!r.prepare()) die(kProgram, "prepare");
            using Clock = std::chrono::steady_clock;
            auto seconds = [](Clock::time_point t) {
                return std::chrono::duration<double>(Clock::now() - t).count();
            };
            auto t0 = Clock::now();
            std::string whole = r.redact(line);
            double tWhole = seconds(t0);
            t0 = Clock::now();
            // Fed in pieces of 64 KiB, so matches can fall across a cut. A 1024 KiB line takes 16
            // pieces, plus a short one when the last shape runs over.
            Redactor::Stream stream(r);
            std::string streamed;
            for (size_t at = 0; at < line.size(); at += 64 << 10)
                stream.write(std::string_view(line).substr(at, 64 << 10), streamed);
            stream.finish(streamed);
            double tStream = seconds(t0);
            t0 = Clock::now();
            // The final check reads the streamed output, not the original line, as it does in
            // redact().
            Redactor::Mask check(r);
            std::string checked;
            check.write(streamed, checked);
            check.finish(checked);
            double tCheck = seconds(t0);
            // Both rewrites should give the same bytes. A difference only adds a note to the line
            // and leaves the exit status at 0.
            std::printf("%-22s %6zu KiB: redact %7.3fs, stream %7.3fs, final check %7.3fs%s\n",
                        (std::string("\"") + shape + "\"").c_str(), kib, tWhole, tStream, tCheck,
                        whole == streamed ? "" : " (whole and streamed differ)");
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "generate" && argc == 5) {
        generate(argv[2], std::stoull(argv[3]), std::stoull(argv[4]));
    } else if (cmd == "sed-script") {
        sedScript();
    } else if (cmd == "redact" && argc == 3) {
        redact(argv[2]);
    } else if (cmd == "long-line") {
        std::vector<size_t> kibs;
        for (int i = 2; i < argc; ++i) kibs.push_back(std::stoul(argv[i]));
        if (kibs.empty()) kibs = {64, 256, 1024};
        longLine(kibs);
    } else {
        std::cerr << "usage: " << kProgram
                  << " generate FILE BYTES SEED | sed-script | redact FILE | long-line [KIB...]\n";
        return 2;
    }
    return 0;
}

#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "FakeMac.h"

namespace kelvarin::test {

// One entry of a zip archive as Python's zipfile, a reader of its own, takes
// it: the name it decodes (UTF-8 only when flag bit 11 says so, else code
// page 437, as Windows tools do) and the general purpose flag bits.
struct ZipName {
    unsigned flags = 0;
    std::string name;
    bool operator==(const ZipName&) const = default;
};

struct ZipNames {
    std::vector<ZipName> entries;
    // What zipfile's own check said: "ok", or what it found wrong.
    std::string check;
    // Whether the archive holds an entry of that name with the UTF-8 flag.
    bool hasMarked(const std::string& name) const {
        for (const auto& e : entries)
            if (e.name == name && (e.flags & 0x800)) return true;
        return false;
    }
    // Flags and names, one entry a line, for a failure's message.
    std::string listing() const {
        std::string out = check + "\n";
        for (const auto& e : entries) out += std::to_string(e.flags) + "\t" + e.name + "\n";
        return out;
    }
};

inline ZipNames zipNamesByPython(const std::string& hostPath) {
    static const char* script = R"py(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    sys.stdout.buffer.write(b"ok\n" if bad is None else b"bad " + bad.encode() + b"\n")
    for i in z.infolist():
        sys.stdout.buffer.write(b"%d\t%s\n" % (i.flag_bits, i.filename.encode()))
)py";
    auto r = runHost({"/usr/bin/python3", "-c", script, hostPath});
    ZipNames out;
    std::istringstream in(r.out);
    std::getline(in, out.check);
    if (r.exitCode != 0) out.check = "python3 failed: " + r.err;
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        out.entries.push_back(
            {static_cast<unsigned>(std::stoul(line.substr(0, tab))), line.substr(tab + 1)});
    }
    return out;
}

}  // namespace kelvarin::test

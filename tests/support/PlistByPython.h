#pragma once

#include <string>

#include "FakeMac.h"
#include "platform/Json.h"
#include "platform/Plist.h"

namespace kelvarin::test {

// A property list as JSON: data as {"data": hex}, object references as
// {"uid": n}; keys in order. The same shape from our reader and Python's.
inline nlohmann::json plistAsJson(const platform::PlistValue& v) {
    if (const auto* s = v.string()) return *s;
    if (const auto* d = v.data()) {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char c : d->bytes) hex.append({digits[c >> 4], digits[c & 15]});
        return nlohmann::json{{"data", hex}};
    }
    if (const auto* u = v.uid()) return nlohmann::json{{"uid", u->value}};
    if (auto i = v.integer()) return *i;
    if (auto b = v.boolean()) return *b;
    if (auto r = v.real()) return *r;
    if (const auto* a = v.array()) {
        auto out = nlohmann::json::array();
        for (const auto& e : *a) out.push_back(plistAsJson(e));
        return out;
    }
    if (const auto* d = v.dict()) {
        auto out = nlohmann::json::object();
        for (const auto& [k, e] : *d) out[k] = plistAsJson(e);
        return out;
    }
    return nullptr;
}

// The file as Python's plistlib (a reader of its own, XML and binary) reads
// it, in the shape of plistAsJson; what it said on failure otherwise.
inline std::string plistByPython(const std::string& hostPath) {
    static const char* script = R"py(
import json, plistlib, sys
def conv(v):
    if isinstance(v, dict): return {k: conv(x) for k, x in v.items()}
    if isinstance(v, list): return [conv(x) for x in v]
    if isinstance(v, bytes): return {"data": v.hex()}
    if isinstance(v, plistlib.UID): return {"uid": v.data}
    return v
with open(sys.argv[1], "rb") as f:
    print(json.dumps(conv(plistlib.load(f)), sort_keys=True, ensure_ascii=False,
                     separators=(",", ":")))
)py";
    auto r = runHost({"/usr/bin/python3", "-c", script, hostPath});
    if (r.exitCode != 0) return "plistlib failed: " + r.err;
    return trimmed(r.out);
}

// Both readers take the file and read the same values.
inline std::string plistReadersDisagree(const std::string& hostPath) {
    auto ours = platform::readPlistFile(hostPath);
    if (!ours) return "our reader refused it";
    std::string mine = plistAsJson(*ours).dump();
    std::string python = plistByPython(hostPath);
    return mine == python ? std::string() : "ours: " + mine + "\nplistlib: " + python;
}

}  // namespace kelvarin::test

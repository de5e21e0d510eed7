#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace kelvarin::bench {

// splitmix64: a fixed, portable sequence, so a seed always builds the same tree.
struct Rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t below(uint64_t n) { return n ? next() % n : 0; }
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Ends the benchmark with the failed step and the last system error.
[[noreturn]] inline void die(const char* program, const std::string& what) {
    std::cerr << program << ": " << what << ": " << std::strerror(errno) << "\n";
    std::exit(1);
}

}  // namespace kelvarin::bench

// Seals one file for the given public-key files the way makeArchive does
// (bench/sealing.sh times it against gpg --encrypt):
//   kelvarin_sealing_bench ZIP KEYFILE...   writes ZIP.gpg
#include <iostream>

#include "sealing/ArchiveSealer.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " ZIP KEYFILE...\n";
        return 2;
    }
    std::vector<std::string> keys(argv + 2, argv + argc);
    auto outcome = kelvarin::ArchiveSealer(keys).seal(argv[1]);
    if (!outcome.sealed) {
        std::cerr << argv[0] << ": " << outcome.why << "\n";
        return 1;
    }
    return 0;
}

// Copies one item from a user's side as a root run does: the helper reads
// it with the user's rights and streams it; this process rebuilds it.
//
//   kelvarin_userside_copy_bench HELPER USER SOURCE DESTINATION [BOUND_BYTES]
//
// Prints the bytes received; exit status 0 when the copy arrived whole.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/Path.h"
#include "platform/UserSide.h"
#include "platform/Users.h"

int main(int argc, char** argv) {
    namespace platform = kelvarin::platform;
    if (argc < 5) {
        std::cerr << "usage: kelvarin_userside_copy_bench HELPER USER SOURCE DESTINATION "
                     "[BOUND_BYTES]\n";
        return 2;
    }
    auto user = platform::userAccountByName(argv[2]);
    if (!user) {
        std::cerr << "no such user\n";
        return 2;
    }
    uint64_t bound = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : uint64_t{2} << 30;
    uint64_t taken = 0;
    platform::UserSide side(*user, argv[1]);
    const std::string destination = argv[4];
    auto out = side.copy({{platform::lastPathComponent(destination), argv[3], destination}},
                         nullptr, std::chrono::hours(1), [&](uint64_t n) {
                             taken += n;
                             return taken <= bound;
                         });
    std::cout << taken << "\n";
    return out.ok ? 0 : 1;
}

#pragma once

// The set-up that tests of the fake Mac and of root's side share: a test
// that needs root, and a test whose body runs inside the fake Mac (it reads
// the Mac's own paths) while an outer test prepares the machine and runs
// the same test program there with only that test selected.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "FakeMac.h"

namespace kelvarin::test {

// Set in the runs expectPassesInside makes.
inline constexpr const char* kInsideFakeMacVariable = "KELVARIN_INSIDE_FAKEMAC";

inline bool insideFakeMac() {
    const char* set = std::getenv(kInsideFakeMacVariable);
    return set && *set;
}

// Runs the test `suiteAndName` of the test program at `program` (relative
// to the build tree) inside `mac`, and expects it to run and pass.
inline void expectPassesInside(FakeMac& mac, const std::string& suiteAndName,
                               RunOptions options = {},
                               const std::string& program = "bin/kelvarin_e2e_tests") {
    options.env.push_back(std::string(kInsideFakeMacVariable) + "=1");
    options.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    auto r = mac.run({FakeMac::inside(program), "--gtest_filter=" + suiteAndName}, options);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}

}  // namespace kelvarin::test

// The first line of a test body that runs inside the fake Mac only.
#define KELVARIN_SKIP_OUTSIDE_FAKE_MAC() \
    if (!kelvarin::test::insideFakeMac()) GTEST_SKIP() << "runs inside the fake Mac only"

// The first line of a test that needs root (namespaces, other users' rights).
#define KELVARIN_SKIP_UNLESS_ROOT() \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root"

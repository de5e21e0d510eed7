#pragma once

#include <re2/re2.h>

#include <memory>

#include "redaction/Redactor.h"

namespace kelvarin::redaction {

// The rewriter's compiled expressions, built by Redactor::prepare.
struct Redactor::Matchers {
    std::unique_ptr<RE2> all;    // known values and patterns, leftmost-longest
    std::unique_ptr<RE2> known;  // known values only, tried where a pattern was refused
    std::unique_ptr<RE2> split;  // the forms that may be wrapped; null when none
    std::unique_ptr<RE2> ipv4, dashedIPv4, ipv6, mac, email;
};

}  // namespace kelvarin::redaction

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/Inspection.h"

namespace kelvarin::inspect {

// Facts read from the text of one report of the archive. Each reader takes
// the text as the archive holds it (already cut at the report bound) and
// keeps nothing but what it returns; lists stop at their bound.

// The value after `label` on the first line that begins with it (blanks
// around ignored): "Model Name: MacBook Pro" -> "MacBook Pro".
std::string fieldOf(std::string_view text, std::string_view label);
// "MacBook Pro (MacBookPro18,3)" from system_profiler's hardware report.
std::string modelOf(std::string_view hardware);
// The free space of the start-up volume (mounted at "/") from the storage
// report, else of the first volume; "" when none is given.
std::string freeSpaceOf(std::string_view storage);
// The paths the adware scan found, without its headings.
std::vector<std::string> adwareFindings(std::string_view scan, size_t max = 50);

// Browser extensions, appended to `out` while it holds fewer than `max`.
constexpr size_t kMaxExtensions = 200;
// "id: name - version" below "Chrome extensions:" (the default profile) and
// "Chrome extensions of profile "P" named "N":".
void chromeExtensions(std::string_view report, const std::string& file, std::vector<Extension>& out,
                      size_t max = kMaxExtensions);
// "Extensions in file:///…/Profiles/abc.default/:" then "[a, b]".
void firefoxExtensions(std::string_view report, const std::string& file,
                       std::vector<Extension>& out, size_t max = kMaxExtensions);
// pluginkit -mAvvv: "+    com.example.ext(1.2)" ("+" enabled, "-" not).
void safariExtensions(std::string_view report, const std::string& file, std::vector<Extension>& out,
                      size_t max = kMaxExtensions);

// A diagnostic report's kind from its name's extension ("panic", "crash",
// "hang", "spin", "diagnostic"), or "" for a file that is not one.
std::string reportKind(const std::string& name);
// "Name_2024-03-01-101500_host.crash", "Name-2024-03-01-101500.ips": the
// process before the date and the date itself into `r`.
void parseReportName(const std::string& name, ReportFact& r);
// A log line that tells of an error (its words, ASCII case ignored).
bool isErrorLine(std::string_view line);

}  // namespace kelvarin::inspect

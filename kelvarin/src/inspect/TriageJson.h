#pragma once

#include <string>

#include "inspect/Inspection.h"

namespace kelvarin::inspect {

// The version of the layout triageJson() writes (docs/inspect.md): raised
// when a field changes meaning or goes away; new fields do not raise it.
inline constexpr int kTriageSchema = 1;

// The facts as one JSON document (UTF-8; bytes that are not UTF-8 appear
// as U+FFFD).
std::string triageJson(const Inspection& inspection);

}  // namespace kelvarin::inspect

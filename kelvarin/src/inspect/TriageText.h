#pragma once

#include <string>

#include "inspect/Inspection.h"

namespace kelvarin::inspect {

// The triage as plain text for a terminal, one or two screens: integrity
// first, then the run, the Mac, what did not work, the products, the
// timeline, browser extensions and the adware scan. Every string from the
// archive is escaped for a terminal.
std::string triageText(const Inspection& inspection);

// Words shared by the text and the page.
std::string verdictHeadline(const Inspection& inspection);
std::string runLine(const Inspection& inspection);
std::string whoLine(const Inspection& inspection);
std::string redactionLine(const Inspection& inspection);

}  // namespace kelvarin::inspect

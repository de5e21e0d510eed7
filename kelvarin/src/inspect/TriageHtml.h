#pragma once

#include <string>

#include "inspect/Inspection.h"

namespace kelvarin::inspect {

// The triage as one self-contained HTML page: inline CSS (screen and
// print), the timeline as inline SVG, no script, no font, image or style
// from elsewhere (its Content-Security-Policy forbids every fetch). Every
// string from the archive is escaped; each line links to its file by a
// relative name inside the unpacked archive.
std::string triageHtml(const Inspection& inspection);

}  // namespace kelvarin::inspect

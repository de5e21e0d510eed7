#pragma once

#include <map>
#include <string>

#include "inspect/Inspection.h"
#include "inspect/ProductTable.h"

namespace kelvarin::inspect {

// A report the pass kept whole (up to the report bound) for its facts, and
// the archive entry it came from.
struct KeptReport {
    std::string text;
    std::string entry;
};
// By their place in the run's folder ("system/ps.txt").
using KeptReports = std::map<std::string, KeptReport>;

// The product of this name in the triage, added (after those already
// there) when it is not yet.
ProductFact& productNamed(Inspection& r, const std::string& name);

// Fills the triage's facts from what the pass kept: the Mac, the products
// (installed, processes, launch items, extensions, grants, report counts),
// the timeline's order, the steps that did not work and how the run ended,
// the adware scan and the browser extensions. Reports looked for and not
// kept are named in `r.absent`.
void gatherFacts(Inspection& r, const KeptReports& kept, const ProductTable& table);

}  // namespace kelvarin::inspect

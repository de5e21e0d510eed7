#pragma once

#include <optional>
#include <string>

#include "kelvarin/Preflight.h"
#include "platform/DiskSpace.h"

namespace kelvarin {

// Where a run's checks before collecting look.
struct PreflightPlaces {
    // The folder the run's working folder lies in (its archive is staged
    // beside it), and the collected user's home (its Desktop gets the
    // archive).
    std::string temporaryFolder;
    std::string home;
    // The products' own folders are named after the company.
    std::string companyName;
    // A root run that found no folder of root's alone: the place refused.
    std::string untrustedPlace;
};

PreflightReport checkBeforeRun(const PreflightPlaces& places);

// The room the run needs against what the volumes have: the temporary
// folder holds the working folder and the staged archive (twice the
// estimate), the Desktop the archive; when one volume holds both, each
// needs the sum. A volume that could not be read has no free figure.
void judgeSpace(PreflightReport& report, const std::optional<platform::VolumeSpace>& temporary,
                const std::optional<platform::VolumeSpace>& desktop);

}  // namespace kelvarin

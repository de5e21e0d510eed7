#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvarin {

// What a run checks before it collects: whether a root run has a folder
// of root's alone to work in, whether it may read what macOS guards with
// Full Disk Access, and whether the temporary folder and the Desktop's
// volume have room for what the run is expected to write.
struct PreflightReport {
    bool performed = false;

    // A root run works only in a folder nobody else may write to. When
    // neither the temporary folder nor root's own place is one, this names
    // root's place that failed, and the run does not start: the framework
    // collects and writes nothing.
    std::string untrustedPlace;

    enum class Access { Granted, Denied, Unknown };
    // A read of a file that only Full Disk Access opens; Unknown when the
    // file is not there to try.
    Access fullDiskAccess = Access::Unknown;
    std::string protectedFile;
    // Not root: the customer can grant the access to the application.
    bool userRun = true;

    // What the working folder and the archive are expected to need.
    uint64_t estimateBytes = 0;
    struct Volume {
        std::string path;
        std::optional<uint64_t> freeBytes;  // none when it could not be read
        uint64_t neededBytes = 0;
        bool enough() const { return !freeBytes || *freeBytes >= neededBytes; }
    };
    Volume temporaryFolder;
    Volume desktop;
    bool sameVolume = false;
    bool enoughSpace() const { return temporaryFolder.enough() && desktop.enough(); }

    // What the customer chose, for the run's record.
    bool wentOnWithoutAccess = false;
    bool ignoredSpace = false;
};

}  // namespace kelvarin

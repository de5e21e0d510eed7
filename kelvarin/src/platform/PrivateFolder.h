#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/FileDescriptor.h"

namespace kelvarin::platform {

// Where a root run keeps its working folders when the temporary folder it
// was given is not root's alone: a folder of root's home, made when missing.
inline constexpr const char* kRootTemporaryDirectory = "/private/var/root/Library/Caches/Kelvarin";

// The folder a run keeps its working folders in, and why a $TMPDIR was not
// taken (empty when nothing was refused).
struct TemporaryPlace {
    std::string path;  // ends with "/"
    std::string refused;
    // False when not even the root-only place could be had whole.
    bool trusted = true;
};

// A user's own run: $TMPDIR when set, else /tmp. A root run: $TMPDIR only
// when the folder and every folder above it belong to root and nobody else
// may write to them (links resolved first); otherwise
// kRootTemporaryDirectory, which must pass the same test.
TemporaryPlace temporaryPlaceForRun();

// Whether `path` (links resolved) and every folder above it are folders of
// root that nobody else may write to. The resolved path, or nullopt.
std::optional<std::string> rootOnlyFolder(const std::string& path);

// A folder this process created exclusively (a fresh name, never one that
// was already there), mode 0700, and holds open: its removal works
// relative to the opened folders. Removed with everything in it when the
// object goes, unless keep() was called.
class PrivateFolder {
  public:
    // A new folder "<prefix>XXXXXXXX" in `parent`. `freshName` gives the
    // fresh part (null: random); a name already taken is passed over.
    static Result<PrivateFolder> create(const std::string& parent, const std::string& prefix,
                                        const std::function<std::string()>& freshName = nullptr);

    PrivateFolder(PrivateFolder&&) noexcept = default;
    PrivateFolder& operator=(PrivateFolder&&) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();

    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }
    // The path of an entry.
    std::string pathOf(const std::string& name) const;
    // An entry opened for reading, never through a link; regular files only.
    Result<UniqueFd> openFile(const std::string& name) const;
    // Removes the folder with its contents now. True when it is gone.
    bool remove();
    void keep() { kept_ = true; }

  private:
    PrivateFolder() = default;
    std::string path_;
    std::string name_;
    UniqueFd parent_;
    UniqueFd fd_;
    bool kept_ = false;
};

}  // namespace kelvarin::platform

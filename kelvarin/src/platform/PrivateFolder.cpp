#include "platform/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"

namespace kelvarin::platform {

namespace {

// Root's and nobody else's to change.
bool rootsAlone(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string withSlash(std::string path) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

}  // namespace

std::optional<std::string> rootOnlyFolder(const std::string& path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return std::nullopt;
    const std::string real = resolved;
    // The folder and every one above it: whoever may write to any of them
    // could swap what lies below.
    for (std::string at = real;; at = parentPath(at)) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !rootsAlone(st)) return std::nullopt;
        if (at == "/") break;
    }
    return real;
}

TemporaryPlace temporaryPlaceForRun() {
    TemporaryPlace place;
    const std::string given = temporaryDirectory();
    if (effectiveUserId() != 0) {
        place.path = given;
        return place;
    }
    if (auto real = rootOnlyFolder(given)) {
        place.path = withSlash(*real);
        return place;
    }
    place.refused = given;
    // Made from the top down, each part root's alone, and only inside a
    // folder of root's alone: nothing is made where someone else could
    // swap it. An existing part is taken only when it passes the test.
    const std::string target = kRootTemporaryDirectory;
    for (size_t slash = target.find('/', 1);; slash = target.find('/', slash + 1)) {
        const std::string at = target.substr(0, slash);
        if (!rootOnlyFolder(parentPath(at))) break;
        if (::mkdir(at.c_str(), 0700) == 0) ::chmod(at.c_str(), 0700);
        if (slash == std::string::npos) break;
    }
    auto real = rootOnlyFolder(kRootTemporaryDirectory);
    place.trusted = real.has_value();
    place.path = withSlash(real ? *real : std::string(kRootTemporaryDirectory));
    return place;
}

Result<PrivateFolder> PrivateFolder::create(const std::string& parent, const std::string& prefix,
                                            const std::function<std::string()>& freshName) {
    PrivateFolder folder;
    folder.parent_ = UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.parent_) return Error::fromErrno();
    // mkdtemp's rule, relative to the opened parent: a fresh name or none.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + (freshName ? freshName() : makeUniqueName().substr(0, 8));
        if (::mkdirat(folder.parent_.get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return Error::fromErrno();
        }
        folder.name_ = std::move(name);
        break;
    }
    if (folder.name_.empty()) return Error{EEXIST};
    folder.fd_ = UniqueFd(::openat(folder.parent_.get(), folder.name_.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder.fd_ || ::fstat(folder.fd_.get(), &st) != 0 || st.st_uid != ::geteuid() ||
        ::fchmod(folder.fd_.get(), 0700) != 0) {
        const Error e = Error::fromErrno();
        folder.fd_.reset();
        folder.kept_ = true;  // what is at the name now is not known to be ours
        return e;
    }
    folder.path_ = joinPath(parent, folder.name_);
    return folder;
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    if (this != &other) {
        if (!kept_) remove();
        path_ = std::move(other.path_);
        name_ = std::move(other.name_);
        parent_ = std::move(other.parent_);
        fd_ = std::move(other.fd_);
        kept_ = other.kept_;
        other.kept_ = true;
    }
    return *this;
}

PrivateFolder::~PrivateFolder() {
    if (!kept_) remove();
}

std::string PrivateFolder::pathOf(const std::string& name) const { return joinPath(path_, name); }

Result<UniqueFd> PrivateFolder::openFile(const std::string& name) const {
    if (!fd_) return Error{EBADF};
    UniqueFd file(
        ::openat(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0) return Error::fromErrno();
    if (!S_ISREG(st.st_mode)) return Error{EINVAL};
    return file;
}

bool PrivateFolder::remove() {
    if (!parent_ || name_.empty()) return true;
    fd_.reset();
    const bool gone = removeItemAt(parent_.get(), name_);
    if (gone) {
        parent_.reset();
        name_.clear();
    }
    return gone;
}

}  // namespace kelvarin::platform

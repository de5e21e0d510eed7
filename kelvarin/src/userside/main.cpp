// kelvarin-userside: the collector's reads on a user's side of the trust
// line. Started by a root run for the user whose data it collects; drops to
// that user's groups, gid and uid before it touches anything, and refuses
// to work when the drop fails.
//
//   kelvarin-userside USER UID GID list DIR            names, NUL-separated
//   kelvarin-userside USER UID GID read FILE           the file's bytes
//   kelvarin-userside USER UID GID kind PATH           "d" for a folder (a link is
//       not followed), else "o"
//   kelvarin-userside USER UID GID exists PATH...      "1" or "0" per path (links
//       followed)
//   kelvarin-userside USER UID GID copy SRC NAME...    a tree stream
//   kelvarin-userside USER UID GID save SRC DIR STEM [EXT]   SRC (opened
//       before the drop) saved as DIR/STEM.zip, STEM_1.zip, ... (EXT ".zip"
//       or ".zip.gpg", ".zip" when left out) created exclusively, a stem
//       taken by either form skipped; DIR is made (0700) when missing;
//       prints the path
//   kelvarin-userside USER UID GID replace SRC PATH    SRC (opened before the drop)
//       written at PATH: a fresh file beside it (created exclusively, 0600)
//       renamed over PATH, so a link planted there is replaced, not followed
//   kelvarin-userside USER UID GID ls DIR              /bin/ls -l DIR, run as the user
//
// Exit status 0 on success, 64 + errno when the item could not be read
// (1 when no errno tells why), 2 on misuse, 3 when the privileges could not
// be dropped.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/GuardedFiles.h"
#include "platform/Privileges.h"
#include "platform/TreeStream.h"
#include "platform/UserSide.h"

using namespace kelvarin::platform;

namespace {

int usage() {
    std::fputs(
        "usage: kelvarin-userside USER UID GID "
        "list|read|kind|exists|copy|save|replace|ls ARGS...\n",
        stderr);
    return 2;
}

// The exit status that carries why an item could not be read.
int failedWith(int error) {
    return error > 0 && error < 256 - kHelperErrnoBase ? kHelperErrnoBase + error : 1;
}

bool parseId(const char* s, unsigned long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoul(s, &end, 10);
    return errno == 0 && end && *end == '\0' && end != s && out < 0xffffffffUL;
}

int save(UniqueFd in, const std::string& dir, const std::string& stem,
         const std::string& extension) {
    auto path = saveExclusively(in.get(), dir, stem, extension);
    return path && writeAll(STDOUT_FILENO, *path) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) return usage();
    unsigned long uid = 0, gid = 0;
    if (!parseId(argv[2], uid) || !parseId(argv[3], gid)) return usage();
    const std::string command = argv[4];
    std::vector<std::string> args(argv + 5, argv + argc);

    // The one item opened with the caller's rights: the caller's own file,
    // handed over to be saved in the user's name.
    UniqueFd saveInput;
    if (command == "save" || command == "replace") {
        if (command == "save" && args.size() != 3 &&
            !(args.size() == 4 && isArchiveExtension(args[3])))
            return usage();
        if (command == "replace" && args.size() != 2) return usage();
        saveInput = UniqueFd(::open(args[0].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!saveInput) return 1;
    }

    std::string error;
    if (!dropPrivileges(argv[1], static_cast<uid_t>(uid), static_cast<gid_t>(gid), error)) {
        std::fprintf(stderr, "kelvarin-userside: cannot drop privileges: %s\n", error.c_str());
        return 3;
    }

    if (command == "list" && args.size() == 1) {
        auto names = listDirectory(args[0]);
        if (!names) return failedWith(names.error().code);
        std::string out;
        for (const auto& n : *names) {
            out += n;
            out.push_back('\0');
        }
        return writeAll(STDOUT_FILENO, out) ? 0 : 1;
    }
    if (command == "read" && args.size() == 1) {
        errno = 0;
        auto bytes = readFile(args[0]);
        if (!bytes) return failedWith(errno);
        return writeAll(STDOUT_FILENO, *bytes) ? 0 : 1;
    }
    if (command == "kind" && args.size() == 1) {
        errno = 0;
        auto attributes = attributesOfItem(args[0]);
        if (!attributes) return failedWith(errno);
        return writeAll(STDOUT_FILENO, attributes->kind == FileKind::Directory ? "d" : "o") ? 0 : 1;
    }
    if (command == "exists") {
        std::string out;
        for (const auto& path : args) out.push_back(fileExists(path) ? '1' : '0');
        return writeAll(STDOUT_FILENO, out) ? 0 : 1;
    }
    if (command == "copy" && !args.empty() && args.size() % 2 == 0) {
        for (size_t i = 0; i < args.size(); i += 2) {
            if (!writeTree(STDOUT_FILENO, args[i], args[i + 1])) return 1;
        }
        return writeTreeEnd(STDOUT_FILENO) ? 0 : 1;
    }
    if (command == "save")
        return save(std::move(saveInput), args[1], args[2],
                    args.size() == 4 ? args[3] : std::string(kZipExtension));
    if (command == "replace") return replaceFileFrom(saveInput.get(), args[1]) ? 0 : 1;
    if (command == "ls" && args.size() == 1) {
        // The listing a customer would see as this user; the environment
        // is the one the helper was given (an allow-list).
        std::fflush(stdout);
        const char* argv2[] = {"/bin/ls", "-l", args[0].c_str(), nullptr};
        ::execv(argv2[0], const_cast<char* const*>(argv2));
        return failedWith(errno);
    }
    return usage();
}

#include "core/UserFiles.h"

#include <cerrno>
#include <mutex>

#include "core/RunContext.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/UserSide.h"

namespace kelvarin {

namespace {

struct State {
    bool separated = false;
    std::optional<platform::UserSide> helper;  // set when separated and found
};

// Decided once, as the collected user's home is (Utils::getHomeDirectory).
const State& state() {
    static State s;
    static std::once_flag once;
    std::call_once(once, [] {
        if (platform::effectiveUserId() != 0) return;
        auto name = platform::environmentVariable("SUDO_USER");
        if (!name) return;
        auto user = platform::userAccountByName(*name);
        // No home found means the run collects in root's own home.
        if (!user || user->uid == 0 || user->home.empty()) return;
        s.separated = true;
        if (auto path = platform::UserSide::helperPath()) s.helper.emplace(*user, *path);
    });
    return s;
}

void missing(const RunContext& context, const char* function) {
    context.error("The user-side helper was not found; nothing below the user's home is read",
                  function);
}

}  // namespace

bool UserFiles::separated() { return state().separated; }

platform::Result<std::vector<std::string>> UserFiles::list(const RunContext& context,
                                                           const std::string& dir) {
    const State& s = state();
    if (!s.separated) return platform::listDirectory(dir);
    std::optional<std::vector<std::string>> names;
    if (s.helper) names = s.helper->list(dir, context.commandTimeout);
    if (!names) return platform::Error{EIO};
    return std::move(*names);
}

std::optional<std::string> UserFiles::read(const RunContext& context, const std::string& file) {
    const State& s = state();
    if (!s.separated) return platform::readFile(file);
    if (!s.helper) return std::nullopt;
    return s.helper->read(file, context.commandTimeout);
}

std::vector<bool> UserFiles::exist(const RunContext& context,
                                   const std::vector<std::string>& paths) {
    const State& s = state();
    std::vector<bool> found(paths.size(), false);
    if (!s.separated) {
        for (size_t i = 0; i < paths.size(); ++i) found[i] = platform::fileExists(paths[i]);
    } else if (s.helper && !paths.empty()) {
        if (auto answer = s.helper->exist(paths, context.commandTimeout)) found = *answer;
    }
    return found;
}

bool UserFiles::isFolder(const RunContext& context, const std::string& path) {
    const State& s = state();
    if (!s.separated) {
        auto attributes = platform::attributesOfItem(path);
        return attributes && attributes->kind == platform::FileKind::Directory;
    }
    return s.helper && s.helper->isFolder(path, context.commandTimeout);
}

platform::Status UserFiles::copy(const RunContext& context, const std::string& source,
                                 const std::string& destination, const platform::CopyVeto& veto) {
    const State& s = state();
    if (!s.separated) return platform::copyItem(source, destination, veto);
    if (!s.helper) {
        missing(context, "copy(source:destination:)");
        return platform::Error{EIO};
    }
    if (!s.helper->copy({{platform::lastPathComponent(destination), source, destination}}, veto,
                        context.commandTimeout))
        return platform::Error{EIO};
    return {};
}

void UserFiles::copyEntries(const RunContext& context, const std::string& sourceDir,
                            const std::vector<std::string>& names,
                            const std::string& destinationDir) {
    const State& s = state();
    if (!s.separated || !s.helper) {
        for (const auto& name : names) {
            copy(context, platform::joinPath(sourceDir, name),
                 platform::joinPath(destinationDir, name));
        }
        return;
    }
    std::vector<platform::TreeTarget> targets;
    for (const auto& name : names) {
        targets.push_back(
            {name, platform::joinPath(sourceDir, name), platform::joinPath(destinationDir, name)});
    }
    s.helper->copy(targets, nullptr, context.commandTimeout);
}

std::optional<std::string> UserFiles::saveArchive(const RunContext& context,
                                                  const std::string& source, const std::string& dir,
                                                  const std::string& stem,
                                                  const std::string& extension) {
    const State& s = state();
    if (s.separated) {
        if (!s.helper) {
            missing(context, "makeArchive(customArchiveName:)");
            return std::nullopt;
        }
        return s.helper->save(source, dir, stem, context.commandTimeout, extension);
    }
    return platform::saveExclusively(source, dir, stem, extension);
}

platform::Status UserFiles::copyFromSharedFolder(const RunContext& context,
                                                 const std::string& source,
                                                 const std::string& destination) {
    if (platform::effectiveUserId() != 0) return platform::copyItem(source, destination);
    switch (platform::copySoleRootFile(source, destination)) {
        case platform::SharedFileCopy::Copied:
            return {};
        case platform::SharedFileCopy::Failed:
            // An absent item is the common case (the product is not there).
            return platform::Error{platform::attributesOfItem(source) ? EIO : ENOENT};
        case platform::SharedFileCopy::NotRootsOwn:
            break;
    }
    // Someone else's item: only the collected user's rights may read it.
    const State& s = state();
    if (!s.separated || !s.helper ||
        !s.helper->copy({{platform::lastPathComponent(destination), source, destination}}, nullptr,
                        context.commandTimeout))
        return platform::Error{EIO};
    return {};
}

}  // namespace kelvarin

/*
 * Lists what lies below a folder and hashes the regular files in it. One thread walks the tree and
 * fills a vector with an entry per item; then the worker threads share that vector, each claiming
 * the next index from one atomic counter until it passes the end. The vector must not change size
 * while they run. A failed stat, link read or hash is kept in its own entry, and the listing goes
 * on.
 */
#include "platform/TreeManifest.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/Path.h"
#include "platform/Sha256.h"

namespace kelvarin::platform {

namespace {

void hashRange(std::vector<ManifestEntry>& entries, const std::string& prefix,
               std::atomic<size_t>& nextIndex) {
    for (;;) {
        // Each index is handed out once, so no two threads touch the same entry and relaxed order
        // is enough; join() makes the results visible to the caller.
        size_t i = nextIndex.fetch_add(1, std::memory_order_relaxed);
        if (i >= entries.size()) return;
        ManifestEntry& e = entries[i];
        if (e.kind != FileKind::Regular) continue;
        if (auto digest = sha256OfFile(prefix + e.path))
            e.sha256 = std::move(*digest);
        else
            e.error = digest.error();
    }
}

}  // namespace

std::vector<ManifestEntry> manifestOfTree(const std::string& root,
                                          const std::vector<std::string>& exclude,
                                          unsigned threads) {
    std::vector<ManifestEntry> entries;
    auto walk = DirectoryEnumerator::open(root);
    if (!walk) return entries;
    // With root "/a" the prefix is "/a/", so "/a/b/c" is listed as "b/c".
    const std::string prefix = root.empty() || root.back() == '/' ? root : root + "/";
    while (auto path = walk->next()) {
        ManifestEntry e;
        e.path = path->substr(prefix.size());
        if (std::find(exclude.begin(), exclude.end(), e.path) != exclude.end()) continue;
        if (auto a = attributesOfItem(*path)) {
            e.kind = a->kind;
            e.size = a->size;
            e.permissions = a->permissions;
            if (a->kind == FileKind::Symlink) {
                if (auto target = readSymbolicLink(*path))
                    e.linkTarget = std::move(*target);
                else
                    e.error = Error::fromErrno();
            }
        } else {
            e.error = Error::fromErrno();
        }
        entries.push_back(std::move(e));
    }
    // Files are hashed after the walk, so the listing's order stays the
    // enumeration's whatever thread finishes first.
    std::atomic<size_t> nextIndex{0};
    // The caller hashes too: 4 threads means 3 extra, and 0 or 1 means none.
    unsigned extra = std::max(1u, threads) - 1;
    std::vector<std::thread> pool;
    pool.reserve(extra);
    for (unsigned t = 0; t < extra; ++t)
        pool.emplace_back([&] { hashRange(entries, prefix, nextIndex); });
    hashRange(entries, prefix, nextIndex);
    for (auto& t : pool) t.join();
    return entries;
}

}  // namespace kelvarin::platform

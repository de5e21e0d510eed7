// Scale benchmark: a large generated product installation is copied by the
// copy engine and by `cp -a`, listed with its permissions by the enumerator
// and by `find | sort`, and a trivial child is run through Utils::run and
// through a shell loop. Medians of several runs are printed side by side.
//
//   kelvarin_scale_bench [--root DIR] [--files N] [--mib M] [--seed S]
//                        [--runs R] [--children C] [--only copy|list|run]
//
// The tree is generated once per (files, mib, seed) and reused by later runs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "core/RunContext.h"
#include "core/Utils.h"
#include "platform/CopyEngine.h"
#include "platform/FileSystem.h"
#include "platform/TreeManifest.h"

// Runs production code and a stock equivalent side by side on one generated folder tree and prints
// how their times compare. main reads the options, ensureTree builds or reuses the tree, and the
// bench functions follow one another over it; the hash phase sets the manifest builder against
// sha256sum. Within a phase both sides first run once untimed and then take turns, so that a
// change in machine load falls on both. The copy and list phases also compare the two results, but
// a disagreement is only printed and leaves the exit status at 0.
extern char** environ;

namespace platform = kelvarin::platform;
using Clock = std::chrono::steady_clock;

namespace {

using kelvarin::bench::median;
using kelvarin::bench::Rng;

[[noreturn]] void die(const std::string& what) { kelvarin::bench::die("scale_bench", what); }

struct Options {
    std::string root = "/tmp/kelvarin-scale";
    // main refuses fewer than 1000 files or 16 MiB, and generateTree counts on that when it splits
    // the files into large and small ones.
    uint64_t files = 100000;
    uint64_t mib = 2048;
    uint64_t seed = 20240611;
    int runs = 3;
    int children = 1000;
    // Empty selects all phases; otherwise one of copy, list, hash or run.
    std::string only;
};

// Returns the child's exit code, or -1 when it could not be started or was ended by a signal. The
// argv pointers borrow from args, which outlives the call.
int spawnWait(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The p variant looks argv[0] up in PATH, so callers may pass a bare name such as cp. It
    // returns an error number and does not report through errno.
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A wait cut short by a signal must be repeated: status would still be 0, which reads as a
    // successful exit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The result is the exit code of the script, so for a pipeline it is that of the last command
// alone.
int shell(const std::string& script) { return spawnWait({"/bin/sh", "-c", script}); }

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// With -f a path that does not exist is no error, so callers need not check before the first run.
// The result is dropped.
void removeTree(const std::string& p) { shell("rm -rf " + quote(p)); }

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Starts the peak-RSS count afresh from the current resident size, so that
// a phase's figure is its own and not the bench's earlier bookkeeping.
void resetPeakRss() {
    // If this file cannot be opened the reset is skipped without a word, and the next peak figure
    // then covers the life of the process so far.
    int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)!::write(fd, "5", 1);
    ::close(fd);
}

// Linux gives ru_maxrss in KiB. RUSAGE_SELF leaves the children out, so the memory of cp, find or
// sort is not in the figure.
long peakRssKiB() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

std::string loadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

// write may take fewer bytes than offered, so the loop moves on by what was accepted until nothing
// is left.
void writeAllOrDie(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            // Interrupted before a byte was taken: the same range is offered again.
            if (errno == EINTR) continue;
            die("write");
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// ---------------------------------------------------------------- the tree

std::string paramsText(const Options& o) {
    // ensureTree compares this text with the marker file to decide on reuse. A change to
    // generateTree that keeps the text the same would let an older tree on disk pass as current.
    return "files=" + std::to_string(o.files) + " mib=" + std::to_string(o.mib) +
           " seed=" + std::to_string(o.seed) + " v1\n";
}

// A fake installation: a company folder with product folders, nested
// folders of logs, preferences and databases (mostly small files, a few
// large ones), links among them (some dangling, some to folders, one to
// "/"), a FIFO, and a small cache folder that the copy's veto leaves out.
void generateTree(const Options& o, const std::string& src) {
    // The random choices below draw from this one generator in sequence, so adding, dropping or
    // moving a draw changes what follows it for the same seed.
    Rng rng{o.seed};
    const uint64_t total = o.mib << 20;
    // The counts follow from the number of files: 100000 files give 1000 links, 50 cache files,
    // 100 large files and 5000 folders, while 1000 files give 10, 10, 8 and 50.
    const uint64_t nLinks = o.files / 100;
    const uint64_t nCache = std::min<uint64_t>(50, o.files / 100);
    const uint64_t nLarge = std::max<uint64_t>(8, std::min<uint64_t>(128, o.files / 1000));
    const uint64_t nFiles = o.files;
    const uint64_t nDirs = std::max<uint64_t>(10, o.files / 20);

    // Folders: each hangs below a recent one, so depth varies up to ~10.
    std::vector<std::string> dirs{"Vandrell"};
    // Runs parallel to dirs. Index 0 is the company folder and 1 to 5 are the product folders,
    // which later code addresses by these numbers.
    std::vector<int> depth{0};
    const char* products[] = {"korvonix", "Agent", "VPN", "Mirel", "Passwords"};
    for (const char* p : products) {
        dirs.push_back(std::string("Vandrell/") + p);
        depth.push_back(1);
    }
    const char* kinds[] = {"Logs",      "Data",       "Prefs", "Plugins",
                           "Resources", "Frameworks", "db",    "x"};
    while (dirs.size() < nDirs) {
        // Picks among the last 40 folders at most. With 6 folders the draw is 0 to 5, so the
        // parent is one of 5 down to 0.
        size_t parent = dirs.size() - 1 - rng.below(std::min<size_t>(dirs.size(), 40));
        // A parent at depth 10 is swapped for a product folder at depth 1, so no folder lies
        // deeper than 10.
        if (depth[parent] >= 10) parent = 1 + rng.below(5);
        // The running number makes the name unique, so mkdir below cannot meet an existing folder.
        std::string name = std::string(kinds[rng.below(8)]) + "." + std::to_string(dirs.size());
        dirs.push_back(dirs[parent] + "/" + name);
        depth.push_back(depth[parent] + 1);
    }

    // Sizes: small ones first, the large ones take what is left of the total.
    std::vector<uint64_t> sizes(nFiles);
    uint64_t smallSum = 0;
    // The first nLarge entries stay 0 here and are filled once the sum of the small ones is known.
    for (uint64_t i = nLarge; i < nFiles; ++i) {
        uint64_t r = rng.below(100);
        // Nine in ten files stay below 8 KiB, nine in a hundred lie between 8 and 128 KiB, and one
        // in a hundred goes up to 2 MiB.
        sizes[i] = r < 90   ? rng.below(8192)
                   : r < 99 ? 8192 + rng.below(120 << 10)
                            : rng.below(2 << 20);
        smallSum += sizes[i];
    }
    // The cap also keeps the unsigned subtraction for the large files from wrapping. Small files
    // average about 20 KB, so 100000 of them come to some 2.0 GB, over 60% of 2048 MiB (about 1.29
    // GB), and the default sizes are scaled as well.
    if (smallSum > total * 6 / 10) {  // quick runs: shrink the small ones
        double f = static_cast<double>(total) * 0.6 / static_cast<double>(smallSum);
        smallSum = 0;
        for (uint64_t i = nLarge; i < nFiles; ++i)
            smallSum += (sizes[i] = static_cast<uint64_t>(sizes[i] * f));
    }
    uint64_t left = total - smallSum;
    // File 0 also takes the remainder, so the sizes add up to the total exactly: 1003 bytes over 8
    // files give 128 for the first and 125 for the others.
    for (uint64_t i = 0; i < nLarge; ++i) sizes[i] = left / nLarge + (i == 0 ? left % nLarge : 0);

    // A parent has a lower index than its children, so walking the list in order creates it first
    // and a plain mkdir is enough.
    for (const auto& d : dirs)
        if (::mkdir((src + "/" + d).c_str(), 0755) != 0) die("mkdir " + d);

    // File contents are slices of this one random block, which spares drawing fresh bytes for
    // every file.
    std::string pool(8 << 20, '\0');
    for (size_t i = 0; i + 8 <= pool.size(); i += 8) {
        uint64_t v = rng.next();
        std::memcpy(&pool[i], &v, 8);
    }
    const char* exts[] = {".log", ".plist", ".db", ".txt", ".json", ".dat", "", ".bin"};
    const mode_t modes[] = {0644, 0644, 0644, 0600, 0755, 0640, 0444, 0700};
    std::vector<std::string> filePaths;
    filePaths.reserve(nFiles);
    for (uint64_t i = 0; i < nFiles; ++i) {
        // Large files go round the five product folders, so files 0 and 5 land in the first one.
        // sameContents depends on finding files directly in that folder.
        const std::string& d = dirs[i < nLarge ? 1 + i % 5 : rng.below(dirs.size())];
        std::string rel = d + "/f" + std::to_string(i) + exts[rng.below(8)];
        std::string path = src + "/" + rel;
        mode_t mode = modes[rng.below(8)];
        // Opened with 0600 and given its real mode by fchmod after writing, since the mode passed
        // to open is cut by the umask.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) die("create " + path);
        for (uint64_t left2 = sizes[i]; left2 > 0;) {
            // Offsets stay in the first half of the 8 MiB pool, so more than 4 MiB can be written
            // from any of them; a 20 MiB file takes three to five writes.
            size_t off = rng.below(pool.size() / 2);
            size_t n = static_cast<size_t>(std::min<uint64_t>(left2, pool.size() - off));
            writeAllOrDie(fd, pool.data() + off, n);
            left2 -= n;
        }
        ::fchmod(fd, mode);
        ::close(fd);
        filePaths.push_back(rel);
    }
    // The veto in benchCopy and the filter in describeTree look for this folder by the text
    // korvonix/Cache, so the three must change together.
    std::string cache = src + "/Vandrell/korvonix/Cache";
    ::mkdir(cache.c_str(), 0755);
    // These paths are not added to filePaths, so no link names a file that the copy leaves out.
    for (uint64_t i = 0; i < nCache; ++i) {
        int fd =
            ::open((cache + "/c" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) die("create cache file");
        writeAllOrDie(fd, pool.data(), 4096);
        ::close(fd);
    }
    for (uint64_t i = 0; i < nLinks; ++i) {
        const std::string& d = dirs[rng.below(dirs.size())];
        std::string target;
        switch (rng.below(4)) {
            case 0:
                target = "/";
                break;
            case 1:
                target = "missing-" + std::to_string(i);
                break;
            case 2:
                target = "..";
                break;
            default:
                // An absolute target: in both copies the link still leads back into the source
                // tree, and its text compares equal.
                target = src + "/" + filePaths[rng.below(filePaths.size())];
                break;
        }
        std::string link = src + "/" + d + "/l" + std::to_string(i);
        if (::symlink(target.c_str(), link.c_str()) != 0) die("symlink");
    }
    ::mkfifo((src + "/Vandrell/Agent/control.fifo").c_str(), 0600);
}

void ensureTree(const Options& o, const std::string& src) {
    // The marker is written only after the tree is complete. A run broken off halfway leaves none,
    // and the next one starts over.
    std::string marker = o.root + "/params";
    if (auto have = platform::readFile(marker);
        have && *have == paramsText(o) && platform::isDirectory(src)) {
        std::cout << "tree: reusing " << src << "\n";
        return;
    }
    // Clears the whole root folder, not just src, so anything else kept there goes too.
    removeTree(o.root);
    // mkdir makes one level only, so the parent of the root folder must already exist.
    if (::mkdir(o.root.c_str(), 0755) != 0 || ::mkdir(src.c_str(), 0755) != 0) die("mkdir root");
    auto t0 = Clock::now();
    generateTree(o, src);
    platform::writeFileAtomically(marker, paramsText(o));
    std::cout << "tree: generated in " << seconds(Clock::now() - t0) << " s\n";
}

// -------------------------------------------------------------- copy check

// A sortable description of a tree (kind, mode, mtime, size, link target
// and relative path), cache folder left out since our copy vetoes it.
std::vector<std::string> describeTree(const std::string& root, const std::string& tmp) {
    // The path is printed first, which makes the later sort go by path. The root itself is left
    // out, because its name differs between the copies.
    shell("find " + quote(root) + " -mindepth 1 -printf '%P\\t%y\\t%m\\t%T@\\t%s\\t%l\\n' > " +
          quote(tmp));
    std::ifstream f(tmp);
    std::vector<std::string> out;
    for (std::string line; std::getline(f, line);) {
        if (line.find("korvonix/Cache") != std::string::npos) continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) fields.push_back(x);
        // A line that is not a link ends in a tab, and getline yields no empty last field, so it
        // has five fields and not six.
        if (fields.size() >= 5 && fields[1] == "d") fields[4] = "-";  // folder sizes vary
        std::string joined;
        for (const auto& x : fields) joined += x + "\t";
        out.push_back(joined);
    }
    // find lists in directory order, which can differ between two equal trees.
    std::sort(out.begin(), out.end());
    ::unlink(tmp.c_str());
    return out;
}

// Both descriptions use the same temporary file, one after the other. Only the first difference is
// printed.
bool sameTrees(const std::string& a, const std::string& b, const std::string& tmp) {
    auto da = describeTree(a, tmp);
    auto db = describeTree(b, tmp);
    if (da == db) return true;
    size_t i = 0;
    while (i < da.size() && i < db.size() && da[i] == db[i]) ++i;
    // When one list is a prefix of the other, i equals the shorter length and a dash stands for
    // the missing entry.
    std::cerr << "copy differs at entry " << i << ":\n  ours: " << (i < da.size() ? da[i] : "-")
              << "\n  cp:   " << (i < db.size() ? db[i] : "-") << "\n";
    return false;
}

// Data of the large files of one product folder, byte for byte.
bool sameContents(const std::string& a, const std::string& b) {
    auto names = platform::listDirectory(a);
    if (!names) return false;
    int compared = 0;
    for (const auto& n : *names) {
        // Takes the first five names that begin with f, in the order the listing gives them.
        if (n.empty() || n[0] != 'f' || compared == 5) continue;
        if (shell("cmp -s " + quote(a + "/" + n) + " " + quote(b + "/" + n)) != 0) {
            std::cerr << "contents differ: " << n << "\n";
            return false;
        }
        ++compared;
    }
    // Having found nothing to compare counts as a failure, so an empty folder cannot pass as
    // agreement.
    return compared > 0;
}

void benchCopy(const Options& o, const std::string& src) {
    std::string ours = o.root + "/copy-ours";
    std::string theirs = o.root + "/copy-cp";
    // False leaves the item out. cp has no such filter and also copies the cache, at most 50 files
    // of 4 KiB.
    auto veto = [](const std::string& s, const std::string&) {
        return s.find("korvonix/Cache") == std::string::npos;
    };
    const kelvarin::RunContext quiet;
    auto runOurs = [&] {
        // Removal and sync come before the clock starts, so neither the deletion nor the writes
        // still pending from the previous copy are charged to this one.
        removeTree(ours);
        ::sync();
        auto t0 = Clock::now();
        bool ok = platform::copyItem(src, ours, veto).ok();
        double s = seconds(Clock::now() - t0);
        if (!ok) std::cerr << "copyItem reported a failure\n";
        return s;
    };
    auto runCp = [&] {
        // Needed for more than timing: given an existing folder, cp -a would put the source inside
        // it and the trees would no longer line up.
        removeTree(theirs);
        ::sync();
        auto t0 = Clock::now();
        int rc = spawnWait({"cp", "-a", src, theirs});
        double s = seconds(Clock::now() - t0);
        if (rc != 0) std::cerr << "cp -a failed\n";
        return s;
    };
    // One unmeasured run each warms the caches equally.
    runOurs();
    runCp();
    std::vector<double> a, b;
    resetPeakRss();
    for (int i = 0; i < o.runs; ++i) {
        a.push_back(runOurs());
        b.push_back(runCp());
    }
    // Read before the comparison, which loads descriptions of both trees into this process and
    // would raise the peak.
    long rss = peakRssKiB();
    // Compares what the last measured runs left behind, so it has to come before the removals.
    bool same = sameTrees(ours, theirs, o.root + "/describe.tmp") &&
                sameContents(ours + "/Vandrell/korvonix", theirs + "/Vandrell/korvonix");
    removeTree(ours);
    removeTree(theirs);
    double ma = median(a), mb = median(b);
    std::printf(
        "copy:  copyItem %.3f s   cp -a %.3f s   ratio %.2f (goal <= 1.10)   trees agree: %s\n", ma,
        mb, ma / mb, same ? "yes" : "NO");
    std::printf("       runs ours:");
    for (double x : a) std::printf(" %.3f", x);
    std::printf("   cp:");
    for (double x : b) std::printf(" %.3f", x);
    std::printf("\n       peak RSS of this process while copying: %ld KiB\n", rss);
}

// ----------------------------------------------------------- permissions

std::string octal(uint16_t v) {
    // A 16-bit value has at most six octal digits, so eight bytes are enough. Digits are filled in
    // from the end and no terminator is stored.
    char buf[8];
    char* p = buf + sizeof buf;
    // 0644 yields 4, 4 and 6 from right to left, giving 644. Testing at the end makes zero come
    // out as 0 and not as empty text.
    do {
        *--p = static_cast<char>('0' + (v & 7));
        v >>= 3;
    } while (v);
    return std::string(p, buf + sizeof buf);
}

// The listing the permissions report writes for one folder: one line per
// item below it, "<octal>    <path>", sorted by path.
std::optional<std::string> permissionsListing(const std::string& folder) {
    // A folder that cannot be opened gives no listing, which is distinct from the empty text of an
    // empty folder.
    auto e = platform::DirectoryEnumerator::open(folder);
    if (!e) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> pairs;
    while (auto path = e->next()) {
        auto attrs = platform::attributesOfItem(*path);
        // An item whose attributes cannot be read is left out of the listing and does not end it.
        if (!attrs) continue;
        pairs.emplace_back(octal(attrs->permissions), std::move(*path));
    }
    // std::string compares byte by byte, the order that sort uses under LC_ALL=C.
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& x, const auto& y) { return x.second < y.second; });
    size_t total = 0;
    // The exact length of a line: digits, four spaces, path and newline. 644 with a path of 20
    // characters takes 28.
    for (const auto& [perm, path] : pairs) total += perm.size() + 4 + path.size() + 1;
    std::string out;
    out.reserve(total);  // grown once: doubling a text this large costs page faults
    for (const auto& [perm, path] : pairs) {
        out += perm;
        out += "    ";
        out += path;
        out += '\n';
    }
    return out;
}

void benchList(const Options& o, const std::string& src) {
    std::string tmp = o.root + "/find.out";
    // Sorted on the path (from the second field on) so that both orders are
    // the same; a plain sort would order by the permission digits first.
    std::string script = "find " + quote(src) +
                         " -mindepth 1 -printf '%m    %p\\n' | LC_ALL=C sort -k2 > " + quote(tmp);
    std::string ours;
    const kelvarin::RunContext quiet;
    auto runOurs = [&] {
        // Swapping with an empty string gives the memory back, which clear need not do. It happens
        // before the clock starts.
        std::string().swap(ours);  // only the listing being built is held
        auto t0 = Clock::now();
        auto l = permissionsListing(src);
        double s = seconds(Clock::now() - t0);
        // A failed listing becomes empty text, so it shows up as a disagreement with the output of
        // find.
        ours = l ? std::move(*l) : std::string();
        return s;
    };
    auto runFind = [&] {
        auto t0 = Clock::now();
        shell(script);
        return seconds(Clock::now() - t0);
    };
    runOurs();
    runFind();
    std::vector<double> a, b;
    resetPeakRss();
    for (int i = 0; i < o.runs; ++i) {
        a.push_back(runOurs());
        b.push_back(runFind());
    }
    long rss = peakRssKiB();
    // Holds the output of the last find run. It is loaded after the peak was read, so its size
    // does not count as ours.
    auto theirs = platform::readFile(tmp).value_or("");
    ::unlink(tmp.c_str());
    bool same = ours == theirs;
    size_t lines = static_cast<size_t>(std::count(ours.begin(), ours.end(), '\n'));
    double ma = median(a), mb = median(b);
    std::printf(
        "list:  enumerator %.3f s   find|sort %.3f s   ratio %.2f (goal <= 1.20)   %zu lines, "
        "outputs agree: %s\n",
        ma, mb, ma / mb, lines, same ? "yes" : "NO");
    std::printf("       runs ours:");
    for (double x : a) std::printf(" %.3f", x);
    std::printf("   find|sort:");
    for (double x : b) std::printf(" %.3f", x);
    std::printf("\n       peak RSS of this process while listing: %ld KiB\n", rss);
}

// -------------------------------------------------------------- hashes

// The run record's pass over a working folder: the walk, an lstat per item
// and a SHA-256 of every regular file, against sha256sum over the same files.
void benchHash(const Options& o, const std::string& src) {
    std::string tmp = o.root + "/sha256sum.out";
    // Null-separated names keep odd characters intact. The output is never read; writing it is
    // simply part of the timed work.
    std::string script =
        "find " + quote(src) + " -type f -print0 | xargs -0 sha256sum > " + quote(tmp);
    size_t files = 0;
    auto runOurs = [&](unsigned threads) {
        auto t0 = Clock::now();
        auto m = platform::manifestOfTree(src, {}, threads);
        // Taken before the count below, so counting is not timed. files ends up with the figure of
        // the last run.
        double s = seconds(Clock::now() - t0);
        files = static_cast<size_t>(std::count_if(m.begin(), m.end(), [](const auto& e) {
            return e.kind == platform::FileKind::Regular && !e.sha256.empty();
        }));
        return s;
    };
    auto runSum = [&] {
        auto t0 = Clock::now();
        shell(script);
        return seconds(Clock::now() - t0);
    };
    runOurs(2);
    runSum();
    std::vector<double> one, two, b;
    for (int i = 0; i < o.runs; ++i) {
        two.push_back(runOurs(2));
        one.push_back(runOurs(1));
        b.push_back(runSum());
    }
    ::unlink(tmp.c_str());
    // The ratio sets the two-thread median against sha256sum; the one-thread runs appear only as a
    // median.
    double m2 = median(two), m1 = median(one), mb = median(b);
    std::printf(
        "hash:  manifest, 2 threads %.3f s   1 thread %.3f s   find|xargs sha256sum %.3f s   "
        "ratio %.2f (goal <= 1.00)   %zu files hashed\n",
        m2, m1, mb, m2 / mb, files);
    std::printf("       runs 2 threads:");
    for (double x : two) std::printf(" %.3f", x);
    std::printf("   sha256sum:");
    for (double x : b) std::printf(" %.3f", x);
    std::printf("\n");
}

// -------------------------------------------------------------- children

void benchChildren(const Options& o) {
    const int n = o.children;
    const kelvarin::RunContext quiet;
    auto runOurs = [&] {
        auto t0 = Clock::now();
        for (int i = 0; i < n; ++i)
            kelvarin::Utils::run(quiet, {{"/bin/true"}}, std::nullopt, false, false);
        return seconds(Clock::now() - t0);
    };
    // The full path makes the shell start a program each time; a bare true would be a builtin
    // without a child.
    std::string loop = "for i in $(seq " + std::to_string(n) + "); do /bin/true; done";
    auto runShell = [&] {
        auto t0 = Clock::now();
        shell(loop);
        return seconds(Clock::now() - t0);
    };
    runOurs();
    runShell();
    std::vector<double> a, b;
    for (int i = 0; i < o.runs; ++i) {
        a.push_back(runOurs());
        b.push_back(runShell());
    }
    double ma = median(a), mb = median(b);
    // Overhead is the difference of the medians per child: 1.2 s against 0.9 s for 1000 children
    // is 300 us. It is negative when Utils::run is the faster.
    std::printf(
        "child: Utils::run x%d %.3f s (%.0f us/child)   shell loop %.3f s (%.0f us/child)   "
        "overhead %.0f us/child\n",
        n, ma, ma * 1e6 / n, mb, mb * 1e6 / n, (ma - mb) * 1e6 / n);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances the loop's own index, so the value is not taken for an option on the next pass.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "missing value for " << a << "\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--root")
            o.root = value();
        else if (a == "--files")
            o.files = std::stoull(value());
        else if (a == "--mib")
            o.mib = std::stoull(value());
        else if (a == "--seed")
            o.seed = std::stoull(value());
        else if (a == "--runs")
            o.runs = std::stoi(value());
        else if (a == "--children")
            o.children = std::stoi(value());
        else if (a == "--only")
            o.only = value();
        else {
            std::cerr << "usage: " << argv[0]
                      << " [--root DIR] [--files N] [--mib M] [--seed S] [--runs R] [--children C]"
                         " [--only copy|list|hash|run]\n";
            return 2;
        }
    }
    if (o.files < 1000 || o.mib < 16) {
        std::cerr << "at least 1000 files and 16 MiB\n";
        return 2;
    }
    // Rejects the empty path and "/" as well, because ensureTree deletes the root folder
    // recursively.
    if (o.root.size() < 2 || o.root.front() != '/') {
        std::cerr << "--root must be an absolute folder\n";
        return 2;
    }
    std::string src = o.root + "/src";
    const auto started = Clock::now();
    auto phase = [&](const char* name) {
        std::printf("       (%s done at %.0f s of wall time)\n", name,
                    seconds(Clock::now() - started));
        // Output to a pipe or file is held in a buffer, so without the flush a finished phase
        // would show up late.
        std::fflush(stdout);
    };
    std::printf("load average at start: %s   (%ld cores online)\n", loadAverage().c_str(),
                ::sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("RSS at start: %ld KiB\n", peakRssKiB());
    // The run phase needs no files, so choosing it alone skips the generation.
    if (o.only.empty() || o.only == "copy" || o.only == "list" || o.only == "hash")
        ensureTree(o, src);
    std::printf("tree: %" PRIu64 " regular files (+1%% links, folders, a cache), %" PRIu64
                " MiB, seed %" PRIu64 ", medians of %d runs\n",
                o.files, o.mib, o.seed, o.runs);
    std::fflush(stdout);
    if (o.only.empty() || o.only == "copy") {
        benchCopy(o, src);
        phase("copies, with untimed removals");
    }
    if (o.only.empty() || o.only == "list") {
        benchList(o, src);
        phase("listings");
    }
    if (o.only.empty() || o.only == "hash") {
        benchHash(o, src);
        phase("hashes");
    }
    if (o.only.empty() || o.only == "run") {
        benchChildren(o);
        phase("children");
    }
    std::printf("load average at end: %s\n", loadAverage().c_str());
    return 0;
}

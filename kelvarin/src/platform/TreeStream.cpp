#include "platform/TreeStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace kelvarin::platform {

namespace {

// Record types.
constexpr char kDir = 'D', kFile = 'F', kLink = 'L', kFifo = 'P', kFailed = '!', kEnd = 'Z';
constexpr size_t kChunk = 1 << 16;

class Out {
  public:
    explicit Out(int fd) : fd_(fd) {}
    ~Out() { flush(true); }
    void byte(char c) { buf_.push_back(c); }
    template <typename T>
    void num(T v) {
        buf_.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void raw(std::string_view s) { buf_.append(s); }
    void text(std::string_view s) {
        num<uint32_t>(static_cast<uint32_t>(s.size()));
        raw(s);
    }
    bool flush(bool force = false) {
        if (!force && buf_.size() < kChunk) return ok_;
        ok_ = ok_ && writeAll(fd_, buf_);
        buf_.clear();
        return ok_;
    }
    bool ok() const { return ok_; }

  private:
    int fd_;
    std::string buf_;
    bool ok_ = true;
};

void header(Out& out, char type, const std::string& rel, const struct stat& st) {
    out.byte(type);
    out.text(rel);
    out.num<uint32_t>(st.st_mode & 07777);
    out.num<int64_t>(st.st_atim.tv_sec);
    out.num<int64_t>(st.st_atim.tv_nsec);
    out.num<int64_t>(st.st_mtim.tv_sec);
    out.num<int64_t>(st.st_mtim.tv_nsec);
}

void failed(Out& out, const std::string& rel) {
    out.byte(kFailed);
    out.text(rel);
}

// One item that is not a folder. A regular file's data follows its header
// in pieces (length, bytes), then an empty piece and whether it was read
// whole.
void writeLeaf(Out& out, const std::string& path, const std::string& rel, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
        auto target = readSymbolicLink(path);
        if (!target) return failed(out, rel);
        header(out, kLink, rel, st);
        out.text(*target);
    } else if (S_ISFIFO(st.st_mode)) {
        header(out, kFifo, rel, st);
    } else if (S_ISREG(st.st_mode)) {
        UniqueFd in(
            ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat now {};
        if (!in || ::fstat(in.get(), &now) != 0 || !S_ISREG(now.st_mode)) return failed(out, rel);
        header(out, kFile, rel, st);
        static thread_local char buf[kChunk];
        ssize_t n = 0;
        while ((n = readSome(in.get(), buf, sizeof buf)) > 0) {
            out.text(std::string_view(buf, static_cast<size_t>(n)));
            out.flush();
        }
        out.num<uint32_t>(0);
        out.byte(n == 0 ? 1 : 0);
    } else if (!S_ISSOCK(st.st_mode)) {
        // Device nodes are not rebuilt from a user's side of the line.
        failed(out, rel);
    }
}

// Reads the records of a stream; every read is bounds-checked.
class In {
  public:
    explicit In(std::string_view s) : s_(s) {}
    bool byte(char& c) {
        if (pos_ >= s_.size()) return false;
        c = s_[pos_++];
        return true;
    }
    template <typename T>
    bool num(T& v) {
        if (s_.size() - pos_ < sizeof v) return false;
        std::memcpy(&v, s_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    bool text(std::string_view& out) {
        uint32_t n = 0;
        if (!num(n) || s_.size() - pos_ < n) return false;
        out = s_.substr(pos_, n);
        pos_ += n;
        return true;
    }

  private:
    std::string_view s_;
    size_t pos_ = 0;
};

struct Header {
    std::string_view rel;
    uint32_t mode = 0;
    timespec times[2]{};
};

bool readHeader(In& in, Header& h) {
    int64_t v[4];
    if (!in.text(h.rel) || !in.num(h.mode)) return false;
    for (auto& x : v)
        if (!in.num(x)) return false;
    h.times[0] = {static_cast<time_t>(v[0]), static_cast<long>(v[1])};
    h.times[1] = {static_cast<time_t>(v[2]), static_cast<long>(v[3])};
    // Copies never carry set-user-ID or set-group-ID.
    h.mode &= 07777 & ~static_cast<uint32_t>(S_ISUID | S_ISGID);
    return true;
}

// A relative name made of plain components only.
bool plainRelative(std::string_view rel) {
    if (rel.empty() || rel.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        std::string_view c = rel.substr(start, end - start);
        if (c.empty() || c == "." || c == "..") return false;
        start = end + 1;
    }
    return true;
}

struct FolderDone {
    std::string path;
    uint32_t mode;
    timespec times[2];
};

}  // namespace

bool writeTree(int fd, const std::string& source, const std::string& name) {
    Out out(fd);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        failed(out, name);
        return out.flush(true);
    }
    if (!S_ISDIR(st.st_mode)) {
        writeLeaf(out, source, name, st);
        return out.flush(true);
    }
    header(out, kDir, name, st);
    auto walk = DirectoryEnumerator::open(source);
    if (!walk) {
        failed(out, name + "/");
        return out.flush(true);
    }
    const std::string prefix = joinPath(source, "x");
    const size_t cut = prefix.size() - 1;
    while (auto path = walk->next()) {
        const std::string rel = name + "/" + path->substr(cut);
        struct stat item {};
        if (::lstat(path->c_str(), &item) != 0) {
            failed(out, rel);
        } else if (S_ISDIR(item.st_mode)) {
            header(out, kDir, rel, item);
        } else {
            writeLeaf(out, *path, rel, item);
        }
        if (!out.flush()) return false;
    }
    return out.flush(true);
}

bool writeTreeEnd(int fd) {
    Out out(fd);
    out.byte(kEnd);
    return out.flush(true);
}

bool receiveTree(std::string_view stream, const std::vector<TreeTarget>& targets,
                 const CopyVeto& veto) {
    In in(stream);
    bool ok = true;
    // Per target: whether it may be written, and the folders made for it
    // (relative names), below which items may go.
    std::map<std::string_view, const TreeTarget*> byName;
    for (const auto& t : targets) byName[t.name] = &t;
    std::set<std::string> blocked, folders, vetoed;
    for (const auto& t : targets) {
        struct stat st {};
        if (::lstat(t.destination.c_str(), &st) == 0) {
            blocked.insert(t.name);
            ok = false;
        }
    }
    std::vector<FolderDone> done;
    bool ended = false;
    char type = 0;
    while (!ended && in.byte(type)) {
        if (type == kEnd) {
            ended = true;
            break;
        }
        Header h;
        if (type == kFailed) {
            if (!in.text(h.rel)) break;
            ok = false;
            continue;
        }
        if (!readHeader(in, h)) break;
        std::string_view linkTarget;
        if (type == kLink && !in.text(linkTarget)) break;
        // Where it goes, and whether it may go there.
        const size_t slash = h.rel.find('/');
        const std::string_view top = h.rel.substr(0, slash);
        const std::string_view below =
            slash == std::string_view::npos ? std::string_view() : h.rel.substr(slash + 1);
        auto it = byName.find(top);
        const std::string parentRel(slash == std::string_view::npos
                                        ? std::string_view()
                                        : h.rel.substr(0, h.rel.rfind('/')));
        bool take = plainRelative(h.rel) && it != byName.end() &&
                    !blocked.count(std::string(top)) &&
                    (parentRel.empty() || folders.count(parentRel));
        std::string source, destination;
        if (take) {
            source = below.empty() ? it->second->source
                                   : joinPath(it->second->source, std::string(below));
            destination = below.empty() ? it->second->destination
                                        : joinPath(it->second->destination, std::string(below));
            if (veto && !veto(source, destination)) take = false;
        } else if (parentRel.empty() || !vetoed.count(parentRel)) {
            ok = false;
        }
        if (!take) vetoed.insert(std::string(h.rel));
        const char* dst = destination.c_str();
        switch (type) {
            case kDir:
                if (!take) break;
                if (::mkdir(dst, 0700) != 0) {
                    ok = false;
                    break;
                }
                folders.insert(std::string(h.rel));
                done.push_back({destination, h.mode, {h.times[0], h.times[1]}});
                break;
            case kLink:
                if (!take) break;
                if (::symlink(std::string(linkTarget).c_str(), dst) != 0) {
                    ok = false;
                    break;
                }
                ::utimensat(AT_FDCWD, dst, h.times, AT_SYMLINK_NOFOLLOW);
                break;
            case kFifo:
                if (!take) break;
                if (::mkfifo(dst, 0600) != 0) {
                    ok = false;
                    break;
                }
                ::chmod(dst, h.mode);
                ::utimensat(AT_FDCWD, dst, h.times, AT_SYMLINK_NOFOLLOW);
                break;
            case kFile: {
                UniqueFd outFd;
                if (take) {
                    outFd = UniqueFd(
                        ::open(dst, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
                    if (!outFd) ok = false;
                }
                std::string_view piece;
                bool fine = true;
                for (;;) {
                    if (!in.text(piece)) return false;
                    if (piece.empty()) break;
                    if (outFd && !writeAll(outFd.get(), piece)) fine = false;
                }
                char whole = 0;
                if (!in.byte(whole)) return false;
                if (!outFd) break;
                fine = fine && whole == 1 && ::fchmod(outFd.get(), h.mode) == 0;
                ::futimens(outFd.get(), h.times);
                outFd.reset();
                if (!fine) {
                    ::unlink(dst);
                    ok = false;
                }
                break;
            }
            default:
                return false;
        }
    }
    // A folder's own mode and times come last, after its contents.
    for (auto f = done.rbegin(); f != done.rend(); ++f) {
        ::chmod(f->path.c_str(), f->mode);
        ::utimensat(AT_FDCWD, f->path.c_str(), f->times, AT_SYMLINK_NOFOLLOW);
    }
    return ok && ended;
}

}  // namespace kelvarin::platform

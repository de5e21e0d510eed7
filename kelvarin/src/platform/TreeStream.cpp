/*
 * Flattens file trees into records on a descriptor and rebuilds them from those bytes. The writer
 * sends a folder's header before its contents, and a separate end record follows the last tree. On
 * the receiving side feed() gathers bytes in pending_ and step() takes whole records off the
 * front: placementOf() decides whether and where an item goes, makeItem() creates it, and while
 * file_ is active the bytes are file data for stepFileData(). finish() must come last, since
 * folder modes and times are set there.
 */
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

// Gathers records and writes them in bulk. The first failed write sticks in ok_: later flushes
// write nothing and drop the buffer, so it can't grow once the other end is gone.
class Out {
  public:
    explicit Out(int fd) : fd_(fd) {}
    ~Out() { flush(true); }
    void byte(char c) { buf_.push_back(c); }
    template <typename T>
    void num(T v) {
        // Numbers go out in the host's own byte order, and In::num copies them back the same way,
        // so both ends must share it.
        buf_.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void raw(std::string_view s) { buf_.append(s); }
    void text(std::string_view s) {
        num<uint32_t>(static_cast<uint32_t>(s.size()));
        raw(s);
    }
    bool flush(bool force = false) {
        // Below 64 KiB nothing is written unless forced, so many small records share one write.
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

// An item that could not be read, with the errno that says why.
void failed(Out& out, const std::string& rel, int error = 0) {
    out.byte(kFailed);
    out.text(rel);
    // Falls back to EIO so that a failure is not sent with error 0.
    out.num<int32_t>(error != 0 ? error : (errno != 0 ? errno : EIO));
}

// One item that is not a folder. A regular file's data follows its header
// in pieces (length, bytes), then an empty piece and whether it was read
// whole.
void writeLeaf(Out& out, const std::string& path, const std::string& rel, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
        // Cleared so that a stale errno is not sent as the reason when the read fails without
        // setting one.
        errno = 0;
        auto target = readSymbolicLink(path);
        if (!target) return failed(out, rel);
        header(out, kLink, rel, st);
        out.text(*target);
    } else if (S_ISFIFO(st.st_mode)) {
        header(out, kFifo, rel, st);
    } else if (S_ISREG(st.st_mode)) {
        // The item may have been replaced since the lstat. O_NOFOLLOW refuses a link and
        // O_NONBLOCK keeps the open from hanging on a FIFO; the fstat then checks that it is still
        // a regular file.
        UniqueFd in(
            ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat now {};
        if (!in || ::fstat(in.get(), &now) != 0) return failed(out, rel);
        if (!S_ISREG(now.st_mode)) return failed(out, rel, EINVAL);
        header(out, kFile, rel, st);
        // Static per thread to keep 64 KiB off the stack.
        static thread_local char buf[kChunk];
        ssize_t n = 0;
        while ((n = readSome(in.get(), buf, sizeof buf)) > 0) {
            out.text(std::string_view(buf, static_cast<size_t>(n)));
            out.flush();
        }
        // Data pieces have n > 0, so a length of 0 can only mean the end. The byte after it is 1
        // when the last read met the end of the file and 0 when it failed.
        out.num<uint32_t>(0);
        out.byte(n == 0 ? 1 : 0);
    } else if (!S_ISSOCK(st.st_mode)) {
        // Device nodes are not rebuilt from a user's side of the line.
        failed(out, rel, EPERM);
    }
}

// Reads the records of a stream; every read is bounds-checked. A read
// past the end fails and tells nothing was taken.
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
        // Compared by subtraction because pos_ stays within the size, so this can't wrap as a sum
        // might.
        if (s_.size() - pos_ < sizeof v) return false;
        std::memcpy(&v, s_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    // A text longer than `limit` makes the stream malformed.
    bool text(std::string_view& out, uint32_t limit, bool& malformed) {
        uint32_t n = 0;
        if (!num(n)) return false;
        // Tested before the wait for more bytes, so a huge length is refused at once instead of
        // making feed() collect that much.
        if (n > limit) {
            malformed = true;
            return false;
        }
        if (s_.size() - pos_ < n) return false;
        out = s_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    size_t pos() const { return pos_; }

  private:
    std::string_view s_;
    size_t pos_ = 0;
};

// The longest name or link target a record may hold, and the longest piece
// of file data: the sender's pieces are kChunk; a longer one is malformed,
// so what the receiver holds at once stays small.
constexpr uint32_t kMaxText = 1 << 16;
constexpr uint32_t kMaxPiece = 1 << 20;

// The name points into the receiver's pending bytes and holds only until feed() erases them. The
// times are access, then modification, the order utimensat() takes.
struct Header {
    std::string_view rel;
    uint32_t mode = 0;
    timespec times[2]{};
};

bool readHeader(In& in, Header& h, bool& malformed) {
    int64_t v[4];
    if (!in.text(h.rel, kMaxText, malformed) || !in.num(h.mode)) return false;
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
    // The <= lets a trailing slash show up as an empty last component: for "a/" start becomes 2,
    // equal to the size, and the name is refused. For "a" it becomes 2, past the size of 1, and
    // the loop ends.
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        std::string_view c = rel.substr(start, end - start);
        if (c.empty() || c == "." || c == "..") return false;
        start = end + 1;
    }
    return true;
}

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
    // Sent first, as the receiver takes an item only below a folder it has already made.
    header(out, kDir, name, st);
    auto walk = DirectoryEnumerator::open(source);
    if (!walk) {
        // The folder itself was already sent; this says that its contents could not be listed. The
        // receiver strips the slash to find the source.
        failed(out, name + "/", walk.error().code);
        return out.flush(true);
    }
    const std::string prefix = joinPath(source, "x");
    // The length of the source with its separator: if the join gives "/s/x", cut is 3 and "/s/d/f"
    // is sent as name + "/d/f".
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

// Apart from writeTree so that several trees can go into one stream before it ends.
bool writeTreeEnd(int fd) {
    Out out(fd);
    out.byte(kEnd);
    return out.flush(true);
}

TreeReceiver::TreeReceiver(std::vector<TreeTarget> targets, CopyVeto veto)
    : targets_(std::move(targets)), veto_(std::move(veto)) {
    for (const auto& t : targets_) {
        struct stat st {};
        // With lstat a link counts as being there even when it points nowhere. A blocked name
        // keeps its whole tree from being rebuilt.
        if (::lstat(t.destination.c_str(), &st) == 0) {
            blocked_.insert(t.name);
            fail(t.source, EEXIST);
        }
    }
}

TreeReceiver::~TreeReceiver() { abandonFile(); }

void TreeReceiver::fail(const std::string& source, int error) {
    ok_ = false;
    failures_.push_back({source, error});
}

void TreeReceiver::abandonFile() {
    if (!file_.active) return;
    // An open descriptor means this receiver created the file itself, with O_EXCL. Without one
    // there is nothing to remove.
    if (file_.fd) {
        file_.fd.reset();
        ::unlink(file_.destination.c_str());
    }
    file_ = {};
}

bool TreeReceiver::feed(std::string_view piece) {
    if (stopped_) return false;
    pending_.append(piece);
    size_t used = 0;
    bool more = true;
    while (more && !ended_ && !stopped_) {
        // Records are taken by offset and erased once after the loop, which saves shifting the
        // buffer for each. A record cut short stays and is parsed again from its first byte when
        // more arrives.
        const std::string_view rest = std::string_view(pending_).substr(used);
        size_t took = 0;
        more = step(rest, took);
        used += took;
    }
    pending_.erase(0, used);
    // malformed() only sets the flags, so the half-written file is removed here.
    if (stopped_) abandonFile();
    return !stopped_;
}

bool TreeReceiver::finish() {
    if (!ended_) {
        // The stream ended early: the file being written is not whole.
        if (file_.active) fail(file_.source, EIO);
        abandonFile();
        ok_ = false;
    }
    // A folder's own mode and times come last, after its contents.
    for (auto f = done_.rbegin(); f != done_.rend(); ++f) {
        ::chmod(f->path.c_str(), f->mode);
        ::utimensat(AT_FDCWD, f->path.c_str(), f->times, AT_SYMLINK_NOFOLLOW);
    }
    done_.clear();
    return ok_ && ended_ && !stopped_;
}

void TreeReceiver::stop(int error) {
    // Recorded before abandonFile() clears file_. A file that is being skipped has no descriptor
    // and is not reported here.
    if (file_.active && file_.fd) fail(file_.source, error);
    stopped_ = true;
    ok_ = false;
    abandonFile();
}

bool TreeReceiver::malformed() {
    stopped_ = true;
    ok_ = false;
    return false;
}

void TreeReceiver::endFile(bool whole) {
    if (file_.fd) {
        // The file was created with mode 0600 and gets its own mode only at the end, and only if
        // every write went through and the sender read it whole.
        bool fine = file_.fine && whole && ::fchmod(file_.fd.get(), file_.mode) == 0;
        ::futimens(file_.fd.get(), file_.times);
        file_.fd.reset();
        if (!fine) {
            ::unlink(file_.destination.c_str());
            fail(file_.source, whole ? errno : EIO);
        }
    }
    file_ = {};
}

bool TreeReceiver::stepFileData(std::string_view rest, size_t& took) {
    In in(rest);
    uint32_t n = 0;
    if (!in.num(n)) return false;
    if (n > kMaxPiece) return malformed();
    if (n == 0) {
        char whole = 0;
        // took is still 0, so the length is read again together with the missing byte.
        if (!in.byte(whole)) return false;
        took = in.pos();
        endFile(whole == 1);
        return true;
    }
    if (rest.size() - in.pos() < n) return false;
    const std::string_view data = rest.substr(in.pos(), n);
    took = in.pos() + n;
    // Counted and put to the limit even when the file is being skipped, so the limit bounds all
    // file data in the stream.
    received_ += n;
    // After a failed write the remaining pieces are still consumed, to stay in step with the
    // stream; endFile() then removes the file.
    if (file_.fd && !writeAll(file_.fd.get(), data)) file_.fine = false;
    if (limit_ && !limit_(n)) {
        // The bound cut this copy: the file is not whole, so it goes.
        cutAt_ = file_.source;
        stop(EFBIG);
        return false;
    }
    return true;
}

// Maps a name in the stream to its source and destination. For "top/d/f" the target is looked up
// by "top", the rest "d/f" is joined to both its paths, and the item is taken only if "top/d" is
// in folders_.
TreeReceiver::Placement TreeReceiver::placementOf(std::string_view rel) {
    Placement at;
    at.rel = std::string(rel);
    const size_t slash = rel.find('/');
    const std::string_view top = rel.substr(0, slash);
    const std::string_view below =
        slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    const TreeTarget* target = nullptr;
    for (const auto& t : targets_)
        if (t.name == top) target = &t;
    const std::string parentRel(slash == std::string_view::npos ? std::string_view()
                                                                : rel.substr(0, rel.rfind('/')));
    // Only below a folder this stream made: never through a link it planted.
    at.take = plainRelative(rel) && target && !blocked_.count(std::string(top)) &&
              (parentRel.empty() || folders_.count(parentRel));
    if (at.take) {
        at.source = below.empty() ? target->source : joinPath(target->source, std::string(below));
        at.destination =
            below.empty() ? target->destination : joinPath(target->destination, std::string(below));
        // Asked only about names that passed the checks above. A veto by itself does not make the
        // final result false.
        if (veto_ && !veto_(at.source, at.destination)) at.take = false;
    } else if (parentRel.empty() || !vetoed_.count(parentRel)) {
        // A refused name spoils the result, unless its parent was refused before: then it is only
        // a consequence of that.
        ok_ = false;
    }
    // Every refused name is kept, so the same holds for what lies further below it.
    if (!at.take) vetoed_.insert(at.rel);
    return at;
}

void TreeReceiver::makeItem(char type, const Placement& at, uint32_t mode,
                            const timespec (&times)[2], std::string_view linkTarget) {
    const char* dst = at.destination.c_str();
    switch (type) {
        case kDir:
            if (!at.take) break;
            // Mode 0700 lets the contents be made even when the final mode has no write bit; that
            // mode waits in done_ for finish().
            if (::mkdir(dst, 0700) != 0) {
                fail(at.source, errno);
                break;
            }
            folders_.insert(at.rel);
            done_.push_back({at.destination, mode, {times[0], times[1]}});
            break;
        case kLink:
            if (!at.take) break;
            if (::symlink(std::string(linkTarget).c_str(), dst) != 0) {
                fail(at.source, errno);
                break;
            }
            ::utimensat(AT_FDCWD, dst, times, AT_SYMLINK_NOFOLLOW);
            break;
        case kFifo:
            if (!at.take) break;
            if (::mkfifo(dst, 0600) != 0) {
                fail(at.source, errno);
                break;
            }
            ::chmod(dst, mode);
            ::utimensat(AT_FDCWD, dst, times, AT_SYMLINK_NOFOLLOW);
            break;
        case kFile:
            // Its data follows whether or not it is taken.
            file_.active = true;
            file_.source = at.source;
            file_.destination = at.destination;
            file_.mode = mode;
            file_.times[0] = times[0];
            file_.times[1] = times[1];
            if (at.take) {
                file_.fd = UniqueFd(
                    ::open(dst, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
                // Without a descriptor the data that follows is read and dropped.
                if (!file_.fd) fail(at.source, errno);
            }
            break;
        default:
            break;
    }
}

bool TreeReceiver::step(std::string_view rest, size_t& took) {
    // Data pieces carry no type byte, so this test must come before one is read.
    if (file_.active) return stepFileData(rest, took);
    In in(rest);
    bool bad = false;
    char type = 0;
    if (!in.byte(type)) return false;
    if (type == kEnd) {
        // Returning false ends the loop in feed(); bytes after the end record are not parsed.
        took = in.pos();
        ended_ = true;
        return false;
    }
    Header h;
    if (type == kFailed) {
        int32_t error = 0;
        // A read can fail in two ways: a text over the limit ends the stream, while missing bytes
        // only mean waiting for the next piece.
        if (!in.text(h.rel, kMaxText, bad) || !in.num(error)) return bad ? malformed() : false;
        took = in.pos();
        std::string rel(h.rel);
        if (!rel.empty() && rel.back() == '/') rel.pop_back();
        fail(sourceOf(rel), error > 0 ? error : EIO);
        return true;
    }
    if (type != kDir && type != kLink && type != kFifo && type != kFile) return malformed();
    if (!readHeader(in, h, bad)) return bad ? malformed() : false;
    std::string_view linkTarget;
    if (type == kLink && !in.text(linkTarget, kMaxText, bad)) return bad ? malformed() : false;
    // The record counts as consumed even when its item can't be made, so one failure does not hold
    // up the rest.
    took = in.pos();
    makeItem(type, placementOf(h.rel), h.mode, h.times, linkTarget);
    return true;
}

std::string TreeReceiver::sourceOf(const std::string& rel) const {
    const size_t slash = rel.find('/');
    const std::string top = rel.substr(0, slash);
    for (const auto& t : targets_) {
        if (t.name != top) continue;
        return slash == std::string::npos ? t.source : joinPath(t.source, rel.substr(slash + 1));
    }
    // With no matching target the failure is told under its name in the stream.
    return rel;
}

bool receiveTree(std::string_view stream, const std::vector<TreeTarget>& targets,
                 const CopyVeto& veto) {
    TreeReceiver receiver(targets, veto);
    // The result can be ignored, as finish() is false for a stopped stream too.
    receiver.feed(stream);
    return receiver.finish();
}

}  // namespace kelvarin::platform

#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace kelvarin::test {

// For its lifetime the process's standard error is a file of the test's (a
// terminal stand-in); restored at scope end. Plain POSIX, so the
// application's tests use it as well as the framework's.
class StandardErrorFile {
  public:
    explicit StandardErrorFile(std::string path)
        : path_(std::move(path)),
          fd_(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)),
          saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) {
        std::fflush(stderr);
        ok_ = fd_ >= 0 && saved_ >= 0 && ::dup2(fd_, STDERR_FILENO) >= 0;
    }
    ~StandardErrorFile() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    StandardErrorFile(const StandardErrorFile&) = delete;
    StandardErrorFile& operator=(const StandardErrorFile&) = delete;

    bool ok() const { return ok_; }
    // Descriptor 2 points at this file now (not elsewhere for a while).
    bool current() const {
        struct stat now {
        }, own{};
        return ::fstat(STDERR_FILENO, &now) == 0 && ::fstat(fd_, &own) == 0 &&
               now.st_dev == own.st_dev && now.st_ino == own.st_ino;
    }
    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

  private:
    std::string path_;
    int fd_;
    int saved_;
    bool ok_ = false;
};

}  // namespace kelvarin::test

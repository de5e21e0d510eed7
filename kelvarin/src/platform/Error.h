#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace kelvarin::platform {

// Why a platform operation failed: the errno value it met (never 0). The
// one error style of the layer; callers tell "missing" from "denied" from
// any other failure by it.
struct Error {
    int code = EIO;

    // The current errno, or EIO when a failure left errno unset.
    static Error fromErrno() { return Error{errno != 0 ? errno : EIO}; }
    bool missing() const { return code == ENOENT || code == ENOTDIR; }
    bool denied() const { return code == EACCES || code == EPERM; }
    // The system's text for the code ("No such file or directory").
    std::string message() const;
};

// A value, or the Error that kept the operation from producing it. Reads
// like std::optional where only success matters.
template <typename T>
class Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(error) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    template <typename U>
    T value_or(U&& fallback) const {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }
    // Meaningful only when !ok().
    Error error() const { return error_; }
    // For callers that only tell a value from none.
    operator std::optional<T>() const& { return value_; }
    operator std::optional<T>() && { return std::move(value_); }

  private:
    std::optional<T> value_;
    Error error_{};
};

// Success, or the Error of the first failure.
class Status {
  public:
    Status() = default;
    Status(Error error) : failed_(true), error_(error) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Meaningful only when !ok().
    Error error() const { return error_; }

  private:
    bool failed_ = false;
    Error error_{};
};

}  // namespace kelvarin::platform

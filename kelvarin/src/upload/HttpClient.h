#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvarin/SupportUpload.h"

namespace kelvarin::upload {

// A proxy for one request; an empty url means a direct connection.
struct HttpProxy {
    std::string url;
    // Credentials for the proxy (Basic, Digest or NTLM, as the proxy asks).
    std::string user;
    std::string password;
};

struct HttpSettings {
    // CA certificates (PEM text) trusted besides the system's; certificate
    // and host name checks always stay on.
    std::string extraCaPem;
    HttpProxy proxy;
    std::chrono::seconds connectTimeout{20};
    // A transfer that moves no byte for this long counts as broken.
    std::chrono::seconds stallTimeout{60};
};

// What an answer may carry: its headers together, its body. More ends the
// request (TooLarge): tus answers are a few headers and an empty body.
inline constexpr size_t kMaxHeaderBytes = 16 * 1024;
inline constexpr size_t kMaxBodyBytes = 4 * 1024;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;  // OPTIONS, HEAD, POST, PATCH, DELETE
    std::string url;
    HttpHeaders headers;
    // The body: `bodyLength` bytes of the open file `bodyFd` from
    // `bodyOffset` (read with pread; the descriptor's position is untouched).
    int bodyFd = -1;
    uint64_t bodyOffset = 0;
    uint64_t bodyLength = 0;
    // Called as body bytes go out (bytes of this request's body so far);
    // false stops the transfer.
    std::function<bool(uint64_t sent)> onProgress;
    // The whole request's bound, from connecting to the answer's last byte.
    std::chrono::milliseconds timeout{30000};
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;  // of the final response (a proxy's CONNECT answer left out)
    std::string body;     // at most kMaxBodyBytes
    // The value of a header, its name compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// Why a request got no HTTP response.
enum class HttpFailure {
    Network,       // no connection, connection cut, time-out, name not found
    Certificate,   // the server's certificate did not verify
    ProxyRefused,  // the proxy wants credentials or refused the ones given (407)
    Stopped,       // onProgress returned false
    TooLarge,      // the answer's headers or body went past their bound
    Other,
};

struct HttpOutcome {
    std::optional<HttpResponse> response;  // set when the server answered
    HttpFailure failure = HttpFailure::Other;
    ConnectionFailure connection = ConnectionFailure::Unknown;
    std::string message;  // plain words for a failure
};

// Requests over one reused connection (HTTP/1.1 over TLS: https:// only).
// Not for use by two threads at once.
class HttpClient {
  public:
    explicit HttpClient(HttpSettings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpOutcome perform(const HttpRequest& request);

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The proxy the system names for `url`: on a Mac the network settings (and
// their PAC file), elsewhere the environment. nullopt: connect directly.
std::optional<std::string> systemProxyFor(const std::string& url);

}  // namespace kelvarin::upload

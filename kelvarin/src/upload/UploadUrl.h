#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarin::upload {

// An absolute URL taken apart by the HTTP library's own parser (never by
// hand): scheme and host in lower case, the port filled in from the scheme
// when the URL names none.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;  // "/" at least
};

std::optional<UrlParts> parseUrl(const std::string& url);

// `location` (absolute, "//host/…", "/path" or relative) resolved against
// `base`; nullopt when either does not parse.
std::optional<std::string> resolveUrl(const std::string& base, const std::string& location);

// Scheme, host and port alike: the code may go to `url`.
bool sameOrigin(const std::string& endpoint, const std::string& url);

// Same origin, and the path lies at or below the endpoint's path (a whole
// segment: "/files" holds "/files/x", not "/filesx").
bool underEndpoint(const std::string& endpoint, const std::string& url);

// Whether `url` is an https:// address.
bool isHttps(const std::string& url);

// What a server said, fit for a terminal, a window or a log: bytes outside
// printable ASCII shown as \xNN, cut to `maxBytes` with "…".
std::string printable(std::string_view text, size_t maxBytes = 200);

}  // namespace kelvarin::upload

/*
 * Takes URLs apart with libcurl and compares them, so that callers can tell whether an address
 * belongs to an endpoint. Each question goes through parseUrl, whose normalized parts make plain
 * string comparison enough. A URL that does not parse yields nullopt or false, never a match. The
 * last function is separate and makes foreign bytes displayable.
 */
#include "upload/UploadUrl.h"

#include <curl/curl.h>

#include <memory>

namespace kelvarin::upload {

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    // libcurl allocated the text, so it is copied before curl_free releases it.
    std::string out(text);
    curl_free(text);
    return out;
}

std::string lower(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

// Only http and https take part; anything else (file:, a scheme guessed
// from a bare host name) does not parse.
UrlHandle handleFor(const std::string& url) {
    UrlHandle u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
    auto scheme = part(u.get(), CURLUPART_SCHEME);
    if (!scheme || (lower(*scheme) != "https" && lower(*scheme) != "http")) return nullptr;
    return u;
}

}  // namespace

std::optional<UrlParts> parseUrl(const std::string& url) {
    UrlHandle u = handleFor(url);
    if (!u) return std::nullopt;
    auto scheme = part(u.get(), CURLUPART_SCHEME);
    auto host = part(u.get(), CURLUPART_HOST);
    auto port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    auto path = part(u.get(), CURLUPART_PATH);
    if (!scheme || !host || host->empty() || !port) return std::nullopt;
    return UrlParts{lower(*scheme), lower(*host), *port, path && !path->empty() ? *path : "/"};
}

std::optional<std::string> resolveUrl(const std::string& base, const std::string& location) {
    UrlHandle u = handleFor(base);
    if (!u || location.empty()) return std::nullopt;
    // Setting a relative URL on a handle that holds one resolves it.
    if (curl_url_set(u.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto out = part(u.get(), CURLUPART_URL);
    // Parsed again because an absolute location replaces the base's scheme, and one such as ftp
    // must be refused here too.
    if (!out || !parseUrl(*out)) return std::nullopt;
    return out;
}

bool sameOrigin(const std::string& endpoint, const std::string& url) {
    auto a = parseUrl(endpoint), b = parseUrl(url);
    return a && b && a->scheme == b->scheme && a->host == b->host && a->port == b->port;
}

bool underEndpoint(const std::string& endpoint, const std::string& url) {
    if (!sameOrigin(endpoint, url)) return false;
    // Both dereferences hold because sameOrigin has just parsed the same two strings.
    std::string base = parseUrl(endpoint)->path;
    const std::string path = parseUrl(url)->path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // The root needs its own case: for "/x" the test below would look for a slash at index 1 and
    // find 'x'.
    if (base == "/") return true;
    return path.starts_with(base) && (path.size() == base.size() || path[base.size()] == '/');
}

bool isHttps(const std::string& url) {
    auto parts = parseUrl(url);
    return parts && parts->scheme == "https";
}

std::string printable(std::string_view text, size_t maxBytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char ch : text) {
        // Checked before each input byte, so a four-character escape may run up to three past the
        // limit, and text that ends exactly at it gets no ellipsis.
        if (out.size() >= maxBytes) {
            out += "\u2026";
            break;
        }
        // A negative char would index outside kHex.
        auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7f) {
            out += ch;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

}  // namespace kelvarin::upload

/*
 * Sends HTTP requests one at a time through a single libcurl handle, and picks a proxy from the
 * environment. HttpClient::perform clears the handle, sets its options again and runs the request,
 * while libcurl calls back into functions that share one Transfer on perform's stack. A callback
 * that has to stop the request notes its reason there, and perform reads those notes before it
 * interprets the library's own error code. systemProxyFor stands apart: the client uses only the
 * proxy in its settings, so that result counts only once a caller puts it there.
 */
#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/FileDescriptor.h"
#include "platform/SystemInfo.h"
#include "upload/HttpClient.h"

namespace kelvarin::upload {

namespace {

// Runs libcurl's process-wide setup once, even when several threads build their first HttpClient
// together.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Also drops the CR and LF that end each header line. The unsigned char casts matter: isspace is
// undefined for negative values, which bytes above 127 can be.
std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// The state of one perform call, reached by the callbacks through their user pointer. It must
// outlive curl_easy_perform.
struct Transfer {
    const HttpRequest* request = nullptr;
    HttpResponse response;
    uint64_t sent = 0;
    // Not reset when a new status line clears the headers, so the bound covers all header blocks
    // of the request together.
    size_t headerBytes = 0;
    bool tooLarge = false;
    // Non-zero once onRead has given up. It tells a file error from a cancel, since both end in
    // CURLE_ABORTED_BY_CALLBACK.
    int readErrno = 0;
};

// libcurl hands over one complete header line per call. Any return other than the number of bytes
// given aborts the transfer, which is how the size bound takes effect.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    t->headerBytes += line.size();
    if (t->headerBytes > kMaxHeaderBytes) {
        t->tooLarge = true;
        return 0;
    }
    // A new status line (a proxy's CONNECT answer, an interim 100) starts
    // the headers over: only the final response's count.
    if (line.substr(0, 5) == "HTTP/") {
        t->response.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Lines without a colon, such as the blank one that ends the headers, are dropped. The
        // split is at the first colon, so a value may itself contain colons.
        t->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string& body = t->response.body;
    // The subtraction cannot wrap, because the body never grows past the bound. With 4000 of 4096
    // bytes held, 96 more fit and a piece of 97 stops the request.
    if (n > kMaxBodyBytes - body.size()) {
        t->tooLarge = true;
        return 0;
    }
    body.append(data, n);
    return n;
}

// Feeds the body from the file, resuming where the last call stopped: with bodyOffset 1000 and 300
// bytes sent, the next read is at 1300. A short read is fine, as libcurl simply calls again.
size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const HttpRequest& r = *t->request;
    uint64_t left = r.bodyLength - t->sent;
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, size * count));
    // Returning 0 tells libcurl that the body is complete.
    if (want == 0) return 0;
    ssize_t got = platform::retryOnInterrupt([&] {
        return ::pread(r.bodyFd, buffer, want, static_cast<off_t>(r.bodyOffset + t->sent));
    });
    if (got <= 0) {
        // A file that shrank or cannot be read must not be sent short.
        t->readErrno = got < 0 ? errno : EIO;
        return CURL_READFUNC_ABORT;
    }
    t->sent += static_cast<uint64_t>(got);
    return static_cast<size_t>(got);
}

// A non-zero return aborts the transfer, which perform reports as Stopped. Requests without an
// onProgress function cannot be stopped this way.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (t->request->onProgress && !t->request->onProgress(static_cast<uint64_t>(ulnow))) return 1;
    return 0;
}

// Trusts the extra certificates besides the default store. They come as
// text: the file was read by the caller with the rights of whoever named it.
CURLcode addExtraCa(CURL*, void* sslContext, void* user) {
    const auto* pem = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    // The BIO reads the text in place, without a copy, so the string must stay alive until the
    // parsing is over.
    BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
    if (!store || !bio) {
        BIO_free(bio);
        return CURLE_SSL_CACERT_BADFILE;
    }
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    int added = 0;
    for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        // The store takes its own reference to the certificate, so freeing the whole list below is
        // fine. Entries that hold no certificate, such as keys, are skipped.
        if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    // Text that yields no usable certificate fails the connection instead of silently going on
    // with the default store alone.
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// The cause of a failed connection as a value; the library's own words
// stay in the message, for a log.
ConnectionFailure connectionFailure(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return ConnectionFailure::NameNotFound;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ConnectionFailure::ProxyNameNotFound;
        case CURLE_COULDNT_CONNECT:
            return ConnectionFailure::Refused;
        case CURLE_OPERATION_TIMEDOUT:
            return ConnectionFailure::TimedOut;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return ConnectionFailure::Cut;
        case CURLE_SSL_CONNECT_ERROR:
            return ConnectionFailure::SecureConnection;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return ConnectionFailure::NotTrusted;
#if LIBCURL_VERSION_NUM >= 0x074900
        // Compiled only when the library's headers are new enough to declare this code.
        case CURLE_PROXY:
            return ConnectionFailure::ProxyFailed;
#endif
        default:
            return ConnectionFailure::Unknown;
    }
}

}  // namespace

// The settings live as long as the handle because addExtraCa is given a pointer to extraCaPem.
struct HttpClient::Impl {
    HttpSettings settings;
    CURL* curl = nullptr;
};

HttpClient::HttpClient(HttpSettings settings) : d(std::make_unique<Impl>()) {
    // Must come before curl_easy_init, which would otherwise do the global setup itself, outside
    // the once flag.
    globalInit();
    d->settings = std::move(settings);
    d->curl = curl_easy_init();
}

HttpClient::~HttpClient() {
    if (d->curl) curl_easy_cleanup(d->curl);
}

HttpOutcome HttpClient::perform(const HttpRequest& request) {
    HttpOutcome outcome;
    CURL* c = d->curl;
    if (!c) {
        outcome.message = "the HTTP library could not be set up";
        return outcome;
    }
    // Clears the options of the previous request, including pointers to its finished Transfer, but
    // keeps open connections, so the next request can reuse one.
    curl_easy_reset(c);
    Transfer t;
    t.request = &request;
    const HttpSettings& s = d->settings;

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // The code travels in every request: never in clear, whoever calls.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals for its time-outs, which would not suit a program with
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A redirect is returned to the caller as its 3xx answer, so the request's headers are not
    // sent on to another address.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.extraCaPem.empty()) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, addExtraCa);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &s.extraCaPem);
    }
    // The proxy is always named here (empty: none), so the library's own
    // reading of the environment never applies.
    curl_easy_setopt(c, CURLOPT_PROXY, s.proxy.url.c_str());
    if (!s.proxy.url.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        if (!s.proxy.user.empty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, s.proxy.user.c_str());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, s.proxy.password.c_str());
        }
        // A tunnel for plain HTTP too: the proxy never sees the code.
        curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(s.connectTimeout.count()));
    // At least 1 ms, since libcurl takes 0 to mean no time limit.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<int64_t>(request.timeout.count(), 1)));
    // Together with the next option: under 1 byte per second for stallTimeout seconds ends the
    // transfer as timed out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.stallTimeout.count()));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

    struct curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // Bodies go at once; no round trip for "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    const bool hasBody = request.bodyFd >= 0 && request.bodyLength > 0;
    if (request.method == "HEAD") {
        // Setting only the method name to HEAD would leave libcurl waiting for the body that
        // Content-Length announces.
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (hasBody) {
        // Upload mode would send a PUT; CUSTOMREQUEST below replaces the method name and keeps the
        // body handling.
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(c, CURLOPT_READDATA, &t);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.bodyLength));
        curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "POST") {
        // An explicit empty body gives Content-Length: 0. Without the fields, libcurl would try to
        // read a body through its read callback.
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    CURLcode rc = curl_easy_perform(c);
    // libcurl does not copy the list, so it can be freed only after the transfer.
    curl_slist_free_all(headers);
    long connectCode = 0;
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    // Any final status counts as an answer, a 404 or 500 too; judging it is left to the caller.
    if (rc == CURLE_OK) {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
        outcome.response = std::move(t.response);
        return outcome;
    }
    outcome.message = curl_easy_strerror(rc);
    // The order of these checks matters. A 407 to CONNECT, an oversized answer and a failed file
    // read surface as general library codes, which the switch below would report as a network
    // failure or a cancel.
    if (connectCode == 407) {
        outcome.failure = HttpFailure::ProxyRefused;
        outcome.message = "the proxy refused the credentials (407)";
        return outcome;
    }
    if (t.tooLarge) {
        outcome.failure = HttpFailure::TooLarge;
        outcome.message = "the server's answer was larger than an upload's answer may be";
        return outcome;
    }
    if (t.readErrno != 0) {
        outcome.failure = HttpFailure::Other;
        outcome.message = std::string("the file could not be read: ") + std::strerror(t.readErrno);
        return outcome;
    }
    outcome.connection = connectionFailure(rc);
    switch (rc) {
        case CURLE_ABORTED_BY_CALLBACK:
            outcome.failure = HttpFailure::Stopped;
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_OUT_OF_MEMORY:
            outcome.failure = HttpFailure::Other;
            break;
        default:
            outcome.failure = outcome.connection == ConnectionFailure::NotTrusted
                                  ? HttpFailure::Certificate
                                  : HttpFailure::Network;
            break;
    }
    return outcome;
}

namespace {

std::string lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// The lower-case name wins, and a variable set to nothing counts as not set.
std::optional<std::string> env(const char* upper, const char* lowerName) {
    if (auto v = platform::environmentVariable(lowerName); v && !v->empty()) return v;
    if (auto v = platform::environmentVariable(upper); v && !v->empty()) return v;
    return std::nullopt;
}

// The host of a URL, lower case, without brackets, user or port.
std::string hostOf(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority =
        url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // For a@b:443, everything up to the last @ goes, leaving b:443, and the cut at the colon below
    // leaves b.
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // A bracketed IPv6 host contains colons itself, so it must be handled before the cut at the
    // port's colon.
    if (!authority.empty() && authority[0] == '[') {
        auto close = authority.find(']');
        return lower(
            authority.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    }
    if (auto colon = authority.find(':'); colon != std::string::npos) authority.resize(colon);
    return lower(authority);
}

// NO_PROXY: "*", or comma-separated host names (a name matches itself and
// its subdomains; a leading dot is ignored) and literal addresses.
bool excluded(const std::string& host, const std::string& noProxy) {
    size_t pos = 0;
    while (pos <= noProxy.size()) {
        size_t comma = noProxy.find(',', pos);
        std::string entry = lower(trim(
            noProxy.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
        // After the last entry, pos is put past the end so that the loop stops.
        pos = comma == std::string::npos ? noProxy.size() + 1 : comma + 1;
        if (entry.empty()) continue;
        if (entry == "*") return true;
        if (entry[0] == '.') entry.erase(0, 1);
        if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']')
            entry = entry.substr(1, entry.size() - 2);
        if (host == entry) return true;
        // The dot check keeps a match to whole labels: for the entry corp, a.corp has a dot at
        // index 1 and matches, while xcorp has an x before the suffix and does not.
        if (host.size() > entry.size() && host.ends_with(entry) &&
            host[host.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> systemProxyFor(const std::string& url) {
    const std::string scheme = lower(url.substr(0, url.find(':')));
    std::optional<std::string> proxy =
        scheme == "https" ? env("HTTPS_PROXY", "https_proxy") : env("HTTP_PROXY", "http_proxy");
    // The upper-case HTTP_PROXY is left alone, as other tools do (a CGI
    // request header can set it).
    if (scheme != "https" && proxy && !platform::environmentVariable("http_proxy")) proxy.reset();
    // Also reached when HTTP_PROXY was just set aside, so ALL_PROXY can still apply to a plain
    // HTTP address.
    if (!proxy) proxy = env("ALL_PROXY", "all_proxy");
    if (!proxy) return std::nullopt;
    if (auto noProxy = env("NO_PROXY", "no_proxy"); noProxy && excluded(hostOf(url), *noProxy))
        return std::nullopt;
    return proxy;
}

}  // namespace kelvarin::upload

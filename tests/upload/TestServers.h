#pragma once

// Real servers on the loopback interface for the upload tests: the tus
// server from the npm registry (tus-server/server.mjs) behind HTTPS with a
// certificate made here, Debian's tinyproxy (Basic only) and Debian's squid
// (Basic, Digest or NTLM).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace kelvarin::test {

// A fresh folder under /tmp, removed with everything in it at scope end.
struct TempDir {
    std::string path;
    explicit TempDir(const char* prefix) {
        std::string tmpl = std::string("/tmp/") + prefix + ".XXXXXX";
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create " + tmpl);
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

// A child process of the test, stopped (and reaped) at scope end.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void start(const std::vector<std::string>& argv, const std::string& logFile) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    }
    // Waits for the process to end by itself; false when it still runs.
    bool waitExit(std::chrono::milliseconds bound) {
        auto until = std::chrono::steady_clock::now() + bound;
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (!waitExit(std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            waitExit(std::chrono::seconds(10));
        }
        pid_ = -1;
    }
    bool running() const { return pid_ > 0; }
    // True while the process has not ended (reaps it when it has).
    bool alive() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
        return pid_ > 0;
    }

  private:
    pid_t pid_ = -1;
};

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `n` bytes that do not repeat (the same for the same seed).
inline std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::string s(n, '\0');
    for (size_t i = 0; i + 8 <= n; i += 8) {
        uint64_t v = gen();
        std::memcpy(&s[i], &v, 8);
    }
    return s;
}

// How often `what` occurs in `text`.
inline size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A port nobody listens on right now.
inline int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

inline bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

inline void waitAccepting(int port) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!accepts(port)) {
        if (std::chrono::steady_clock::now() > until)
            throw std::runtime_error("nothing listens on port " + std::to_string(port));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A self-signed certificate for 127.0.0.1 and localhost; the file is also
// the CA bundle a client trusts for it.
struct TestCertificate {
    std::string cert, key;
    explicit TestCertificate(const std::string& dir) : TestCertificate(dir, {}) {}

  protected:
    // `host`: the one name the certificate holds; empty: 127.0.0.1 and localhost.
    TestCertificate(const std::string& dir, const std::string& host)
        : cert(dir + "/" + (host.empty() ? "cert" : host) + ".pem"),
          key(dir + "/" + (host.empty() ? "key" : host + "-key") + ".pem") {
        const std::string names =
            host.empty() ? "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
                         : "/CN=" + host + " -addext subjectAltName=DNS:" + host;
        std::string cmd =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
            "-nodes -days 2 -subj " +
            names + " -keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl req failed");
    }
};

struct TusServerOptions {
    std::string code = "case-4711-code";
    uint64_t maxSize = 0;    // 0: no limit
    bool wrongHash = false;  // answer with a SHA-256 that is not the file's
    uint64_t dieAfter = 0;   // exit once an upload holds this many bytes
};

// The reference tus server on 127.0.0.1 over HTTPS; its uploads lie in
// `dir`/files and every request is logged as one JSON line in `dir`/log.
class TusServer {
  public:
    TusServer(const std::string& dir, const TestCertificate& cert)
        : dir_(dir), cert_(cert), port_(freePort()) {}

    void start(const TusServerOptions& options = {}) {
        std::vector<std::string> argv = {
            "node",   std::string(KELVARIN_TUS_SERVER_DIR) + "/server.mjs",
            "--port", std::to_string(port_),
            "--cert", cert_.cert,
            "--key",  cert_.key,
            "--dir",  files(),
            "--code", options.code,
            "--log",  log()};
        if (options.maxSize)
            argv.insert(argv.end(), {"--max-size", std::to_string(options.maxSize)});
        if (options.wrongHash) argv.push_back("--wrong-hash");
        if (options.dieAfter)
            argv.insert(argv.end(), {"--die-after", std::to_string(options.dieAfter)});
        process_.start(argv, dir_ + "/server.out");
        waitAccepting(port_);
    }
    void stop() { process_.stop(); }
    bool waitExit(std::chrono::milliseconds bound) { return process_.waitExit(bound); }

    std::string endpoint() const { return "https://127.0.0.1:" + std::to_string(port_) + "/files"; }
    std::string files() const { return dir_ + "/files"; }
    std::string log() const { return dir_ + "/log"; }
    std::string logText() const { return readText(log()); }
    int port() const { return port_; }
    // The stored upload's bytes.
    std::string upload(const std::string& id) const { return readText(files() + "/" + id); }
    // Upload files on the server (their .json companions left out).
    std::vector<std::string> uploads() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(files(), ec)) {
            std::string n = e.path().filename().string();
            if (!n.ends_with(".json")) out.push_back(n);
        }
        return out;
    }

  private:
    std::string dir_;
    const TestCertificate& cert_;
    int port_;
    ChildProcess process_;
};

// A self-signed certificate for another host only (its file also the CA
// bundle that trusts it): a client that connects to 127.0.0.1 must refuse it.
struct ForeignCertificate : TestCertificate {
    explicit ForeignCertificate(const std::string& dir) : TestCertificate(dir, "other.example") {}
};

struct HostileOptions {
    std::string mode = "tus";  // see hostile-server/hostile.mjs
    uint64_t length = 0;
    std::string sha256;
    std::string location;
    std::string on;  // the request kind an endless or dripping answer goes to
};

// The tests' own lying server: an HTTPS and a plain listener on 127.0.0.1,
// each request logged as one JSON line ("listener", "method", "path",
// "code": whether it carried the upload code).
class HostileServer {
  public:
    HostileServer(const std::string& dir, const TestCertificate& cert,
                  const HostileOptions& options)
        : dir_(dir) {
        std::filesystem::create_directories(dir_);
        std::vector<std::string> argv = {"node",     std::string(KELVARIN_HOSTILE_SERVER),
                                         "--cert",   cert.cert,
                                         "--key",    cert.key,
                                         "--mode",   options.mode,
                                         "--log",    log(),
                                         "--ready",  dir_ + "/ready",
                                         "--length", std::to_string(options.length)};
        if (!options.sha256.empty()) argv.insert(argv.end(), {"--sha256", options.sha256});
        if (!options.location.empty()) argv.insert(argv.end(), {"--location", options.location});
        if (!options.on.empty()) argv.insert(argv.end(), {"--on", options.on});
        std::ofstream(log()).flush();
        process_.start(argv, dir_ + "/hostile.out");
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(dir_ + "/ready")) {
            if (!process_.alive() || std::chrono::steady_clock::now() > until)
                throw std::runtime_error("the hostile server did not start: " +
                                         readText(dir_ + "/hostile.out"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::string ports = readText(dir_ + "/ready");
        if (std::sscanf(ports.c_str(), "{\"https\":%d,\"http\":%d}", &httpsPort_, &httpPort_) != 2)
            throw std::runtime_error("hostile server ports: " + ports);
    }
    std::string https(const std::string& path = "/files") const {
        return "https://127.0.0.1:" + std::to_string(httpsPort_) + path;
    }
    std::string http(const std::string& path = "/files") const {
        return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
    }
    int httpsPort() const { return httpsPort_; }
    std::string log() const { return dir_ + "/log"; }
    std::string logText() const { return readText(log()); }
    size_t requests() const {
        std::string t = logText();
        return static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
    }

  private:
    std::string dir_;
    int httpsPort_ = 0, httpPort_ = 0;
    ChildProcess process_;
};

// Debian's tinyproxy on 127.0.0.1, with Basic credentials when given.
class TinyProxy {
  public:
    TinyProxy(const std::string& dir, const std::string& user, const std::string& password)
        : port_(freePort()) {
        std::string conf = dir + "/tinyproxy.conf";
        std::ofstream out(conf);
        out << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
            << "Allow 127.0.0.1\nDisableViaHeader Yes\nLogLevel Info\n";
        if (::geteuid() == 0) out << "User nobody\nGroup nogroup\n";
        if (!user.empty()) out << "BasicAuth " << user << " " << password << "\n";
        out.close();
        process_.start({"/usr/bin/tinyproxy", "-d", "-c", conf}, dir + "/tinyproxy.out");
        waitAccepting(port_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int port_;
    ChildProcess process_;
};

enum class ProxyScheme { Basic, Digest, Ntlm };

// Debian's squid on 127.0.0.1 in the foreground, with its own configuration
// (never the system's, nor a system squid's port): it asks every client for
// credentials in the one scheme given, lets CONNECT through to `tunnelPort`
// only, caches nothing and logs each request with the user name and the
// scheme of the credentials it got. Stopped at scope end.
class SquidProxy {
  public:
    SquidProxy(ProxyScheme scheme, const std::string& user, const std::string& password,
               int tunnelPort)
        : port_(freePort()) {
        // Run as root, squid drops to its own user before its helper reads the
        // password file and before it writes its log: its folder is that
        // user's (the tests' other folders are root's alone).
        const passwd* owner = ::geteuid() == 0 ? ::getpwnam("proxy") : nullptr;
        if (::geteuid() == 0 && !owner) throw std::runtime_error("no user 'proxy' for squid");
        // The Digest helper reads the passwords as they are; the Basic one
        // wants them hashed as htpasswd does. squid's only local NTLM helper
        // runs the whole three-message handshake but takes any password: it
        // reads no file and takes its user from the client's answer (misread
        // by a character, see upload_server_test.cpp). Only the one scheme is
        // offered, so the client must really speak it.
        const std::string passwords = dir_ / "passwords";
        std::string kind, helper;
        switch (scheme) {
            case ProxyScheme::Basic:
                kind = "basic";
                helper = "/usr/lib/squid/basic_ncsa_auth " + passwords;
                std::ofstream(passwords) << user << ":" << apr1Hash(password) << "\n";
                break;
            case ProxyScheme::Digest:
                kind = "digest";
                helper = "/usr/lib/squid/digest_file_auth " + passwords;
                std::ofstream(passwords) << user << ":" << password << "\n";
                break;
            case ProxyScheme::Ntlm:
                kind = "ntlm";
                helper = "/usr/lib/squid/ntlm_fake_auth";
                break;
        }
        const std::vector<std::string> lines = {
            "http_port 127.0.0.1:" + std::to_string(port_),
            "visible_hostname kelvarin-test",
            owner ? "cache_effective_user proxy" : "",
            "pid_filename " + (dir_ / "squid.pid"),
            "cache_log " + (dir_ / "cache.log"),
            "coredump_dir " + dir_.path,
            // The answer, the request line, the user and the credentials
            // (their first word is the scheme: Basic, Digest or NTLM).
            "logformat kelvarin %Ss/%>Hs %rm %ru %un %{Proxy-Authorization}>h",
            "access_log stdio:" + accessLogPath() + " kelvarin",
            "cache_store_log none",
            "cache deny all",
            "cache_mem 1 MB",
            "netdb_filename none",
            "pinger_enable off",
            "digest_generation off",
            "dns_nameservers 127.0.0.1",
            "shutdown_lifetime 0 seconds",
            "auth_param " + kind + " program " + helper,
            // NTLM has no realm.
            scheme == ProxyScheme::Ntlm ? "" : "auth_param " + kind + " realm kelvarin-test",
            "auth_param " + kind + " children 2 startup=1",
            "acl tunnel port " + std::to_string(tunnelPort),
            "acl login proxy_auth REQUIRED",
            "http_access deny !localhost",
            "http_access deny CONNECT !tunnel",
            "http_access allow login",
            "http_access deny all",
        };
        std::ofstream out(conf());
        for (const auto& line : lines) out << line << "\n";
        out.close();
        if (owner)
            for (const auto& f : {dir_.path, passwords, conf()})
                if (std::filesystem::exists(f) &&
                    ::chown(f.c_str(), owner->pw_uid, owner->pw_gid) != 0)
                    throw std::runtime_error("cannot hand " + f + " to proxy");
        // A service name of its own: squid names its shared memory after it,
        // which another squid (the system's, another test's) must not share.
        process_.start(
            {"/usr/sbin/squid", "-N", "-n", "kelvarin" + std::to_string(port_), "-f", conf()},
            dir_ / "squid.out");
        // A configuration squid refuses ends it at once: say why instead of
        // waiting for a port that never opens.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!accepts(port_)) {
            if (!process_.alive() || std::chrono::steady_clock::now() > until)
                throw std::runtime_error("squid did not start: " + readText(dir_ / "squid.out") +
                                         readText(dir_ / "cache.log"));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~SquidProxy() { process_.stop(); }
    SquidProxy(const SquidProxy&) = delete;
    SquidProxy& operator=(const SquidProxy&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // One line a request: "TCP_TUNNEL/200 CONNECT 127.0.0.1:<port> <user> Digest...".
    // Connections that sent no request (the start's probe) are left out.
    // squid writes a tunnel's line once it has seen the tunnel close, which
    // may come after the client is done: with `awaited`, the log is read
    // again until it holds that text (or 30 s have passed).
    std::string accessLog(const std::string& awaited = {}) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (true) {
            std::istringstream in(readText(accessLogPath()));
            std::string out;
            for (std::string line; std::getline(in, line);)
                if (line.find(" error:transaction-end-before-headers") == std::string::npos)
                    out += line + "\n";
            if (awaited.empty() || out.find(awaited) != std::string::npos ||
                std::chrono::steady_clock::now() > deadline)
                return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

  private:
    std::string conf() const { return dir_ / "squid.conf"; }
    std::string accessLogPath() const { return dir_ / "access.log"; }

    // The htpasswd form squid's Basic helper checks.
    static std::string apr1Hash(const std::string& password) {
        std::string cmd = "openssl passwd -apr1 '" + password + "'";
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) throw std::runtime_error("cannot run openssl passwd");
        std::array<char, 256> buf{};
        std::string hash;
        while (std::fgets(buf.data(), buf.size(), p)) hash += buf.data();
        if (::pclose(p) != 0 || hash.empty()) throw std::runtime_error("openssl passwd failed");
        while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
        return hash;
    }

    TempDir dir_{"kelvarin-squid"};
    int port_;
    ChildProcess process_;
};

// The fields of one line of SquidProxy's access log: "TCP_TUNNEL/200",
// "CONNECT", "127.0.0.1:<port>", the user squid took ("-": none) and the
// credentials as sent, their space escaped ("NTLM%20TlRM...", "-": none).
struct SquidLogLine {
    std::string result, method, target, user, credentials;
};

inline std::vector<SquidLogLine> squidLogLines(const std::string& log) {
    std::vector<SquidLogLine> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        SquidLogLine l;
        fields >> l.result >> l.method >> l.target >> l.user;
        std::getline(fields >> std::ws, l.credentials);
        out.push_back(l);
    }
    return out;
}

// The NTLM message in a log line's credentials: its type (1 the client's
// negotiation, 3 its answer to the challenge; 0 none) and the user an answer
// names, read from the message itself.
struct NtlmMessage {
    uint32_t type = 0;
    std::string user;
};

inline NtlmMessage ntlmMessageOf(const std::string& credentials) {
    const std::string prefix = "NTLM%20";
    if (!credentials.starts_with(prefix)) return {};
    std::string bytes;
    uint32_t bits = 0;
    int held = 0;
    for (char ch : credentials.substr(prefix.size())) {
        const std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const size_t v = alphabet.find(ch);
        if (v == std::string_view::npos) break;  // '=' or the line's end
        bits = (bits << 6) | static_cast<uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<char>((bits >> held) & 0xff));
        }
    }
    auto le = [&](size_t at, size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n && at + i < bytes.size(); ++i)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        return v;
    };
    if (bytes.size() < 12 || bytes.compare(0, 8, std::string("NTLMSSP\0", 8)) != 0) return {};
    NtlmMessage m;
    m.type = le(8, 4);
    // An answer's user field (length at 36, offset at 40), in UTF-16LE when
    // the flags at 60 say Unicode, else in single bytes.
    if (m.type == 3 && bytes.size() >= 64) {
        const size_t length = le(36, 2), offset = le(40, 4);
        const bool unicode = (le(60, 4) & 1u) != 0;
        if (offset + length <= bytes.size())
            for (size_t i = 0; i < length; i += unicode ? 2 : 1)
                m.user.push_back(bytes[offset + i]);
    }
    return m;
}

}  // namespace kelvarin::test

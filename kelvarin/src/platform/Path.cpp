/*
 * Builds and takes apart slash-separated paths as plain text, without resolving links or ".."
 * parts. The extension is looked for in the last component, after trailing slashes have been
 * dropped. Only the one-argument URL form asks the file system anything, and it then hands the
 * encoding to the two-argument form.
 */
#include "platform/Path.h"

#include <sys/stat.h>

#include "platform/Hex.h"

namespace kelvarin::platform {

// {"/a/", "//b", "", "c/"} gives "/a/b/c/": slashes are trimmed on both sides of a joint before
// one is put back.
std::string joinPath(std::initializer_list<std::string_view> components) {
    std::string out;
    for (std::string_view c : components) {
        if (c.empty()) continue;
        if (out.empty()) {
            out.assign(c);
            continue;
        }
        while (out.size() > 1 && out.back() == '/') out.pop_back();
        size_t start = 0;
        while (start < c.size() && c[start] == '/') ++start;
        std::string_view rest = c.substr(start);
        if (rest.empty()) {
            // A later component of slashes alone just ends the path in one slash, and a root stays
            // "/", not "//".
            if (out != "/") out.push_back('/');
            continue;
        }
        if (out != "/") out.push_back('/');
        out.append(rest);
    }
    return out;
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    auto pos = path.rfind('/');
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string pathExtension(std::string_view path) {
    std::string last = lastPathComponent(path);
    auto dot = last.rfind('.');
    // ".profile" gives "", "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return {};
    return last.substr(dot + 1);
}

std::string parentPath(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto pos = path.rfind('/');
    if (pos == std::string_view::npos) return ".";
    // The parent of "/" is "/" itself, so a loop climbing upwards must stop there, as
    // rootOnlyFolder does.
    if (pos == 0) return "/";
    return std::string(path.substr(0, pos));
}

std::string fileUrlString(std::string_view absolutePath, bool isDirectory) {
    std::string out = "file://";
    // Unsigned, so the bytes of a non-ASCII character are escaped one by one as values from 128 to
    // 255.
    for (unsigned char c : absolutePath) {
        // RFC 3986 pchar minus what a path separator needs, plus "/".
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == '!' ||
                    c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
                    c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            appendHexByte(out, c, HexCase::Upper);
        }
    }
    if (isDirectory && (out.empty() || out.back() != '/')) out.push_back('/');
    return out;
}

std::string fileUrlString(std::string_view absolutePath) {
    struct stat st {};
    std::string p(absolutePath);
    // stat follows links, so a link to a folder counts as one; a failed stat counts as no folder.
    bool dir = ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return fileUrlString(absolutePath, dir);
}

}  // namespace kelvarin::platform

#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvarin::platform {

// Joins path components: one "/" between components, the leading "/" of the
// first kept, separators at a joint never doubled, empty components skipped,
// a trailing "/" of the last component kept.
std::string joinPath(std::initializer_list<std::string_view> components);
inline std::string joinPath(std::string_view a, std::string_view b) { return joinPath({a, b}); }

std::string lastPathComponent(std::string_view path);
// One plain component: not empty, not "." or "..", no "/" and no NUL. A name
// from outside that must stay inside the folder it is joined to.
bool isPlainFileName(std::string_view name);
// Extension after the last "." of the last component ("" when none; a
// leading dot of a hidden name is not an extension).
std::string pathExtension(std::string_view path);
// The path without its last component ("/" for a top-level item).
std::string parentPath(std::string_view path);

// "file://" + the absolute path percent-encoded as an RFC 3986 path, with a
// trailing "/" for a folder.
std::string fileUrlString(std::string_view absolutePath, bool isDirectory);
// The same, asking the file system whether the item is a folder.
std::string fileUrlString(std::string_view absolutePath);

}  // namespace kelvarin::platform

#pragma once

#include <string>
#include <string_view>

namespace kelvarin::inspect {

// Text from an archive made safe for a terminal: control bytes (C0, DEL,
// C1), bidirectional overrides and bytes that are not UTF-8 become visible
// escapes (\x1b, \u202e), so nothing from a customer's machine can move the
// cursor, recolour, retitle or reorder what support reads.
std::string forTerminal(std::string_view text);

// Text for an HTML page's text or attribute value: &, <, >, " and ' as
// entities, control bytes and invalid UTF-8 escaped as on a terminal.
std::string forHtml(std::string_view text);

// A link to an entry's file inside the archive, relative to the page
// ("./" + every byte outside [A-Za-z0-9._~/-] percent-encoded): never a
// scheme, never a climb out. Empty for a name that is absolute or climbs
// ("..") and so gets no link at all.
std::string entryHref(std::string_view entryName);

// Whether an entry's name would leave the folder it is unpacked into:
// absolute, a ".." component, a backslash or a drive letter.
bool climbsOut(std::string_view entryName);

}  // namespace kelvarin::inspect

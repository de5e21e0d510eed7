/*
 * Looks up a response header by a linear scan, ignoring case; of several with one name, the first
 * wins.
 */
#include "upload/HttpClient.h"

#include <strings.h>

namespace kelvarin::upload {

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    }
    return std::nullopt;
}

}  // namespace kelvarin::upload

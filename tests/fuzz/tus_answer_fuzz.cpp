// The tus upload's state machine fed with a server's answers as they come
// off the wire: one answer a block ("<status>\n<name>: <value>\n...", blocks
// apart by an empty line; a block "-" is a request that got no answer).
// Whatever the server says, the next request stays on the endpoint's origin
// and inside the file, the offset never passes the length, a confirmed hash
// is the file's own, and the server's text in the reason is cut short.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "upload/TusUpload.h"
#include "upload/UploadUrl.h"

namespace {

using kelvarin::upload::HttpResponse;
using kelvarin::upload::TusUpload;

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string endpoint = "https://h.example:8443/files";
    const std::string sha(64, 'a');
    // The first byte picks the archive's length and whether a resume starts.
    const uint64_t length = data[0] & 0x3f;
    const bool resume = (data[0] & 0x40) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    TusUpload upload(endpoint, "code", {"a.zip", sha, length}, 4,
                     resume ? endpoint + "/earlier" : std::string(), 16);
    for (int steps = 0; steps < 64 && !rest.empty(); ++steps) {
        auto phase = upload.phase();
        if (phase == TusUpload::Phase::Done || phase == TusUpload::Phase::Failed) break;
        auto step = upload.next();
        check(kelvarin::upload::sameOrigin(endpoint, step.url));
        check(step.bodyOffset + step.bodyLength <= length);
        size_t end = rest.find("\n\n");
        std::string_view block = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (block == "-") {
            upload.onInterrupted();
            continue;
        }
        HttpResponse response;
        size_t line = block.find('\n');
        response.status = std::strtol(std::string(block.substr(0, line)).c_str(), nullptr, 10);
        while (line != std::string_view::npos) {
            block.remove_prefix(line + 1);
            line = block.find('\n');
            std::string_view header = block.substr(0, line);
            size_t colon = header.find(':');
            if (colon == std::string_view::npos) continue;
            std::string_view value = header.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            response.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
        }
        upload.onResponse(response);
        check(upload.offset() <= length);
        check(upload.acceptedOffset() <= length);
        if (!upload.uploadUrl().empty())
            check(kelvarin::upload::sameOrigin(endpoint, upload.uploadUrl()));
        if (upload.hashConfirmed()) check(upload.phase() == TusUpload::Phase::Done);
        // The server's text is cut short before it joins the words.
        check(upload.reason().size() < 300);
    }
    return 0;
}

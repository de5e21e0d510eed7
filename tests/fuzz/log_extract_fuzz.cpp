// The streamed log extractor against the line-at-a-time reference: any
// difference in the extract is a failure. Input: context byte, block-size
// byte, keywords separated by '\n' up to a NUL, then the log text. Small
// read blocks put the block boundaries inside lines, keywords and UTF-8
// sequences.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "LogExtractionReference.h"
#include "apps/LogExtraction.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace platform = kelvarin::platform;

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        // Memory-backed when there is one: the target writes two files per input.
        const char* base = platform::isDirectory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string d = platform::joinPath(base, "kelvarin-fuzz-log-" + std::to_string(getpid()));
        platform::createDirectories(d);
        std::atexit([] { platform::removeItem(scratch()); });
        return d;
    }();
    return dir;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t context = 1 + data[0] % 8;
    const size_t blockSize = 1 + data[1] % 64;
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    kelvarin::KeywordSet keywords;
    size_t split = rest.find('\0');
    if (split != std::string_view::npos) {
        std::string_view head = rest.substr(0, split);
        rest.remove_prefix(split + 1);
        while (!head.empty()) {
            size_t nl = head.find('\n');
            keywords.insert(std::string(head.substr(0, nl)));
            if (nl == std::string_view::npos) break;
            head.remove_prefix(nl + 1);
        }
    }

    const std::string source = platform::joinPath(scratch(), "system.log");
    const std::string into = platform::joinPath(scratch(), "extract.log");
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    }
    platform::removeItem(into);
    if (!kelvarin::logextraction::extractLines(source, keywords, context, into, blockSize)) {
        std::fprintf(stderr, "extractLines refused a readable regular file\n");
        std::abort();
    }
    const std::string got = slurp(into);
    const std::string expected = kelvarin::test::referenceExtract(source, keywords, context);
    if (got != expected) {
        std::fprintf(stderr,
                     "extract differs from the reference (context %zu, block %zu)\n--- "
                     "got\n%s\n--- expected\n%s\n",
                     context, blockSize, got.c_str(), expected.c_str());
        std::abort();
    }
    return 0;
}

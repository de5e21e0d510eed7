// The rewriter against the final check: random text with personal values
// planted in every form; whatever the check would flag in the rewritten
// text, the rewriting has missed. The streaming rewriter, fed in pieces
// cut where the input says, must give the whole text's result.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RedactionPlanting.h"
#include "redaction/Redactor.h"

namespace redaction = kelvarin::redaction;
namespace support = kelvarin::testsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static redaction::Redactor* r = [] {
        auto* made = new redaction::Redactor();
        support::addPlantedValues(*made);
        if (!made->prepare()) std::abort();
        return made;
    }();
    support::PlantingSource src(data, size);
    const std::string text = support::plantedText(src, 12);
    const std::string whole = r->redact(text);
    if (r->holdsKnownValue(whole)) {
        std::fprintf(stderr, "in:  %s\nout: %s\n", text.c_str(), whole.c_str());
        std::abort();
    }
    // The same text in pieces.
    std::string streamed;
    redaction::Redactor::Stream stream(*r);
    for (size_t at = 0; at < text.size();) {
        size_t n = 1 + (size > 0 ? data[at % size] : 7) % 97;
        stream.write(std::string_view(text).substr(at, n), streamed);
        at += n;
    }
    stream.finish(streamed);
    if (streamed != whole) {
        std::fprintf(stderr, "in:       %s\nwhole:    %s\nstreamed: %s\n", text.c_str(),
                     whole.c_str(), streamed.c_str());
        std::abort();
    }
    return 0;
}

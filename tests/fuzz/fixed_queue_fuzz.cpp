// FixedQueue against a plain model: a deque that keeps the last `capacity`
// elements. Input: capacity byte, then one byte per operation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "apps/FixedQueue.h"

// Replays the input bytes on the queue and the model in step, and aborts, which the fuzzer reports
// as a crash, once contents, order or count differ.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t asked = data[0] % 18;  // 0 is clamped to 1
    kelvarin::FixedQueue<std::string> queue(asked);
    const size_t capacity = asked < 1 ? 1 : asked;
    if (queue.capacity() != capacity) std::abort();
    std::deque<std::string> model;
    for (size_t i = 1; i < size; ++i) {
        const uint8_t op = data[i];
        if (op < 0xE0) {
            // The index suffix makes each element distinct, so a lost or reordered one shows: op
            // 16 at i = 3 gives "qq3".
            std::string element(op % 7, static_cast<char>('a' + op % 26));
            element += std::to_string(i);
            queue.enqueue(element);
            model.push_back(element);
            if (model.size() > capacity) model.pop_front();
        } else {
            std::vector<std::string> got = queue.dequeueAll();
            // With both end iterators given, std::equal also fails on differing lengths.
            if (!std::equal(got.begin(), got.end(), model.begin(), model.end())) std::abort();
            model.clear();
        }
        if (queue.count() != model.size()) std::abort();
    }
    // Checks what is still queued when the input ends without a drain.
    std::vector<std::string> rest = queue.dequeueAll();
    if (!std::equal(rest.begin(), rest.end(), model.begin(), model.end())) std::abort();
    if (queue.count() != 0) std::abort();
    return 0;
}

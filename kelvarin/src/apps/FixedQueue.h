/*
 * Once the ring is full, enqueue overwrites the oldest element; dequeueAll drains from the slot
 * after head_, the newest, round to head_ itself.
 */
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace kelvarin {

// A fixed-capacity ring keeping the most recent elements.
template <typename T>
class FixedQueue {
  public:
    // Zero becomes 1, so the modulo by capacity_ cannot divide by zero.
    explicit FixedQueue(size_t capacity)
        : storage_(capacity < 1 ? 1 : capacity), capacity_(storage_.size()) {}

    void enqueue(T element) {
        head_ = (head_ + 1) % capacity_;
        if (!storage_[head_]) ++count_;
        storage_[head_] = std::move(element);
    }

    // The stored elements, oldest first; empties every slot.
    std::vector<T> dequeueAll() {
        std::vector<T> out;
        out.reserve(count_);
        // With capacity 3, A to D land in slots 1, 2, 0, 1: this visits B and C, leaving D for
        // below.
        for (size_t i = (head_ + 1) % capacity_; i != head_; i = (i + 1) % capacity_) {
            if (storage_[i]) {
                out.push_back(std::move(*storage_[i]));
                storage_[i].reset();
            }
        }
        if (storage_[head_]) {
            out.push_back(std::move(*storage_[head_]));
            storage_[head_].reset();
        }
        count_ = 0;
        return out;
    }

    size_t count() const { return count_; }
    size_t capacity() const { return capacity_; }

  private:
    // Must stay declared before capacity_, whose initializer reads its size.
    std::vector<std::optional<T>> storage_;
    size_t head_ = 0;
    size_t count_ = 0;
    size_t capacity_;
};

}  // namespace kelvarin

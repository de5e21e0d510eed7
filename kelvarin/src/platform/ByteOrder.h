#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace kelvarin::platform {

// The fixed-size unsigned fields of binary formats (zip records, Mach-O
// headers): little-endian unless the format says otherwise.
enum class ByteOrder { Little, Big };

// The field of type T at `at`; the caller has checked that it lies inside.
template <typename T>
T readUnsigned(std::string_view bytes, size_t at, ByteOrder order = ByteOrder::Little) {
    static_assert(std::is_unsigned_v<T>);
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        const size_t byte = order == ByteOrder::Little ? sizeof(T) - 1 - i : i;
        value = value << 8 | static_cast<uint8_t>(bytes[at + byte]);
    }
    return static_cast<T>(value);
}

// Writes the field of type T at `at`, growing `bytes` (with zeros) when it
// is shorter.
template <typename T>
void writeUnsigned(std::string& bytes, size_t at, T value, ByteOrder order = ByteOrder::Little) {
    static_assert(std::is_unsigned_v<T>);
    if (bytes.size() < at + sizeof(T)) bytes.resize(at + sizeof(T), '\0');
    for (size_t i = 0; i < sizeof(T); ++i) {
        const size_t shift = 8 * (order == ByteOrder::Little ? i : sizeof(T) - 1 - i);
        bytes[at + i] = static_cast<char>(static_cast<uint64_t>(value) >> shift & 0xff);
    }
}

}  // namespace kelvarin::platform

#pragma once
// Host utility types: a 16-byte identifier and the content hash mixer that
// produces one.
#include <cstddef>
#include <cstdint>
#include <string>

namespace moxcore::utility {

struct Guid {
    std::uint8_t bytes[16] = {};  // default: the null identifier

    static Guid FromBytes(const void* sixteenBytes);
    void ToBytes(void* sixteenBytes) const;
    // A fresh random identifier (never null).
    static Guid Generate();

    bool IsNull() const;
    // 32 lower-case hexadecimal digits, bytes in order.
    std::string ToHexString() const;

    friend bool operator==(const Guid& a, const Guid& b);
    friend bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }
    friend bool operator<(const Guid& a, const Guid& b);
};

// FNV-1a over 128 bits. The bytes are mixed in the order fed; taking a
// result leaves the state as it was, so feeding can continue.
struct HashValueMixerState {
    unsigned __int128 value;
    HashValueMixerState();
};

void UpdateHashState(HashValueMixerState& state, const void* data, std::size_t size);
Guid GetHashResult(const HashValueMixerState& state);

}  // namespace moxcore::utility

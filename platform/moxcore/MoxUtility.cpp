/*
 * Makes and compares 16-byte identifiers, either random or derived from content. Random ones come
 * from the kernel, with a process-wide engine as fallback. Content ones come from a 128-bit
 * running hash that callers start, feed piece by piece and read out as an identifier.
 */
#include "platform/moxcore/MoxUtility.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

namespace moxcore::utility {
namespace {

// C++ has no 128-bit literal, so constants are joined from halves; hi is widened first because
// shifting a 64-bit value by 64 is undefined.
constexpr unsigned __int128 Make128(std::uint64_t hi, std::uint64_t lo) { return (static_cast<unsigned __int128>(hi) << 64) | lo; }

constexpr unsigned __int128 kFnvOffset = Make128(0x6c62272e07bb0142ull, 0x62b821756295c58dull);
constexpr unsigned __int128 kFnvPrime = Make128(0x0000000001000000ull, 0x000000000000013bull);

void RandomBytes(void* out, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < n) {
        // May return fewer bytes than asked, so each round continues at done.
        const ssize_t got = getrandom(p + done, n - done, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            // No kernel entropy source: still distinct per call. One engine
            // for the process, under a lock: state this large stays out of
            // thread-local storage, which hosts that dlopen us pay for.
            static std::mutex lock;
            static std::mt19937_64 gen{std::random_device{}()};
            std::lock_guard<std::mutex> guard(lock);
            for (; done < n; ++done) p[done] = static_cast<std::uint8_t>(gen());
        }
    }
}

}  // namespace

Guid Guid::FromBytes(const void* sixteenBytes) {
    Guid g;
    std::memcpy(g.bytes, sixteenBytes, 16);
    return g;
}

void Guid::ToBytes(void* sixteenBytes) const { std::memcpy(sixteenBytes, bytes, 16); }

Guid Guid::Generate() {
    Guid g;
    do {
        RandomBytes(g.bytes, 16);
    } while (g.IsNull());
    return g;
}

bool Guid::IsNull() const {
    for (std::uint8_t b : bytes)
        if (b) return false;
    return true;
}

std::string Guid::ToHexString() const {
    static const char kHex[] = "0123456789abcdef";
    std::string s(32, '0');
    for (int i = 0; i < 16; ++i) {
        s[2 * i] = kHex[bytes[i] >> 4];
        s[2 * i + 1] = kHex[bytes[i] & 15];
    }
    return s;
}

bool operator==(const Guid& a, const Guid& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }
// Bytes compare as unsigned, first to last, so the order matches that of the ToHexString texts.
bool operator<(const Guid& a, const Guid& b) { return std::memcmp(a.bytes, b.bytes, 16) < 0; }

HashValueMixerState::HashValueMixerState() : value(kFnvOffset) {}

// Piece boundaries leave no mark: feeding "ab" then "c" gives the same state as "abc", so callers
// who need them must feed lengths too. The product wraps modulo 2^128, as the hash requires.
void UpdateHashState(HashValueMixerState& state, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    unsigned __int128 h = state.value;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= kFnvPrime;
    }
    state.value = h;
}

// With nothing fed, bytes[0] is 0x6c and bytes[15] is 0x8d, the two ends of the offset constant,
// whatever the machine's byte order.
Guid GetHashResult(const HashValueMixerState& state) {
    Guid g;
    unsigned __int128 h = state.value;
    for (int i = 15; i >= 0; --i) {  // most significant byte first
        g.bytes[i] = static_cast<std::uint8_t>(h);
        h >>= 8;
    }
    return g;
}

}  // namespace moxcore::utility

#pragma once
// Stand-in for the host's suites: a basic suite that hands out suites by
// name and version, and the sequence-info suite (bounds and pixel ratio
// of a sequence). No suite is offered until a test registers one; a host
// without a basic suite is a host that offers nothing.
#include <cstdint>

namespace hostsuites {

using Status = std::int32_t;
inline constexpr Status kSuccess = 0;
inline constexpr Status kErrorNoSuchSuite = -1;
inline constexpr Status kErrorInvalid = -2;

struct BasicSuite {
    // suite receives the table of the suite, or null with an error.
    Status (*AcquireSuite)(const char* name, std::int32_t version, const void** suite);
    Status (*ReleaseSuite)(const char* name, std::int32_t version);
};

// The process's basic suite: null until a suite is registered.
const BasicSuite* GetBasicSuite();

inline constexpr const char* kSequenceInfoSuite = "Reelworks Sequence Info Suite";
inline constexpr std::int32_t kSequenceInfoSuiteVersion = 11;

struct SequenceRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct SequenceInfoSuite {
    Status (*GetBounds)(std::int32_t sequenceID, SequenceRect* bounds);
    Status (*GetPixelRatio)(std::int32_t sequenceID, std::uint32_t* numerator, std::uint32_t* denominator);
};

// Offers suite under (name, version) until unregistered; the table must
// outlive the registration. Registering again replaces it.
void RegisterSuite(const char* name, std::int32_t version, const void* suite);
void UnregisterSuite(const char* name, std::int32_t version);
// Acquires minus releases since the process started.
std::int64_t GetOutstandingAcquires();

// Test helper: offers a sequence-info suite that answers these values for
// every sequence id while it lives.
class SequenceInfoStandIn {
public:
    SequenceInfoStandIn(SequenceRect bounds, std::uint32_t numerator, std::uint32_t denominator);
    ~SequenceInfoStandIn();
    SequenceInfoStandIn(const SequenceInfoStandIn&) = delete;
    SequenceInfoStandIn& operator=(const SequenceInfoStandIn&) = delete;
    // Calls of the suite's two functions.
    std::uint32_t Calls() const;
};

}  // namespace hostsuites

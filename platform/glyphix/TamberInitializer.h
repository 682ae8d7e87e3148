#pragma once
// Start and stop of the host's graphics manager and font engine. The
// start hands back the procedure lookup that the binding layer (VEM)
// initialises itself from.
#include <cstdint>

namespace moxtamberinitializer {

using ProcLookup = void* (*)(const char* name);

// The subsystems the text road needs: binding layer (1), graphics manager
// (32) and font engine (64).
constexpr std::uint32_t kTextSubsystems = 97;

// Starts the subsystems of the mask; null when the mask lacks any of
// kTextSubsystems. Calls nest: each start wants one termination.
ProcLookup InitTamberComponents(void* host, std::uint32_t subsystemMask);
void TerminateTamberComponents(int flags);
// Test hook: how many starts are not yet terminated.
int RunningTamberComponents();

}  // namespace moxtamberinitializer

#pragma once
// Stand-in for the host's switch that says whether GPU rendering may be
// used.
namespace SB {

// True at start; a test may switch it off.
bool IsGPUAccelerationAvailable();
void SetGPUAccelerationAvailable(bool available);

}  // namespace SB

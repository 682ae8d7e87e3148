/*
 * Keeps one process-wide atomic flag; relaxed order is enough because no other data here depends
 * on it.
 */
#include "platform/strandbase/SbGPUAcceleration.h"

#include <atomic>

namespace SB {
namespace {
std::atomic<bool> g_available{true};
}  // namespace

bool IsGPUAccelerationAvailable() { return g_available.load(std::memory_order_relaxed); }
void SetGPUAccelerationAvailable(bool available) { g_available.store(available, std::memory_order_relaxed); }

}  // namespace SB

#pragma once
// A trace site keeps the host's trace change count and its enabled answer
// in two atomics and asks the host again only when the count moved.
#include <atomic>
#include <string>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "platform/moxcore/MoxTrace.h"

VX_NAMESPACE_BEGIN

class CVxTraceSite {
public:
    CVxTraceSite(const char* category, i32 level) : m_pCategory(category), m_iLevel(level) {}
    bool Enabled() {
        const i32 count = moxcore::debug::TraceChangeCount();
        if (m_iSeen.load(std::memory_order_acquire) != count) {
            m_bEnabled.exchange(moxcore::debug::TraceEnabled(m_pCategory, m_iLevel, true));
            m_iSeen.exchange(count);
        }
        return m_bEnabled.load(std::memory_order_relaxed);
    }
    void Trace(const std::string& text) const { moxcore::debug::Trace(m_iLevel, m_pCategory, text.c_str()); }

private:
    const char* m_pCategory;
    i32 m_iLevel;
    std::atomic<i32> m_iSeen{-1};
    std::atomic<bool> m_bEnabled{false};
};

VX_NAMESPACE_END

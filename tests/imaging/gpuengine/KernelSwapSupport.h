#pragma once
// Test kernels in place of registered ones for the life of an object. Each
// swap keeps what the registry held, a row function or a whole-launch
// kernel with its data, and gives it back on destruction, so the real
// kernels run again in later tests of the same process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgKernel.h"

namespace vxtest {

class CKernelSwaps {
public:
    CKernelSwaps() = default;
    CKernelSwaps(const CKernelSwaps&) = delete;
    CKernelSwaps& operator=(const CKernelSwaps&) = delete;
    ~CKernelSwaps() {
        // Newest first, so a kernel swapped twice ends on what it had.
        for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it) {
            if (it->launch)
                KG::RegisterLaunchKernel(it->module.c_str(), it->entry.c_str(), it->signature, it->launch, it->data);
            else
                KG::RegisterKernel(it->module.c_str(), it->entry.c_str(), it->signature, it->function);
        }
    }

    // Registers function under (module, entry); a row function replaces a
    // whole-launch kernel of the name. Null when the signature differs.
    KG::KernelHandle Swap(const char* module, const char* entry, const KG::KernelSignature& signature, KG::KernelFunction function) {
        SSaved saved{module, entry, signature, nullptr, nullptr, nullptr};
        if (const KG::KernelHandle old = KG::LoadKernel(m_pProbe, module, entry)) {
            saved.signature = old->signature;
            saved.function = old->function.load();
            saved.launch = old->launch.load();
            saved.data = old->launchData.load();
        }
        const KG::KernelHandle h = KG::RegisterKernel(module, entry, signature, function);
        if (h) m_Saved.push_back(std::move(saved));
        return h;
    }

private:
    struct SSaved {
        std::string module, entry;
        KG::KernelSignature signature;
        KG::KernelFunction function;
        KG::LaunchFunction launch;
        const void* data;
    };
    std::shared_ptr<KG::Device> m_pProbe = std::make_shared<KG::Device>();
    std::vector<SSaved> m_Saved;
};

}  // namespace vxtest

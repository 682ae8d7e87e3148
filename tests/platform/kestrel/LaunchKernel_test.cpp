// Kernels that take their whole launch: their status is the launch's, a
// throw fails it, their bands are counted, and a row function of the same
// name replaces them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgKernel.h"

namespace {

KG::KernelSignature OneValue() {
    KG::KernelSignature s;
    s.elements[s.count++] = {KG::ElementKind::Value, 4, 4, false};
    return s;
}

std::atomic<std::uint32_t> g_rows{0};

void CountRows(void*, std::uint32_t b, std::uint32_t e) { g_rows += e - b; }

// Argument 0 picks what the kernel does: 0 runs its rows, 1 fails, 2 throws.
KG::Status Whole(const KG::LaunchContext& c) {
    const int* tag = static_cast<const int*>(c.kernelData);
    if (!tag || *tag != 42) return KG::kErrorInvalidValue;
    switch (c.U32(0)) {
        case 0:
            return KG::RunLaunchBands(c, std::uint32_t(c.height), c.width, nullptr, &CountRows) ? KG::kSuccess : KG::kErrorKernelFailed;
        case 1:
            return KG::kErrorArgumentMismatch;
        default:
            throw std::runtime_error("kernel fault");
    }
}

void RowFunction(const KG::LaunchContext&, std::uint32_t, std::uint32_t) {}

KG::Status Launch(const std::shared_ptr<KG::Device>& device, KG::KernelHandle k, std::uint32_t mode) {
    auto queue = device->GetQueue();
    auto list = queue->BeginArguments(k, 32);
    list->PushBytes(&mode, 4, 4);
    list->Finish();
    return queue->Launch(k, list, 2, 3, 4, 5, nullptr);
}

TEST(KestrelLaunchKernels, TheKernelsStatusIsTheLaunchs) {
    static const int tag = 42;
    auto device = std::make_shared<KG::Device>();
    const KG::KernelHandle k = KG::RegisterLaunchKernel("LaunchTest", "Whole", OneValue(), &Whole, &tag);
    ASSERT_NE(k, nullptr);
    g_rows = 0;
    const std::uint64_t bands = device->GetBandCount();
    EXPECT_EQ(Launch(device, k, 0), KG::kSuccess);
    EXPECT_EQ(g_rows.load(), 15u);
    EXPECT_GT(device->GetBandCount(), bands);
    EXPECT_EQ(Launch(device, k, 1), KG::kErrorArgumentMismatch);
    EXPECT_EQ(Launch(device, k, 2), KG::kErrorKernelFailed);
    // Record mode runs nothing.
    device->SetLaunchMode(KG::LaunchMode::Record);
    g_rows = 0;
    EXPECT_EQ(Launch(device, k, 0), KG::kSuccess);
    EXPECT_EQ(g_rows.load(), 0u);
    device->SetLaunchMode(KG::LaunchMode::Run);
    // A row function in its place drops the launch function, and back.
    EXPECT_EQ(KG::RegisterKernel("LaunchTest", "Whole", OneValue(), &RowFunction), k);
    EXPECT_EQ(Launch(device, k, 1), KG::kSuccess);
    EXPECT_EQ(KG::RegisterLaunchKernel("LaunchTest", "Whole", OneValue(), &Whole, &tag), k);
    EXPECT_EQ(Launch(device, k, 1), KG::kErrorArgumentMismatch);
}

}  // namespace

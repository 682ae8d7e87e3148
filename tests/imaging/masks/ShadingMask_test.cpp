#include <gtest/gtest.h>

#include "MaskTestSupport.h"

using namespace Tintora;
using namespace Tintora::masktest;

TEST(ShadingMaskObject, Placeholder) {
    CVxShadingMask m(0);
    EXPECT_TRUE(m.IsEmpty());
}

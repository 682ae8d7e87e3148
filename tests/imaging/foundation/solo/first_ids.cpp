// The first class id and the first unique id of a fresh process are 1:
// nothing in the foundation draws either before main.
#include <gtest/gtest.h>

#include "imaging/foundation/objects/VxRunTimeTypeInfo.h"
#include "imaging/foundation/objects/VxUniqueObject.h"
#include "imaging/foundation/objects/detail/VxTypedNotify.h"

namespace {
class CFirst : public CVxRunTimeTypeInfo {
    VX_DECLARE_CLASS_ID(CFirst);
};
class CSecond : public CVxRunTimeTypeInfo {
    VX_DECLARE_CLASS_ID(CSecond);
};
}  // namespace

TEST(FirstIds, ClassAndUniqueIdsStartAtOne) {
    // The process-wide distributors are linked in and already built.
    EXPECT_EQ(g_LayerNotifier.GetListenerCount(), 0u);

    EXPECT_EQ(CFirst::GetClassTypeId(), 1u);
    EXPECT_EQ(CSecond::GetClassTypeId(), 2u);
    EXPECT_EQ(CFirst::GetClassTypeId(), 1u);

    CVxUniqueObject a;
    CVxUniqueObject b;
    EXPECT_EQ(a.GetUniqueId(), 1u);
    EXPECT_EQ(b.GetUniqueId(), 2u);
}

// Checksums of whole tables over the function kinds with costly rows: the
// row builders are tuned for speed, and every entry and key must stay
// bit-for-bit what it was.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MarkupTestSupport.h"

namespace {

using T = CVxShaderLookupTable;

u64 Mix(u64 h, const void* data, size_t n) {
    const u8* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Four parameter sets: distinct channels, channels left unset, exponents
// and gains of exactly 1, gains above 1; a fifth with the first and last
// channels equal and the middle one apart.
f64 Value(u32 set, u32 n, u32 c) {
    switch (set) {
        case 0:
            return c == 0 ? 0.1 + 0.07 * n : (c == 1 ? 0.9 - 0.03 * n : 0.3 + 0.05 * n);
        case 1:
            return c == 0 ? 0.1 : T::kUnread;
        case 2:
            return c < 3 ? (n == 0 ? 0.0 : (n == 3 ? 0.5 : 1.0)) : T::kUnread;
        case 3:
            return c < 3 ? (n == 0 ? 1.0 : 1.5 + 0.1 * n + 0.01 * c) : T::kUnread;
        default:
            return c == 1 ? 0.2 + 0.01 * n : 0.1 + 0.02 * n;
    }
}

u64 Checksum(u32 kind, u32 set, u32 transfer) {
    SLookupRig rig(kind, {});
    rig.table = std::make_unique<T>(0);
    std::string names;
    for (u32 n = 0; n < 17; ++n) {
        names += (n ? ",v" : "v") + std::to_string(n);
        for (u32 c = 0; c < 3; ++c)
            if (Value(set, n, c) != T::kUnread) rig.SetComponent(n, c, Value(set, n, c));
    }
    EXPECT_TRUE(rig.table->AddFunction(kind, "0r,0g,0b,0a", names.c_str()));
    rig.layer.SetString("TRed", "cubic,value:0@0;0.6@0.5;1@1", "");
    rig.layer.SetString("TLuma", "linear,value:0.1@0;0.8@1", "");
    if (transfer != 0) {
        rig.params = std::make_shared<KG::ColorConvertParams>();
        rig.params->transferCode = transfer;
        rig.params->keyWord = set & 1;
    }
    rig.Update("T");
    u64 h = 14695981039346656037ull;
    h = Mix(h, rig.table->GetRows(), T::kBytesPerRow);
    const moxcore::utility::Guid key = rig.Key();
    return Mix(h, &key, sizeof key);
}

TEST(LookupGolden, TablesStayBitIdentical) {
    struct SCase {
        u32 kind;
        u64 sums[4][2];  // per set: gamma 2.4, then the host's transfer code 1
    };
    const SCase cases[] = {
#include "LookupGolden_sums.inc"
    };
    for (const SCase& k : cases)
        for (u32 set = 0; set < 4; ++set)
            for (u32 t = 0; t < 2; ++t)
                EXPECT_EQ(Checksum(k.kind, set, t), k.sums[set][t]) << "kind " << k.kind << " set " << set << " transfer " << t;
}

// Prints the table above (run with --gtest_also_run_disabled_tests).
TEST(LookupGolden, DISABLED_Print) {
    for (u32 kind = 0; kind < T::kKindCount; ++kind) {
        std::printf("{%u, {", kind);
        for (u32 set = 0; set < 4; ++set)
            std::printf("{0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull}%s", Checksum(kind, set, 0), Checksum(kind, set, 1),
                        set < 3 ? ", " : "");
        std::printf("}},\n");
    }
}

}  // namespace

namespace {

// Channels sharing one float: the last channel of an entry wins, as when
// every entry was written channel by channel.
TEST(LookupGolden, SharedFloatsKeepTheLastChannel) {
    for (u32 kind : {T::kWheels, T::kToneCurves, T::kPrimaryRGBCurves}) {
        for (u32 set : {0u, 1u, 4u}) {
            auto build = [&](const char* swizzle) {
                SLookupRig rig(kind, {});
                rig.table = std::make_unique<T>(0);
                std::string names;
                for (u32 n = 0; n < 7; ++n) {
                    names += (n ? ",v" : "v") + std::to_string(n);
                    for (u32 c = 0; c < 3; ++c)
                        if (Value(set, n, c) != T::kUnread) rig.SetComponent(n, c, Value(set, n, c));
                }
                EXPECT_TRUE(rig.table->AddFunction(kind, swizzle, names.c_str()));
                rig.layer.SetString("TRed", "cubic,value:0@0;0.6@0.5;1@1", "");
                rig.layer.SetString("TGreen", "cubic,value:0@0;0.6@0.5;1@1", "");
                rig.Update("T");
                return std::vector<float>(rig.table->GetRows(), rig.table->GetRows() + T::kFloatsPerRow);
            };
            const u32 last = kind == T::kWheels ? 2 : 3;
            const std::vector<float> apart = build("0r,0g,0b,0a");
            const std::vector<float> shared = build(kind == T::kWheels ? "0r,0r,0r" : "0r,0r,0r,0r");
            for (u32 i = 0; i < T::kEntries; ++i) ASSERT_EQ(shared[4 * i], apart[4 * i + last]) << kind << " " << set << " " << i;
        }
    }
}

}  // namespace

namespace {

// Functions read each variable's four components as name.x ... name.w would.
TEST(LookupGolden, VariablesReadAsTheirComponentNames) {
    SLookupRig rig(T::kExposure, {});
    rig.table = std::make_unique<T>(0);
    rig.SetComponent(0, 0, 0.25);
    rig.SetComponent(0, 1, -3.0);
    rig.SetComponent(0, 3, 7.0);
    char e[256];
    ASSERT_TRUE(rig.script.SetVariable("v1", e, CVxScriptParser::kDeclareOnly)) << e;
    const std::vector<std::string> names = {"v0", "V0", "nope", "v0.x", "1a", "a b", "v1", "v0.q"};
    std::string list;
    for (u32 n = 0; n < 17; ++n) list += (n ? "," : "") + names[n % names.size()];
    ASSERT_TRUE(rig.table->AddFunction(T::kExposure, "0r,0g,0b,0a", list.c_str()));
    rig.Update("T");
    const T::CFunction* f = rig.table->GetFunction(0);
    ASSERT_EQ(f->GetVariableCount(), 17u);
    for (u32 n = 0; n < 17; ++n)
        for (u32 k = 0; k < 4; ++k) {
            const std::string name = names[n % names.size()] + "." + "xyzw"[k];
            EXPECT_EQ(f->GetVariable(n)->value[k], rig.script.GetVariableValue(name.c_str(), 0.0)) << name;
        }
    EXPECT_EQ(f->GetVariable(1)->value[1], -3.0);
}

}  // namespace

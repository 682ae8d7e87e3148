// The table filler, driven by synthetic processors: which member each slot
// holds (by function identity), the round-down flag, and the fixed slots.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPrimitiveTable.h"

namespace {

// Slots hold members of several signatures, so each address is cast to the one generic pointer
// type the table stores. The results are only compared for identity in these tests and not called;
// a call would first have to cast back to the member's own signature.
#define F(f) reinterpret_cast<VxShaderOpFn>(&f)
using Slots = std::map<u32, VxShaderOpFn>;

// Every slot of the plain SSE2 and AVX sets in slot order, written out from
// the slot table; null marks the scalar cosine and sine and the five
// copies, which the test derives after the overrides.
#define FULL_SET(S, SLOT115)                                                                                                               \
    {                                                                                                                                      \
        F(VxShaderOpTex1D##S), F(VxShaderOpTex2D##S), F(VxShaderOpTex3D##S), F(VxShaderOpTexRectRow##S), F(VxShaderOpTexRect##S),          \
            F(VxShaderOpMov##S), F(VxShaderOpAbs##S), F(VxShaderOpSat##S), F(VxShaderOpNeg##S), F(VxShaderOpAdd##S), F(VxShaderOpSub##S),  \
            F(VxShaderOpMul##S), F(VxShaderOpMax##S), F(VxShaderOpMin##S), F(VxShaderOpFloor##S), F(VxShaderOpFract##S),                   \
            F(VxShaderOpMulAdd##S), F(VxShaderOpLerp##S), F(VxShaderOpCmp##S), F(VxShaderOpSge##S), F(VxShaderOpSlt##S),                   \
            F(VxShaderOpDot3##S), F(VxShaderOpCross##S), F(VxShaderOpRcpBroadcast##S), F(VxShaderOpRsqBroadcast##S),                       \
            F(VxShaderOpSwizzle##S), F(VxShaderOpSwizzleXXXX##S), F(VxShaderOpSwizzleXYXY##S), F(VxShaderOpSwizzleZWZW##S),                \
            F(VxShaderOpMaskedMov##S), F(VxShaderOpLerpScalar##S), F(VxShaderOpTexRectRow1##S), F(VxShaderOpTexRect1##S),                  \
            F(VxShaderOpMov1##S), F(VxShaderOpAbs1##S), nullptr, nullptr, F(VxShaderOpSat1##S), F(VxShaderOpNeg1##S),                      \
            F(VxShaderOpAdd1##S), F(VxShaderOpSub1##S), F(VxShaderOpMul1##S), F(VxShaderOpMax1##S), F(VxShaderOpMin1##S),                  \
            F(VxShaderOpFloor1##S), F(VxShaderOpFract1##S), F(VxShaderOpMulAdd1##S), F(VxShaderOpCmp1##S), F(VxShaderOpSge1##S),           \
            F(VxShaderOpSlt1##S), F(VxShaderOpDot3To1##S), F(VxShaderOpDot4To1##S), F(VxShaderOpDotHTo1##S), F(VxShaderOpRcp1##S),         \
            F(VxShaderOpRsq1##S), F(VxShaderOpPow1##S), F(VxShaderOpLog2_1##S), F(VxShaderOpAccStore##S), F(VxShaderOpAccAddEnd##S),       \
            F(VxShaderOpAccAddBegin##S), F(VxShaderOpAccAdd##S), F(VxShaderOpAccMulEnd##S), F(VxShaderOpAccMulBegin##S), nullptr,          \
            F(VxShaderOpAccMul##S), F(VxShaderOpAccSubEnd##S), F(VxShaderOpAccSubBegin##S), nullptr, F(VxShaderOpAccSub##S),               \
            F(VxShaderOpAccMulAddEnd##S), F(VxShaderOpAccMulAddBegin##S), F(VxShaderOpAccMulAdd##S), F(VxShaderOpAccMaxEnd##S),            \
            F(VxShaderOpAccMaxBegin##S), F(VxShaderOpAccMax##S), F(VxShaderOpAccMinEnd##S), F(VxShaderOpAccMinBegin##S),                   \
            F(VxShaderOpAccMin##S), F(VxShaderOpAccSwizzleXYXYBegin##S), nullptr, F(VxShaderOpAccSwizzleZWZWBegin##S),                     \
            F(VxShaderOpAccBroadcastEnd##S), F(VxShaderOpAccSwizzleXXXXBegin##S), F(VxShaderOpAccBroadcast##S), F(VxShaderOpAccAbsEnd##S), \
            F(VxShaderOpAccAbs##S), F(VxShaderOpAccSatEnd##S), F(VxShaderOpAccSatBegin##S), F(VxShaderOpAccSat##S),                        \
            F(VxShaderOpAccFloorBegin##S), F(VxShaderOpAccFloor##S), F(VxShaderOpAccTexRectRowBegin##S), nullptr,                          \
            F(VxShaderOpAccTexRectBegin##S), nullptr, F(VxShaderOpAcc1AddEnd##S), F(VxShaderOpAcc1AddBegin##S), F(VxShaderOpAcc1Add##S),   \
            F(VxShaderOpAcc1MulEnd##S), F(VxShaderOpAcc1MulBegin##S), F(VxShaderOpAcc1Mul##S), F(VxShaderOpAcc1SubEnd##S),                 \
            F(VxShaderOpAcc1SubBegin##S), F(VxShaderOpAcc1Sub##S), F(VxShaderOpAcc1MulAddEnd##S), F(VxShaderOpAcc1MulAddBegin##S),         \
            F(VxShaderOpAcc1MulAdd##S), F(VxShaderOpAcc1MaxEnd##S), F(VxShaderOpAcc1MaxBegin##S), F(VxShaderOpAcc1Max##S),                 \
            F(VxShaderOpAcc1MinEnd##S), F(VxShaderOpAcc1MinBegin##S), F(VxShaderOpAcc1Min##S), F(VxShaderOpAcc1FloorEnd##S),               \
            F(VxShaderOpAcc1AbsBegin##S), SLOT115, F(VxShaderOpAcc1SatEnd##S), F(VxShaderOpAcc1SatBegin##S), F(VxShaderOpAcc1Sat##S),      \
            F(VxShaderOpAcc1NegBegin##S), F(VxShaderOpAcc1Neg##S),                                                                         \
    }
// The vector index is the slot number, so the order of the list above decides everything: dropping
// or inserting an entry shifts the later slots by one. Null entries leave no key; of the 121
// positions the seven nulls (35, 36, 63, 67, 79, 92, 94) stay absent and 114 remain.
Slots ToSlots(const std::vector<VxShaderOpFn>& v) {
    Slots m;
    for (u32 s = 0; s < v.size(); ++s)
        if (v[s]) m[s] = v[s];
    return m;
}
// The SSE set's component-form abs chain is its vector one.
const Slots kSseBase = ToSlots(std::vector<VxShaderOpFn> FULL_SET(_SSE, F(VxShaderOpAccAbs_SSE)));
const Slots kAvxBase = ToSlots(std::vector<VxShaderOpFn> FULL_SET(_AVX, F(VxShaderOpAcc1Abs_AVX)));

// Each override map lists just the slots that change. Slot 4 is the one overridden slot that is
// also the source of a copy, so replacing it changes slot 94 as well.
const Slots kSse3 = {{4, F(VxShaderOpTexRect_SSE3)},
                     {31, F(VxShaderOpTexRectRow1_SSE3)},
                     {32, F(VxShaderOpTexRect1_SSE3)},
                     {93, F(VxShaderOpAccTexRectBegin_SSE3)}};
// Kept apart from the map above because the two can part ways: the SSSE3WithoutSSE4 case takes the
// SSE3 fetches but leaves these four dot products at their SSE members.
const Slots kHadd = {
    {21, F(VxShaderOpDot3_SSE3)}, {50, F(VxShaderOpDot3To1_SSE3)}, {51, F(VxShaderOpDot4To1_SSE3)}, {52, F(VxShaderOpDotHTo1_SSE3)}};
const Slots kSsse3 = {{25, F(VxShaderOpSwizzle_SSSE3)}};
// Must be layered after the SSE3 map: slots 4, 31, 32 and 93 appear in both, and the later layer
// wins.
const Slots kSse41 = {
    {0, F(VxShaderOpTex1D_SSE41)},          {1, F(VxShaderOpTex2D_SSE41)},        {2, F(VxShaderOpTex3D_SSE41)},
    {4, F(VxShaderOpTexRect_SSE41)},        {14, F(VxShaderOpFloor_SSE41)},       {15, F(VxShaderOpFract_SSE41)},
    {29, F(VxShaderOpMaskedMov_SSE41)},     {31, F(VxShaderOpTexRectRow1_SSE41)}, {32, F(VxShaderOpTexRect1_SSE41)},
    {44, F(VxShaderOpFloor1_SSE41)},        {45, F(VxShaderOpFract1_SSE41)},      {56, F(VxShaderOpLog2_1_SSE41)},
    {89, F(VxShaderOpAccFloorBegin_SSE41)}, {90, F(VxShaderOpAccFloor_SSE41)},    {93, F(VxShaderOpAccTexRectBegin_SSE41)},
    {113, F(VxShaderOpAcc1FloorEnd_SSE41)}};
// The same four slots as the horizontal-add map, so where both are layered this one must come
// second. Cases advised against the dot-product instruction leave it out and keep the SSE3
// members.
const Slots kDpps = {
    {21, F(VxShaderOpDot3_SSE41)}, {50, F(VxShaderOpDot3To1_SSE41)}, {51, F(VxShaderOpDot4To1_SSE41)}, {52, F(VxShaderOpDotHTo1_SSE41)}};
// Replaces two of the four dot products; slots 21 and 52 keep the members of the AVX set.
const Slots kSeqDots = {{50, F(VxShaderOpDot3To1Seq_AVX)}, {51, F(VxShaderOpDot4To1Pair_AVX)}};
// Shares no slot with the two-entry map above or the AVX2 map below, so the relative order of
// these layers does not affect the expected table.
const Slots kFma = {{0, F(VxShaderOpTex1D_FMA)},           {16, F(VxShaderOpMulAdd_FMA)},           {17, F(VxShaderOpLerp_FMA)},
                    {30, F(VxShaderOpLerpScalar_FMA)},     {46, F(VxShaderOpMulAdd1_FMA)},          {56, F(VxShaderOpLog2_1_FMA)},
                    {69, F(VxShaderOpAccMulAddEnd_FMA)},   {70, F(VxShaderOpAccMulAddBegin_FMA)},   {71, F(VxShaderOpAccMulAdd_FMA)},
                    {104, F(VxShaderOpAcc1MulAddEnd_FMA)}, {105, F(VxShaderOpAcc1MulAddBegin_FMA)}, {106, F(VxShaderOpAcc1MulAdd_FMA)}};
const Slots kAvx2 = {{1, F(VxShaderOpTex2D_AVX2)}, {2, F(VxShaderOpTex3D_AVX2)}, {55, F(VxShaderOpPow1_AVX2)}};

// One synthetic processor and the table it should get. The maker is a plain function pointer,
// which a lambda without captures converts to, so the record is built inside the running test. The
// layers are addresses of the file-level maps, and the test also uses the first address to tell
// which base set is meant.
struct FillCase {
    const char* name;
    CVxCPUInfo (*make)();
    std::vector<const Slots*> layers;  // base set, then each override in order
    u8 roundDown;
    const char* precondition;  // tuning flag the record must show ("" none)
};
// Found by the test library through argument lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

const std::vector<EVxCPUFeature> kSse42 = {eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42};

const FillCase kCases[] = {
    {"SSE2Only",
     [] {
         // In these cases the flag is 1 wherever the table keeps the SSE2 floor members, and 0
         // once the SSE4.1 or AVX ones are in.
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2});
     },
     {&kSseBase},
     1,
     ""},
    {"SSE3",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3});
     },
     {&kSseBase, &kSse3, &kHadd},
     1,
     ""},
    // SSSE3 without SSE4: horizontal adds are avoided.
    {"SSSE3WithoutSSE4",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3});
     },
     {&kSseBase, &kSse3, &kSsse3},
     1,
     "bSSSE3WithoutSSE4"},
    {"SSE41",
     [] {
         // Some slots are overwritten twice here: slot 4 goes from SSE to SSE3 to SSE4.1, and slot
         // 21 from SSE through the horizontal add to the dot-product instruction. The last writer
         // is what the table must hold.
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41});
     },
     {&kSseBase, &kSse3, &kHadd, &kSsse3, &kSse41, &kDpps},
     0,
     ""},
    // SSE4.1 without SSSE3 gets none of the SSE4.1 members (the rule nests them).
    {"SSE41WithoutSSSE3",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSE41});
     },
     {&kSseBase, &kSse3, &kHadd},
     1,
     ""},
    // RDRAND without AVX: the dot-product instruction is avoided.
    {"SSE41RdrandWithoutAVX",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxRDRAND});
     },
     {&kSseBase, &kSse3, &kHadd, &kSsse3, &kSse41},
     0,
     "bXOPFMA4OrRDRANDWithoutAVX"},
    {"AVX",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX});
     },
     {&kAvxBase},
     0,
     ""},
    {"AVXFMA",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA});
     },
     {&kAvxBase, &kFma},
     0,
     ""},
    {"AVXFMAAVX2",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA, eVxAVX2});
     },
     {&kAvxBase, &kFma, &kAvx2},
     0,
     ""},
    // The AVX2 members use FMA3 instructions: without FMA they stay out.
    {"AVX2WithoutFMA",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxAVX2});
     },
     {&kAvxBase},
     0,
     ""},
    // FMA4 builds are not written: their slots keep the FMA3 / AVX members;
    // XOP with FMA4 advises against the dot-product instruction.
    {"AVXWithFMA4AndXOP",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxXOP, eVxFMA4, eVxFMA});
     },
     {&kAvxBase, &kSeqDots, &kFma},
     0,
     "bXOPFMA4OrRDRANDWithoutAVX"},
    // With AVX2 as well, the AVX2 step still follows the skipped FMA4 one.
    {"AVX2WithFMA4",
     [] {
         // No XOP here, so FMA4 alone does not bring in the two sequential dot products, and slots
         // 50 and 51 keep the AVX members, unlike the case above.
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA4, eVxFMA, eVxAVX2});
     },
     {&kAvxBase, &kFma, &kAvx2},
     0,
     ""},
    {"AVXWithFMA4Only",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA4});
     },
     {&kAvxBase},
     0,
     ""},
    // The family-21 FMA4 core is kept off the AVX set entirely.
    {"Family21FMA4Core",
     [] {
         // AVX is among the features, yet the expected base is the SSE set. The dot-product layer
         // is left out too, so slots 21 and 50 to 52 end on the horizontal adds.
         return CVxCPUInfo::FromFeatures(
             {eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE4A, eVxSSE41, eVxSSE42, eVxAVX, eVxXOP, eVxFMA4, eVxFMA}, 21, 2);
     },
     {&kSseBase, &kSse3, &kHadd, &kSsse3, &kSse41},
     0,
     "bFamily21FMA4Core"},
};

class PrimitiveTableFill : public ::testing::TestWithParam<FillCase> {};

// Rebuilds the expected table by applying the layers in order, then compares it slot by slot with
// what the filler wrote. The preconditions come first so that a case cannot pass or fail just
// because the record did not raise the flag it is about.
TEST_P(PrimitiveTableFill, SlotsHoldTheExpectedMembers) {
    const FillCase& c = GetParam();
    const CVxCPUInfo cpu = c.make();
    const std::string pre = c.precondition;
    if (pre == "bSSSE3WithoutSSE4") {
        ASSERT_TRUE(cpu.bSSSE3WithoutSSE4);
    }
    if (pre == "bXOPFMA4OrRDRANDWithoutAVX") {
        ASSERT_TRUE(cpu.bXOPFMA4OrRDRANDWithoutAVX);
    }
    if (pre == "bFamily21FMA4Core") {
        ASSERT_TRUE(cpu.bFamily21FMA4Core);
        // The fallback to the SSE set has to come from the family rule, which is shown only if the
        // record does report AVX.
        ASSERT_TRUE(cpu.Has(eVxAVX));
    }
    if (c.layers.front() == &kAvxBase) {
        ASSERT_TRUE(cpu.Has(eVxAVX));
    }

    // Zeroed, so a slot the filler skips stays null and fails against its expected member.
    VxShaderOpFn table[kVxShaderSlotCount] = {};
    // Neither 0 nor 1, so a filler that leaves the flag unwritten is caught.
    u8 roundDown = 7;
    VxFillShaderPrimitiveTable(cpu, table, &roundDown);
    EXPECT_EQ(roundDown, c.roundDown);

    Slots expected;
    for (const Slots* layer : c.layers)
        for (const auto& [slot, fn] : *layer) expected[slot] = fn;
    // Fixed in every configuration: the scalar cosine and sine, and the
    // copies taken after all overrides. The pass runner, not the filler,
    // puts the row fetches into 4, 32, 93 and 94.
    expected[VxShaderOp::Cos1] = F(VxShaderOpCos1);
    expected[VxShaderOp::Sin1] = F(VxShaderOpSin1);
    // The copies have to follow the layers: with SSE4.1, slot 4 has just become the SSE4.1 fetch,
    // and slot 94 must show that member, not the SSE one. Slots 63, 67, 79 and 92 copy the
    // multiply, the subtract, the XYXY swizzle and the row fetch.
    expected[63] = expected[11];
    expected[67] = expected[10];
    expected[79] = expected[27];
    expected[92] = expected[3];
    expected[94] = expected[4];
    // The 114 listed members, the two trigonometric ones and the five copies make 121. A slot
    // missing from the lists shows up here instead of going unchecked in the loop below.
    ASSERT_EQ(expected.size(), kVxShaderSlotCount);
    for (const auto& [slot, fn] : expected) EXPECT_EQ(table[slot], fn) << "slot " << slot;
    // If the row fetch and the general fetch were one function, the checks on 92 and 94 could not
    // tell the two copies apart.
    EXPECT_NE(table[4], table[3]);
}

INSTANTIATE_TEST_SUITE_P(Processors, PrimitiveTableFill, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FillCase>& i) { return std::string(i.param.name); });

// Checks that a default context is set up from the process's own record. The right table depends
// on the machine, so the filler serves as the yardstick here, itself checked by the parameterised
// test above.
TEST(PrimitiveTableContext, ContextUsesTheFillerAndTheProcessOwnRecord) {
    CVxCPUShaderContext ctx;
    VxShaderOpFn table[kVxShaderSlotCount];
    u8 roundDown = 0;
    VxFillShaderPrimitiveTable(CVxCPUInfo::Get(), table, &roundDown);
    for (u32 s = 0; s < kVxShaderSlotCount; ++s) EXPECT_EQ(ctx.Slot(s), table[s]) << "slot " << s;
    EXPECT_EQ(ctx.RoundDown(), roundDown != 0);
}

TEST(PrimitiveTableContext, SlotShapesMatchTheirMembers) {
    // Spot checks of the shape table the typed calls rely on.
    EXPECT_EQ(kVxShaderSlotShape[VxShaderOp::Swizzle], eVxShaderShapeSwizzle);
    EXPECT_EQ(kVxShaderSlotShape[VxShaderOp::MaskedMov], eVxShaderShapeMask);
    // A copy needs the shape of its source: 92 copies 3 and 94 copies 4, and all four are listed.
    for (u32 s : {0u, 1u, 2u, 3u, 4u, 31u, 32u, 91u, 92u, 93u, 94u}) EXPECT_EQ(kVxShaderSlotShape[s], eVxShaderShapeTex);
    for (u32 s : {16u, 17u, 18u, 30u, 46u, 47u, 69u, 70u, 71u, 104u, 105u, 106u}) EXPECT_EQ(kVxShaderSlotShape[s], eVxShaderShapeDABC) << s;
    // Slots 63 and 67 are the copies of multiply and subtract, hence two sources.
    for (u32 s : {55u, 63u, 67u, 58u, 95u, 112u}) EXPECT_EQ(kVxShaderSlotShape[s], eVxShaderShapeDAB) << s;
    for (u32 s : {56u, 57u, 79u, 81u, 82u, 113u, 120u}) EXPECT_EQ(kVxShaderSlotShape[s], eVxShaderShapeDA) << s;
}

}  // namespace

// Every pass kernel of the per-pixel families against its double-precision
// reference, on every primitive table this processor can run, at widths
// that exercise the first, middle and last groups and the interior rows.
#include "PassKernelHarness.h"

using namespace pixelrows;

namespace {

std::vector<Case> AllCases() {
    std::vector<Case> all;
    for (auto family : {TransferCases, PrimaryCases, LUTCases, SimpleCases, ConversionCases})
        for (Case& c : family()) all.push_back(std::move(c));
    return all;
}
const std::vector<Case>& Cases() {
    static const std::vector<Case> c = AllCases();
    return c;
}

class PerPixelPassRows : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {
protected:
    const Case& TheCase() const { return Cases()[std::get<0>(GetParam())]; }
    const Table& TheTable() const { return Tables()[std::get<1>(GetParam())]; }
};

TEST_P(PerPixelPassRows, MatchesReference) {
    VX_SKIP_UNLESS_RUNNABLE(TheTable());
    const Case& c = TheCase();
    const u32 ch = c.key == VxPassKey("RAWGain") || c.name.rfind("SQDeBayer", 0) == 0 ? 1 : 4;
    for (u32 w : {1u, 7u, 8u, 13u, 17u, 24u, 37u}) ExpectMatchesReference(TheTable(), c, EdgeCard(w, 23, ch, w));
}

std::vector<size_t> Indices(size_t n) {
    std::vector<size_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

INSTANTIATE_TEST_SUITE_P(Passes, PerPixelPassRows,
                         ::testing::Combine(::testing::ValuesIn(Indices(Cases().size())), ::testing::ValuesIn(Indices(Tables().size()))),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& i) {
                             return CaseName(Cases()[std::get<0>(i.param)].name) + "_" + Tables()[std::get<1>(i.param)].name;
                         });

}  // namespace

// The XML reader beside pugixml on the same 5.7 MB document: pugixml's
// parse alone (into its tree, the document buffer parsed in place from a
// fresh copy, which is part of its time), and its parse plus a visit of
// every element and its text, which is what the library's pull loop does.
// Both must find the same elements and value bytes before anything is timed.
#include <pugixml.hpp>

#include <cstring>
#include <vector>

#include "SideBySide.h"
#include "XmlDocument.h"

namespace {

using namespace vxside;

void Visit(const pugi::xml_node& n, SXmlSummary& s) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        ++s.uElements;
        const char* v = c.child_value();
        s.uValueBytes += UnquotedLength(v, std::strlen(v));
        Visit(c, s);
    }
}

// visit: 0 parse only, 1 parse and visit
void BM_XmlPugixml(benchmark::State& state) {
    const std::string& doc = XmlDocument();
    const bool visit = state.range(0) != 0;
    std::vector<char> copy(doc.size()), scratch(doc.size());
    SXmlSummary theirs;
    const auto other = [&] {
        pugi::xml_document d;
        d.load_buffer(doc.data(), doc.size(), pugi::parse_default, pugi::encoding_utf8);
        if (visit) {
            theirs = SXmlSummary();
            Visit(d, theirs);
        }
        benchmark::DoNotOptimize(d.first_child());
    };
    SRow row{visit ? "XML read, every element and its text" : "XML read (pugixml: parse only)", "5.7 MB property document, 156,001 elements", 1,
             std::string("pugixml ") + (visit ? "parse + visit" : "parse"), "element count and value bytes exact"};
    RunJob(
        state, row,
        [&] {
            const SXmlSummary ours = ReadWithLibrary(doc);
            pugi::xml_document d;
            if (!d.load_buffer(doc.data(), doc.size())) {
                state.SkipWithError("pugixml refused the document");
                return false;
            }
            SXmlSummary t;
            Visit(d, t);
            return XmlAgreed(state, ours, t);
        },
        [&] { ReadWithLibrary(doc); }, other, [&] { std::memcpy(scratch.data(), doc.data(), doc.size()); });
}
BENCHMARK(BM_XmlPugixml)->ArgName("visit")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

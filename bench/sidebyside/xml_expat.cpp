// The XML reader beside expat on the same 5.7 MB document: expat's stream
// parse with element and character handlers that count the elements and
// gather the text of each leaf element, which is what the library's pull
// loop delivers. Both must find the same elements and value bytes first.
#include <expat.h>

#include <cstring>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "XmlDocument.h"

namespace {

using namespace vxside;

struct SExpatState {
    SXmlSummary summary;
    std::string text;  // character data since the last tag
};

SXmlSummary ReadWithExpat(const std::string& doc) {
    SExpatState st;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &st);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char*, const XML_Char**) {
            auto* s = static_cast<SExpatState*>(user);
            ++s->summary.uElements;
            s->text.clear();
        },
        [](void* user, const XML_Char*) {
            auto* s = static_cast<SExpatState*>(user);
            s->summary.uValueBytes += UnquotedLength(s->text.data(), s->text.size());
            s->text.clear();
        });
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* t, int n) { static_cast<SExpatState*>(user)->text.append(t, size_t(n)); });
    const bool ok = XML_Parse(parser, doc.data(), int(doc.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    if (!ok) st.summary = SXmlSummary();
    return st.summary;
}

void BM_XmlExpat(benchmark::State& state) {
    const std::string& doc = XmlDocument();
    std::vector<char> scratch(doc.size());
    SRow row{"XML read, every element and its text", "5.7 MB property document, 156,001 elements", 1,
             "expat " + std::to_string(XML_MAJOR_VERSION) + "." + std::to_string(XML_MINOR_VERSION) + " stream parse with handlers",
             "element count and value bytes exact"};
    RunJob(
        state, row, [&] { return XmlAgreed(state, ReadWithLibrary(doc), ReadWithExpat(doc)); }, [&] { ReadWithLibrary(doc); },
        [&] { benchmark::DoNotOptimize(ReadWithExpat(doc)); }, [&] { std::memcpy(scratch.data(), doc.data(), doc.size()); });
}
BENCHMARK(BM_XmlExpat)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

#pragma once
// The XML jobs' document: 12,000 layers of 12 quoted parameters (156,001
// elements, about 5.7 MB), and what every reader must find in it: the
// number of elements and the bytes of their values without the quotes.
#include <cstdio>
#include <string>

#include "imaging/storage/VxXMLFile.h"

namespace vxside {

inline const std::string& XmlDocument() {
    static const std::string doc = [] {
        std::string d = "<?xml version=\"1.0\" ?>\n<grading>\n";
        char line[160];
        for (int layer = 0; layer < 12000; ++layer) {
            d += "  <layer>\n";
            for (int p = 0; p < 12; ++p) {
                std::snprintf(line, sizeof(line), "   <param%02d>\"%d.%07d,%02d\"</param%02d>\n", p, layer % 97,
                              (layer * 7919 + p * 104729) % 10000000, p, p);
                d += line;
            }
            d += "  </layer>\n";
        }
        d += "</grading>\n";
        return d;
    }();
    return doc;
}

struct SXmlSummary {
    u64 uElements = 0;
    u64 uValueBytes = 0;  // value text of leaf elements, quotes removed
    bool operator==(const SXmlSummary&) const = default;
};

// Length of a value text without one pair of surrounding double quotes.
inline u64 UnquotedLength(const char* s, u64 n) {
    while (n && (*s == ' ' || *s == '\n' || *s == '\t' || *s == '\r')) ++s, --n;
    while (n && (s[n - 1] == ' ' || s[n - 1] == '\n' || s[n - 1] == '\t' || s[n - 1] == '\r')) --n;
    if (n >= 2 && s[0] == '"' && s[n - 1] == '"') n -= 2;
    return n;
}

// The library's pull loop: every start tag, its name key and its value.
inline SXmlSummary ReadWithLibrary(const std::string& doc) {
    SXmlSummary s;
    CVxXMLFile reader;
    reader.OpenText(doc.data(), doc.size());
    u64 keys = 0;
    for (;;) {
        bool isEnd = false;
        reader.NextTag(isEnd);
        if (reader.IsEndOfFile()) break;
        if (isEnd) continue;
        ++s.uElements;
        keys += reader.GetTagHash();
        const CVxString& v = reader.GetValue();
        s.uValueBytes += UnquotedLength(v.GetText(), v.GetLength());
    }
    benchmark::DoNotOptimize(keys);
    return s;
}

inline bool XmlAgreed(benchmark::State& state, const SXmlSummary& ours, const SXmlSummary& theirs) {
    SAgreement g;
    g.uCompared = 2;
    g.dMaxDiff = std::max(std::fabs(double(ours.uElements) - double(theirs.uElements)),
                          std::fabs(double(ours.uValueBytes) - double(theirs.uValueBytes)));
    g.bAgree = ours == theirs;
    std::fprintf(stderr, "  elements %llu / %llu, value bytes %llu / %llu\n", (unsigned long long)ours.uElements,
                 (unsigned long long)theirs.uElements, (unsigned long long)ours.uValueBytes, (unsigned long long)theirs.uValueBytes);
    return Agreed(state, g, 0.0, "element count and value bytes");
}

}  // namespace vxside

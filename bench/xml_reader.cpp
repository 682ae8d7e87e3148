// Reading speed of the restricted XML dialect: the pull reader over a
// generated 5.7 MB document of 156,000 elements, the same bytes through
// expat when it is installed (loaded at run time, nothing to link), a plain
// copy of the bytes as the baseline, and loading a 10,000-key settings file.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "BenchSupport.h"
#include "imaging/storage/VxStorageXMLFile.h"
#include "imaging/storage/VxXMLFile.h"

#if __has_include(<expat.h>)
#include <expat.h>
// Set only when the expat header is present. The header supplies the types alone, and the
// functions are looked up at run time, so without it the expat benchmark is simply not compiled.
#define VX_BENCH_HAS_EXPAT 1
#endif

namespace {

const std::string& Document() { return vxbench::PropertyDocument(); }

// Seconds for one plain copy of the document, the yardstick of the ratios.
double CopySeconds() {
    // The static runs the measurement once, on the first call, so each ratio in this run is taken
    // against the same copy time.
    static const double seconds = [] {
        const std::string& doc = Document();
        std::vector<char> out(doc.size());
        return vxbench::CopySeconds(out.data(), doc.data(), doc.size(), 20);
    }();
    return seconds;
}

// seconds: wall time of all iterations, for the ratio to a plain copy.
void Report(benchmark::State& state, u64 elements, double seconds) {
    const std::string& doc = Document();
    // Total bytes over all iterations, from which the library derives the throughput. The count is
    // signed in its interface, hence the casts.
    state.SetBytesProcessed(i64(state.iterations()) * i64(doc.size()));
    state.counters["elements"] = double(elements);
    state.counters["MB"] = double(doc.size()) / 1e6;
    // The test avoids dividing by zero when no iteration ran, as after an error. For example, 2 s
    // over 100 iterations is 0.02 s a pass, and with a copy time of 0.001 s x_copy is 20.
    if (state.iterations()) state.counters["x_copy"] = seconds / double(state.iterations()) / CopySeconds();
}

void BM_CopyBytes(benchmark::State& state) {
    const std::string& doc = Document();
    std::vector<char> out(doc.size());
    for (auto _ : state) {
        std::memcpy(out.data(), doc.data(), doc.size());
        // Marks the destination as used, which gives the compiler a reason to keep a copy whose
        // result nobody reads.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(doc.size()));
}
BENCHMARK(BM_CopyBytes)->Unit(benchmark::kMillisecond);

// The pull loop every reader of the library runs: switch on the name key,
// take leaf values.
void BM_VxXMLFile(benchmark::State& state) {
    const std::string& doc = Document();
    // The result is dropped on purpose. Calling it here takes the yardstick before the clock
    // starts, and Report later just reads the stored value.
    CopySeconds();
    u64 elements = 0;
    const auto t0 = vxbench::Clock::now();
    for (auto _ : state) {
        // A new reader for each pass, so its construction, opening and destruction count towards
        // the measured time.
        CVxXMLFile reader;
        reader.OpenText(doc.data(), doc.size());
        // Reset in each pass, so that after the loop it holds the elements of one document and not
        // a sum over the iterations.
        elements = 0;
        u64 checksum = 0;
        for (;;) {
            bool isEnd = false;
            reader.NextTag(isEnd);
            // The end shows only after a NextTag call, so this test has to stand between that call
            // and any use of the tag.
            if (reader.IsEndOfFile()) break;
            // Closing tags are passed over, so an element with both an opening and a closing tag
            // counts once.
            if (isEnd) continue;
            ++elements;
            // Hash and value length both feed the checksum, so the work of producing them has a
            // visible result.
            checksum += reader.GetTagHash();
            checksum += reader.GetValue().GetLength();
        }
        benchmark::DoNotOptimize(checksum);
    }
    Report(state, elements, vxbench::SecondsSince(t0));
}
BENCHMARK(BM_VxXMLFile)->Unit(benchmark::kMillisecond);

#ifdef VX_BENCH_HAS_EXPAT
// Entry points of expat, typed through decltype from its header so that calls are checked like
// direct ones. They stay null until the constructor finds them, so call Ready before using any.
struct SExpat {
    decltype(&XML_ParserCreate) create = nullptr;
    decltype(&XML_ParserFree) destroy = nullptr;
    decltype(&XML_SetElementHandler) setElementHandler = nullptr;
    decltype(&XML_SetCharacterDataHandler) setCharacterHandler = nullptr;
    decltype(&XML_SetUserData) setUserData = nullptr;
    decltype(&XML_Parse) parse = nullptr;

    SExpat() {
        // RTLD_NOW resolves the library's symbols at load, so a broken library fails here and not
        // in the timed loop. The handle is not closed, which keeps the pointers valid until the
        // process ends.
        void* lib = dlopen("libexpat.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        create = reinterpret_cast<decltype(create)>(dlsym(lib, "XML_ParserCreate"));
        destroy = reinterpret_cast<decltype(destroy)>(dlsym(lib, "XML_ParserFree"));
        setElementHandler = reinterpret_cast<decltype(setElementHandler)>(dlsym(lib, "XML_SetElementHandler"));
        setCharacterHandler = reinterpret_cast<decltype(setCharacterHandler)>(dlsym(lib, "XML_SetCharacterDataHandler"));
        setUserData = reinterpret_cast<decltype(setUserData)>(dlsym(lib, "XML_SetUserData"));
        parse = reinterpret_cast<decltype(parse)>(dlsym(lib, "XML_Parse"));
    }
    // One missing symbol is enough to treat the library as absent, since the benchmark calls all
    // six.
    bool Ready() const { return create && destroy && setElementHandler && setCharacterHandler && setUserData && parse; }
};

struct SExpatCount {
    u64 elements = 0;
    u64 text = 0;
};

void BM_Expat(benchmark::State& state) {
    // Static, so the library is loaded on the first run of this benchmark and not again when the
    // function is called with other iteration counts.
    static const SExpat expat;
    if (!expat.Ready()) {
        state.SkipWithError("libexpat.so.1 not found");
        return;
    }
    const std::string& doc = Document();
    CopySeconds();
    SExpatCount count;
    const auto t0 = vxbench::Clock::now();
    for (auto _ : state) {
        // Cleared in place: the handlers reach this object through the user data pointer, so its
        // address must hold for the whole parse.
        count = SExpatCount();
        // An expat parser takes one document, so each pass creates and frees its own, and that
        // cost is in the time as it is for the pull reader. A null encoding leaves the choice to
        // the document.
        XML_Parser parser = expat.create(nullptr);
        expat.setUserData(parser, &count);
        // Lambdas without captures convert to the plain C function pointers expat wants, so the
        // counter has to travel through the user pointer. The empty end handler still costs a call
        // per element.
        expat.setElementHandler(
            parser, [](void* user, const XML_Char*, const XML_Char**) { ++static_cast<SExpatCount*>(user)->elements; },
            [](void*, const XML_Char*) {});
        // Expat may split one run of text over several calls, so the lengths are added up.
        expat.setCharacterHandler(parser, [](void* user, const XML_Char*, int n) { static_cast<SExpatCount*>(user)->text += u64(n); });
        expat.parse(parser, doc.data(), int(doc.size()), 1);
        expat.destroy(parser);
        benchmark::DoNotOptimize(count.text);
    }
    Report(state, count.elements, vxbench::SecondsSince(t0));
}
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);
#endif

// A settings file of 10,000 keys in 50 groups, loaded from disk.
void BM_LoadSettings10k(benchmark::State& state) {
    // A writable array, because mkstemp replaces the X characters in place with the name it chose.
    char path[] = "/tmp/vxbench-settings-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    {
        // The block destroys the writing store before timing begins, so the loop starts from the
        // saved file.
        CVxStorageXMLFile store(CVxString(path), "values", true);
        // The key number modulo 50 picks the group, which gives 200 keys each: i = 123 becomes
        // Group23.Key123. The product wraps modulo 2^32, so i = 2 stores 1013904226, and the
        // values spread over the whole 32-bit range.
        for (u32 i = 0; i < 10000; ++i)
            store.SetUInt(CVxString("Group") + CVxString::FromUInt32(i % 50) + ".Key" + CVxString::FromUInt32(i), i * 2654435761u);
        store.Save(true);
    }
    u32 count = 0;
    for (auto _ : state) {
        // A new store for each pass, so no keys are left from the pass before.
        CVxStorageXMLFile store(CVxString(path), "values", true);
        store.Load();
        count = store.GetCount();
        benchmark::DoNotOptimize(count);
    }
    state.counters["keys"] = double(count);
    unlink(path);
}
BENCHMARK(BM_LoadSettings10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

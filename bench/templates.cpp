// Shader templates: parsing a 50 KB template into fresh stores (bound: 2 ms)
// and scanning a registry of 500 templates in 20 folders (bound: 50 ms),
// through the library's folder enumeration and through the host folder
// interface. "bound_share" is the measured wall time over the bound.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/markup/VxShaderManager.h"
#include "imaging/markup/VxSimpleTemplateParser.h"
#include "platform/moxcore/MoxFileSupport.h"
#include "platform/moxcore/MoxString.h"

namespace {

// A template as effect authors write them: a few dozen controls with their
// textures and tables, help text with styles and conditional notes, and a
// script section that makes up most of the bytes.
std::string MakeTemplate(size_t bytes, u32 controls) {
    std::string t = "<shader name=Grade passes=\"Grade;GradeFinish\" MinPixelSize=1>\n<lut name=Curves unit=4>\n";
    for (u32 i = 0; i < controls; ++i) {
        const std::string n = std::to_string(i);
        t += "<h2>Section " + n + "</h2>Adjusts &lt;" + n + "&gt; of the <b>grade</b>.<br>\n";
        t += "<slider name=gain" + n + " default=1.0" + n + " noop=no>\n";
        t += "<colorwheel name=lift" + n + ".X default=\"0.1, 0.2, 0.3\">\n";
        t += "<extern name=Black" + n + " default=\"0,0,0,0\">\n";
        t += "<texture name=tex" + n + " unit=" + std::to_string(1 + i % 15) + " type=2d wrap=wrap interpolate=1>\n";
        t += "<lookup lut=Curves function=Wheels swizzle=\"0r,0g,0b\" variables=\"gain" + n + "\">\n";
        t += "<if advanced>Hidden note " + n + "<else>Shown note " + n + "</if>\n";
    }
    std::string script = "<QUORANcript>\n";
    for (u32 i = 0; t.size() + script.size() + 16 < bytes; ++i) {
        // One output per control, reworked through a shared temporary.
        const std::string n = std::to_string(i % controls);
        script += "t = gain" + n + " * lift" + n + ".x + Black" + n + ".r * (1 - lift" + n + ".y);\n";
        script += "out" + n + " = clamp(t * 0.5 + t * t, 0, 1);\n";
    }
    return t + script + "</QUORANcript>\n";
}

// Args: the number of controls (9 parameters each); 1 with the interpreter
// (declarations and the script compiled), 0 without (the mark-up and the
// tags alone).
void BM_TemplateParse50KB(benchmark::State& state) {
    const bool withScript = state.range(1) != 0;
    const std::string text = MakeTemplate(50 * 1024, u32(state.range(0)));
    const CVxString input(text.c_str());
    u64 parameters = 0;
    for (auto _ : state) {
        Tintora::CVxMetaDataStorage layer;
        CVxDeletingIndex<CVxSimpleTemplateParser::STexture> textures;
        CVxDeletingIndex<CVxShaderLookupTable> tables;
        CVxScriptParser script;
        CVxString passes = "Grade";
        f64 minPixelSize = 0.0;
        CVxSimpleTemplateParser parser;
        parser.Parse(input, &layer, &textures, &tables, withScript ? &script : nullptr, &passes, &minPixelSize);
        if (script.IsCompiled() != withScript || textures.GetCount() == 0) {
            state.SkipWithError("the template did not parse");
            return;
        }
        parameters = layer.GetValueCount();
        benchmark::DoNotOptimize(parameters);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(text.size()));
    state.counters["template_bytes"] = double(text.size());
    state.counters["parameters"] = double(parameters);
    state.counters["bound_share"] =
        benchmark::Counter(double(state.iterations()) * 2e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TemplateParse50KB)->Args({40, 1})->Args({40, 0})->Args({120, 1})->Args({120, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 templates of 2 KB in 20 folders, made once per process.
struct STree {
    std::string root;
    STree() {
        char name[] = "/tmp/vxbench-templates-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        root = name;
        const std::string body = MakeTemplate(2048, 4);
        for (int f = 0; f < 20; ++f) {
            const std::string folder = root + "/Folder" + std::to_string(f);
            std::filesystem::create_directories(folder);
            for (int i = 0; i < 25; ++i) std::ofstream(folder + "/Effect" + std::to_string(f * 25 + i) + ".vxtp") << body;
        }
    }
    ~STree() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

const STree& Tree() {
    static const STree tree;
    return tree;
}

void BM_TemplateScan500(benchmark::State& state) {
    const CVxString root(Tree().root.c_str());
    for (auto _ : state) {
        CVxShaderManager manager(root);
        if (manager.GetTemplateCount() != 500) {
            state.SkipWithError("the scan missed templates");
            return;
        }
        // The first lookup and load, as the first effect compilation does.
        benchmark::DoNotOptimize(manager.FindTemplate("Effect499")->GetText());
    }
    state.counters["bound_share"] =
        benchmark::Counter(double(state.iterations()) * 50e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TemplateScan500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TemplateHostScan500(benchmark::State& state) {
    const std::u16string root = moxcore::string::StdToUTF16String(Tree().root);
    CVxShaderManager manager(CVxString(Tree().root.c_str()) + "/none");
    for (auto _ : state) {
        const moxcore::filesupport::Dir folder(root);
        manager.ScanHostFolder(folder);
        if (manager.GetTemplateCount() != 500) {
            state.SkipWithError("the scan missed templates");
            return;
        }
    }
    state.counters["bound_share"] =
        benchmark::Counter(double(state.iterations()) * 50e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TemplateHostScan500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

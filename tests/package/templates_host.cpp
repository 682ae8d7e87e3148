// A host that names no template folder: the installed library finds its own
// effect templates in the data folder beside it.
#include <cstdio>
#include <cstring>

#include "imaging/markup/VxShaderManager.h"

int main(int argc, char** argv) {
    const char* expected = argc > 1 ? argv[1] : "";
    const CVxString root = CVxShaderManager::GetDefaultRoot();
    CVxShaderManager registry{CVxString()};
    CVxShaderTemplate* primary = registry.FindTemplate("QUORAN.Primary");
    std::printf("%s: %u templates\n", root.GetText(), registry.GetTemplateCount());
    if (!primary || primary->GetText().Find("QUORAN.Primary") < 0) return 1;
    return std::strcmp(root.GetText(), expected) == 0 ? 0 : 2;
}

// vxdemo: shows what the library can do, one section per capability.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Demo.h"
#include "imaging/foundation/VxVersion.h"

namespace vxdemo {

static std::vector<Section>& Sections() {
  static std::vector<Section> s;
  return s;
}

bool RegisterSection(const Section& s) {
  Sections().push_back(s);
  return true;
}

const char* OutputFolder() {
  static const char* dir = [] {
    const char* env = std::getenv("VXDEMO_OUT");
    const char* d = (env && *env) ? env : "vxdemo-out";
    mkdir(d, 0755);
    return d;
  }();
  return dir;
}

}  // namespace vxdemo

int main() {
  std::printf("Tintora imaging library %s\n", VX_VERSION_STRING);
  auto& sections = vxdemo::Sections();
  std::stable_sort(sections.begin(), sections.end(),
                   [](const vxdemo::Section& a, const vxdemo::Section& b) { return a.order < b.order; });
  int failures = 0;
  for (const auto& s : sections) {
    std::printf("\n== %s ==\n", s.name);
    if (s.run() != 0) {
      std::printf("!! section \"%s\" failed\n", s.name);
      ++failures;
    }
  }
  std::printf("\n%zu sections, %d failed\n", sections.size(), failures);
  return failures ? 1 : 0;
}

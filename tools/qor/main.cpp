// qor: Shift_JIS-aware field and replace operations on files, through the
// qorsjis plug-in loaded by the substitute host as a host loads it.
// For now it shows what the plug-in registers: `qor methods`.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/method_call.h"
#include "host/substitute_host.h"

namespace {

#if defined(_WIN32)
constexpr const char* kLibraryName = "qorsjis.dll";
#else
constexpr const char* kLibraryName = "libqorsjis.so";
#endif

std::string DefaultPluginPath(const char* argv0) {
  std::error_code ignored;
  std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ignored);
  if (self.empty()) self = std::filesystem::absolute(argv0, ignored);
  return (self.parent_path() / kLibraryName).string();
}

int ListMethods() {
  for (const host::Registration& r : host::State().registrations) {
    std::printf("%s\n", r.declaration.c_str());
  }
  host::StrCheckType(1);
  std::printf("qor_StrError after loading: %d\n", host::StrError());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string plugin = DefaultPluginPath(argv[0]);
  int arg = 1;
  if (arg + 1 < argc && std::strcmp(argv[arg], "--plugin") == 0) {
    plugin = argv[arg + 1];
    arg += 2;
  }
  std::string error;
  if (!host::LoadPluginFile(plugin, false, &error)) {
    std::fprintf(stderr, "qor: %s\n", error.c_str());
    return 2;
  }
  if (arg < argc && std::strcmp(argv[arg], "methods") == 0) return ListMethods();
  std::fprintf(stderr, "usage: qor [--plugin PATH] methods\n");
  return 2;
}

// Loading the plug-in: from its library file by path (dlopen, LoadLibrary),
// as a host does, or through a REALPluginMain linked into this executable.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/substitute_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace host {
namespace {

struct Loaded {
  // Stays null for a linked-in plug-in, so UnloadPlugin has no library to close.
  void* module = nullptr;
  PluginMainFunction pluginMain = nullptr;
  std::string copyPath;  // the temporary copy to delete after unloading
};

Loaded gLoaded;

std::string FreshCopyPath(const std::string& path) {
  static std::atomic<unsigned> counter{0};
#if defined(_WIN32)
  unsigned long pid = GetCurrentProcessId();
#else
  unsigned long pid = static_cast<unsigned long>(getpid());
#endif
  std::filesystem::path source(path);
  // The process id keeps concurrent processes apart, the counter the copies within one: process
  // 4120 loading x.so first gets qorsjis-plugin-4120-1.so.
  std::string name = "qorsjis-plugin-" + std::to_string(pid) + "-" + std::to_string(++counter) +
                     source.extension().string();
  return (std::filesystem::temp_directory_path() / name).string();
}

// Wine maps the Unix root to drive Z:, so a Unix path from the build works
// as Z:/... there.
std::string NativePath(const std::string& path) {
#if defined(_WIN32)
  if (!path.empty() && path[0] == '/') return "Z:" + path;
#endif
  return path;
}

// The allocation watch counts requests only between these two calls; the host's own entry points
// step out of it while they run.
void CallPluginMain() {
  EnterPlugin();
  gLoaded.pluginMain(TheResolver());
  LeavePlugin();
}

}  // namespace

// The previous plug-in is unloaded first, so after a false result none is loaded. On true,
// REALPluginMain has already run.
bool LoadPluginFile(const std::string& path, bool freshCopy, std::string* error) {
  UnloadPlugin();
  std::string loadPath = NativePath(path);
  if (freshCopy) {
    std::string copy = FreshCopyPath(loadPath);
    std::error_code failure;
    std::filesystem::copy_file(loadPath, copy, std::filesystem::copy_options::overwrite_existing,
                               failure);
    if (failure) {
      *error = "cannot copy " + path + ": " + failure.message();
      return false;
    }
    // Recorded before the load, so that UnloadPlugin also deletes the copy when the load fails.
    gLoaded.copyPath = copy;
    loadPath = copy;
  }
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(loadPath.c_str());
  if (module == nullptr) {
    *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    // Must follow the message: the cleanup's own system calls could overwrite the last error.
    UnloadPlugin();
    return false;
  }
  gLoaded.module = module;
  auto entry = reinterpret_cast<PluginMainFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "REALPluginMain")));
#else
  // RTLD_NOW makes an unresolved function fail here instead of at its first call.
  void* module = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    *error = std::string("cannot load ") + path + ": " + dlerror();
    UnloadPlugin();
    return false;
  }
  gLoaded.module = module;
  auto entry = reinterpret_cast<PluginMainFunction>(dlsym(module, "REALPluginMain"));
#endif
  if (entry == nullptr) {
    *error = path + " has no REALPluginMain";
    UnloadPlugin();
    return false;
  }
  // The hook has to run before REALPluginMain, or it would miss that first call.
  RunPluginLoadHook(gLoaded.module);
  gLoaded.pluginMain = entry;
  CallPluginMain();
  return true;
}

void UseLinkedPlugin(PluginMainFunction pluginMain) {
  UnloadPlugin();
  gLoaded.pluginMain = pluginMain;
  CallPluginMain();
}

// Runs the entry again without reloading, so the plug-in's static data keeps its values.
void RunPluginMain() {
  if (gLoaded.pluginMain != nullptr) CallPluginMain();
}

void UnloadPlugin() {
  if (gLoaded.module != nullptr) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(gLoaded.module));
#else
    dlclose(gLoaded.module);
#endif
  }
  // Only after the library is closed, since Windows will not delete a loaded DLL. A failed removal
  // just leaves the file behind.
  if (!gLoaded.copyPath.empty()) {
    std::error_code ignored;
    std::filesystem::remove(gLoaded.copyPath, ignored);
  }
  // Also clears pluginMain, which would otherwise point into unloaded code.
  gLoaded = Loaded{};
}

}  // namespace host

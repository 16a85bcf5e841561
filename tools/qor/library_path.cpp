// Finding the library; see library_path.h. A relative PATH folder ("", ".",
// "bin") names the current directory or a folder below it, which a shell
// would search but we do not: a library planted there must never run.
#include "tools/qor/library_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/lean_call.h"
#include "host/substitute_host.h"
#include "tools/qor/quoting.h"

#ifndef QOR_PLUGIN_DIR_FROM_BINDIR
#define QOR_PLUGIN_DIR_FROM_BINDIR "../lib/qorsjis"
#endif

namespace qor {
namespace {

constexpr const char* kLibraryName = "libqorsjis.so";

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string FolderOf(const std::filesystem::path& program) {
  return program.lexically_normal().parent_path().string();
}

// The folder of the file a found path names: a symbolic link (a qor linked
// into ~/bin) is followed to the real program, whose library is beside it.
// A path that no longer resolves keeps its own folder.
std::string RealFolderOf(const std::filesystem::path& found) {
  std::error_code failed;
  const std::filesystem::path real = std::filesystem::canonical(found, failed);
  return FolderOf(failed ? found : real);
}

}  // namespace

bool ProgramFolder(std::string_view procExe, std::string_view argv0, const char* pathVariable,
                   std::string* folder, std::string* error) {
  if (!procExe.empty()) {
    *folder = FolderOf(std::filesystem::path(procExe));
    return true;
  }
  if (argv0.find('/') != std::string_view::npos) {
    // The shell ran exactly this path, relative or not.
    std::error_code ignored;
    *folder = RealFolderOf(std::filesystem::absolute(std::filesystem::path(argv0), ignored));
    return !folder->empty();
  }
  const std::string_view path = pathVariable == nullptr ? std::string_view() : pathVariable;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view entry = path.substr(start, end - start);
    if (!entry.empty() && entry[0] == '/') {
      const std::string candidate = std::string(entry) + "/" + std::string(argv0);
      if (IsExecutableFile(candidate)) {
        *folder = RealFolderOf(std::filesystem::path(candidate));
        return true;
      }
    }
    start = end + 1;
  }
  *error = "cannot tell where '" + std::string(argv0) +
           "' is installed (no /proc, and no absolute PATH folder holds it); give the library "
           "with --plugin=PATH";
  return false;
}

std::string DefaultLibraryIn(const std::string& programFolder) {
  const std::string beside = programFolder + "/" + kLibraryName;
  const std::string installed =
      (std::filesystem::path(programFolder) / QOR_PLUGIN_DIR_FROM_BINDIR / kLibraryName)
          .lexically_normal()
          .string();
  if (Exists(beside) || !Exists(installed)) return beside;
  return installed;
}

bool CheckPluginArgument(std::string_view value, std::string* error) {
  if (value.empty()) {
    *error = "--plugin needs the path of the library";
    return false;
  }
  if (value.find('/') == std::string_view::npos) {
    *error = "--plugin '" + std::string(value) +
             "' is a bare name, which the loader would look for in its own search path; give a "
             "path such as './" +
             std::string(value) + "'";
    return false;
  }
  return true;
}

bool DefaultLibraryPath(const char* argv0, std::string* path, std::string* error) {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", failed);
  std::string folder;
  if (!ProgramFolder(failed ? std::string() : self.string(), argv0 == nullptr ? "qor" : argv0,
                     std::getenv("PATH"), &folder, error))
    return false;
  *path = DefaultLibraryIn(folder);
  return true;
}

bool DescribeLibrary(const std::string& pluginPath, bool pluginGiven, const char* argv0,
                     std::string* text, std::string* error) {
  std::string path = pluginPath;
  if (pluginGiven ? !CheckPluginArgument(path, error) : !DefaultLibraryPath(argv0, &path, error))
    return false;
  if (!host::LoadPluginFile(path, /*freshCopy=*/false, error)) return false;
  host::LeanMethods methods;
  if (!host::PrepareLeanMethods(&methods, error)) {
    *error = path + " is not the qorsjis library: " + *error;
    return false;
  }
  // The library file carries no release number of its own: what it tells
  // about itself is the interface version it announces.
  const std::vector<std::int32_t>& versions = host::State().versions;
  *text = "library: " + QuoteName(path) +
          (versions.empty() ? std::string(", announces no plug-in interface version")
                            : ", plug-in interface version " + std::to_string(versions.back())) +
          "\n";
  return true;
}

}  // namespace qor

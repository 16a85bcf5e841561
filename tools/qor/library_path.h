// Where qor finds the qorsjis library. By default: beside the running
// program (the build tree), then in the plug-in's own folder of an
// installation (QOR_PLUGIN_DIR_FROM_BINDIR from the program's folder,
// "../lib/x86_64-linux-gnu/qorsjis" for a /usr install on Debian). The
// program's folder comes from /proc/self/exe; without /proc it is found
// from argv[0] as a shell found the program: a name with a slash is taken
// as typed, a bare name is looked up in PATH's absolute folders only; what
// is found there is resolved (symbolic links followed) before its folder is
// taken. The current directory is never searched for a library the user did
// not name.
#pragma once

#include <string>
#include <string_view>

namespace qor {

// The folder of the running program. `procExe` is what /proc/self/exe
// resolves to, or empty where there is no /proc; `pathVariable` is PATH
// (null when unset). False with a message when the folder cannot be found
// without trusting the current directory: a bare argv[0] that no absolute
// PATH folder holds as an executable file.
bool ProgramFolder(std::string_view procExe, std::string_view argv0, const char* pathVariable,
                   std::string* folder, std::string* error);

// The library to load by default, given the program's folder: the first of
// the candidates that exists, else the first (whose load then fails with
// its name in the message).
std::string DefaultLibraryIn(const std::string& programFolder);

// What --plugin may name: a path with a slash ("./libqorsjis.so",
// "/opt/lib/libqorsjis.so"). An empty value, or a bare name that the
// loader would look up in its own search path, is refused with a message.
bool CheckPluginArgument(std::string_view value, std::string* error);

// The default library for this process: /proc/self/exe, argv[0] and PATH.
bool DefaultLibraryPath(const char* argv0, std::string* path, std::string* error);

// Loads the library (the --plugin path when given, else the default) as the
// commands do, and describes it for --version: "library: PATH, plug-in
// interface version 5\n", the path as loaded and the version the file
// announces when it registers. False with a message when it cannot be
// loaded or is not the qorsjis library.
bool DescribeLibrary(const std::string& pluginPath, bool pluginGiven, const char* argv0,
                     std::string* text, std::string* error);

}  // namespace qor

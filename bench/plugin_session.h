// The plug-in as the benchmarks call it: loaded from its library file by the
// substitute host, its string methods called through the functions it
// registered, as the host's BASIC calls them. The host's per-call record is
// kept empty on this path (it would copy every result once more), so a
// figure is the library's work plus the host's hold, release and build.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugin/host_interface.h"

namespace bench {

struct StringMethods {
  CountFieldsMethod countFields;
  NthFieldMethod nthField;
  ReplaceMethod replaceAll;
  ReplaceMethod replace;
  StatusMethod strError;
};

// Loads the library file once and gives its methods; prints why and exits
// when it cannot be loaded or a method is missing.
const StringMethods& LoadStringMethods(const char* path);

// The same for a plug-in linked into this executable, started once through
// its REALPluginMain.
const StringMethods& LinkedStringMethods(PluginMainFunction pluginMain);

// The bytes of a host string, in place ("" for null).
std::string_view View(const HostString* s);

}  // namespace bench

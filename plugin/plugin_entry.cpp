// The library's front door: REALPluginMain and the table of the six methods
// it registers, in registration order, with their declaration texts exactly
// as the host parses them (the blanks inside the first, the missing
// parentheses of the second and the lower-case types of the third included).
#include "operations/count_fields.h"
#include "operations/nth_field.h"
#include "operations/replace_text.h"
#include "plugin/call_status.h"
#include "plugin/host_entry_points.h"
#include "plugin/host_interface.h"

namespace {

template <typename Function>
void* MethodAddress(Function function) {
  return reinterpret_cast<void*>(function);
}

const MethodDefinition kMethodTable[] = {
    {MethodAddress(&qor_StrCheckType), nullptr, "qor_StrCheckType( Type as Integer )"},
    {MethodAddress(&qor_StrError), nullptr, "qor_StrError as Integer"},
    {MethodAddress(&qor_CountFields), nullptr,
     "qor_CountFields(source as string, separator as string) as integer"},
    {MethodAddress(&qor_NthField), nullptr,
     "qor_NthField(source as String, separator as String, fieldNumber as Integer) as String"},
    {MethodAddress(&ReplaceText), nullptr,
     "qor_ReplaceAll(sourceString as String, oldString as String, newString as String) as "
     "String"},
    {MethodAddress(&qor_Replace), nullptr,
     "qor_Replace(sourceString as String, oldString as String, newString as String) as String"},
};
static_assert(sizeof(kMethodTable) / sizeof(kMethodTable[0]) == 6);

void PluginEntry() {
  for (const MethodDefinition& definition : kMethodTable) RegisterMethod(&definition);
}

}  // namespace

extern "C" void REALPluginMain(HostResolver resolver) {
  gHostResolver = resolver;
  // The version is announced once per start-up, so it needs no slot.
  auto announce = reinterpret_cast<RegisterPluginVersionFunction>(
      resolver == nullptr ? nullptr : resolver(kRegisterPluginVersionName));
  if (announce != nullptr) announce(kPluginInterfaceVersion);
  PluginEntry();
}

// placeholder until the replacement lands
#include "operations/replace_text.h"
std::uint8_t ReplaceFirstOnly = 0;
HostString* ReplaceText(HostString*, HostString*, HostString*) { return nullptr; }
HostString* qor_Replace(HostString* s, HostString* o, HostString* n) {
  ReplaceFirstOnly = 1;
  HostString* r = ReplaceText(s, o, n);
  ReplaceFirstOnly = 0;
  return r;
}

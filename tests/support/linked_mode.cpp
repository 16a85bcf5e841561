// This executable has the plug-in's objects linked in, so that the
// link-time seam sees all of its memory requests on every build.
#include "tests/support/host_fixture.h"

bool testhost::ConnectPlugin(std::string*) {
  host::UseLinkedPlugin(&REALPluginMain);
  return true;
}
bool testhost::FreshPluginPerConnect() {
  return false;
}
const char* testhost::ModeName() {
  return "linked in";
}
bool testhost::SelectEngineKernel(ScanKernel kernel) {
  return SelectScanKernel(kernel);
}

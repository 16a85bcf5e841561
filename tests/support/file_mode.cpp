// This executable loads the plug-in from its library file, a fresh copy per
// test, exactly as a host does.
#include "tests/support/host_fixture.h"

bool testhost::ConnectPlugin(std::string* error) {
  return host::LoadPluginFile(QORSJIS_PLUGIN_PATH, true, error);
}
bool testhost::FreshPluginPerConnect() {
  return true;
}
const char* testhost::ModeName() {
  return "library file";
}
bool testhost::SelectEngineKernel(ScanKernel kernel) {
  return kernel == kScanKernels[0];
}

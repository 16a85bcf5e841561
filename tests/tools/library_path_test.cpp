// The library lookup without /proc: argv[0] with a slash as typed, a bare
// name through PATH's absolute folders only, never the current directory;
// and what --plugin accepts.
#include "tools/qor/library_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A folder holding an executable "qor" and a planted library in a second
// folder that is the current directory while the test runs.
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qor-path-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/bin");
    std::filesystem::create_directories(root_ + "/cwd");
    MakeFile(root_ + "/bin/qor", 0755);
    MakeFile(root_ + "/cwd/qor", 0755);
    MakeFile(root_ + "/cwd/libqorsjis.so", 0644);
    char* was = getcwd(nullptr, 0);
    oldCwd_ = was;
    std::free(was);
    ASSERT_EQ(chdir((root_ + "/cwd").c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    std::filesystem::remove_all(root_);
  }
  static void MakeFile(const std::string& path, mode_t mode) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  std::string root_;
  std::string oldCwd_;
};

TEST_F(ProgramFolderTest, FindsTheProgramWithoutTrustingTheCurrentDirectory) {
  const std::string bin = root_ + "/bin";
  const struct {
    const char* name;
    std::string procExe;
    std::string argv0;
    std::string path;
    bool found;
    std::string folder;
  } kCases[] = {
      {"/proc is believed", "/opt/q/bin/qor", "qor", "", true, "/opt/q/bin"},
      {"an absolute argv[0]", "", bin + "/qor", "", true, bin},
      {"a relative argv[0] with a slash was typed", "", "./qor", "", true, root_ + "/cwd"},
      {"a bare name through PATH", "", "qor", "/nonexistent:" + bin, true, bin},
      {"an empty PATH entry (the current directory) is skipped", "", "qor", ":" + bin, true, bin},
      {"'.' is skipped", "", "qor", ".:" + bin, true, bin},
      {"a relative entry is skipped", "", "qor", "cwd:" + bin, true, bin},
      {"only the current directory holds it: refused", "", "qor", ":.", false, ""},
      {"no PATH: refused", "", "qor", "", false, ""},
  };
  for (const auto& c : kCases) {
    std::string folder;
    std::string error;
    const bool found = qor::ProgramFolder(
        c.procExe, c.argv0, c.path.empty() ? nullptr : c.path.c_str(), &folder, &error);
    EXPECT_EQ(found, c.found) << c.name << ": " << error;
    if (c.found) {
      EXPECT_EQ(folder, c.folder) << c.name;
    } else {
      EXPECT_NE(error.find("give the library with --plugin=PATH"), std::string::npos) << c.name;
    }
  }
}

TEST_F(ProgramFolderTest, TheDefaultLibraryIsBesideTheProgramThenInTheInstalledFolder) {
  // The installed plug-in has a folder of its own below the library folder,
  // never the library folder itself, where the linker would find it.
  const std::filesystem::path installed =
      (std::filesystem::path(root_ + "/bin") / QOR_PLUGIN_DIR_FROM_BINDIR).lexically_normal();
  ASSERT_EQ(installed.filename(), "qorsjis");
  ASSERT_EQ(installed.parent_path().string().rfind(root_ + "/lib", 0), 0u) << installed;
  // Nothing beside bin/qor: the installed folder is tried, then the name
  // beside it is kept for the loader's message.
  EXPECT_EQ(qor::DefaultLibraryIn(root_ + "/bin"), root_ + "/bin/libqorsjis.so");
  std::filesystem::create_directories(root_ + "/lib");
  MakeFile(root_ + "/lib/libqorsjis.so", 0644);
  EXPECT_EQ(qor::DefaultLibraryIn(root_ + "/bin"), root_ + "/bin/libqorsjis.so");
  std::filesystem::create_directories(installed);
  MakeFile((installed / "libqorsjis.so").string(), 0644);
  EXPECT_EQ(qor::DefaultLibraryIn(root_ + "/bin"), (installed / "libqorsjis.so").string());
  MakeFile(root_ + "/bin/libqorsjis.so", 0644);
  EXPECT_EQ(qor::DefaultLibraryIn(root_ + "/bin"), root_ + "/bin/libqorsjis.so");
}

TEST(CheckPluginArgument, APathYesABareNameOrNothingNo) {
  const struct {
    const char* value;
    bool accepted;
  } kCases[] = {
      {"./libqorsjis.so", true},
      {"/usr/lib/libqorsjis.so", true},
      {"build/lib.so", true},
      {"libqorsjis.so", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_EQ(qor::CheckPluginArgument(c.value, &error), c.accepted) << c.value << error;
  }
}

}  // namespace

// The program's folder without /proc when qor is reached through a symbolic
// link (linked into a folder in PATH): the folder of the real program, whose
// library is beside it, never the folder of the link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/qor/library_path.h"

namespace {

TEST(ProgramFolderThroughALink, IsTheRealProgramsFolder) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qor-link-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string root = std::filesystem::canonical(pattern).string();
  std::filesystem::create_directories(root + "/opt/qor/bin");
  std::filesystem::create_directories(root + "/home/bin");
  const std::string real = root + "/opt/qor/bin/qor";
  FILE* f = std::fopen(real.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::filesystem::permissions(real, std::filesystem::perms::owner_all);
  // A relative link, then a link to that link: both lead to the program.
  std::filesystem::create_symlink("../../opt/qor/bin/qor", root + "/home/bin/qor");
  std::filesystem::create_symlink(root + "/home/bin/qor", root + "/home/q");

  const std::string home = root + "/home/bin";
  const struct {
    const char* name;
    std::string argv0;
    std::string path;
  } kCases[] = {
      {"a bare name found in PATH", "qor", "/nonexistent:" + home},
      {"argv[0] with a slash", home + "/qor", ""},
      {"a link to the link", root + "/home/q", ""},
  };
  for (const auto& c : kCases) {
    std::string folder;
    std::string error;
    EXPECT_TRUE(
        qor::ProgramFolder("", c.argv0, c.path.empty() ? nullptr : c.path.c_str(), &folder, &error))
        << c.name << ": " << error;
    EXPECT_EQ(folder, root + "/opt/qor/bin") << c.name;
  }
  std::filesystem::remove_all(root);
}

}  // namespace

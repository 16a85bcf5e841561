// --in-place as sed -i keeps a file: its access ACL kept exactly, no entry
// of a folder's default ACL let in, no group given access it did not have,
// and no partial temporary file left by a signal that ends qor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/tools/scratch_folder.h"
#include "tests/tools/test_text.h"

extern char** environ;

namespace {

using qortest::FileBytes;
using NameList = std::vector<std::string>;

class InPlace : public qortest::ScratchFolder {
 protected:
  // getfacl's entries of a file in the folder, or "" when getfacl fails.
  std::string Acl(const std::string& name) {
    const qortest::ProgramResult result = Shell("getfacl -cp \"$D/" + name + "\"");
    return result.exitStatus == 0 ? result.out : "";
  }
  // Runs a shell script that sets ACLs; false when this file system (or
  // this machine) has none.
  bool SetAcl(const std::string& script, std::string* why) {
    const qortest::ProgramResult result = Shell(script);
    *why = result.err;
    return result.exitStatus == 0;
  }
};

TEST_F(InPlace, KeepsTheAccessAclExactly) {
  Make("f.txt", "a,b\n");
  std::string why;
  if (!SetAcl("chmod 640 \"$D/f.txt\" && setfacl -m u:nobody:rw-,m::rw- \"$D/f.txt\"", &why)) {
    GTEST_SKIP() << "no ACLs on this file system (setfacl: " << why << ")";
  }
  const std::string before = Acl("f.txt");
  ASSERT_NE(before.find("user:nobody:rw-"), std::string::npos) << before;
  ASSERT_NE(before.find("group::r--"), std::string::npos) << before;
  // The mask opens the group bits of the mode: given as a mode alone, they
  // widened the owning group to rw- and the named entry was gone.
  const qortest::ProgramResult result = Shell("\"$Q\" replace --in-place=.orig , ';' \"$D/f.txt\"");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(FileBytes(dir_ + "/f.txt"), "a;b\n");
  EXPECT_EQ(Acl("f.txt"), before);
  EXPECT_EQ(Acl("f.txt.orig"), before) << "the backup is the original itself";
  EXPECT_EQ(Names(), NameList({"f.txt", "f.txt.orig"}));
}

TEST_F(InPlace, LetsNoEntryOfTheFoldersDefaultAclIn) {
  Make("f.txt", "a,b\n");
  std::string why;
  if (!SetAcl("chmod 664 \"$D/f.txt\" && setfacl -b \"$D/f.txt\" && setfacl -d -m u:nobody:rw- "
              "\"$D\"",
              &why)) {
    GTEST_SKIP() << "no ACLs on this file system (setfacl: " << why << ")";
  }
  const std::string before = Acl("f.txt");
  ASSERT_EQ(before.find("nobody"), std::string::npos) << before;
  // A new file in the folder takes the default entries, masked by its mode
  // 0600; the original's mode 0664 then opened them to nobody.
  const qortest::ProgramResult result = Shell("\"$Q\" replace --in-place , ';' \"$D/f.txt\"");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(FileBytes(dir_ + "/f.txt"), "a;b\n");
  EXPECT_EQ(Acl("f.txt"), before);
}

TEST_F(InPlace, AGroupThatCannotBeKeptGetsNoneOfTheOriginalGroupsAccess) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv, to edit as a user who is not in the file's group";
  }
  // nobody owns the folder and the file, whose group (root) nobody is not
  // in: the new file's group stays nobody's own, which must not get the rw-
  // that root's group had.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const qortest::ProgramResult made = Shell(
      "mkdir \"$D/n\" && printf 'a,b\\n' > \"$D/n/f\" && chmod 664 \"$D/n/f\" && "
      "chown nobody \"$D/n\" && chown nobody:0 \"$D/n/f\"");
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const qortest::ProgramResult result = Shell(
      "setpriv --reuid=nobody --regid=nogroup --clear-groups \"$Q\" replace --in-place , ';' "
      "\"$D/n/f\"");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  struct stat info;
  ASSERT_EQ(stat((dir_ + "/n/f").c_str(), &info), 0);
  EXPECT_NE(info.st_gid, 0u);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(FileBytes(dir_ + "/n/f"), "a;b\n");
}

// Starts qor on the file with its output and messages thrown away.
pid_t StartQor(const std::vector<std::string>& arguments) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(QOR_TOOL_PATH)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, QOR_TOOL_PATH, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST_F(InPlace, ASignalRemovesThePartialFileAndEndsQorWithItsStatus) {
  std::string big;
  for (int i = 0; i < 400000; ++i) big += std::to_string(i) + ",with,fields\n";
  const std::string path = Make("big.csv", big);
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    // Sent once the temporary file is there; a run that ends first (a fast
    // machine, a watcher slowed by an instrumented run, or a run that
    // renamed the file between the look and the signal) is tried again on a
    // file twice as long, whose edit leaves a wider window.
    bool sent = false;
    int status = 0;
    for (int attempt = 0; attempt < 8 && !sent; ++attempt) {
      const pid_t pid = StartQor({"replace", "--in-place", ",", ";", path});
      ASSERT_GT(pid, 0);
      while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Names().size() > 1) {
          kill(pid, signalNumber);
          sent = true;
          break;
        }
        usleep(200);
      }
      if (sent) {
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) sent = false;
      }
      if (!sent) {
        // Edited to the end: the original again, longer while it stays cheap.
        if (big.size() < (std::size_t{32} << 20)) big += big;
        Make("big.csv", big);
      }
    }
    ASSERT_TRUE(sent) << "qor finished each time before its temporary file was seen";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    EXPECT_EQ(Names(), NameList({"big.csv"})) << "no partial temporary file";
    EXPECT_TRUE(FileBytes(path) == big) << "the original as it was";
  }

  // A file size limit: SIGXFSZ at the write that passes it.
  const qortest::ProgramResult limited =
      Shell("ulimit -f 64; exec \"$Q\" replace --in-place , ';' \"$D/big.csv\"");
  EXPECT_EQ(limited.exitStatus, 128 + SIGXFSZ) << limited.err;
  EXPECT_EQ(Names(), NameList({"big.csv"}));
  EXPECT_TRUE(FileBytes(path) == big);
}

}  // namespace

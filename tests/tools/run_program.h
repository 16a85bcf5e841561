// Running a program as a user's shell would: arguments as given, standard
// input fed from bytes, standard output and error collected in full.
#pragma once

#include <string>
#include <vector>

namespace qortest {

struct ProgramResult {
  int exitStatus = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs `path` with `arguments` (argv[1] on) and `input` on its standard
// input; with inputFile not empty, standard input is that file instead.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& inputFile = "");

// A path for a test's file under the temporary folder, with the process's
// number in it, so that two runs of the suite at once (two builds) never
// write each other's files.
std::string TempPath(const std::string& name);

}  // namespace qortest

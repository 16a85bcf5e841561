// Editing files in place, as sed -i does: the result is written to a new
// file in the same folder, synced to disk, given the original's owner where
// we may, its access ACL (or none, as it has), its security label where we
// may, and its mode, and renamed over the original, which is untouched until
// that rename and stays as it was on any error before it, or on a signal
// that ends qor (the new file is then removed). No one gets more access to
// the result than the original gave: a group that cannot be kept gets none.
// With a SUFFIX the original is kept under its name followed by SUFFIX.
#pragma once

#include <string>

namespace qor {

struct InPlaceFile {
  std::string path;      // the file being edited
  std::string tempPath;  // the new file beside it
  int fd = -1;           // open for writing on tempPath
};

// Makes the new file beside path, with the owner, ACL and mode of the
// original (whose descriptor is `originalFd`); false with a message. The
// first call catches the signals that end a process, so that they remove
// the new file first.
bool BeginInPlace(const std::string& path, int originalFd, InPlaceFile* file, std::string* error);

// Syncs and closes the new file, keeps the original as path + suffix when
// the suffix is not empty, and renames the new file over path; false with a
// message (the original is then still in place).
bool FinishInPlace(InPlaceFile* file, const std::string& suffix, std::string* error);

// Closes and removes the new file: the edit did not happen.
void AbandonInPlace(InPlaceFile* file);

// Removes the new file of an edit under way, if there is one: for a run
// that ends on what it could not go on from (no memory), as a signal ends it.
void RemoveUnfinishedInPlace();

}  // namespace qor

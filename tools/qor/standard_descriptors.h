// Descriptors 0, 1 and 2 taken before any file is opened. A program started
// with one of them closed would otherwise give that number to the first file
// it opens, and its output or messages would land in that file: the file
// being edited in place, for one.
#pragma once

namespace qor {

// Opens each closed standard descriptor on /dev/null the wrong way round
// (0 for writing, 1 and 2 for reading), so that it stays as useless as a
// closed one: reading standard input or writing standard output fails with
// "Bad file descriptor", as cut reports it, and a message to standard error
// is lost. False when /dev/null cannot be opened.
bool OpenClosedStandardDescriptors();

}  // namespace qor

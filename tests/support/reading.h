// Reading back, whole, what a test's children wrote to a pipe or a
// program left in a file.
#pragma once

#include <string>

/// Everything read from `fd` up to its end (a read that a signal
/// interrupted is tried again); closes `fd`.
std::string read_to_end(int fd);

/// The whole file `path` in `*bytes`: false, with errno set, when it
/// cannot be opened.
bool read_whole_file(const std::string &path, std::string *bytes);

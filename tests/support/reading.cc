/*
 * Collects a descriptor's bytes in pieces of up to 4096.
 */
#include "reading.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

std::string read_to_end(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  // A return of 0, or an error other than EINTR, ends the loop; what came before is kept.
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n == -1 && errno == EINTR))
    if (n > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

bool read_whole_file(const std::string &path, std::string *bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  *bytes = read_to_end(fd);
  return true;
}

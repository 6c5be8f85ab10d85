// The C++ counterpart of example.c, over the per-user socket
// $HOME/.zentrile/.NAME. Built against the installed ztparam with CMake's
// find_package alone.
//
//   example_cxx name
#include <unistd.h>
#include <cstdio>
#include <string>

#include <zentrile/connect.h>
#include <zentrile/param-io.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: example_cxx name\n");
    return 2;
  }
  int fd = unix_connect(argv[1]);
  if (fd == -1) return 1;
  if (!put_param(fd, P_PURPOSE, "example")) return 1;
  std::string answers;
  for (;;) {
    Param param;
    const char *value;
    if (!get_param(fd, &param, &value)) return 1;
    if (param == P_EOF) break;
    answers += std::string(param_to_string(param)) + "=" + value + "\n";
  }
  close(fd);
  std::fputs(answers.c_str(), stdout);
  return 0;
}

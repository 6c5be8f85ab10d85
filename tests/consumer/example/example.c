/* Sends one parameter frame to a server of the suite and prints the frames
 * it answers with, one "name=value" line each, until it closes the
 * connection. Built against the installed ztparam with pkg-config alone.
 *
 *   example host port
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <unistd.h>

#include <zentrile/connect.h>
#include <zentrile/param-io.h>

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: example host port\n");
    return 2;
  }
  int fd = tcp_connect(argv[1], argv[2]);
  if (fd == -1) return 1;
  if (!put_param(fd, P_PURPOSE, "example")) return 1;
  for (;;) {
    Param param;
    const char *value;
    if (!get_param(fd, &param, &value)) return 1;
    if (param == P_EOF) break;
    printf("%s=%s\n", param_names[param], value);
  }
  close(fd);
  return 0;
}

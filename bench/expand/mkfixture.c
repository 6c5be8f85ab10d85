/* Fills a new directory with `count` entries for the listing benchmark:
 * 70% regular files, 10% executable files, 10% directories and 10%
 * symbolic links, under names of a few kinds.
 * Usage: zt-mkfixture directory count */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char *argv[]) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s directory count\n", argv[0]);
    return 2;
  }
  long count = strtol(argv[2], NULL, 10);
  if (mkdir(argv[1], 0755) != 0) {
    perror(argv[1]);
    return 1;
  }
  int dir = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (dir < 0) {
    perror(argv[1]);
    return 1;
  }
  static const char *const stems[] = {"src_%06ld.c", "include_%06ld.h",
                                      "README-%06ld", "data.%06ld.json"};
  char name[64];
  for (long i = 0; i < count; i++) {
    int kind = (int)(i % 10);
    int ok;
    if (kind < 8) {
      snprintf(name, sizeof name, stems[i % 4], i);
      if (kind == 7) snprintf(name, sizeof name, "run-%06ld", i);
      int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL, kind == 7 ? 0755 : 0644);
      ok = fd >= 0 && close(fd) == 0;
    } else if (kind == 8) {
      snprintf(name, sizeof name, "dir%06ld", i);
      ok = mkdirat(dir, name, 0755) == 0;
    } else {
      snprintf(name, sizeof name, "link_%06ld", i);
      ok = symlinkat("src_000000.c", dir, name) == 0;
    }
    if (!ok) {
      perror(name);
      return 1;
    }
  }
  close(dir);
  return 0;
}

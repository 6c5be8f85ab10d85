/* Fills a new directory with `count` entries for the listing benchmark.
 * Kind "mixed" (the default): 70% regular files, 10% executable files,
 * 10% directories and 10% symbolic links, under names of a few kinds.
 * Kind "files": regular files only; kind "dirs": empty directories only;
 * both under the same mix of names.
 * Usage: zt-mkfixture directory count [mixed|files|dirs] */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char *argv[]) {
  const char *kind = argc == 4 ? argv[3] : "mixed";
  if ((argc != 3 && argc != 4) ||
      (strcmp(kind, "mixed") != 0 && strcmp(kind, "files") != 0 &&
       strcmp(kind, "dirs") != 0)) {
    fprintf(stderr, "usage: %s directory count [mixed|files|dirs]\n", argv[0]);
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
    int slot = (int)(i % 10);
    snprintf(name, sizeof name, stems[i % 4], i);
    if (slot == 7) snprintf(name, sizeof name, "run-%06ld", i);
    if (slot == 8) snprintf(name, sizeof name, "dir%06ld", i);
    if (slot == 9) snprintf(name, sizeof name, "link_%06ld", i);
    int ok;
    if (strcmp(kind, "dirs") == 0 ||
        (strcmp(kind, "mixed") == 0 && slot == 8)) {
      ok = mkdirat(dir, name, 0755) == 0;
    } else if (strcmp(kind, "mixed") == 0 && slot == 9) {
      ok = symlinkat("src_000000.c", dir, name) == 0;
    } else {
      int mode = strcmp(kind, "mixed") == 0 && slot == 7 ? 0755 : 0644;
      int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL, mode);
      ok = fd >= 0 && close(fd) == 0;
    }
    if (!ok) {
      perror(name);
      return 1;
    }
  }
  close(dir);
  return 0;
}

/* Fills a new directory with `count` entries for the listing benchmark.
 * Kind "mixed" (the default): 70% regular files, 10% executable files,
 * 10% directories and 10% symbolic links, under names of a few kinds.
 * Kind "random": the same mix of kinds under random names of 4 to 24
 * letters, digits and "._-" (the same names in every run), but for the
 * first entry, src_000000.c, as in the others.
 * Kind "files": regular files only; kind "dirs": empty directories only;
 * both under the same names as "mixed".
 * Usage: zt-mkfixture directory count [mixed|random|files|dirs] */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* A fixed sequence of numbers (xorshift64*), the same in every run. */
static uint64_t state = 0x9e3779b97f4a7c15u;
static unsigned next_random(unsigned bound) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return (unsigned)((state * 0x2545f4914f6cdd1du) >> 33) % bound;
}

static void random_name(char *name) {
  static const char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
  unsigned len = 4 + next_random(21);
  for (unsigned i = 0; i < len; i++)
    name[i] = letters[next_random(sizeof letters - 1)];
  name[len] = '\0';
}

int main(int argc, char *argv[]) {
  const char *kind = argc == 4 ? argv[3] : "mixed";
  if ((argc != 3 && argc != 4) ||
      (strcmp(kind, "mixed") != 0 && strcmp(kind, "random") != 0 &&
       strcmp(kind, "files") != 0 && strcmp(kind, "dirs") != 0)) {
    fprintf(stderr, "usage: %s directory count [mixed|random|files|dirs]\n",
            argv[0]);
    return 2;
  }
  int mixed = strcmp(kind, "files") != 0 && strcmp(kind, "dirs") != 0;
  int random = strcmp(kind, "random") == 0;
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
    int ok;
    do {
      if (random && i > 0) {
        random_name(name);
      } else {
        snprintf(name, sizeof name, stems[i % 4], i);
        if (slot == 7) snprintf(name, sizeof name, "run-%06ld", i);
        if (slot == 8) snprintf(name, sizeof name, "dir%06ld", i);
        if (slot == 9) snprintf(name, sizeof name, "link_%06ld", i);
      }
      /* "." and ".." are the directory's own. */
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        errno = EEXIST;
        ok = 0;
      } else if (strcmp(kind, "dirs") == 0 || (mixed && slot == 8)) {
        ok = mkdirat(dir, name, 0755) == 0;
      } else if (mixed && slot == 9) {
        ok = symlinkat("src_000000.c", dir, name) == 0;
      } else {
        int mode = mixed && slot == 7 ? 0755 : 0644;
        int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL, mode);
        ok = fd >= 0 && close(fd) == 0;
      }
      /* A random name drawn twice is drawn again. */
    } while (!ok && random && i > 0 && errno == EEXIST);
    if (!ok) {
      perror(name);
      return 1;
    }
  }
  close(dir);
  return 0;
}

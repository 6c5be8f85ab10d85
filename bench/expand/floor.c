/* The floor for listing a directory: read it and examine each entry with
 * fstatat, nothing more. Usage: zt-floor [directory]. Prints the entry
 * count and a sum of the file-type bits so that no work can be skipped. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

int main(int argc, char *argv[]) {
  const char *path = argc > 1 ? argv[1] : ".";
  DIR *dir = opendir(path);
  if (!dir) {
    perror(path);
    return 1;
  }
  int fd = dirfd(dir);
  unsigned long count = 0, kinds = 0;
  struct dirent *de;
  struct stat st;
  while ((de = readdir(dir)) != NULL) {
    if (fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      kinds += (st.st_mode & S_IFMT) >> 12;
    count++;
  }
  closedir(dir);
  printf("%lu %lu\n", count, kinds);
  return 0;
}

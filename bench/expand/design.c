/* The design floor for listing a directory: the floor's work (readdir and
 * fstatat of every entry) and what the listing's design itself requires
 * beyond it: each name copied, the entries' records put into a GLib tree
 * (breadth first, in the order they were read, so that the tree grows in
 * its balanced shape without a comparison of names), and the tree walked
 * with g_tree_foreach three times: the word's pass (each name tested
 * against the word), the mask pass (the mask "*") and the entry lines,
 * written to standard output. What it leaves out is the sort of the
 * entries into name order. Usage: zt-design [directory [word]] */
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

struct entry {
  char *name;
  uint8_t selection, type, shown; /* 0 yes, 1 no, 2 partial */
};

struct word {
  const char *name;
  size_t len;
  long selected, hidden;
};

/* Names, copied into blocks that stay. */
static char *block;
static size_t block_left;
static char *copy_name(const char *name) {
  size_t len = strlen(name) + 1;
  if (len > block_left) {
    block_left = len > (1 << 20) ? len : (1 << 20);
    block = g_malloc(block_left);
  }
  char *copy = memcpy(block, name, len);
  block += len;
  block_left -= len;
  return copy;
}

static int type_of(mode_t mode) {
  switch (mode & S_IFMT) {
  case S_IFREG: return (mode & 0111) ? 1 : 0;
  case S_IFDIR: return 2;
  case S_IFBLK: return 3;
  case S_IFCHR: return 4;
  case S_IFIFO: return 5;
  case S_IFSOCK: return 6;
  case S_IFLNK: return 7;
  default: return 0;
  }
}

static gint by_place(gconstpointer a, gconstpointer b, gpointer data) {
  (void)data;
  return (a > b) - (a < b);
}

static gboolean mark(gpointer key, gpointer value, gpointer data) {
  struct entry *e = key;
  struct word *w = data;
  (void)value;
  if (e->selection == 0 || strncmp(e->name, w->name, w->len) != 0) return FALSE;
  if (e->name[w->len] == '\0') {
    e->selection = 0;
    e->shown = 1;
    w->selected++;
    w->hidden--;
  } else {
    e->selection = 2;
  }
  return FALSE;
}

static gboolean mask(gpointer key, gpointer value, gpointer data) {
  struct entry *e = key;
  struct word *w = data;
  (void)value;
  if (e->selection != 0 && e->name[0] != '.') {
    e->shown = 1;
    w->hidden--;
  }
  return FALSE;
}

static char out[1 << 16];
static size_t out_used;
static void put(const char *text, size_t len) {
  if (len > sizeof out - out_used) {
    if (write(STDOUT_FILENO, out, out_used) < 0) _exit(1);
    out_used = 0;
  }
  memcpy(out + out_used, text, len);
  out_used += len;
}

static gboolean print_line(gpointer key, gpointer value, gpointer data) {
  static const char codes[] = "*-~redbcfsy";
  struct entry *e = key;
  (void)value, (void)data;
  if (!e->shown) return FALSE;
  char head[5] = {'\t', codes[e->selection], ' ', codes[3 + e->type], ' '};
  put(head, sizeof head);
  put(e->name, strlen(e->name));
  put("\n", 1);
  return FALSE;
}

int main(int argc, char *argv[]) {
  const char *path = argc > 1 ? argv[1] : ".";
  struct word w = {argc > 2 ? argv[2] : "src_000000.c", 0, 0, 0};
  w.len = strlen(w.name);
  DIR *dir = opendir(path);
  if (!dir) {
    perror(path);
    return 1;
  }
  int fd = dirfd(dir);
  size_t count = 0, size = 1024;
  struct entry *entries = g_malloc_n(size, sizeof *entries);
  struct dirent *de;
  struct stat st;
  while ((de = readdir(dir)) != NULL) {
    if (count == size)
      entries = g_realloc_n(entries, size *= 2, sizeof *entries);
    int type = 0;
    if (fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      type = type_of(st.st_mode);
    entries[count++] = (struct entry){copy_name(de->d_name), 1, type, 0};
  }
  closedir(dir);
  GTree *tree = g_tree_new_with_data(by_place, NULL);
  size_t step = 1;
  while (step * 2 <= count) step *= 2;
  for (; step > 0; step /= 2)
    for (size_t i = step - 1; i < count; i += 2 * step)
      g_tree_insert(tree, &entries[i], NULL);
  w.hidden = (long)count;
  g_tree_foreach(tree, mark, &w);
  g_tree_foreach(tree, mask, &w);
  char header[64];
  int len = snprintf(header, sizeof header, "\002%ld %zu %ld \006%s\n",
                     w.selected, count, w.hidden, path);
  put(header, (size_t)len);
  g_tree_foreach(tree, print_line, NULL);
  put("\n\003", 2);
  return write(STDOUT_FILENO, out, out_used) < 0;
}

// Directory loading: entries with their kinds, sorted under entry_order,
// and the list of directories identified by device and inode.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ztexpand.h"

Directory *directories = nullptr;

// Every entry name of the run, in large blocks; lives until exit.
static GStringChunk *names = nullptr;

FileType classify_mode(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFIFO: return FT_FIFO;
    case S_IFCHR: return FT_CHAR;
    case S_IFDIR: return FT_DIRECTORY;
    case S_IFBLK: return FT_BLOCK;
    case S_IFREG: return (mode & 0111) ? FT_EXECUTABLE : FT_REGULAR;
    case S_IFLNK: return FT_SYMLINK;
    case S_IFSOCK: return FT_SOCKET;
    default: return FT_REGULAR;
  }
}

int compare_by_name(gconstpointer a, gconstpointer b) {
  return strcmp(static_cast<const FileEntry *>(a)->name,
                static_cast<const FileEntry *>(b)->name);
}

int compare_dirs_first(gconstpointer a, gconstpointer b) {
  bool a_dir = static_cast<const FileEntry *>(a)->type == FT_DIRECTORY;
  bool b_dir = static_cast<const FileEntry *>(b)->type == FT_DIRECTORY;
  if (a_dir && !b_dir) return -1;
  if (b_dir && !a_dir) return 1;
  return compare_by_name(a, b);
}

static void warn_errno(const char *format) {
  int err = errno;
  g_log(nullptr, G_LOG_LEVEL_WARNING, format, g_strerror(err));
}

// Reads every entry of `dir` into one array of records (names in `names`),
// in the order the stream yields them. Returns the array; *count its size.
static FileEntry *read_entries(DIR *dir, size_t *count) {
  int fd = dirfd(dir);
  size_t used = 0, allocated = 0;
  FileEntry *entries = nullptr;
  for (;;) {
    errno = 0;
    struct dirent *de = readdir(dir);
    if (!de) {
      if (errno != 0) warn_errno("Could not read directory: %s");
      break;
    }
    if (used == allocated) {
      allocated = allocated ? allocated * 2 : 64;
      entries = g_renew(FileEntry, entries, allocated);
    }
    FileEntry *e = &entries[used++];
    e->name = g_string_chunk_insert(names, de->d_name);
    e->selection = SEL_NO;
    e->shown = 0;
    struct stat st;
    if (fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      e->type = classify_mode(st.st_mode);
    } else {
      int err = errno;
      g_log(nullptr, G_LOG_LEVEL_WARNING, "Could not stat file \"%s\": %s",
            de->d_name, g_strerror(err));
      e->type = FT_REGULAR;
    }
  }
  *count = used;
  return entries;
}

Directory *load_directory(char *path, uint64_t dev, uint64_t ino) {
  Directory *d = g_new0(Directory, 1);
  d->path = path;
  d->dev = dev;
  d->ino = ino;

  DIR *dir = opendir(path);
  if (!dir) {
    warn_errno("Directory is inaccessible: %s");
    return d;
  }
  if (!names) names = g_string_chunk_new(1 << 16);

  size_t count = 0;
  FileEntry *entries = read_entries(dir, &count);
  if (count > 0) {
    // Sorted once, then inserted in order: each insertion then runs down
    // the tree's right edge, which stays in cache.
    qsort(entries, count, sizeof *entries, entry_order);
    d->entries = g_tree_new(entry_order);
    for (size_t i = 0; i < count; i++)
      g_tree_insert(d->entries, &entries[i], nullptr);
  } else {
    g_free(entries);
  }
  d->total = d->hidden = static_cast<int32_t>(count);

  if (closedir(dir) != 0) warn_errno("Could not close directory: %s");
  return d;
}

Directory *find_or_add_directory(char *path, uint64_t dev, uint64_t ino) {
  Directory *last = nullptr;
  for (Directory *d = directories; d; d = d->next) {
    if (d->dev == dev && d->ino == ino) {
      g_free(path);
      return d;
    }
    last = d;
  }
  Directory *d = load_directory(path, dev, ino);
  if (last) last->next = d;
  else directories = d;
  return d;
}

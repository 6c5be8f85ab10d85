// Directory loading: the kinds of entries, the two orders, and one
// directory read into its record, its entries sorted under entry_order.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "cwd-lookup.h"
#include "dirread.h"
#include "gather.h"
#include "sort.h"
#include "ztexpand.h"

// The reader of this build: getdents64_dir_reader or posix_dir_reader, as
// expand/CMakeLists.txt names it in ZT_DIR_READER.
const DirReader *dir_reader = &ZT_DIR_READER;

// The names that the records keep: every entry name of the run, copied
// out of the scratch in large blocks; lives until exit.
static GStringChunk *kept_names = nullptr;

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

Directory *load_directory(char *path, uint64_t dev, uint64_t ino) {
  Directory *d = g_new0(Directory, 1);
  d->path = path;
  d->dev = dev;
  d->ino = ino;

  // Opened as opendir opens a directory.
  int fd = open_from_cwd(path, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  DirStream stream;
  if (fd < 0 || !dir_reader->open(&stream, fd)) {
    warn_errno("Directory is inaccessible: %s");
    return d;
  }
  if (!kept_names) kept_names = g_string_chunk_new(1 << 16);

  // The entries are gathered, sorted once, and only then laid out for
  // good in one array of their own, in order, each name copied next to
  // the one before it, and inserted in that order. Each insertion then
  // runs down the tree's right edge, which stays in cache, and every later
  // pass over the tree walks memory forwards.
  SortItem *items;
  size_t count = gather_entries(&stream, fd, &items);
  if (count > 0) {
    sort_items(items, count, entry_order);
    FileEntry *entries = g_new(FileEntry, count);
    for (size_t i = 0; i < count; i++) {
      if (i + 8 < count) __builtin_prefetch(items[i + 8].name);
      const SortItem &item = items[i];
      char *name = g_string_chunk_insert_len(kept_names, item.name, item.len);
      entries[i] = FileEntry{name, SEL_NO, item.type, 0};
    }
    d->entries = g_tree_new(entry_order);
    for (size_t i = 0; i < count; i++)
      g_tree_insert(d->entries, &entries[i], nullptr);
  }
  d->total = d->hidden = static_cast<int32_t>(count);

  if (dir_reader->close(&stream) != 0)
    warn_errno("Could not close directory: %s");
  return d;
}

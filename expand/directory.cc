// Directory loading: entries with their kinds, sorted under entry_order,
// and the list of directories identified by device and inode.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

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

// An entry while its directory is read and sorted. `key` holds eight
// bytes of the name, from the depth being sorted on, big-endian and
// zero-padded, so that comparing keys as numbers is comparing those bytes
// as strcmp does (a shorter name sorts first).
struct SortItem {
  uint64_t key;
  const char *name;
  uint32_t len;
  FileType type;
};

static uint64_t name_key(const char *name) {
  uint64_t key = 0;
  int i = 0;
  for (; i < 8 && name[i]; i++) key = key << 8 | static_cast<unsigned char>(name[i]);
  return i == 0 ? 0 : key << (8 * (8 - i));
}

static void sort_by_name(SortItem *items, size_t n, size_t depth, int digit);

// The items agree on their whole key: unless their names end within it,
// go on with the next eight bytes of the names.
static void sort_by_next_key(SortItem *items, size_t n, size_t depth) {
  if (n < 2 || (items[0].key & 0xff) == 0) return;
  depth += 8;
  for (size_t i = 0; i < n; i++) {
    if (i + 8 < n) __builtin_prefetch(items[i + 8].name + depth);
    items[i].key = name_key(items[i].name + depth);
  }
  sort_by_name(items, n, depth, 0);
}

// Few items, too few for a pass over 256 buckets: sorted by key, then
// each run of equal keys deeper.
static void sort_small(SortItem *items, size_t n, size_t depth) {
  std::sort(items, items + n,
            [](const SortItem &a, const SortItem &b) { return a.key < b.key; });
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && items[j].key == items[i].key) j++;
    sort_by_next_key(items + i, j - i, depth);
    i = j;
  }
}

// Sorts items whose names agree on their first `depth` bytes, and whose
// keys (the next eight bytes) agree on their first `digit` bytes, into
// strcmp order: a radix sort in place, most significant byte first, with
// no comparison of whole names at all.
static void sort_by_name(SortItem *items, size_t n, size_t depth, int digit) {
  if (n < 64) return sort_small(items, n, depth);
  size_t count[256];
  int shift;
  for (;; digit++) {  // skip the bytes that all the items share
    if (digit == 8) return sort_by_next_key(items, n, depth);
    shift = 56 - 8 * digit;
    memset(count, 0, sizeof count);
    for (size_t i = 0; i < n; i++) count[items[i].key >> shift & 0xff]++;
    unsigned first = items[0].key >> shift & 0xff;
    if (count[first] != n) break;
    if (first == 0) return;  // every name ends here: all are equal
  }
  size_t next[256], end[256];
  size_t at = 0;
  for (int b = 0; b < 256; b++) {
    next[b] = at;
    at += count[b];
    end[b] = at;
  }
  for (int b = 0; b < 256; b++) {
    while (next[b] < end[b]) {
      SortItem item = items[next[b]];
      unsigned d = item.key >> shift & 0xff;
      while (d != static_cast<unsigned>(b)) {
        std::swap(item, items[next[d]++]);
        d = item.key >> shift & 0xff;
      }
      items[next[b]++] = item;
    }
  }
  // Bucket 0 holds names that end before this byte: all equal.
  for (size_t b = 1, start = count[0]; b < 256; start += count[b], b++)
    if (count[b] > 1) sort_by_name(items + start, count[b], depth, digit + 1);
}

// Puts `items` in the order of entry_order: byte order of the names, with
// the directories first under compare_dirs_first.
static void sort_items(SortItem *items, size_t n) {
  SortItem *rest = items;
  if (entry_order == compare_dirs_first) {
    rest = std::partition(items, items + n, [](const SortItem &item) {
      return item.type == FT_DIRECTORY;
    });
    sort_by_name(items, rest - items, 0, 0);
  }
  sort_by_name(rest, items + n - rest, 0, 0);
}

// Reads every entry of `dir`, names into `scratch`, kinds from fstatat on
// the open directory, in the order the stream yields them.
static SortItem *read_items(DIR *dir, GStringChunk *scratch, size_t *count) {
  int fd = dirfd(dir);
  size_t used = 0, allocated = 0;
  SortItem *items = nullptr;
  for (;;) {
    errno = 0;
    struct dirent *de = readdir(dir);
    if (!de) {
      if (errno != 0) warn_errno("Could not read directory: %s");
      break;
    }
    if (used == allocated) {
      allocated = allocated ? allocated * 2 : 64;
      items = g_renew(SortItem, items, allocated);
    }
    SortItem *item = &items[used++];
    item->len = static_cast<uint32_t>(strlen(de->d_name));
    item->name = g_string_chunk_insert_len(scratch, de->d_name, item->len);
    item->key = name_key(de->d_name);
    struct stat st;
    if (fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      item->type = classify_mode(st.st_mode);
    } else {
      int err = errno;
      g_log(nullptr, G_LOG_LEVEL_WARNING, "Could not stat file \"%s\": %s",
            de->d_name, g_strerror(err));
      item->type = FT_REGULAR;
    }
  }
  *count = used;
  return items;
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

  // The entries are gathered, sorted once, and only then laid out for
  // good: each record takes the place of its sort item, its name copied
  // next to the one before it, and they are inserted in order. Each
  // insertion then runs down the tree's right edge, which stays in cache,
  // and every later pass over the tree walks memory forwards.
  size_t count = 0;
  GStringChunk *scratch = g_string_chunk_new(1 << 16);
  SortItem *items = read_items(dir, scratch, &count);
  if (count > 0) {
    sort_items(items, count);
    static_assert(sizeof(SortItem) == sizeof(FileEntry));
    for (size_t i = 0; i < count; i++) {
      if (i + 8 < count) __builtin_prefetch(items[i + 8].name);
      SortItem item = items[i];
      char *name = g_string_chunk_insert_len(names, item.name, item.len);
      new (&items[i]) FileEntry{name, SEL_NO, item.type, 0};
    }
    FileEntry *entries = std::launder(reinterpret_cast<FileEntry *>(items));
    d->entries = g_tree_new(entry_order);
    for (size_t i = 0; i < count; i++) g_tree_insert(d->entries, &entries[i], nullptr);
  } else {
    g_free(items);
  }
  g_string_chunk_free(scratch);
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

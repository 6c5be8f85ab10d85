// Directory loading: entries with their kinds, sorted under entry_order,
// and the list of directories identified by device and inode.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A range of items still to be sorted: their names agree on their first
// `depth` bytes, and their keys (the next eight bytes) on their first
// `digit` bytes.
struct SortRange {
  SortItem *items;
  size_t n;
  size_t depth;
  int digit;
};

// The ranges waiting to be sorted. They wait here, on the heap, and not in
// nested calls, so that the sort's stack does not grow with the names'
// length or number. Kept for the run.
static GArray *pending = nullptr;

static void push_range(SortItem *items, size_t n, size_t depth, int digit) {
  SortRange range = {items, n, depth, digit};
  g_array_append_val(pending, range);
}

// The items agree on their whole key: unless their names end within it,
// they are to be sorted on the next eight bytes of the names.
static void push_next_key(SortItem *items, size_t n, size_t depth) {
  if (n < 2 || (items[0].key & 0xff) == 0) return;
  depth += 8;
  for (size_t i = 0; i < n; i++) {
    if (i + 8 < n) __builtin_prefetch(items[i + 8].name + depth);
    items[i].key = name_key(items[i].name + depth);
  }
  push_range(items, n, depth, 0);
}

// Few items, too few for a pass over 256 buckets: sorted by key, and each
// run of equal keys left for the next eight bytes.
static void sort_small(SortItem *items, size_t n, size_t depth) {
  std::sort(items, items + n,
            [](const SortItem &a, const SortItem &b) { return a.key < b.key; });
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && items[j].key == items[i].key) j++;
    push_next_key(items + i, j - i, depth);
    i = j;
  }
}

// Sorts one range on the first byte of the keys in which its items
// differ, in place into 256 buckets, and leaves each bucket of more than
// one item as a range of its own.
static void sort_range(SortItem *items, size_t n, size_t depth, int digit) {
  if (n < 64) return sort_small(items, n, depth);
  size_t count[256];
  int shift;
  for (;; digit++) {  // skip the bytes that all the items share
    if (digit == 8) return push_next_key(items, n, depth);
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
    if (count[b] > 1) push_range(items + start, count[b], depth, digit + 1);
}

// Sorts items into strcmp order of their names: a radix sort, most
// significant byte first, on eight bytes of the names at a time, with no
// comparison of whole names at all.
static void sort_by_name(SortItem *items, size_t n) {
  if (!pending) pending = g_array_new(FALSE, FALSE, sizeof(SortRange));
  push_range(items, n, 0, 0);
  while (pending->len > 0) {
    SortRange r = g_array_index(pending, SortRange, pending->len - 1);
    g_array_set_size(pending, pending->len - 1);
    sort_range(r.items, r.n, r.depth, r.digit);
  }
}

// Puts `items` in the order of entry_order: byte order of the names, with
// the directories first under compare_dirs_first.
static void sort_items(SortItem *items, size_t n) {
  SortItem *rest = items;
  if (entry_order == compare_dirs_first) {
    rest = std::partition(items, items + n, [](const SortItem &item) {
      return item.type == FT_DIRECTORY;
    });
    sort_by_name(items, rest - items);
  }
  sort_by_name(rest, items + n - rest);
}

// The names of the directory being read, one after the other in the
// order the stream yields them; kept from one directory to the next, so
// that a small directory costs no allocation of its own for them.
static char *text = nullptr;
static size_t text_allocated = 0;

// The kernel's directory records, read straight into one buffer that is
// kept for the run. Reading them with getdents64 on a descriptor of our
// own, rather than through opendir, spares the fstat and the buffer
// allocation that opendir makes for every directory.
alignas(struct dirent64) static char records[32768];

// Examines the entry `name` of the directory open on `fd` by its own
// status (symbolic links not followed): true with its kind in `*type`, or
// false with FT_REGULAR there, after the warning that names the entry.
static bool examine(int fd, const char *name, FileType *type) {
  struct stat st;
  if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    *type = classify_mode(st.st_mode);
    return true;
  }
  int err = errno;
  g_log(nullptr, G_LOG_LEVEL_WARNING, "Could not stat file \"%s\": %s", name, g_strerror(err));
  *type = FT_REGULAR;
  return false;
}

static bool is_dot(const char *name) { return name[0] == '.' && name[1] == '\0'; }
static bool is_dot_dot(const char *name) {
  return name[0] == '.' && name[1] == '.' && name[2] == '\0';
}

// Whether ".." is among the records from `at` to `end`.
static bool holds_dot_dot(const char *at, const char *end) {
  for (; at < end; at += reinterpret_cast<const struct dirent64 *>(at)->d_reclen)
    if (is_dot_dot(reinterpret_cast<const struct dirent64 *>(at)->d_name)) return true;
  return false;
}

// Reads every entry of the directory open on `fd` into a new array of sort
// items (returned, null when there is none), names into `text`, kinds from
// fstatat on the open directory, in the order the kernel yields them. A
// read error is reported, and the entries read until then are kept.
//
// "." is the directory itself, whose status its caller has read already;
// examining it again can only find out whether the directory may be
// searched, and any entry examined in it proves that. So once one has
// been, "." is a directory without a system call of its own. When "."
// comes first, ".." (which every directory holds) is examined ahead of its
// turn when it stands in the same records; only a success is used, which
// warns of nothing, so the warnings still come in the order of the entries.
static SortItem *read_items(int fd, size_t *count) {
  size_t used = 0, allocated = 0, text_used = 0;
  SortItem *items = nullptr;
  bool searchable = false;     // an entry has been examined
  bool dot_dot_ahead = false;  // ".." was, before its turn: its kind
  FileType dot_dot_type = FT_DIRECTORY;
  for (;;) {
    ssize_t got = getdents64(fd, records, sizeof records);
    if (got <= 0) {
      if (got < 0) warn_errno("Could not read directory: %s");
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const struct dirent64 *de = reinterpret_cast<const struct dirent64 *>(records + at);
      at += de->d_reclen;
      if (used == allocated) {
        allocated = allocated ? allocated * 2 : 16;
        items = g_renew(SortItem, items, allocated);
      }
      SortItem *item = &items[used++];
      item->len = static_cast<uint32_t>(strlen(de->d_name));
      if (text_used + item->len + 1 > text_allocated) {
        text_allocated = std::max(2 * text_allocated, text_used + item->len + 1 + 4096);
        text = static_cast<char *>(g_realloc(text, text_allocated));
      }
      memcpy(text + text_used, de->d_name, item->len + 1);
      text_used += item->len + 1;
      item->key = name_key(de->d_name);

      if (is_dot(de->d_name)) {
        struct stat st;
        if (!searchable && holds_dot_dot(records + at, records + got) &&
            fstatat(fd, "..", &st, AT_SYMLINK_NOFOLLOW) == 0) {
          dot_dot_ahead = searchable = true;
          dot_dot_type = classify_mode(st.st_mode);
        }
        if (searchable) item->type = FT_DIRECTORY;
        else searchable = examine(fd, ".", &item->type);
      } else if (dot_dot_ahead && is_dot_dot(de->d_name)) {
        item->type = dot_dot_type;
        dot_dot_ahead = false;
      } else {
        searchable = examine(fd, de->d_name, &item->type) || searchable;
      }
    }
  }
  // `text` has stopped moving: each name follows the one before it.
  for (size_t i = 0, at = 0; i < used; at += items[i].len + 1, i++) items[i].name = text + at;
  *count = used;
  return used < allocated ? g_renew(SortItem, items, used) : items;
}

Directory *load_directory(char *path, uint64_t dev, uint64_t ino) {
  Directory *d = g_new0(Directory, 1);
  d->path = path;
  d->dev = dev;
  d->ino = ino;

  // Opened as opendir opens a directory.
  int fd = openat(cwd_dirfd(), path_from_cwd(path),
                  O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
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
  SortItem *items = read_items(fd, &count);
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
  }
  d->total = d->hidden = static_cast<int32_t>(count);

  if (close(fd) != 0) warn_errno("Could not close directory: %s");
  return d;
}

// The listed records by device and inode, beside the list, which keeps
// their order. The index follows the list: records linked in since the
// last call, the head included, are indexed when the next call comes, and
// a new head starts the index afresh.
static GHashTable *listed = nullptr;
static Directory *indexed_head = nullptr;
static Directory *indexed_tail = nullptr;

static guint identity_hash(gconstpointer p) {
  const Directory *d = static_cast<const Directory *>(p);
  uint64_t h = (d->ino ^ d->dev * 0x9e3779b97f4a7c15u) * 0x9e3779b97f4a7c15u;
  return static_cast<guint>(h >> 32);
}

static gboolean same_identity(gconstpointer a, gconstpointer b) {
  const Directory *x = static_cast<const Directory *>(a);
  const Directory *y = static_cast<const Directory *>(b);
  return x->dev == y->dev && x->ino == y->ino;
}

// Brings the index up to date with directories; returns the list's tail.
static Directory *index_list() {
  if (!listed) listed = g_hash_table_new(identity_hash, same_identity);
  if (indexed_head != directories) {
    g_hash_table_remove_all(listed);
    indexed_head = directories;
    indexed_tail = nullptr;
  }
  for (Directory *d = indexed_tail ? indexed_tail->next : directories; d; d = d->next) {
    g_hash_table_add(listed, d);
    indexed_tail = d;
  }
  return indexed_tail;
}

Directory *find_or_add_directory(char *path, uint64_t dev, uint64_t ino) {
  Directory *last = index_list();
  Directory probe = {};
  probe.dev = dev;
  probe.ino = ino;
  if (auto *d = static_cast<Directory *>(g_hash_table_lookup(listed, &probe))) {
    g_free(path);
    return d;
  }
  Directory *d = load_directory(path, dev, ino);
  if (last) last->next = d;
  else directories = indexed_head = d;
  g_hash_table_add(listed, d);
  indexed_tail = d;
  return d;
}

// Directory loading: entries with their kinds, sorted under entry_order,
// and the list of directories identified by device and inode.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "dirread.h"
#include "sort.h"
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

// The entries of the directory being read, in the order the stream yields
// them, and their names, one after the other; both kept from one directory
// to the next, so that a directory costs no allocation of its own for them.
static SortItem *items = nullptr;
static size_t items_allocated = 0;
static char *text = nullptr;
static size_t text_allocated = 0;

// The kind of the entry `name` from its status `st`, read by fstatat when
// `examined`; otherwise FT_REGULAR, after the warning that names the entry
// with the error `err` of that fstatat.
static FileType kind_of(const char *name, bool examined, const struct stat &st, int err) {
  if (examined) return classify_mode(st.st_mode);
  g_log(nullptr, G_LOG_LEVEL_WARNING, "Could not stat file \"%s\": %s", name,
        g_strerror(err));
  return FT_REGULAR;
}

// Examines the entry `name` of the directory open on `fd` by its own
// status (symbolic links not followed): true with its kind in `*type`, or
// false with FT_REGULAR there, after the warning that names the entry.
static bool examine(int fd, const char *name, FileType *type) {
  struct stat st;
  bool examined = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  *type = kind_of(name, examined, st, errno);
  return examined;
}

static bool is_dot(const char *name) {
  return name[0] == '.' && name[1] == '\0';
}

// Appends the entry `name` to `items`, its name to `text`.
static SortItem *add_item(const char *name, size_t used, size_t *text_used) {
  if (used == items_allocated) {
    items_allocated = items_allocated ? items_allocated * 2 : 256;
    items = g_renew(SortItem, items, items_allocated);
  }
  SortItem *item = &items[used];
  item->len = static_cast<uint32_t>(strlen(name));
  if (*text_used + item->len + 1 > text_allocated) {
    text_allocated =
        std::max(2 * text_allocated, *text_used + item->len + 1 + 4096);
    text = static_cast<char *>(g_realloc(text, text_allocated));
  }
  memcpy(text + *text_used, name, item->len + 1);
  *text_used += item->len + 1;
  item->key = sort_key(name);
  return item;
}

// Reads every entry of `stream`, whose directory is open on `fd`, into
// `items` (their number returned), names into `text`, kinds from fstatat
// on the open directory. A read error is reported, and the entries read
// until then are kept.
//
// "." is the directory itself, whose status its caller has read already;
// examining it can only find out whether the directory may be searched,
// and any entry examined in it proves that. So "." costs no system call of
// its own once an entry has been examined; until then its examination
// waits for the next entry's, and is made only when that one fails (or
// none follows), ahead of that entry's warning, so that the warnings still
// come in the order of the entries.
static size_t read_items(DirStream *stream, int fd) {
  size_t used = 0, text_used = 0;
  bool searchable = false;        // an entry has been examined
  size_t waiting_dot = SIZE_MAX;  // the item of a "." not yet examined
  int error = 0;
  while (const char *name = dir_reader->next(stream, &error)) {
    SortItem *item = add_item(name, used, &text_used);
    size_t index = used++;
    if (is_dot(name)) {
      item->type = FT_DIRECTORY;
      if (!searchable) waiting_dot = index;
      continue;
    }
    struct stat st;
    bool examined = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    int err = errno;
    if (waiting_dot != SIZE_MAX) {
      if (!examined) examine(fd, ".", &items[waiting_dot].type);
      waiting_dot = SIZE_MAX;
    }
    item->type = kind_of(name, examined, st, err);
    searchable = searchable || examined;
  }
  // A "." still waiting was read before whatever ended the stream.
  if (waiting_dot != SIZE_MAX) examine(fd, ".", &items[waiting_dot].type);
  if (error != 0) {
    g_log(nullptr, G_LOG_LEVEL_WARNING, "Could not read directory: %s",
          g_strerror(error));
  }
  // `text` has stopped moving: each name follows the one before it.
  for (size_t i = 0, at = 0; i < used; at += items[i].len + 1, i++) items[i].name = text + at;
  return used;
}

Directory *load_directory(char *path, uint64_t dev, uint64_t ino) {
  Directory *d = g_new0(Directory, 1);
  d->path = path;
  d->dev = dev;
  d->ino = ino;

  // Opened as opendir opens a directory.
  int fd = openat(cwd_dirfd(), path_from_cwd(path),
                  O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  DirStream stream;
  if (fd < 0 || !dir_reader->open(&stream, fd)) {
    warn_errno("Directory is inaccessible: %s");
    return d;
  }
  if (!names) names = g_string_chunk_new(1 << 16);

  // The entries are gathered, sorted once, and only then laid out for
  // good in one array of their own, in order, each name copied next to
  // the one before it, and inserted in that order. Each insertion then
  // runs down the tree's right edge, which stays in cache, and every later
  // pass over the tree walks memory forwards.
  size_t count = read_items(&stream, fd);
  if (count > 0) {
    sort_items(items, count, entry_order);
    FileEntry *entries = g_new(FileEntry, count);
    for (size_t i = 0; i < count; i++) {
      if (i + 8 < count) __builtin_prefetch(items[i + 8].name);
      const SortItem &item = items[i];
      char *name = g_string_chunk_insert_len(names, item.name, item.len);
      entries[i] = FileEntry{name, SEL_NO, item.type, 0};
    }
    d->entries = g_tree_new(entry_order);
    for (size_t i = 0; i < count; i++) g_tree_insert(d->entries, &entries[i], nullptr);
  }
  d->total = d->hidden = static_cast<int32_t>(count);

  if (dir_reader->close(&stream) != 0)
    warn_errno("Could not close directory: %s");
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

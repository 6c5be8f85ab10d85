// Directory loading: one directory opened, its entries read through the
// build's reader and examined for their kinds, sorted under entry_order,
// laid out as its records and its tree, and the directory closed.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "cwd-lookup.h"
#include "dirread.h"
#include "sort.h"
#include "ztexpand.h"

// Memory that lives until exit, in blocks, where each directory's names and
// records are written once and stay: the directory being read grows an
// open region at the end of the current block; when the block is full, it
// grows, or, when it holds earlier directories too, the region so far
// moves to a new block, in which the rest of the run goes on. A directory
// then costs no allocation of its own, and each name is copied once, from
// the reader's buffer to its place (and once more should its region move).
struct Arena {
  char *block;   // null before the first
  size_t size;   // of the block
  size_t start;  // the open region: [start, used)
  size_t used;
};

// The blocks start small, so that a run among a few entries needs little
// more memory than the program itself (5 entries list under an address
// space limit of 5.2 MiB, as the version output does, where blocks of 8
// MiB taken up front needed 21.2), and grow fourfold, or to twice what
// the region asks, at each growth or move (from 32 KiB and fourfold, 0.4
// million fewer instructions over 50,000 file words than from 16 KiB and
// twofold, the copies of the small blocks in the heap). A block that holds
// the open region alone grows in place, where the allocator can (a large
// one is remapped, not copied); one that earlier directories use stays,
// and keeps of the region only what it had reached, less than the block.
// So a large directory costs the same loaded after a small one as loaded
// first: 1,000,000 entries reached by a word peak at 86.4 bytes an entry,
// and at 86.5 as the working directory (with 8 MiB blocks: 103.4 and 86.8).
static constexpr size_t first_block_size = 32 << 10;
static Arena names_arena = {};    // the names, NUL-terminated
static Arena records_arena = {};  // SortItems, then FileEntry records
// The blocks left behind, which hold the names and records of directories
// loaded before; kept until forget_loaded_entries.
static GPtrArray *left_blocks = nullptr;

// Grows the block of `a`, or moves its open region to a new one, so that
// it has room for `bytes` more.
__attribute__((noinline)) static void arena_grow(Arena *a, size_t bytes) {
  size_t region = a->used - a->start;
  size_t size = std::max({first_block_size, 4 * a->size, 2 * (region + bytes)});
  if (a->start == 0) {  // the block holds the open region alone
    a->block = static_cast<char *>(g_realloc(a->block, size));
    a->size = size;
    return;
  }
  char *block = static_cast<char *>(g_malloc(size));
  memcpy(block, a->block + a->start, region);
  if (!left_blocks) left_blocks = g_ptr_array_new_with_free_func(g_free);
  g_ptr_array_add(left_blocks, a->block);
  *a = Arena{block, size, 0, region};
}

// Room for `bytes` more at the end of the open region of `a`: where they
// go. The region may move; offsets into it stay valid. Inline, with the
// move out of line: called twice for each entry read, it took 3.8
// million of the run's instructions on the bench's directory of 100,000
// entries as a call of its own.
static inline char *arena_room(Arena *a, size_t bytes) {
  if (a->used + bytes > a->size) [[unlikely]]
    arena_grow(a, bytes);
  return a->block + a->used;
}

// The open regions: the items so far, and the names they point into.
static SortItem *open_items() {
  return reinterpret_cast<SortItem *>(records_arena.block +
                                      records_arena.start);
}
static char *open_names() { return names_arena.block + names_arena.start; }

// The kind of each value of the file-type bits (shifted down to 0-15),
// twice: at 2v with none of the three execute bits set, at 2v + 1 with
// any of them.
static constexpr int type_shift = 12;
static_assert(S_IFMT >> type_shift == 0xf, "the file-type bits are 0170000");
static constexpr auto kind_table = [] {
  std::array<FileType, 32> kinds{};
  for (unsigned i = 0; i < kinds.size(); i++) {
    switch ((i >> 1) << type_shift) {
    case S_IFIFO: kinds[i] = FT_FIFO; break;
    case S_IFCHR: kinds[i] = FT_CHAR; break;
    case S_IFDIR: kinds[i] = FT_DIRECTORY; break;
    case S_IFBLK: kinds[i] = FT_BLOCK; break;
    case S_IFREG: kinds[i] = i & 1 ? FT_EXECUTABLE : FT_REGULAR; break;
    case S_IFLNK: kinds[i] = FT_SYMLINK; break;
    case S_IFSOCK: kinds[i] = FT_SOCKET; break;
    default: kinds[i] = FT_REGULAR; break;
    }
  }
  return kinds;
}();

// By the table, in place of a switch over the file-type bits: on the
// bench's directory of 100,000 entries, 0.57 million fewer instructions.
FileType classify_mode(mode_t mode) {
  unsigned type = (mode & S_IFMT) >> type_shift;
  return kind_table[type << 1 | ((mode & 0111) != 0)];
}

static void warn_errno(const char *format) {
  int err = errno;
  g_log(nullptr, G_LOG_LEVEL_WARNING, format, g_strerror(err));
}

// The kind of the entry `name` from its status `st`, read by fstatat when
// `examined`; otherwise FT_REGULAR, after the warning that names the entry
// with the error `err` of that fstatat.
static FileType kind_of(const char *name, bool examined, const struct stat &st,
                        int err) {
  if (examined) return classify_mode(st.st_mode);
  g_log(nullptr, G_LOG_LEVEL_WARNING, "Could not stat file \"%s\": %s", name,
        g_strerror(err));
  return FT_REGULAR;
}

// Examines the directory open on `fd` through its entry ".", by its own
// status: its kind, or FT_REGULAR after the warning that names ".".
static FileType examine_dot(int fd) {
  struct stat st;
  bool examined = fstatat(fd, ".", &st, AT_SYMLINK_NOFOLLOW) == 0;
  return kind_of(".", examined, st, errno);
}

static bool is_dot(const char *name) {
  return name[0] == '.' && name[1] == '\0';
}

// Appends the entry `name` to the open regions: its name, and its item,
// whose kind the caller sets. False, with nothing appended, when the
// directory's names would outgrow the items' offsets.
static bool add_item(const char *name) {
  size_t len = strlen(name) + 1;
  size_t offset = names_arena.used - names_arena.start;
  if (offset + len > UINT32_MAX) return false;
  memcpy(arena_room(&names_arena, len), name, len);
  names_arena.used += len;
  auto *item = reinterpret_cast<SortItem *>(
      arena_room(&records_arena, sizeof(SortItem)));
  records_arena.used += sizeof(SortItem);
  item->name = static_cast<uint32_t>(offset);
  return true;
}

// Reads every entry of `stream`, whose directory is open on `fd`, with its
// kind from fstatat on `fd` (warning for each entry that cannot be
// examined, and for a read error, after which the entries read are kept),
// into the open regions, in stream order. Returns their number.
//
// "." is the directory itself, whose status its caller has read already;
// examining it can only find out whether the directory may be searched,
// and any entry examined in it proves that. So "." costs no system call of
// its own once an entry has been examined; until then its examination
// waits for the next entry's, and is made only when that one fails (or
// none follows), ahead of that entry's warning, so that the warnings still
// come in the order of the entries. This saves one fstatat per directory:
// over 20,000 "dir/" words a run made 60,008 fstatat calls in place of
// 80,009 and took 8-9% less wall time (medians of 40 interleaved runs, on
// tmpfs and ext4), with the same user instructions.
static size_t read_entries(DirStream *stream, int fd) {
  size_t used = 0;
  bool searchable = false;        // an entry has been examined
  size_t waiting_dot = SIZE_MAX;  // the item of a "." not yet examined
  int error = 0;
  while (const char *name = dir_stream_next(stream, &error)) {
    if (!add_item(name)) {
      error = EOVERFLOW;
      break;
    }
    SortItem *items = open_items();
    size_t index = used++;
    if (is_dot(name)) {
      items[index].type = FT_DIRECTORY;
      if (!searchable) waiting_dot = index;
      continue;
    }
    struct stat st;
    bool examined = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    // errno only for the warning: its look-up for every entry took 1.1
    // million instructions on the bench's directory of 100,000 entries.
    int err = examined ? 0 : errno;
    if (waiting_dot != SIZE_MAX) {
      if (!examined) items[waiting_dot].type = examine_dot(fd);
      waiting_dot = SIZE_MAX;
    }
    items[index].type = kind_of(name, examined, st, err);
    searchable = searchable || examined;
  }
  // A "." still waiting was read before whatever ended the stream.
  if (waiting_dot != SIZE_MAX) open_items()[waiting_dot].type = examine_dot(fd);
  if (error != 0) {
    g_log(nullptr, G_LOG_LEVEL_WARNING, "Could not read directory: %s",
          g_strerror(error));
  }
  return used;
}

// The `count` sorted items of the open regions laid out for good as the
// directory's records, where they lie: each record is written over its own
// item and the one before it (a FileEntry is no larger than a SortItem),
// after that item has been read. Closes the regions.
static FileEntry *lay_out_records(size_t count) {
  static_assert(sizeof(FileEntry) <= sizeof(SortItem) &&
                alignof(FileEntry) <= alignof(SortItem));
  SortItem *items = open_items();
  char *names = open_names();
  auto *records = reinterpret_cast<FileEntry *>(items);
  for (size_t i = 0; i < count; i++) {
    SortItem item = items[i];
    new (&records[i]) FileEntry{names + item.name, SEL_NO, item.type, 0};
  }
  size_t end = records_arena.start + count * sizeof(FileEntry);
  records_arena.start = records_arena.used =
      (end + alignof(SortItem) - 1) & ~(alignof(SortItem) - 1);
  names_arena.start = names_arena.used;
  return records;
}

// The order of the trees: the records' places. A directory's records lie
// in one array in the order of entry_order (lay_out_records), so their
// places are that order, which the tree keeps without a look at their
// names; nothing looks a name up in a tree (the word pass searches the
// records themselves, mark.cc), so no other order is needed beside it. On
// the bench's directory of 100,000 entries, 2.9 million fewer
// instructions than a comparison that also served for names.
static gint tree_order(gconstpointer a, gconstpointer b, gpointer) {
  return (a > b) - (a < b);
}

// The same order where the array is small enough that the distance of any
// two of its records, in bytes, is a gint: that distance itself, one
// subtraction. The tree compares about 15 times an insertion on the
// bench's directory of 100,000 entries: 4.4 million fewer instructions
// (1.47 million comparisons) than tree_order.
static gint tree_order_near(gconstpointer a, gconstpointer b, gpointer) {
  return static_cast<gint>(static_cast<const char *>(a) -
                           static_cast<const char *>(b));
}

// Makes the tree of the `count` sorted `records` of `d` its entries. They
// go in breadth first (the middle one, then the middles of the two halves,
// and so on), so that the tree grows in its balanced shape, without the
// rotations that inserting them in order makes: on the bench's directory
// of 100,000 entries, 7 million fewer instructions (5% of the run) and 4%
// less wall time than inserting them in order.
static void make_entries(Directory *d, FileEntry *records, size_t count) {
  bool near = count <= G_MAXINT / sizeof(FileEntry);
  GTree *tree =
      g_tree_new_with_data(near ? tree_order_near : tree_order, nullptr);
  size_t step = 1;
  while (step * 2 <= count) step *= 2;
  for (; step > 0; step /= 2)
    for (size_t i = step - 1; i < count; i += 2 * step)
      g_tree_insert(tree, &records[i], nullptr);
  d->entries = tree;
}

void forget_loaded_entries() {
  if (left_blocks) g_ptr_array_set_size(left_blocks, 0);
  names_arena.start = names_arena.used = 0;
  records_arena.start = records_arena.used = 0;
}

int open_directory(const char *path) {
  // As opendir opens a directory.
  return open_from_cwd(path, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
}

Directory *load_open_directory(char *path, uint64_t dev, uint64_t ino, int fd) {
  Directory *d = g_new0(Directory, 1);
  d->path = path;
  d->dev = dev;
  d->ino = ino;

  DirStream stream;
  if (fd < 0 || !dir_stream_open(&stream, fd)) {
    warn_errno("Directory is inaccessible: %s");
    return d;
  }
  size_t count = read_entries(&stream, fd);
  // The sort reads eight bytes at a time, past the last name too.
  memset(arena_room(&names_arena, 8), 0, 8);
  sort_items(open_items(), count, open_names(), entry_order);
  FileEntry *records = lay_out_records(count);
  if (count > 0) make_entries(d, records, count);
  d->total = d->hidden = static_cast<int32_t>(count);
  if (dir_stream_close(&stream) != 0)
    warn_errno("Could not close directory: %s");
  return d;
}

Directory *load_directory(char *path, uint64_t dev, uint64_t ino) {
  return load_open_directory(path, dev, ino, open_directory(path));
}

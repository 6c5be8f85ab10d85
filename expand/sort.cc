// The entry order: the two comparators, and the entries of a directory
// sorted in their order before they go into its tree.
#include "sort.h"

#include <algorithm>
#include <cstring>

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

// The key of the first eight bytes of `name` (fewer when it is shorter),
// big-endian and zero-padded, so that comparing keys as numbers compares
// those bytes as strcmp does.
static uint64_t sort_key(const char *name) {
  uint64_t key = 0;
  int i = 0;
  for (; i < 8 && name[i]; i++)
    key = key << 8 | static_cast<unsigned char>(name[i]);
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
    items[i].key = sort_key(items[i].name + depth);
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
  for (size_t i = 0; i < n; i++) items[i].key = sort_key(items[i].name);
  push_range(items, n, 0, 0);
  while (pending->len > 0) {
    SortRange r = g_array_index(pending, SortRange, pending->len - 1);
    g_array_set_size(pending, pending->len - 1);
    sort_range(r.items, r.n, r.depth, r.digit);
  }
}

void sort_items(SortItem *items, size_t n, GCompareFunc order) {
  SortItem *rest = items;
  if (order == compare_dirs_first) {
    rest = std::partition(items, items + n, [](const SortItem &item) {
      return item.type == FT_DIRECTORY;
    });
    sort_by_name(items, rest - items);
  }
  sort_by_name(rest, items + n - rest);
}

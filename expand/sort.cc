// The entry order: the two comparators, and the entries of a directory
// sorted in their order before they go into its tree.
#include "sort.h"

#include <algorithm>
#include <bit>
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
// those bytes as strcmp does. Reads the eight bytes at `name` in one load
// (sort_items' names allow it) and clears those after the first NUL:
// about a quarter of the instructions of a loop over the bytes.
static uint64_t sort_key(const char *name) {
  uint64_t key;
  memcpy(&key, name, sizeof key);
  if constexpr (std::endian::native == std::endian::little)
    key = __builtin_bswap64(key);
  // The high bit of each byte of `nul` is set where that byte of the key
  // is 0; the first of them ends the name.
  constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7full;
  uint64_t nul = ~(((key & low7) + low7) | key | low7);
  if (nul != 0) key &= ~(~uint64_t{0} >> std::countl_zero(nul) / 8 * 8);
  return key;
}

// A range of items still to be sorted: their names agree on their first
// `depth` bytes, and their keys hold the next eight bytes.
struct SortRange {
  SortItem *items;
  size_t n;
  size_t depth;
};

// The ranges waiting to be sorted. They wait here, on the heap, and not in
// nested calls, so that the sort's stack does not grow with the names'
// length or number. Kept for the run.
static GArray *pending = nullptr;

static void push_range(SortItem *items, size_t n, size_t depth) {
  SortRange range = {items, n, depth};
  g_array_append_val(pending, range);
}

// The items, whose names lie in `names`, agree on their whole key: unless
// their names end within it, they are to be sorted on the next eight bytes
// of the names.
static void push_next_key(SortItem *items, size_t n, const char *names,
                          size_t depth) {
  // Whether they end is read from a name, not from the key, which
  // packed_sort may have packed.
  if (n < 2 || (sort_key(names + items[0].name + depth) & 0xff) == 0) return;
  depth += 8;
  for (size_t i = 0; i < n; i++)
    items[i].key = sort_key(names + items[i].name + depth);
  push_range(items, n, depth);
}

// The items, sorted by key, each run of equal keys among them left for
// the next eight bytes. Most keys differ from the next one's, and the
// loop for them compares neighbours alone: on the bench's directories of
// 100,000 entries, 0.8 million fewer instructions (mixed names; 0.6,
// random names) than a run's end sought from each item.
static void push_equal_runs(SortItem *items, size_t n, const char *names,
                            size_t depth) {
  for (size_t i = 0; i + 1 < n; i++) {
    if (items[i + 1].key != items[i].key) continue;
    size_t j = i + 2;
    while (j < n && items[j].key == items[i].key) j++;
    push_next_key(items + i, j - i, names, depth);
    i = j - 1;
  }
}

// Few items, too few for a pass over 256 buckets: sorted by key, and each
// run of equal keys left for the next eight bytes. (Up to 255 items, as
// sort_range hands them here, the run took 4.5 million fewer instructions
// on the bench's directory of 100,000 entries than up to 63.)
static void sort_small(SortItem *items, size_t n, const char *names,
                       size_t depth) {
  // Items that agree on their whole key need no sort on it. (On the
  // bench's directory of 100,000 entries, 200 such ranges of 25,000 items
  // in all: 1.3 million fewer instructions.)
  size_t same = 1;
  while (same < n && items[same].key == items[0].key) same++;
  if (same == n) return push_next_key(items, n, names, depth);
  // By key: straight insertion up to 16 items, as in a directory of a few
  // entries, where std::sort's setup costs more (over 20,000 "dir/" words,
  // each a directory of 2 entries, 0.65 million fewer instructions).
  if (n <= 16) {
    for (size_t i = 1; i < n; i++) {
      SortItem item = items[i];
      size_t j = i;
      for (; j > 0 && items[j - 1].key > item.key; j--) items[j] = items[j - 1];
      items[j] = item;
    }
  } else {
    std::sort(items, items + n, [](const SortItem &a, const SortItem &b) {
      return a.key < b.key;
    });
  }
  push_equal_runs(items, n, names, depth);
}

// Counts into `count[p]` the items' key bytes at `shifts[p]`, for each of
// the P passes of lsd_sort, and copies the items to `copy` unless it is
// null. P is fixed for each build of it, so that the loop over the passes
// unrolls: 1.3 million fewer instructions on the bench's directory of
// 100,000 entries than one loop for any number of passes.
template <int P>
static void count_bytes(const SortItem *items, size_t n, const int *shifts,
                        uint32_t (*count)[256], SortItem *copy) {
  int s[P];
  for (int p = 0; p < P; p++) s[p] = shifts[p];
  for (size_t i = 0; i < n; i++) {
    uint64_t key = items[i].key;
    if (copy) copy[i] = items[i];
    for (int p = 0; p < P; p++) count[p][key >> s[p] & 0xff]++;
  }
}

// Sorts `items[0..n-1]` by key, stably, one byte at a time from the least
// significant, on the bytes in which keys differ alone (those set in
// `differ`, five at most), through `spare`, which has room for `n` items.
static void lsd_sort(SortItem *items, size_t n, uint64_t differ,
                     SortItem *spare) {
  int shifts[8];
  int passes = 0;
  for (int shift = 0; shift < 64; shift += 8)
    if (differ >> shift & 0xff) shifts[passes++] = shift;
  uint32_t count[8][256];
  memset(count, 0, passes * sizeof count[0]);
  // With an odd number of passes the items start from the spare room, so
  // that the last pass puts them back in place; the loop that counts
  // copies them there.
  bool odd = passes % 2 != 0;
  SortItem *copy = odd ? spare : nullptr;
  switch (passes) {
  case 1: count_bytes<1>(items, n, shifts, count, copy); break;
  case 2: count_bytes<2>(items, n, shifts, count, copy); break;
  case 3: count_bytes<3>(items, n, shifts, count, copy); break;
  case 4: count_bytes<4>(items, n, shifts, count, copy); break;
  default: count_bytes<5>(items, n, shifts, count, copy); break;
  }
  SortItem *from = odd ? spare : items, *to = odd ? items : spare;
  for (int p = 0; p < passes; p++) {
    uint32_t at = 0;
    for (uint32_t &c : count[p]) {
      uint32_t here = c;
      c = at;
      at += here;
    }
    int shift = shifts[p];
    uint32_t *next = count[p];
    for (size_t i = 0; i < n; i++)
      to[next[from[i].key >> shift & 0xff]++] = from[i];
    std::swap(from, to);
  }
}

// The largest digit of packed_sort, in bits.
static constexpr int packed_digit_max = 11;

// Packs the keys of `items[0..n-1]` into `to` (which may be `items`): the
// bits of each key at `mask[b]` after a shift right by `shift[b]`, for the
// K bytes of packed_sort; and counts into `count[0]` and `count[1]` the
// packed keys' low `digit` bits and the bits above them. K is fixed for
// each build of it, so that the loop over the bytes unrolls.
template <int K>
static void pack_keys(const SortItem *items, size_t n, const int *shift,
                      const uint64_t *mask, int digit,
                      uint32_t (*count)[1 << packed_digit_max], SortItem *to) {
  int s[K];
  uint64_t m[K];
  for (int b = 0; b < K; b++) s[b] = shift[b], m[b] = mask[b];
  uint64_t low = (uint64_t{1} << digit) - 1;
  for (size_t i = 0; i < n; i++) {
    SortItem item = items[i];
    uint64_t packed = 0;
    for (int b = 0; b < K; b++) packed |= item.key >> s[b] & m[b];
    count[0][packed & low]++;
    count[1][packed >> digit]++;
    item.key = packed;
    to[i] = item;
  }
}

// Sorts `items[0..n-1]` by key, stably, as lsd_sort does, where that is
// cheaper on the keys packed: within each of the `bytes` bytes in which
// keys differ (those set in `differ`, five at most), the bits above the
// highest that differs are the same in every key, so each byte's bits up
// to that one, packed side by side, compare as the keys do, and equal
// keys pack equal. A digit of a number, 0-9, packs into 4 bits; the
// packed keys are sorted in one or two passes of up to 11 bits each, in
// place of a pass for each byte. Leaves the items with their packed keys,
// through `spare`, which has room for `n` items. False, having done
// nothing, where the packed keys would take as many passes as the bytes,
// or more buckets than items. (On the bench's directory of 100,000 mixed
// names, whose numbers differ in five digits: two passes in place of
// five, and the sort's 18.4 million instructions 16.8; on random names,
// 14.7 million 14.4.)
static bool packed_sort(SortItem *items, size_t n, uint64_t differ, int bytes,
                        SortItem *spare) {
  int shift[8];
  uint64_t mask[8];
  int k = 0, bits = 0;
  for (int at = 0; at < 64; at += 8) {
    unsigned differs = differ >> at & 0xff;
    if (differs == 0) continue;
    int width = std::bit_width(differs);
    shift[k] = at - bits;
    mask[k] = ((uint64_t{1} << width) - 1) << bits;
    bits += width;
    k++;
  }
  int passes = bits <= packed_digit_max ? 1 : 2;
  if (passes >= bytes || bits > 2 * packed_digit_max) return false;
  int digit = (bits + passes - 1) / passes;
  size_t buckets = size_t{1} << digit;
  if (buckets > n) return false;
  static uint32_t count[2][1 << packed_digit_max];
  memset(count[0], 0, buckets * sizeof count[0][0]);
  memset(count[1], 0, buckets * sizeof count[1][0]);
  // With one pass the items start from the spare room, so that the pass
  // puts them back in place.
  SortItem *from = passes == 1 ? spare : items;
  switch (k) {
  case 1: pack_keys<1>(items, n, shift, mask, digit, count, from); break;
  case 2: pack_keys<2>(items, n, shift, mask, digit, count, from); break;
  case 3: pack_keys<3>(items, n, shift, mask, digit, count, from); break;
  case 4: pack_keys<4>(items, n, shift, mask, digit, count, from); break;
  default: pack_keys<5>(items, n, shift, mask, digit, count, from); break;
  }
  SortItem *to = passes == 1 ? items : spare;
  uint64_t low = buckets - 1;
  for (int p = 0; p < passes; p++) {
    uint32_t *next = count[p];
    uint32_t at = 0;
    for (size_t b = 0; b < buckets; b++) {
      uint32_t here = next[b];
      next[b] = at;
      at += here;
    }
    int by = p * digit;
    for (size_t i = 0; i < n; i++)
      to[next[from[i].key >> by & low]++] = from[i];
    std::swap(from, to);
  }
  return true;
}

// Sorts one range, of 256 items or more, on the bytes of the keys in which
// its items differ. `spare` has room for the range.
static void sort_range(SortItem *items, size_t n, const char *names,
                       size_t depth, SortItem *spare) {
  if (n < 256) return sort_small(items, n, names, depth);
  // The bytes that all the items share are skipped: one pass finds the
  // first byte of the keys in which any two differ. (A count over the
  // buckets for each shared byte took 2.6 million more instructions, a
  // tenth of the sort's, on the bench's directory of 100,000 entries.)
  uint64_t differ = 0;
  for (size_t i = 1; i < n; i++) differ |= items[i].key ^ items[0].key;
  if (differ == 0) return push_next_key(items, n, names, depth);
  // When three bytes or more are shared, the keys are taken again from
  // the first that is not, so that they hold as many of the bytes that
  // tell the names apart as they can (as in the bench's names, a stem
  // and a number: 1.8 million fewer instructions on its directory of
  // 100,000 entries, 22.6 million in place of 24.4).
  int shared = std::countl_zero(differ) / 8;
  if (shared >= 3) {
    depth += shared;
    for (size_t i = 0; i < n; i++)
      items[i].key = sort_key(names + items[i].name + depth);
    differ = 0;
    for (size_t i = 1; i < n; i++) differ |= items[i].key ^ items[0].key;
  }
  // Keys that differ in five bytes or fewer are sorted on those bytes
  // alone, least significant first, and each run of equal keys left for
  // the next eight bytes: a number of a few digits after a stem costs a
  // pass for each digit, where the buckets of the first byte, 10 of them
  // for a digit, leave ranges of fewer items to sort again and again (on
  // the bench's directory of 100,000 entries, 20.3 million instructions
  // in place of 22.6; on random names, whose keys differ in every byte,
  // nothing changes).
  int bytes = 0;
  for (int b = 0; b < 64; b += 8) bytes += (differ >> b & 0xff) != 0;
  if (bytes <= 5) {
    if (!packed_sort(items, n, differ, bytes, spare))
      lsd_sort(items, n, differ, spare);
    return push_equal_runs(items, n, names, depth);
  }
  // Otherwise, in place into the 256 buckets of the first byte in which
  // they differ, each bucket of more than one item left as a range.
  int shift = 56 - std::countl_zero(differ) / 8 * 8;
  size_t count[256] = {};
  for (size_t i = 0; i < n; i++) count[items[i].key >> shift & 0xff]++;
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
    if (count[b] > 1) push_range(items + start, count[b], depth);
}

// Sorts items into strcmp order of their names: a radix sort, most
// significant byte first, on eight bytes of the names at a time, with no
// comparison of whole names at all.
static void sort_by_name(SortItem *items, size_t n, const char *names,
                         SortItem *spare) {
  if (!pending) pending = g_array_new(FALSE, FALSE, sizeof(SortRange));
  // The whole range sorted at once, not by way of the pending ranges: over
  // 20,000 "dir/" words, each a directory of 2 entries, 3 million fewer
  // instructions.
  if (n < 2) return;
  // Two items, as in a directory of "." and ".." alone, by one comparison
  // of their names: over 20,000 "dir/" words, 2.3 million fewer
  // instructions (83.4 million in place of 85.8).
  if (n == 2) {
    if (strcmp(names + items[0].name, names + items[1].name) > 0)
      std::swap(items[0], items[1]);
    return;
  }
  for (size_t i = 0; i < n; i++) items[i].key = sort_key(names + items[i].name);
  sort_range(items, n, names, 0, spare);
  while (pending->len > 0) {
    SortRange r = g_array_index(pending, SortRange, pending->len - 1);
    g_array_set_size(pending, pending->len - 1);
    sort_range(r.items, r.n, names, r.depth, spare);
  }
}

void sort_items(SortItem *items, size_t n, const char *names,
                GCompareFunc order) {
  // Room for lsd_sort, for the run of this sort alone: a large
  // directory's items take it only until their tree is made.
  SortItem *spare = n >= 256 ? g_new(SortItem, n) : nullptr;
  SortItem *rest = items;
  if (order == compare_dirs_first) {
    rest = std::partition(items, items + n, [](const SortItem &item) {
      return item.type == FT_DIRECTORY;
    });
    sort_by_name(items, rest - items, names, spare);
  }
  sort_by_name(rest, items + n - rest, names, spare);
  g_free(spare);
}

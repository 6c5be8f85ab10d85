// The entry order: the two orders of entry_order (compare_by_name and
// compare_dirs_first, declared in ztexpand.h) and the sort of a
// directory's entries in that order before they go into its tree, a radix
// sort on the names' bytes. The sort is there for speed: on the bench's
// directory of 100,000 entries it ran 25.7 million instructions (16.8 now)
// where std::sort of the same items comparing their names with strcmp ran
// 76.1 million, and the run as a whole 28% fewer instructions (131 million
// in place of 181) and 7% less wall time (median of 40 interleaved runs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ztexpand.h"

/// An entry while its directory is read and sorted: small, for the sort
/// moves it. Its name is `name` bytes into the directory's names.
struct SortItem {
  uint64_t key;   // the sort's own: eight bytes of the name
  uint32_t name;  // offset of the NUL-terminated name
  FileType type;
};

/// Puts `items[0..n-1]`, whose names lie in `names`, each of them followed
/// by at least seven bytes that may be read (the next names, or padding
/// after the last), in the order of
/// `order`, which is compare_by_name or compare_dirs_first: byte order of
/// the names, with the FT_DIRECTORY items first under compare_dirs_first.
/// Sets and overwrites the keys; the caller need not set them. Its stack
/// does not grow with the names.
void sort_items(SortItem *items, size_t n, const char *names,
                GCompareFunc order);

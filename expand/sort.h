// The sort of a directory's entries before they go into its tree: a radix
// sort on the names' bytes, in the order of compare_by_name or
// compare_dirs_first. It is there for speed: measured 4-8% faster than a
// comparison sort on 83,000 entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ztexpand.h"

/// An entry while its directory is read and sorted. `key` holds eight
/// bytes of the name, big-endian and zero-padded (sort_key), so that
/// comparing keys as numbers compares those bytes as strcmp does.
struct SortItem {
  uint64_t key;      // sort_key(name) when handed to sort_items
  const char *name;  // NUL-terminated, `len` bytes
  uint32_t len;
  FileType type;
};

/// The key of the first eight bytes of `name` (fewer when it is shorter).
uint64_t sort_key(const char *name);

/// Puts `items[0..n-1]` (keys from sort_key) in the order of `order`,
/// which is compare_by_name or compare_dirs_first: byte order of the
/// names, with the FT_DIRECTORY items first under compare_dirs_first.
/// Overwrites the keys. Its stack does not grow with the names.
void sort_items(SortItem *items, size_t n, GCompareFunc order);

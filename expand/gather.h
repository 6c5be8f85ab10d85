// Gathering one directory's entries: the stream read to its end, each
// entry examined for its kind, into a scratch buffer that the next
// directory reuses.
#pragma once

#include <cstddef>

#include "dirread.h"
#include "sort.h"

/// Reads every entry of `stream`, whose directory is open on `fd`, with its
/// kind from fstatat on `fd` (warning for each entry that cannot be
/// examined, and for a read error, after which the entries read are kept).
/// Returns their number; *items points to them, in stream order, keys from
/// sort_key, until the next call.
size_t gather_entries(DirStream *stream, int fd, SortItem **items);

// The descriptor from which the *at calls look up names below a directory.
#pragma once

/// Opens a descriptor that names the directory `path`, for the *at calls
/// alone, asking as little of it as the platform allows: O_PATH (no
/// permission on the directory), else O_SEARCH (search permission), else
/// O_RDONLY with O_DIRECTORY (read permission). Close-on-exec. -1 with
/// errno set when it cannot be opened; callers then use whole paths. A
/// lookup through it needs what the same lookup by the whole path needs,
/// search permission on the directory included (which an O_SEARCH
/// descriptor proved when it was opened).
int open_lookup_fd(const char *path);

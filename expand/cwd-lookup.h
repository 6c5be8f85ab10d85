// Reaching paths from the working directory: a descriptor open on it, from
// which the *at calls look up what lies below it, so that the kernel walks
// only the components below it; whole paths from AT_FDCWD without it.
#pragma once

/// open_lookup_fd(cwd) once the working directory is known; -1 until
/// then, or when it could not be opened; AT_FDCWD once open_from_cwd has
/// closed it to free a descriptor.
extern int cwd_fd;

/// Opens cwd_fd on cwd, which must be known. When the open fails the
/// directories are reached by their whole paths.
void open_cwd_fd();

/// The text by which the *at system calls, given cwd_dirfd(), reach the
/// absolute `path`: the part after cwd and "/" when `path` lies below cwd,
/// else `path` whole, cwd itself included (a pointer into `path`). The
/// kernel then walks only the components below the working directory.
/// Every path is whole while cwd_fd is -1.
const char *path_from_cwd(const char *path);

/// The descriptor for those calls: cwd_fd, or AT_FDCWD while it is -1
/// (or AT_FDCWD itself).
int cwd_dirfd();

/// openat(cwd_dirfd(), path_from_cwd(path), flags) for the absolute
/// `path`. When no descriptor is left (EMFILE, ENFILE) while cwd_fd is
/// open, closes cwd_fd, sets it to AT_FDCWD and tries once more: from then
/// on the paths below the working directory are looked up relative to the
/// process's working directory, which must be cwd. -1 with errno set on
/// failure: after a failed retry, the retry's own error.
int open_from_cwd(const char *path, int flags);

/// Opens a descriptor that names the directory `path`, for the *at calls
/// alone, asking as little of it as the platform allows: O_PATH (no
/// permission on the directory), else O_SEARCH (search permission), else
/// O_RDONLY with O_DIRECTORY (read permission). Close-on-exec. -1 with
/// errno set when it cannot be opened; callers then use whole paths. A
/// lookup through it needs what the same lookup by the whole path needs,
/// search permission on the directory included (which an O_SEARCH
/// descriptor proved when it was opened).
int open_lookup_fd(const char *path);

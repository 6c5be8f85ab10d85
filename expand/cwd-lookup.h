// Reaching paths from the working directory: a descriptor open on it, from
// which the *at calls look up what lies below it, so that the kernel walks
// only the components below it; whole paths from AT_FDCWD without it.
#pragma once

/// open_lookup_fd(cwd) once the working directory is known; -1 until
/// then, or when it could not be opened.
extern int cwd_fd;

/// Opens cwd_fd on cwd, which must be known. When the open fails the
/// directories are reached by their whole paths.
void open_cwd_fd();

/// The text by which the *at system calls, given cwd_dirfd(), reach the
/// absolute `path`: the part after cwd and "/" when `path` lies below cwd,
/// else `path` whole, cwd itself included (a pointer into `path`). The
/// kernel then walks only the components below the working directory.
const char *path_from_cwd(const char *path);

/// The descriptor for those calls: cwd_fd, or AT_FDCWD while it is -1 (and
/// path_from_cwd gives back every path whole).
int cwd_dirfd();

/// openat(cwd_dirfd(), path_from_cwd(path), flags) for the absolute
/// `path`. When no descriptor is left (EMFILE, ENFILE) while cwd_fd is
/// open, closes cwd_fd, so that every path is whole from then on, and
/// tries once more. -1 with errno set on failure.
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

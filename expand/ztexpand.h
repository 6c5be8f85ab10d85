// ztexpand: the records, enumerations and run-wide settings shared by the
// phases of one run (options, directory loading, marking, listing).
#pragma once

#include <glib.h>

#include <sys/types.h>
#include <cstddef>
#include <cstdint>

/// Kind of a directory entry; the listing prints it as one letter.
enum FileType : uint8_t {
  FT_REGULAR = 0,     // also: status unreadable, or a kind not listed here
  FT_EXECUTABLE = 1,  // regular file with an execute bit set
  FT_DIRECTORY = 2,
  FT_BLOCK = 3,
  FT_CHAR = 4,
  FT_FIFO = 5,
  FT_SOCKET = 6,
  FT_SYMLINK = 7,  // the link itself, never its target
};

/// How far the command words name an entry.
enum Selection : uint8_t {
  SEL_YES = 0,      // a word names the entry exactly
  SEL_NO = 1,       // nothing names or begins it; every new entry
  SEL_PARTIAL = 2,  // a word's last component is a proper prefix of the name
};

/// Order of the directory blocks in the listing.
enum ListOrder : uint32_t {
  ORDER_AS_FOUND = 0,   // working directory, then the others as added
  ORDER_REVERSED = 1,   // the whole list backwards
  ORDER_CWD_FIRST = 2,  // working directory, then the others backwards
};

/// One entry of a directory. `selection`, `type` and `shown` take a byte
/// each (their enumerations are 8-bit), not a 32-bit word: the record is
/// then two words, 16 bytes on a 64-bit system in place of 24 (a directory
/// of a million entries holds 16 MB of records, not 24), and load_directory
/// writes each record over its 16-byte sort item (directory.cc). Whoever
/// widens one of them meets the assert below.
struct FileEntry {
  char *name;  // as the directory stream gave it; lives until exit
  Selection selection;
  FileType type;
  uint8_t shown;  // 1 when the listing prints the entry
};
static_assert(sizeof(FileEntry) <= 2 * sizeof(char *),
              "FileEntry is two words: a name and three bytes");

/// One listed directory.
struct Directory {
  char *path;  // owned; absolute, not canonical; rewritten for display
               // in place
  uint64_t dev;
  uint64_t ino;
  int32_t selected;  // entries in SEL_YES
  int32_t total;     // entries read from the directory stream
  int32_t hidden;    // entries whose shown is 0
  GTree *entries;    // FileEntry keys under entry_order; null when none
  uint32_t is_cwd;
  Directory *next;         // the list's next record; set by dirlist.cc alone
  const char *match_name;  // borrowed: last component of the word being marked
  uint64_t match_len;
};

/// One mask pattern.
struct Mask {
  char *pattern;  // points into split's one copy of the mask string
  int dir_only;   // 1: applies to FT_DIRECTORY entries only
};

// Run-wide settings, fixed at start-up and read by the later phases.
extern ListOrder list_order;      // ORDER_AS_FOUND unless "-a"/"-p"
extern GCompareFunc entry_order;  // compare_by_name unless "-w"/"-l"
extern Mask **masks;              // null-terminated; set once by split
extern char *cwd;                 // the working directory's path
extern size_t cwd_len;            // strlen(cwd)
extern Directory *directories;    // head: the working directory (dirlist.cc)

// ---- options.cc: command line ----

/// Index of the first of argv[1..argc-1] that is exactly "--"; 0 when none.
int find_separator(int argc, char *const argv[]);

/// Reads the option words `words[0..count-1]` left to right, setting
/// list_order, entry_order and *mask ("-m" takes the next word). Returns
/// true as soon as "-v" or "-V" is read; later words are then not read.
bool read_options(char *const words[], int count, const char **mask);

/// Writes the two version lines to standard output (write_output).
void print_version();

// ---- split.cc: mask string ----

/// Cuts a copy of `mask` into a new null-terminated array of Mask records
/// (see the manual page for the token rules). `mask` is not modified.
/// Precondition "mask != NULL"; on failure returns null.
Mask **split(const char *mask);

// ---- workdir.cc: working directory ----

/// Learns cwd and cwd_len, loads the working directory and makes it the
/// head of directories. On failure logs a critical message and returns
/// false; nothing has been written to standard output.
bool load_working_directory();

// ---- sort.cc: the entry order ----

/// Byte order of the names (strcmp). Takes two FileEntry pointers.
int compare_by_name(gconstpointer a, gconstpointer b);

/// FT_DIRECTORY entries first, each group by compare_by_name.
int compare_dirs_first(gconstpointer a, gconstpointer b);

// ---- directory.cc: directory loading ----

/// Maps a mode from lstat/fstatat to its FileType.
FileType classify_mode(mode_t mode);

/// Reads the directory at `path` (taken over) into a new record, never
/// null, not in the directory list. dev/ino are from stat of `path`.
/// Problems are logged as warnings; the record is returned all the same.
/// The entries' records lie in one array in the order of their tree, which
/// orders them by their places in it.
Directory *load_directory(char *path, uint64_t dev, uint64_t ino);

/// Opens the directory at `path` as load_directory opens it, for
/// load_open_directory: a descriptor, or -1 with errno set.
int open_directory(const char *path);

/// load_directory of the directory that `fd`, from open_directory, is open
/// on (taken over). With `fd` -1, the record of a directory that could not
/// be opened, after the warning that names errno, which must still be the
/// open's.
Directory *load_open_directory(char *path, uint64_t dev, uint64_t ino, int fd);

/// Frees the names and records of every directory loaded so far (their
/// memory is used again), for a caller that loads directories over and
/// over, such as the fuzz target: the trees that hold them must have been
/// destroyed, and no load may be under way. The program never calls it.
void forget_loaded_entries();

// ---- dirlist.cc: the directory list ----

/// Appends `d`, which is in no list and whose dev and ino no listed record
/// has, at the tail of directories (as its head when the list is empty),
/// and indexes it. The one way a record enters the list.
void add_directory(Directory *d);

/// The record of directories with this dev and ino, or null.
Directory *find_directory(uint64_t dev, uint64_t ino);

/// The record of directories with this dev and ino, or a newly loaded one
/// appended at the tail. Takes over `path` in both cases (freed when a
/// record is found).
Directory *find_or_add_directory(char *path, uint64_t dev, uint64_t ino);

/// Empties the directory list and its index, as before the first directory
/// was added; the records are not freed.
void forget_directories();

// ---- paths.cc: path texts ----

/// A new string: runs of "/" collapsed to one, then one trailing "/"
/// removed from a result of at least 2 characters.
char *normalize_path(const char *text);

/// A new string: runs of "/" collapsed to one; nothing else changed.
char *collapse_slashes(const char *text);

/// A new string: the absolute path of the directory holding what `text`
/// names; relative texts are taken from cwd. Components are kept as they stand.
char *resolve_dir(const char *text);

/// The last component of a normalized text, "/" for "/": a pointer into
/// `text`, not a copy, for the word pass needs it only while it marks the
/// word's directory (a copy for each word took 22.8 million instructions,
/// 19% of the run, over 50,000 file words).
const char *base_name(const char *text);

// ---- mark.cc: selection and mask marking ----

/// Marks the entries that words[1..count-1] name or begin, adding the
/// directories they lie in (and name, for a word ending in "/").
void mark_words(char *const words[], int count);

/// Visitor in g_tree_foreach's form, which mark_words applies to each entry
/// of the run that a word names or begins: `key` a FileEntry, `data` its
/// Directory, whose match_name/match_len are set. Marks the entry if its
/// name begins with match_name (the one test of it that decides its mark).
/// Always returns FALSE.
gboolean mark_selection(gpointer key, gpointer value, gpointer data);

/// Shows, in every listed directory, the entries that a mask matches.
void mask_directories();

/// g_tree_foreach visitor: `key` a FileEntry, `data` its Directory; shows
/// the entry if it is not SEL_YES and a mask matches. Always returns FALSE.
gboolean apply_masks(gpointer key, gpointer value, gpointer data);

// ---- listing.cc: output ----

/// Rewrites each directory's path under $HOME to begin with "~".
void abbreviate_home();

/// Writes the framed listing to standard output in list_order.
void print_listing();

/// Writes `len` bytes of `text` to standard output. The output of the
/// calls of this section passes through one buffer, which leaves in large
/// writes, waiting (poll for POLLOUT) while a non-blocking descriptor is
/// full, so that a temporary condition never cuts the output. print_listing
/// and write_output have handed all of it to the descriptor before they
/// return; print_directory and print_file, which print_listing calls, leave
/// it in the buffer. After a failed write nothing more is written; a closed
/// pipe still raises SIGPIPE.
void write_output(const char *text, size_t len);

/// Hands what is left in the buffer to the descriptor, and reports on what
/// the calls of this section wrote, after print_listing or print_version.
/// False, after the critical message "Could not write
/// <what>: <cause>", when any of it was not written. The cause is the
/// errno of the write that failed, kept when it failed, so nothing needs
/// errno zeroed or left untouched between the writes and this call.
bool finish_output(const char *what);

/// Writes the block of one directory into the buffer: header line and
/// shown entries (print_file).
void print_directory(Directory *directory);

/// g_tree_foreach visitor: writes the line of the FileEntry `key` into the
/// buffer if it is shown. `value` and `data` are unused. Always returns
/// FALSE.
gboolean print_file(gpointer key, gpointer value, gpointer data);

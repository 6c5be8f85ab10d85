// The entries of the directory being read, gathered from its stream with
// their kinds, in the order the stream yields them.
#include "gather.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

// Scratch, kept from one directory to the next, so that a directory costs
// no allocation of its own for them: the entries, and their names one
// after the other. load_directory copies the names it keeps elsewhere.
static SortItem *scratch_items = nullptr;
static size_t scratch_items_allocated = 0;
static char *scratch_names = nullptr;
static size_t scratch_names_allocated = 0;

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

// Examines the entry `name` of the directory open on `fd` by its own
// status (symbolic links not followed): true with its kind in `*type`, or
// false with FT_REGULAR there, after the warning that names the entry.
static bool examine(int fd, const char *name, FileType *type) {
  struct stat st;
  bool examined = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  *type = kind_of(name, examined, st, errno);
  return examined;
}

static bool is_dot(const char *name) {
  return name[0] == '.' && name[1] == '\0';
}

// Appends the entry `name` to scratch_items, its name to scratch_names.
static SortItem *add_item(const char *name, size_t used, size_t *names_used) {
  if (used == scratch_items_allocated) {
    scratch_items_allocated =
        scratch_items_allocated ? scratch_items_allocated * 2 : 256;
    scratch_items = g_renew(SortItem, scratch_items, scratch_items_allocated);
  }
  SortItem *item = &scratch_items[used];
  item->len = static_cast<uint32_t>(strlen(name));
  if (*names_used + item->len + 1 > scratch_names_allocated) {
    scratch_names_allocated = std::max(2 * scratch_names_allocated,
                                       *names_used + item->len + 1 + 4096);
    scratch_names =
        static_cast<char *>(g_realloc(scratch_names, scratch_names_allocated));
  }
  memcpy(scratch_names + *names_used, name, item->len + 1);
  *names_used += item->len + 1;
  item->key = sort_key(name);
  return item;
}

// "." is the directory itself, whose status its caller has read already;
// examining it can only find out whether the directory may be searched,
// and any entry examined in it proves that. So "." costs no system call of
// its own once an entry has been examined; until then its examination
// waits for the next entry's, and is made only when that one fails (or
// none follows), ahead of that entry's warning, so that the warnings still
// come in the order of the entries. This saves one fstatat per directory:
// measured 5-7% of a run over 20,000 "dir/" words.
size_t gather_entries(DirStream *stream, int fd, SortItem **items) {
  size_t used = 0, names_used = 0;
  bool searchable = false;        // an entry has been examined
  size_t waiting_dot = SIZE_MAX;  // the item of a "." not yet examined
  int error = 0;
  while (const char *name = dir_reader->next(stream, &error)) {
    SortItem *item = add_item(name, used, &names_used);
    size_t index = used++;
    if (is_dot(name)) {
      item->type = FT_DIRECTORY;
      if (!searchable) waiting_dot = index;
      continue;
    }
    struct stat st;
    bool examined = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    int err = errno;
    if (waiting_dot != SIZE_MAX) {
      if (!examined) examine(fd, ".", &scratch_items[waiting_dot].type);
      waiting_dot = SIZE_MAX;
    }
    item->type = kind_of(name, examined, st, err);
    searchable = searchable || examined;
  }
  // A "." still waiting was read before whatever ended the stream.
  if (waiting_dot != SIZE_MAX)
    examine(fd, ".", &scratch_items[waiting_dot].type);
  if (error != 0) {
    g_log(nullptr, G_LOG_LEVEL_WARNING, "Could not read directory: %s",
          g_strerror(error));
  }
  // scratch_names has stopped moving: each name follows the one before it.
  for (size_t i = 0, at = 0; i < used; at += scratch_items[i].len + 1, i++)
    scratch_items[i].name = scratch_names + at;
  *items = scratch_items;
  return used;
}

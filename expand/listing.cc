// The listing on standard output: home abbreviation, the framed blocks.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ztexpand.h"

// Selection characters, then type characters (index 3 + type).
static constexpr char codes[] = "*-~redbcfsy";
static_assert(sizeof codes == 11 + 1);

void abbreviate_home() {
  const char *home = getenv("HOME");
  if (!home) return;
  char *h = normalize_path(home);
  size_t l = strlen(h);
  if (l > 0) {
    for (Directory *d = directories; d; d = d->next) {
      char *p = d->path;
      if (strncmp(p, h, l) != 0) continue;
      if (p[l] == '\0') {
        p[0] = '~';
        p[1] = '\0';
      } else if (p[l] == '/') {
        p[0] = '~';
        memmove(p + 1, p + l, strlen(p + l) + 1);
      }
    }
  }
  g_free(h);
}

gboolean print_file(gpointer key, gpointer, gpointer) {
  const FileEntry *e = static_cast<const FileEntry *>(key);
  if (!e->shown) return FALSE;
  FILE *out = stdout;
  putc_unlocked('\t', out);
  putc_unlocked(codes[e->selection], out);
  putc_unlocked(' ', out);
  putc_unlocked(codes[3 + e->type], out);
  putc_unlocked(' ', out);
  fputs(e->name, out);
  putc_unlocked('\n', out);
  return FALSE;
}

void print_directory(Directory *d) {
  printf("%d %d %d ", d->selected, d->total, d->hidden);
  if (d->is_cwd) putchar(0x06);
  fputs(d->path, stdout);
  putchar('\n');
  if (d->entries) g_tree_foreach(d->entries, print_file, nullptr);
}

void print_listing() {
  // The list as it stands, head first; printed in list_order: its first
  // `forwards` records as found, then the rest from the tail backwards.
  GPtrArray *list = g_ptr_array_new();
  for (Directory *d = directories; d; d = d->next) g_ptr_array_add(list, d);
  guint forwards = list->len;
  if (list_order == ORDER_REVERSED) forwards = 0;
  if (list_order == ORDER_CWD_FIRST) forwards = MIN(1u, list->len);

  errno = 0;  // lets finish_output name the cause of a failed write
  flockfile(stdout);
  putchar(0x02);
  for (guint i = 0; i < forwards; i++)
    print_directory(static_cast<Directory *>(list->pdata[i]));
  for (guint i = list->len; i-- > forwards;)
    print_directory(static_cast<Directory *>(list->pdata[i]));
  putchar('\n');
  putchar(0x03);
  funlockfile(stdout);
  g_ptr_array_free(list, TRUE);
}

bool finish_output(const char *what) {
  if (fflush(stdout) == 0 && !ferror(stdout)) return true;
  // A write that failed before the last flush left its errno; nothing but
  // standard output has been written since print_listing or print_version
  // cleared it.
  int err = errno != 0 ? errno : EIO;
  g_log(nullptr, G_LOG_LEVEL_CRITICAL, "Could not write %s: %s", what,
        g_strerror(err));
  return false;
}

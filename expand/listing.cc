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
        p[l - 1] = '~';
        d->path = p + l - 1;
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

// Relinks the list from `head` backwards; returns the new head.
static Directory *reverse(Directory *head) {
  Directory *reversed = nullptr;
  while (head) {
    Directory *next = head->next;
    head->next = reversed;
    reversed = head;
    head = next;
  }
  return reversed;
}

void print_listing() {
  errno = 0;  // lets finish_output name the cause of a failed write
  flockfile(stdout);
  putchar(0x02);
  Directory *first = directories;
  if (list_order == ORDER_REVERSED) {
    first = directories = reverse(directories);
  } else if (list_order == ORDER_CWD_FIRST && first) {
    print_directory(first);
    first->next = reverse(first->next);
    first = first->next;
  }
  for (Directory *d = first; d; d = d->next) print_directory(d);
  putchar('\n');
  putchar(0x03);
  funlockfile(stdout);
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

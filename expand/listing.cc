// The listing on standard output: home abbreviation, the framed blocks,
// and the buffer through which they and the version output leave.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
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

// Standard output's buffer: the output leaves in few large writes, each
// written whole. Its own, not stdio's, which drops what a write refused
// for the moment (EAGAIN, a non-blocking descriptor that is full).
static char out_buffer[1 << 16];
static size_t out_used = 0;
static int out_error = 0;  // errno of the first write that failed; 0: none

// Waits until standard output can take more; 0, or an errno.
static int wait_writable() {
  struct pollfd p = {STDOUT_FILENO, POLLOUT, 0};
  while (poll(&p, 1, -1) < 0)
    if (errno != EINTR) return errno;
  return 0;
}

// Writes `left` bytes from `p` to standard output. After a failure nothing
// more is written; a closed pipe raises SIGPIPE as any write to it does.
static void write_all(const char *p, size_t left) {
  while (left > 0 && out_error == 0) {
    ssize_t n = write(STDOUT_FILENO, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
    } else if (n == 0) {
      out_error = EIO;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      out_error = wait_writable();
    } else if (errno != EINTR) {
      out_error = errno;
    }
  }
}

// Writes out the buffer and empties it.
static void drain() {
  size_t used = out_used;
  out_used = 0;
  write_all(out_buffer, used);
}

static void put(const char *text, size_t len) {
  if (len > sizeof out_buffer - out_used) {
    drain();
    if (len > sizeof out_buffer) return write_all(text, len);
  }
  memcpy(out_buffer + out_used, text, len);
  out_used += len;
}

static void put_char(char c) {
  if (out_used == sizeof out_buffer) drain();
  out_buffer[out_used++] = c;
}

void write_output(const char *text, size_t len) {
  put(text, len);
  drain();
}

gboolean print_file(gpointer key, gpointer, gpointer) {
  auto *e = static_cast<const FileEntry *>(key);
  if (!e->shown) return FALSE;
  char head[5] = {'\t', codes[e->selection], ' ', codes[3 + e->type], ' '};
  size_t len = strlen(e->name);
  // The whole line at once where the buffer has room for it, as it has
  // for every line but the one that reaches its end: on the bench's
  // directory of 100,000 entries, 0.4 million fewer instructions than the
  // line's three parts put in turn.
  if (sizeof head + len + 1 <= sizeof out_buffer - out_used) {
    char *at = out_buffer + out_used;
    memcpy(at, head, sizeof head);
    memcpy(at + sizeof head, e->name, len);
    at[sizeof head + len] = '\n';
    out_used += sizeof head + len + 1;
    return FALSE;
  }
  put(head, sizeof head);
  put(e->name, len);
  put_char('\n');
  return FALSE;
}

// Writes `value` at `at` as "%d " writes it; returns the end. In place of
// snprintf for the block's three counts: over 20,000 "dir/" words, whose
// blocks are one header each, 25 million fewer instructions (17% of the
// run).
static char *format_count(char *at, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  if (value < 0) {
    *at++ = '-';
    v = 0u - v;
  }
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *at++ = digits[--n];
  *at++ = ' ';
  return at;
}

void print_directory(Directory *d) {
  char head[3 * 12];
  char *end = format_count(head, d->selected);
  end = format_count(end, d->total);
  end = format_count(end, d->hidden);
  put(head, static_cast<size_t>(end - head));
  if (d->is_cwd) put_char(0x06);
  put(d->path, strlen(d->path));
  put_char('\n');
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

  put_char(0x02);
  for (guint i = 0; i < forwards; i++)
    print_directory(static_cast<Directory *>(list->pdata[i]));
  for (guint i = list->len; i-- > forwards;)
    print_directory(static_cast<Directory *>(list->pdata[i]));
  put_char('\n');
  put_char(0x03);
  drain();
  g_ptr_array_free(list, TRUE);
}

bool finish_output(const char *what) {
  drain();
  if (out_error == 0) return true;
  g_log(nullptr, G_LOG_LEVEL_CRITICAL, "Could not write %s: %s", what,
        g_strerror(out_error));
  return false;
}

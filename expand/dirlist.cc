// The directory list: every listed directory once, identified by device
// and inode, in the order first reached. Records enter it here alone.
#include <cstdint>

#include "ztexpand.h"

Directory *directories = nullptr;

// The list's tail, and the listed records by device and inode beside the
// list, which keeps their order; both follow each append.
static Directory *tail = nullptr;
static GHashTable *listed = nullptr;

static guint identity_hash(gconstpointer p) {
  const Directory *d = static_cast<const Directory *>(p);
  uint64_t h = (d->ino ^ d->dev * 0x9e3779b97f4a7c15u) * 0x9e3779b97f4a7c15u;
  return static_cast<guint>(h >> 32);
}

static gboolean same_identity(gconstpointer a, gconstpointer b) {
  const Directory *x = static_cast<const Directory *>(a);
  const Directory *y = static_cast<const Directory *>(b);
  return x->dev == y->dev && x->ino == y->ino;
}

void add_directory(Directory *d) {
  if (!listed) listed = g_hash_table_new(identity_hash, same_identity);
  if (tail)
    tail->next = d;
  else
    directories = d;
  tail = d;
  g_hash_table_add(listed, d);
}

Directory *find_or_add_directory(char *path, uint64_t dev, uint64_t ino) {
  Directory probe = {};
  probe.dev = dev;
  probe.ino = ino;
  if (listed) {
    if (auto *d =
            static_cast<Directory *>(g_hash_table_lookup(listed, &probe))) {
      g_free(path);
      return d;
    }
  }
  Directory *d = load_directory(path, dev, ino);
  add_directory(d);
  return d;
}

void forget_directories() {
  if (listed) g_hash_table_remove_all(listed);
  directories = tail = nullptr;
}

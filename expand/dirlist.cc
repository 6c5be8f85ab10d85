// The directory list: every listed directory once, identified by device
// and inode, in the order first reached.
#include <cstdint>

#include "ztexpand.h"

Directory *directories = nullptr;

// The listed records by device and inode, beside the list, which keeps
// their order. The index follows the list: records linked in since the
// last call, the head included, are indexed when the next call comes, and
// a new head starts the index afresh.
static GHashTable *listed = nullptr;
static Directory *indexed_head = nullptr;
static Directory *indexed_tail = nullptr;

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

// Brings the index up to date with directories; returns the list's tail.
static Directory *index_list() {
  if (!listed) listed = g_hash_table_new(identity_hash, same_identity);
  if (indexed_head != directories) {
    g_hash_table_remove_all(listed);
    indexed_head = directories;
    indexed_tail = nullptr;
  }
  for (Directory *d = indexed_tail ? indexed_tail->next : directories; d;
       d = d->next) {
    g_hash_table_add(listed, d);
    indexed_tail = d;
  }
  return indexed_tail;
}

Directory *find_or_add_directory(char *path, uint64_t dev, uint64_t ino) {
  Directory *last = index_list();
  Directory probe = {};
  probe.dev = dev;
  probe.ino = ino;
  if (auto *d = static_cast<Directory *>(g_hash_table_lookup(listed, &probe))) {
    g_free(path);
    return d;
  }
  Directory *d = load_directory(path, dev, ino);
  if (last)
    last->next = d;
  else
    directories = indexed_head = d;
  g_hash_table_add(listed, d);
  indexed_tail = d;
  return d;
}

void forget_directories() {
  directories = nullptr;
  indexed_head = indexed_tail = nullptr;
  if (listed) g_hash_table_remove_all(listed);
}

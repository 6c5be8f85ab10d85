// Directory loading: entry kinds, the two orderings, the records' counts
// and warnings.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "support.h"

namespace {

// The type bits of the mode pick the kind, and for a regular file one execute bit of any class is
// enough for FT_EXECUTABLE, as in 0654, where only the group has it. Set-id and sticky bits do not
// count. An unknown type falls back to FT_REGULAR even with execute bits, as 0 | 0755 shows.
TEST(ClassifyMode, Table) {
  const std::pair<mode_t, FileType> cases[] = {
      {S_IFIFO | 0644, FT_FIFO},
      {S_IFCHR | 0666, FT_CHAR},
      {S_IFDIR | 0755, FT_DIRECTORY},
      {S_IFDIR | 0644, FT_DIRECTORY},
      {S_IFBLK | 0660, FT_BLOCK},
      {S_IFREG | 0644, FT_REGULAR},
      {S_IFREG | 0000, FT_REGULAR},
      {S_IFREG | 0744, FT_EXECUTABLE},
      {S_IFREG | 0654, FT_EXECUTABLE},
      {S_IFREG | 0645, FT_EXECUTABLE},
      {S_IFREG | 0111, FT_EXECUTABLE},
      {S_IFREG | S_ISUID | S_ISGID | S_ISVTX | 0644, FT_REGULAR},
      {S_IFLNK | 0777, FT_SYMLINK},
      {S_IFSOCK | 0755, FT_SOCKET},
      {0, FT_REGULAR},
      {0160000 | 0644, FT_REGULAR},  // whiteout on some systems
      {0 | 0755, FT_REGULAR},
  };
  for (const auto &[mode, type] : cases)
    EXPECT_EQ(classify_mode(mode), type) << "mode 0" << std::oct << mode;
}

// The record borrows `name` without copying it, and the cast only drops const from a literal, so
// nothing may write through the pointer or free it.
FileEntry entry(const char *name, FileType type) {
  return FileEntry{const_cast<char *>(name), SEL_NO, type, 0};
}

int sign(int x) { return (x > 0) - (x < 0); }

// Bytes compare as unsigned values: "\x80" follows "\x7f", where a signed char would put it first
// as -128. "a b" follows "a\tb" because a space is 0x20 and a tab 0x09.
TEST(Ordering, CompareByNameIsByteOrder) {
  const std::tuple<const char *, const char *, int> cases[] = {
      {"a", "a", 0},    {"B", "a", -1},     {".", "..", -1},
      {"..", "0", -1},  {".x", "B", -1},    {"a", "ab", -1},
      {"b", "ab", 1},   {"\xff", "z", 1},   {"\x80", "\x7f", 1},
      {"-rf", "a", -1}, {"a b", "a\tb", 1},
  };
  for (const auto &[a, b, expected] : cases) {
    // The two records differ in type, yet the row "a", "a" expects 0, so the type must not take
    // part in this order.
    FileEntry ea = entry(a, FT_REGULAR), eb = entry(b, FT_DIRECTORY);
    EXPECT_EQ(sign(compare_by_name(&ea, &eb)), expected)
        << "'" << a << "' vs '" << b << "'";
    EXPECT_EQ(sign(compare_by_name(&eb, &ea)), -expected);
  }
}

TEST(Ordering, CompareDirsFirst) {
  // Directories form the first group and the other kinds the second; names decide only within a
  // group. So "z" as a directory precedes the file "a", while a symlink and an executable compare
  // by name.
  const std::tuple<FileEntry, FileEntry, int> cases[] = {
      {entry("z", FT_DIRECTORY), entry("a", FT_REGULAR), -1},
      {entry("a", FT_REGULAR), entry("z", FT_DIRECTORY), 1},
      {entry("b", FT_DIRECTORY), entry("a", FT_DIRECTORY), 1},
      {entry("a", FT_DIRECTORY), entry("a", FT_DIRECTORY), 0},
      {entry("a", FT_SYMLINK), entry("b", FT_EXECUTABLE), -1},
      {entry("..", FT_DIRECTORY), entry(".a", FT_REGULAR), -1},
      {entry("z", FT_SYMLINK), entry("a", FT_DIRECTORY),
       1},  // links are not dirs
  };
  for (const auto &[a, b, expected] : cases)
    EXPECT_EQ(sign(compare_dirs_first(&a, &b)), expected)
        << "'" << a.name << "' vs '" << b.name << "'";
}

std::vector<std::string> names_of(const Directory *d) {
  std::vector<std::string> out;
  for (FileEntry *e : entries_of(d)) out.push_back(e->name);
  return out;
}

// Names of a fixture, each with whether it is a directory.
using Made = std::vector<std::pair<std::string, bool>>;

void make_all(const TempDir &tmp, const Made &made) {
  for (const auto &[name, is_dir] : made) {
    if (is_dir)
      tmp.dir(name);
    else
      tmp.file(name);
  }
}

// `made` in byte order of the names, and in compare_dirs_first's order.
std::pair<Made, Made> both_orders(Made made) {
  std::sort(made.begin(), made.end(), [](const auto &a, const auto &b) {
    return strcmp(a.first.c_str(), b.first.c_str()) < 0;
  });
  Made dirs_first = made;
  std::stable_partition(dirs_first.begin(), dirs_first.end(),
                        [](const auto &e) { return e.second; });
  return {made, dirs_first};
}

// Some tests set the global entry_order and do not put it back; the resets on both sides keep that
// from reaching the next test.
class Loading : public ::testing::Test {
 protected:
  void SetUp() override { reset_run_state(); }
  void TearDown() override { reset_run_state(); }
  Directory *load(const std::string &path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return keep(load_directory(g_strdup(path.c_str()), st.st_dev, st.st_ino));
  }
  TempDir tmp;
  LogCapture log;
};

TEST_F(Loading, EveryKindAndBothOrders) {
  tmp.file("b");
  tmp.file("B", 0744);
  tmp.file("a", 0654);
  tmp.file(".x", 0645);
  tmp.dir("d", 0711);
  tmp.dir("Z");
  tmp.symlink("dangling", "nowhere");
  tmp.symlink("todir", "d");
  tmp.fifo("pipe");
  tmp.socket("sock");

  Directory *d = load(tmp.path());
  EXPECT_TRUE(log.all.empty());
  EXPECT_STREQ(d->path, tmp.path().c_str());
  // Ten entries are made above, and "." and ".." bring the total to 12. They all start out hidden,
  // in step with shown being 0 on each entry below.
  EXPECT_EQ(d->total, 12);
  EXPECT_EQ(d->hidden, 12);
  EXPECT_EQ(d->selected, 0);
  EXPECT_EQ(d->is_cwd, 0u);
  EXPECT_EQ(d->next, nullptr);
  const std::vector<std::string> by_name = {
      ".", "..", ".x",       "B",    "Z",    "a",
      "b", "d",  "dangling", "pipe", "sock", "todir"};
  EXPECT_EQ(names_of(d), by_name);
  // The modes 0744, 0654 and 0645 each give the execute bit to a single class. Links are
  // classified as links, not by their targets: "todir" is no FT_DIRECTORY, and "dangling" logs
  // nothing.
  const std::pair<const char *, FileType> kinds[] = {
      {".", FT_DIRECTORY},  {"..", FT_DIRECTORY}, {".x", FT_EXECUTABLE},
      {"B", FT_EXECUTABLE}, {"Z", FT_DIRECTORY},  {"a", FT_EXECUTABLE},
      {"b", FT_REGULAR},    {"d", FT_DIRECTORY},  {"dangling", FT_SYMLINK},
      {"pipe", FT_FIFO},    {"sock", FT_SOCKET},  {"todir", FT_SYMLINK},
  };
  for (const auto &[name, type] : kinds) {
    FileEntry *e = entry_named(d, name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->type, type) << name;
    EXPECT_EQ(e->selection, SEL_NO) << name;
    EXPECT_EQ(e->shown, 0u) << name;
  }

  // Ordering happens while a directory is loaded, so the comparator is set first and the directory
  // loaded again; setting it does not reorder the tree in `d`.
  entry_order = compare_dirs_first;
  Directory *w = load(tmp.path());
  const std::vector<std::string> dirs_first = {
      ".", "..", "Z",        "d",    ".x",   "B",
      "a", "b",  "dangling", "pipe", "sock", "todir"};
  EXPECT_EQ(names_of(w), dirs_first);
  EXPECT_EQ(w->total, 12);
}

TEST_F(Loading, HostileNamesAreKeptByteForByte) {
  const std::vector<std::string> names = {
      "-rf", "new\nline", "tab\there", "with space", "\xff\xfe", " lead"};
  for (const std::string &n : names) tmp.file(n);
  Directory *d = load(tmp.path());
  // A space (0x20) sorts before "-" (0x2d), and that before "." (0x2e), so two names come ahead of
  // "." and it cannot be assumed to be first.
  const std::vector<std::string> sorted = {
      " lead",     "-rf",       ".",          "..",
      "new\nline", "tab\there", "with space", "\xff\xfe"};
  EXPECT_EQ(names_of(d), sorted);
}

// 7919 and 3000 share no factor, so i * 7919 % 3000 takes each value from 0 to 2999 once, in
// scattered order: f0, f1919, f838 and so on.
TEST_F(Loading, ManyEntriesStayOrdered) {
  // Enough entries for several reads of the stream and a deep tree.
  for (int i = 0; i < 3000; i++)
    tmp.file(std::string("f").append(std::to_string(i * 7919 % 3000)));
  Directory *d = load(tmp.path());
  EXPECT_EQ(d->total, 3002);
  std::vector<std::string> names = names_of(d);
  ASSERT_EQ(names.size(), 3002u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(g_tree_nnodes(d->entries), 3002);
}

TEST_F(Loading, OrderHoldsForLongSharedPrefixes) {
  // Names that agree on 8, 16 and more bytes, that are prefixes of one
  // another, and that hold bytes above 0x7f, as files and directories.
  GRand *rand = g_rand_new_with_seed(2006);
  // The fixed seed builds the same names on each run. g_rand_int_range leaves out its upper bound:
  // 0 to 6 picks one of the six stems, and 0 to 8 one of the eight alphabet bytes, not the ending
  // NUL.
  const std::string stems[] = {"",        "abcdefgh",     "abcdefghabcdefgh",
                               "abcdefg", "\xff\xfe\x80", "a"};
  const char alphabet[] = "ab\x01\x7f\x80\xff.-";
  std::vector<std::string> made;
  for (int i = 0; i < 600; i++) {
    std::string name = stems[g_rand_int_range(rand, 0, 6)];
    // An empty stem gets at least one byte, since a file needs a name. The longest possible name
    // is 16 + 19 = 35 bytes.
    int extra = g_rand_int_range(rand, name.empty() ? 1 : 0, 20);
    for (int k = 0; k < extra; k++)
      name += alphabet[g_rand_int_range(rand, 0, 8)];
    // The alphabet can produce "." and "..", which exist already, and a repeated name cannot
    // become a second entry. Both dot names join the expected list once, after the loop.
    if (name == "." || name == ".." ||
        std::find(made.begin(), made.end(), name) != made.end())
      continue;
    made.push_back(name);
    if (i % 3 == 0)
      tmp.dir(name);
    else
      tmp.file(name);
  }
  g_rand_free(rand);
  made.push_back(".");
  made.push_back("..");

  std::vector<std::string> by_name = made;
  std::sort(by_name.begin(), by_name.end(),
            [](const std::string &a, const std::string &b) {
              return strcmp(a.c_str(), b.c_str()) < 0;
            });
  EXPECT_EQ(names_of(load(tmp.path())), by_name);
  // The records are sorted before they go into the tree and lie in one
  // block in tree order, so that the passes over the tree walk forwards.
  std::vector<FileEntry *> entries = entries_of(load(tmp.path()));
  for (size_t i = 1; i < entries.size(); i++)
    ASSERT_EQ(entries[i], entries[i - 1] + 1)
        << "record " << i << " out of place";

  entry_order = compare_dirs_first;
  entries = entries_of(load(tmp.path()));
  ASSERT_EQ(entries.size(), made.size());
  for (size_t i = 1; i < entries.size(); i++) {
    // Strictly less than zero, not just sorted: the names are distinct, so no two neighbours may
    // compare equal.
    EXPECT_LT(compare_dirs_first(entries[i - 1], entries[i]), 0) << i;
    ASSERT_EQ(entries[i], entries[i - 1] + 1)
        << "record " << i << " out of place";
  }
}

TEST_F(Loading, RadixBucketsOfTwoNamesAreSorted) {
  // Over 255 names, so that the sort puts them into buckets by a byte, and
  // buckets that hold two names each, which first differ late: at their
  // second byte, at the last of their first eight, and past the first
  // eight and sixteen; made in either order. A few directories besides.
  struct Pair {
    char lead;      // the bucket's byte
    size_t differ;  // where the two names first differ
    bool b_first;   // the name that sorts second is made first
  };
  const Pair pairs[] = {
      {'q', 1, true},  {'r', 7, true},   {'s', 8, true},  {'t', 16, true},
      {'u', 1, false}, {'v', 7, false},  {'w', 8, false}, {'x', 16, false},
      {'Q', 9, true},  {'R', 17, false}, {'S', 30, true}, {'T', 30, false},
  };
  Made made;
  for (int i = 0; i < 300; i++) {
    char name[8];
    snprintf(name, sizeof name, "p%03d", i);
    made.push_back({name, false});
  }
  for (const Pair &p : pairs) {
    std::string stem(p.differ, 'm');
    stem[0] = p.lead;
    for (char last : std::string(p.b_first ? "ba" : "ab"))
      made.push_back({stem + last, false});
  }
  for (int i = 0; i < 10; i++)
    made.push_back({std::string("e").append(std::to_string(i)), true});
  make_all(tmp, made);
  made.push_back({".", true});
  made.push_back({"..", true});
  auto names = [](const Made &v) {
    std::vector<std::string> out;
    for (const auto &e : v) out.push_back(e.first);
    return out;
  };
  const auto [by_name, dirs_first] = both_orders(made);
  EXPECT_EQ(names_of(load(tmp.path())), names(by_name));
  entry_order = compare_dirs_first;
  EXPECT_EQ(names_of(load(tmp.path())), names(dirs_first));
}

TEST_F(Loading, EarlierRecordsOutliveALargerDirectory) {
  // The records and names of a directory stay where they were laid out,
  // also when a later directory needs more room than is left beside them:
  // here 1.2 MB of names, many blocks' worth, after a small directory. The
  // later one's names are its own, moved from where it began.
  tmp.dir("small");
  tmp.file("small/a");
  tmp.file("small/b");
  tmp.dir("large");
  std::vector<std::string> large = {".", ".."};
  for (int i = 0; i < 6000; i++) {
    // Each name has 201 to 204 bytes, within the usual limit of 255, and 6000 of them make about
    // 1.2 million bytes.
    large.push_back(std::string(200, 'n') + std::to_string(i));
    tmp.file("large/" + large.back());
  }
  std::sort(large.begin(), large.end());

  Directory *first = load(tmp.at("small"));
  // The addresses are saved before the second load. Comparing them afterwards shows that the
  // records did not move, and reading names through them shows that the contents survived.
  const std::vector<FileEntry *> kept = entries_of(first);
  Directory *second = load(tmp.at("large"));
  EXPECT_EQ(names_of(second), large);
  EXPECT_EQ(entries_of(first), kept);
  EXPECT_EQ(names_of(first), (std::vector<std::string>{".", "..", "a", "b"}));
  EXPECT_EQ(entry_named(first, "b")->type, FT_REGULAR);
  EXPECT_TRUE(log.all.empty());
}

// In the child, before ztexpand is run: a stack of 256 KiB.
void small_stack(void *) {
  struct rlimit limit;
  // Reading the limits first keeps the hard limit as it is while the soft one is lowered. The
  // limit survives exec, so it holds in ztexpand.
  getrlimit(RLIMIT_STACK, &limit);
  limit.rlim_cur = 256 * 1024;
  if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(125);
}

TEST_F(Loading, DeepSharedPrefixesListInASmallStack) {
  // 251 names a...ab of growing length, and 70 names that share a
  // 251-byte prefix; some of each are directories.
  Made made;  // name, is a directory
  for (int k = 1; k <= 251; k++)
    made.push_back({std::string(k, 'a') + "b", k % 5 == 0});
  for (int i = 10; i < 80; i++)
    made.push_back(
        {std::string(251, 'a') + "c" + std::to_string(i), i % 2 == 0});
  make_all(tmp, made);
  const auto [by_name, dirs_first] = both_orders(made);
  // "." and ".." are not shown under the default mask "*".
  auto listing = [&](const std::vector<std::pair<std::string, bool>> &order) {
    std::string out = std::string(
                          "\x02"
                          "0 ")
                          .append(std::to_string(made.size() + 2));
    out += " 2 \x06" + tmp.path() + "\n";
    for (const auto &[name, is_dir] : order)
      out += std::string("\t- ") + (is_dir ? "d " : "r ") + name + "\n";
    return out + "\n\x03";
  };

  RunOptions options;
  options.cwd = tmp.path();
  options.before_exec = small_stack;
  const std::pair<std::vector<std::string>, std::string> runs[] = {
      {{}, listing(by_name)},
      {{"-w", "--"}, listing(dirs_first)},
  };
  for (const auto &[args, expected] : runs) {
    RunResult r = run_ztexpand(args, options);
    EXPECT_EQ(r.status, 0) << (args.empty() ? "name order" : args[0]);
    EXPECT_EQ(r.out, expected) << (args.empty() ? "name order" : args[0]);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Loading, RootDirectory) {
  Directory *d = load("/");
  EXPECT_TRUE(log.all.empty());
  // This needs /tmp to be a real directory, since a link there would be listed as FT_SYMLINK.
  FileEntry *e = entry_named(d, "tmp");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, FT_DIRECTORY);
  EXPECT_EQ(entry_named(d, "..")->type, FT_DIRECTORY);
}

TEST_F(Loading, NotADirectory) {
  tmp.file("f");
  // stat succeeds on a plain file, so the failure comes from load_directory itself. It still
  // returns a record that keeps the path, with a null tree and zero counts.
  Directory *d = load(tmp.at("f"));
  EXPECT_EQ(
      log.at(G_LOG_LEVEL_WARNING),
      std::vector<std::string>{"Directory is inaccessible: Not a directory"});
  EXPECT_EQ(d->entries, nullptr);
  EXPECT_EQ(d->total, 0);
  EXPECT_EQ(d->hidden, 0);
  EXPECT_EQ(d->selected, 0);
  EXPECT_STREQ(d->path, tmp.at("f").c_str());
}

TEST_F(Loading, VanishedDirectory) {
  tmp.dir("gone");
  struct stat st;
  // stat must run before rmdir, which is why the helper load is not used here. The record takes
  // its device and inode from the arguments, so it has them although the path leads nowhere.
  ASSERT_EQ(stat(tmp.at("gone").c_str(), &st), 0);
  ASSERT_EQ(rmdir(tmp.at("gone").c_str()), 0);
  Directory *d = keep(
      load_directory(g_strdup(tmp.at("gone").c_str()), st.st_dev, st.st_ino));
  EXPECT_EQ(log.at(G_LOG_LEVEL_WARNING),
            std::vector<std::string>{
                "Directory is inaccessible: No such file or directory"});
  EXPECT_EQ(d->entries, nullptr);
  EXPECT_EQ(d->total, 0);
  EXPECT_EQ(d->dev, static_cast<uint64_t>(st.st_dev));
  EXPECT_EQ(d->ino, static_cast<uint64_t>(st.st_ino));
}

TEST_F(Loading, DeepEntryBeyondThePathLimit) {
  // A directory whose own path fits the limit but whose entries' joined
  // paths do not: each entry still gets its real kind, without warning.
  std::string path = deep_directory(tmp, 4090);
  std::string longname(250, 'n');
  ASSERT_GT(path.size() + longname.size() + 1, 4096u);
  // A 4090-byte path plus a slash and 250 bytes gives 4341, over the limit of 4096, so the joined
  // path is of no use. The descriptor lets mkdirat and unlinkat name the entry relative to its
  // parent, and stays open until both are done.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(mkdirat(fd, longname.c_str(), 0755), 0);
  Directory *d = load(path);
  EXPECT_TRUE(log.all.empty());
  FileEntry *e = entry_named(d, longname);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, FT_DIRECTORY);
  // Too deep for the fixture's clean-up by path.
  EXPECT_EQ(unlinkat(fd, longname.c_str(), AT_REMOVEDIR), 0);
  close(fd);
}

}  // namespace

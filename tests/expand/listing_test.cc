// Home abbreviation and the framed listing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "support.h"

namespace {

// Appends a record without entries to the list.
Directory *add_record(const char *path, int selected = 0, int total = 0,
                      int hidden = 0) {
  // g_new0 zeroes the record, so entries stays null and is_cwd 0; a test that wants the working
  // directory sets is_cwd through the returned pointer.
  Directory *d = g_new0(Directory, 1);
  d->path = g_strdup(path);
  d->selected = selected;
  d->total = total;
  d->hidden = hidden;
  // Static, so the numbers go on rising across calls and resets of the run state, and no two
  // records made here share an ino.
  static uint64_t identities = 0;  // each record an identity of its own
  d->ino = ++identities;
  add_directory(d);
  return d;
}

// AbbreviateHome changes HOME for the whole process, so each test puts back the value it found, or
// the lack of one.
class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_run_state();
    const char *home = getenv("HOME");
    // Kept apart from the text, since an unset HOME and an empty one must be restored differently.
    had_home = home != nullptr;
    // Copied, because a later setenv may invalidate what getenv returned.
    if (home) saved_home = home;
  }
  void TearDown() override {
    if (had_home)
      setenv("HOME", saved_home.c_str(), 1);
    else
      unsetenv("HOME");
    reset_run_state();
  }
  bool had_home = false;
  std::string saved_home;
};

struct HomeCase {
  const char *home;  // null: unset
  const char *path;
  const char *shown;
};

// The prefix must end at a component boundary: /home/u shortens /home/u/src to ~/src but leaves
// /home/uv. Doubled and trailing slashes in HOME do not count, a HOME of "/" shortens only "/"
// itself, and an empty, unset or relative HOME shortens nothing.
TEST_F(Listing, AbbreviateHome) {
  const HomeCase cases[] = {
      {"/home/u", "/home/u", "~"},
      {"/home/u", "/home/u/src", "~/src"},
      {"/home/u", "/home/u/src/..", "~/src/.."},
      {"/home/u", "/home/uv", "/home/uv"},
      {"/home/u", "/home", "/home"},
      {"/home/u", "/usr", "/usr"},
      {"/home/u/", "/home/u/w", "~/w"},
      {"//home//u", "/home/u/w", "~/w"},
      {"//home//u//", "/home/u", "~"},
      {"/", "/", "~"},
      {"/", "/usr", "/usr"},
      {"", "/home/u", "/home/u"},
      {nullptr, "/home/u", "/home/u"},
      {"home/u", "/home/u", "/home/u"},
  };
  for (const HomeCase &c : cases) {
    reset_run_state();
    if (c.home)
      setenv("HOME", c.home, 1);
    else
      unsetenv("HOME");
    Directory *d = add_record(c.path);
    Directory *other = add_record("/elsewhere");
    // Taken before the call, to show below that the pointer itself has not moved.
    char *owned = d->path;
    abbreviate_home();
    EXPECT_STREQ(d->path, c.shown) << "HOME '" << (c.home ? c.home : "(unset)")
                                   << "', path '" << c.path << "'";
    EXPECT_STREQ(other->path, "/elsewhere");
    // Rewritten in place: the record still holds the start of its
    // allocation, which it owns.
    EXPECT_EQ(d->path, owned) << c.path;
  }
}

// ORDER_CWD_FIRST is not the found order with W in front: the others follow it reversed, as C B A.
TEST_F(Listing, BlockOrders) {
  const std::pair<ListOrder, const char *> cases[] = {
      {ORDER_AS_FOUND, "W A B C "},
      {ORDER_REVERSED, "C B A W "},
      {ORDER_CWD_FIRST, "W C B A "},
  };
  for (const auto &[order, expected] : cases) {
    reset_run_state();
    add_record("/w", 0, 2, 2)->is_cwd = 1;
    add_record("/a", 0, 0, 0);
    add_record("/b", 1, 3, 2);
    add_record("/c", 0, 1, 1);
    list_order = order;
    const std::vector<Directory *> found = directory_list();
    std::string out = capture_stdout([] { print_listing(); });
    // The records have no entries, so each block is its header alone; \x06 stands before the path
    // of the working directory only.
    const std::string whole_w = "0 2 2 \x06/w\n", whole_a = "0 0 0 /a\n",
                      whole_b = "1 3 2 /b\n", whole_c = "0 1 1 /c\n";
    std::string want = "\x02";
    // Steps over a letter and its blank. The blank after the last letter is needed: it makes p
    // land on the terminating NUL instead of passing it.
    for (const char *p = expected; *p; p += 2)
      want += *p == 'W'   ? whole_w
              : *p == 'A' ? whole_a
              : *p == 'B' ? whole_b
                          : whole_c;
    want += "\n\x03";
    EXPECT_EQ(out, want) << "order " << order;
    // Printing walks the list and leaves it as found: printed again, it
    // comes out the same.
    EXPECT_EQ(directory_list(), found) << "order " << order;
    EXPECT_EQ(capture_stdout([] { print_listing(); }), want)
        << "order " << order;
  }
}

TEST_F(Listing, LoneWorkingDirectory) {
  add_record("/w", 0, 2, 2)->is_cwd = 1;
  // The literal is split after \x02 because a hex escape takes in every hex digit that follows,
  // here the 0 of the first count.
  EXPECT_EQ(capture_stdout([] { print_listing(); }),
            "\x02"
            "0 2 2 \x06/w\n\n\x03");
}

// The second field gives the mark: SEL_YES *, SEL_PARTIAL ~, SEL_NO -. The last is whether the
// entry is shown, so hid leaves no line. Names go out byte for byte, newline, tab and invalid
// UTF-8 included.
TEST_F(Listing, EntryLines) {
  FileEntry entries[] = {
      {const_cast<char *>("a.c"), SEL_YES, FT_REGULAR, 1},
      {const_cast<char *>("hid"), SEL_PARTIAL, FT_REGULAR, 0},
      {const_cast<char *>("part"), SEL_PARTIAL, FT_EXECUTABLE, 1},
      {const_cast<char *>("sub"), SEL_NO, FT_DIRECTORY, 1},
      {const_cast<char *>("blk"), SEL_NO, FT_BLOCK, 1},
      {const_cast<char *>("chr"), SEL_NO, FT_CHAR, 1},
      {const_cast<char *>("new\nline\ttab"), SEL_NO, FT_FIFO, 1},
      {const_cast<char *>("sock"), SEL_NO, FT_SOCKET, 1},
      {const_cast<char *>("\xff-link"), SEL_NO, FT_SYMLINK, 1},
  };
  std::string out = capture_stdout([&] {
    for (FileEntry &e : entries) EXPECT_FALSE(print_file(&e, nullptr, nullptr));
    // Called inside the capture, so that output still buffered is part of what is compared.
    EXPECT_TRUE(finish_output("entries"));
  });
  EXPECT_EQ(out,
            "\t* r a.c\n"
            "\t~ e part\n"
            "\t- d sub\n"
            "\t- b blk\n"
            "\t- c chr\n"
            "\t- f new\nline\ttab\n"
            "\t- s sock\n"
            "\t- y \xff-link\n");
}

TEST_F(Listing, DirectoryBlockUsesTreeOrder) {
  TempDir tmp;
  tmp.file("b");
  tmp.file("a");
  Directory *d = load_as_cwd(tmp.path());
  // Visibility is set by hand here, so the hidden count below must agree with it: of four entries,
  // "." and ".." are hidden.
  for (FileEntry *e : entries_of(d)) e->shown = e->name[0] != '.';
  d->hidden = 2;
  // Without this the header would carry the \x06 of a working directory.
  d->is_cwd = 0;
  EXPECT_EQ(capture_stdout([d] {
              print_directory(d);
              EXPECT_TRUE(finish_output("block"));
            }),
            "0 4 2 " + tmp.path() + "\n\t- r a\n\t- r b\n");
}

// The header's counts are written as "%d %d %d " writes them, over the
// whole range of the fields: digits that carry, zero, the ends of the
// range, and the sign of the negative ones that nothing counts down to.
TEST_F(Listing, HeaderCountsAsPrintfWritesThem) {
  // INT32_MIN has no positive counterpart in 32 bits, so code that negates before taking digits
  // would overflow on it.
  const int32_t counts[][3] = {
      {0, 0, 0},
      {1, 5, 2},
      {9, 10, 11},
      {99, 100, 101},
      {999999, 1000000, 1234567},
      {INT32_MAX, INT32_MAX - 1, 1000000000},
      {-1, -10, -109},
      {INT32_MIN, INT32_MIN + 1, -2147483640},
  };
  for (const auto &c : counts) {
    Directory *d = add_record("/p", c[0], c[1], c[2]);
    // At most 40 bytes are needed: three numbers of 11 characters, three blanks, "/p", the newline
    // and the NUL.
    char want[64];
    snprintf(want, sizeof want, "%d %d %d /p\n", c[0], c[1], c[2]);
    EXPECT_EQ(capture_stdout([d] {
                print_directory(d);
                EXPECT_TRUE(finish_output("block"));
              }),
              want)
        << c[0] << " " << c[1] << " " << c[2];
  }
}

}  // namespace

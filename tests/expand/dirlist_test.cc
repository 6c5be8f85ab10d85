// The directory list: records found by device and inode, appended in the
// order first reached.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support.h"

namespace {

// The directory list outlives a single load, so the run state is reset before and after each test;
// otherwise records of an earlier test could still be found.
class DirectoryList : public ::testing::Test {
 protected:
  void SetUp() override { reset_run_state(); }
  void TearDown() override { reset_run_state(); }
  TempDir tmp;
  LogCapture log;
};

TEST_F(DirectoryList, FindOrAddByDeviceAndInode) {
  tmp.dir("d");
  tmp.dir("e");
  tmp.symlink("link", "d");
  Directory *head = load_as_cwd(tmp.path());

  struct stat st;
  ASSERT_EQ(stat(tmp.at("d").c_str(), &st), 0);
  Directory *d = find_or_add_directory(g_strdup(tmp.at("d").c_str()), st.st_dev,
                                       st.st_ino);
  EXPECT_EQ(head->next, d);
  // "d" is empty, so a total of 2 counts "." and ".." and shows that adding a directory also loads
  // it.
  EXPECT_EQ(d->total, 2);

  // Other texts for the same directory find the listed record.
  for (const char *text : {"d/.", "link", "e/../d"}) {
    std::string alias = tmp.at(text);
    ASSERT_EQ(stat(alias.c_str(), &st), 0);
    // stat follows "link" and resolves "e/../d", so each text yields the device and inode of "d".
    // The record keeps the path it was added with, as checked after the loop.
    EXPECT_EQ(
        find_or_add_directory(g_strdup(alias.c_str()), st.st_dev, st.st_ino), d)
        << text;
  }
  EXPECT_STREQ(d->path, tmp.at("d").c_str());

  ASSERT_EQ(stat(tmp.at("e").c_str(), &st), 0);
  Directory *e = find_or_add_directory(g_strdup(tmp.at("e").c_str()), st.st_dev,
                                       st.st_ino);
  ASSERT_EQ(stat(tmp.at(".").c_str(), &st), 0);
  // The working directory's own record is found the same way, so reaching it again as "." adds no
  // second entry.
  EXPECT_EQ(find_or_add_directory(g_strdup(tmp.at(".").c_str()), st.st_dev,
                                  st.st_ino),
            head);
  EXPECT_EQ(directory_list(), (std::vector<Directory *>{head, d, e}));
  EXPECT_TRUE(log.all.empty());
}

TEST_F(DirectoryList, IdentityIsDeviceAndInode) {
  // Made-up identities, on one real directory: only the pair of numbers
  // tells the records apart.
  Directory *head = load_as_cwd(tmp.path());
  const char *path = tmp.path().c_str();
  Directory *first = find_or_add_directory(g_strdup(path), 7, 42);
  // Each later record shares one number with `first`: the inode 42 here, the device 7 in the next.
  // A lookup that compared only one of the two would mix them up.
  Directory *other_device = find_or_add_directory(g_strdup(path), 8, 42);
  Directory *other_inode = find_or_add_directory(g_strdup(path), 7, 43);
  EXPECT_NE(other_device, first);
  EXPECT_NE(other_inode, first);
  EXPECT_NE(other_inode, other_device);
  EXPECT_EQ(find_or_add_directory(g_strdup(path), 7, 42), first);
  EXPECT_EQ(find_or_add_directory(g_strdup(path), 8, 42), other_device);
  EXPECT_EQ(find_or_add_directory(g_strdup(path), 7, 43), other_inode);
  EXPECT_EQ(directory_list(),
            (std::vector<Directory *>{head, first, other_device, other_inode}));
  EXPECT_EQ(other_device->dev, 8u);
  EXPECT_EQ(other_device->ino, 42u);
}

TEST_F(DirectoryList, FindOrAddManyDirectoriesKeepsTheirOrder) {
  Directory *head = load_as_cwd(tmp.path());
  // The list starts with the head, so names[i] belongs to expected[i + 1] in the backward pass
  // below.
  std::vector<Directory *> expected = {head};
  std::vector<std::string> names;
  // 7 and 300 share no factor, so i * 7 % 300 gives each number once: d0, d7, up to d294, then d1.
  // The order of first reach thus differs from name order.
  for (int i = 0; i < 300; i++)
    names.push_back(std::string("d").append(std::to_string(i * 7 % 300)));
  for (const std::string &n : names) tmp.dir(n);
  struct stat st;
  for (const std::string &n : names) {
    ASSERT_EQ(stat(tmp.at(n).c_str(), &st), 0);
    expected.push_back(find_or_add_directory(g_strdup(tmp.at(n).c_str()),
                                             st.st_dev, st.st_ino));
  }
  EXPECT_EQ(directory_list(), expected);
  // Found again under other texts, backwards; nothing is added.
  for (size_t i = names.size(); i-- > 0;) {
    std::string alias = tmp.at(names[i] + "/.");
    ASSERT_EQ(stat(alias.c_str(), &st), 0);
    EXPECT_EQ(
        find_or_add_directory(g_strdup(alias.c_str()), st.st_dev, st.st_ino),
        expected[i + 1]);
  }
  EXPECT_EQ(directory_list(), expected);
  EXPECT_STREQ(expected[1]->path, tmp.at(names[0]).c_str());
}

TEST_F(DirectoryList, FindOrAddFollowsTheList) {
  tmp.dir("d");
  tmp.dir("e");
  tmp.dir("f");
  struct stat cwd_st, d_st, e_st, f_st;
  ASSERT_EQ(stat(tmp.path().c_str(), &cwd_st), 0);
  ASSERT_EQ(stat(tmp.at("d").c_str(), &d_st), 0);
  ASSERT_EQ(stat(tmp.at("e").c_str(), &e_st), 0);
  ASSERT_EQ(stat(tmp.at("f").c_str(), &f_st), 0);
  load_as_cwd(tmp.path());
  Directory *old_d = find_or_add_directory(g_strdup(tmp.at("d").c_str()),
                                           d_st.st_dev, d_st.st_ino);

  // A new list with a head of its own: the records of the old one are no
  // longer found.
  reset_run_state();
  Directory *head = load_as_cwd(tmp.path());
  EXPECT_EQ(find_or_add_directory(g_strdup(tmp.at(".").c_str()), cwd_st.st_dev,
                                  cwd_st.st_ino),
            head);
  Directory *d = find_or_add_directory(g_strdup(tmp.at("d").c_str()),
                                       d_st.st_dev, d_st.st_ino);
  // The directory on disk is the same, with the same device and inode, so the new record comes
  // from the reset. old_d is compared as an address and not read after the reset.
  EXPECT_NE(d, old_d);
  EXPECT_EQ(head->next, d);

  // A record added by itself at the tail is found, and new ones follow it.
  Directory *e =
      load_directory(g_strdup(tmp.at("e").c_str()), e_st.st_dev, e_st.st_ino);
  // add_directory is called directly here, so find_or_add_directory must take account of a record
  // it did not add itself. "f" then has to land after "e", not after "d".
  add_directory(e);
  EXPECT_EQ(find_or_add_directory(g_strdup(tmp.at("e/.").c_str()), e_st.st_dev,
                                  e_st.st_ino),
            e);
  Directory *f = find_or_add_directory(g_strdup(tmp.at("f").c_str()),
                                       f_st.st_dev, f_st.st_ino);
  EXPECT_EQ(directory_list(), (std::vector<Directory *>{head, d, e, f}));
  EXPECT_TRUE(log.all.empty());
}

TEST_F(DirectoryList, InaccessibleDirectoryStaysListed) {
  tmp.file("f");
  Directory *head = load_as_cwd(tmp.path());
  struct stat st;
  ASSERT_EQ(stat(tmp.at("f").c_str(), &st), 0);
  // A plain file passes stat but cannot be read as a directory. Its record is appended all the
  // same, with a null tree and one warning, so a failed load still takes its place in the list.
  Directory *f = find_or_add_directory(g_strdup(tmp.at("f").c_str()), st.st_dev,
                                       st.st_ino);
  EXPECT_EQ(head->next, f);
  EXPECT_EQ(f->entries, nullptr);
  EXPECT_EQ(log.at(G_LOG_LEVEL_WARNING).size(), 1u);
}

}  // namespace

// The sort of a directory's entries, held against a comparison sort in
// both entry orders, on sets of names made to take each of its ways:
// names that share a long prefix and differ in a few bytes after it (an
// odd and an even number of them, in bits that pack into one pass or two,
// or too wide to pack), names that go on alike past the bytes
// that tell most of them apart, random names, names that begin one
// another, repeated names, and sizes about the threshold of the radix.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sort.h"

namespace {

std::vector<std::string> numbered(const char *format, int count, int step) {
  std::vector<std::string> out;
  char name[128];
  for (int i = 0; i < count; i++) {
    snprintf(name, sizeof name, format, i * step % count);
    out.push_back(name);
  }
  return out;
}

std::vector<std::string> random_names(int count, int seed) {
  static const char letters[] = "abcXYZ019._-";
  GRand *rand = g_rand_new_with_seed(seed);
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) {
    std::string name(g_rand_int_range(rand, 1, 20), ' ');
    for (char &c : name)
      c = letters[g_rand_int_range(rand, 0, sizeof letters - 1)];
    out.push_back(name);
  }
  g_rand_free(rand);
  return out;
}

// The names sorted by sort_items under `order`, and by a comparison sort,
// each as "name/kind" lines; the kind from the name's length, so that
// equal names have one kind.
void expect_sorted(const std::vector<std::string> &names, GCompareFunc order,
                   const std::string &what) {
  std::string block;
  std::vector<SortItem> items;
  for (const std::string &name : names) {
    FileType type = name.size() % 3 == 0 ? FT_DIRECTORY : FT_REGULAR;
    items.push_back(SortItem{0, static_cast<uint32_t>(block.size()), type});
    block.append(name).push_back('\0');
  }
  block.append(8, '\0');
  const char *base = block.data();
  std::vector<SortItem> want = items;
  std::stable_sort(
      want.begin(), want.end(),
      [order, base](const SortItem &a, const SortItem &b) {
        FileEntry x = {const_cast<char *>(base + a.name), SEL_NO, a.type, 0};
        FileEntry y = {const_cast<char *>(base + b.name), SEL_NO, b.type, 0};
        return order(&x, &y) < 0;
      });
  sort_items(items.data(), items.size(), base, order);
  auto lines = [base](const std::vector<SortItem> &v) {
    std::string out;
    for (const SortItem &item : v)
      out.append(base + item.name)
          .append("/")
          .append(std::to_string(item.type))
          .append("\n");
    return out;
  };
  ASSERT_EQ(lines(items), lines(want))
      << what << (order == compare_by_name ? ", name order" : ", dirs first");
}

TEST(SortItems, AgreesWithAComparisonSortOnEachWay) {
  struct Case {
    const char *what;
    std::vector<std::string> names;
  };
  // Pairs alike in their first eight bytes, the later one first.
  std::vector<std::string> tails = numbered("k%03d_same_long_tail_b", 300, 7);
  for (const std::string &n : numbered("k%03d_same_long_tail_a", 300, 11))
    tails.push_back(n);
  std::vector<std::string> packed_tails =
      numbered("k%03d_same_long_tail_b", 1000, 7);
  for (const std::string &n : numbered("k%03d_same_long_tail_a", 1000, 11))
    packed_tails.push_back(n);
  // Names whose eighth byte differs among a few others.
  std::vector<std::string> eighth;
  for (int i = 0; i < 3000; i++) {
    int j = i * 7 % 3000;
    eighth.push_back(std::string("a")
                         .append(std::to_string(10 + j / 90))
                         .append("xyz")
                         .append(std::to_string(10 + j % 90)));
  }
  std::vector<std::string> prefixes;
  for (int len = 1; len <= 40; len++) prefixes.push_back(std::string(len, 'p'));
  for (const std::string &n : numbered("pp%03d", 300, 13))
    prefixes.push_back(n);
  std::vector<std::string> repeated = numbered("r%04d", 400, 3);
  for (const std::string &n : numbered("r%04d", 400, 7)) repeated.push_back(n);
  std::vector<std::string> stems;
  for (const char *format : {"src_%06d.c", "include_%06d.h", "README-%06d",
                             "data.%06d.json", "dir%06d"})
    for (const std::string &n : numbered(format, 2000, 17)) stems.push_back(n);
  // Names that differ in four or five bytes, each over most of its bits.
  std::vector<std::string> wide4, wide5, six_bits;
  GRand *rand = g_rand_new_with_seed(25);
  for (int i = 0; i < 5000; i++) {
    std::string tail(4, ' ');
    for (char &c : tail) c = static_cast<char>(g_rand_int_range(rand, 64, 128));
    six_bits.push_back("s" + tail);
  }
  for (int i = 0; i < 3000; i++) {
    std::string tail(5, ' ');
    for (char &c : tail) c = static_cast<char>(g_rand_int_range(rand, 33, 127));
    wide4.push_back(std::string("w").append(tail, 0, 4));
    wide5.push_back(std::string("w").append(tail).append("!"));
  }
  g_rand_free(rand);
  const std::vector<Case> cases = {
      {"octal digits, packed into one pass", numbered("n%03o.txt", 512, 5)},
      {"four wide bytes, too wide to pack", wide4},
      {"four bytes of six bits, too wide to pack", six_bits},
      {"names alike past the packed bytes", packed_tails},
      {"five wide bytes, too wide to pack", wide5},
      {"three bytes differ after a shared prefix",
       numbered("photo_2027_%05d.jpg", 1000, 37)},
      {"four bytes differ after a shared prefix",
       numbered("photo_2027_%05d.jpg", 10000, 37)},
      {"names alike past the bytes that tell most apart", tails},
      {"stems of digits", stems},
      {"the eighth byte among those that differ", eighth},
      {"random names", random_names(5000, 31)},
      {"names that begin one another", prefixes},
      {"repeated names", repeated},
      {"255 names", numbered("t%05d", 255, 19)},
      {"256 names", numbered("t%05d", 256, 19)},
      {"a few names", {"b", "a", "B", ".", "..", ".x", "a", ""}},
      {"two names", {"..", "."}},
      {"two names in order", {"a", "b"}},
  };
  for (const Case &c : cases)
    for (GCompareFunc order : {compare_by_name, compare_dirs_first})
      expect_sorted(c.names, order, c.what);
}

}  // namespace

/*
 * Tests TEcoList as an ordered sequence of 32-bit integers. Every number pushed back comes back in
 * order through size, empty, ToVector and iteration. clear empties the list for reuse, equality
 * compares the numbers in order, and a million values survive a round trip.
 */
#include "pages/eco_list.h"

#include <gtest/gtest.h>

#include <climits>

namespace evidor {
namespace {

TEST(EcoList, KeepsEveryNumberInOrder) {
  // The cases cover an empty list, a lone zero, repeats, both ends of the int32 range, and values
  // on either side of 63/64, -64/-65 and 8191/8192.
  const std::vector<std::vector<std::int32_t>> cases = {
      {},
      {0},
      {101, 102, 0, 0, 7},
      {INT_MAX, INT_MIN, INT_MAX, -1, 1, INT_MIN},
      {-17, -2147483647, 64, 63, -64, -65, 8191, 8192, 1 << 20},
  };
  for (const auto& numbers : cases) {
    TEcoList list;
    for (std::int32_t n : numbers) list.push_back(n);
    EXPECT_EQ(numbers.size(), list.size());
    EXPECT_EQ(numbers.empty(), list.empty());
    EXPECT_EQ(numbers, list.ToVector());
    // Building a vector from begin/end checks the iterators on their own, apart from ToVector.
    EXPECT_EQ(numbers, std::vector<std::int32_t>(list.begin(), list.end()));
  }
}

TEST(EcoList, ClearStartsAnew) {
  TEcoList list{5, 6};
  list.clear();
  EXPECT_TRUE(list.empty());
  list.push_back(-3);
  EXPECT_EQ((TEcoList{-3}), list);
  EXPECT_EQ(std::vector<std::int32_t>{-3}, list.ToVector());
}

TEST(EcoList, EqualityFollowsTheNumbers) {
  EXPECT_EQ((TEcoList{1, 2, 3}), (TEcoList{1, 2, 3}));
  EXPECT_NE((TEcoList{1, 2, 3}), (TEcoList{1, 2}));
  EXPECT_NE((TEcoList{1, 2, 3}), (TEcoList{1, 3, 2}));
}

TEST(EcoList, AMillionNumbersComeBackInOrder) {
  TEcoList list;
  for (std::int32_t n = 100001; n <= 1100000; ++n) list.push_back(n);
  EXPECT_EQ(1000000u, list.size());
  std::int32_t expected = 100001;
  bool inOrder = true;
  // All results fold into one flag, so a break in order gives one failed expectation rather than a
  // million.
  for (std::int32_t n : list) inOrder = inOrder && n == expected++;
  EXPECT_TRUE(inOrder);
}

}  // namespace
}  // namespace evidor

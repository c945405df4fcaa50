/*
 * Checks that taking items off a semicolon-separated list shortens the list itself, so calling
 * until it is empty yields the items in order.
 */
#include "support/list_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace support {
namespace {

std::vector<std::string> AllItems(CountedString list) {
  // The list is taken by value, so emptying it here leaves the caller's copy whole.
  std::vector<std::string> items;
  while (!list.empty()) items.push_back(NextListItem(list).str());
  return items;
}

TEST(NextListItemTest, TakesItemsApartWithoutTrimming) {
  using Items = std::vector<std::string>;
  struct Case {
    std::string list;
    Items items;
  };
  // A separator ends the item before it: "A;" gives one item and ";" one empty item, not two.
  const Case cases[] = {
      {"", {}},         {"*.*", {"*.*"}},          {"A;;B", {"A", "", "B"}},
      {"A;", {"A"}},    {";A", {"", "A"}},         {";", {""}},
      {";;", {"", ""}}, {" A ; B", {" A ", " B"}}, {"C:\\DOCS;C:\\WORK", {"C:\\DOCS", "C:\\WORK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(AllItems(CountedString(c.list)), c.items);
  }
}

TEST(NextListItemTest, LeavesTheRestInTheList) {
  CountedString list("A;");
  EXPECT_EQ(NextListItem(list).view(), "A");
  EXPECT_TRUE(list.empty());

  CountedString other("*.TXT;*.DOC;*.C");
  EXPECT_EQ(NextListItem(other).view(), "*.TXT");
  EXPECT_EQ(other.view(), "*.DOC;*.C");
}

}  // namespace
}  // namespace support

/*
 * Splits a list at its first semicolon, shortening it with each call.
 */
#include "support/list_items.h"

#include <string_view>

namespace support {

CountedString NextListItem(CountedString& list) {
  std::string_view rest = list.view();
  std::size_t separator = rest.find(';');
  CountedString item(rest.substr(0, separator), list.capacity());
  // Without the test, npos + 1 would wrap to 0 and keep the last item forever.
  rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
  list = CountedString(rest);
  return item;
}

}  // namespace support

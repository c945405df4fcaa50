// Takes ";"-separated lists (directories, file specs) apart one item at a time.
#pragma once

#include "support/counted_string.h"

namespace support {

// The list's first item, removed from the list together with the ";" that ends it. Items are
// not trimmed: a leading ";" or two in a row give an empty item; a final ";" gives none, since
// the list is empty once it has been taken off.
CountedString NextListItem(CountedString& list);

}  // namespace support

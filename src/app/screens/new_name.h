// The new-name dialog: after R at the disposition question, the changed text in the temporary
// file goes on under a name the user gives, and the original file is left untouched. A small
// window over the lower part of the status window asks for the name; a name that already
// exists, and a name the rename is refused for, open the dialog again with an empty field, so
// that the user can give another or drop the change with Esc (or an empty name). A rename never
// replaces an existing file. The text kept bears the original's permission bits (and its owner
// and group where the user may set them), never wider ones.
#pragma once

#include <string>
#include <string_view>

#include "platform/host_file.h"

namespace app {

struct NewNameOutcome {
  bool kept = false;     // the changed text now bears new_name
  std::string new_name;  // the name it was kept under, or else the name last refused
  int error = 0;         // when not kept: the errno of the last refused rename, or ENOENT when
                         // the temporary file is missing; 0 when the user simply dropped it
};

// temp_name: the temporary file's name, taken exactly as spelled; original: the original file as
// it was read.
NewNameOutcome AskNewName(std::string_view temp_name, const platform::FileInfo& original);

}  // namespace app

#include "app/start_up.h"

#include <cstdio>

namespace app {

int StartUp(int /*argc*/, char** /*argv*/) {
  std::fputs("zarn: nothing to run yet\n", stderr);
  return 2;
}

}  // namespace app

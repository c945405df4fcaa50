// What the run would tell on standard error at its end, as text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/run/passed_over.h"

namespace test {

inline std::string ToldProblems() {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  app::TellProblems(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

}  // namespace test

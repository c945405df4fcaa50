#!/usr/bin/env bash
# The program builds warning-free with clang as well: every layer and zarn itself, with the
# project's warnings as errors. The whole suite under clang, with the sanitizers, is the
# clang-test workflow (cmake --workflow --preset clang-test); this check keeps the suite's own
# run short.
source "$(dirname "$0")/common.sh"

clang_cxx=${ZARN_CLANG_CXX:-clang++}
clang_cc=${ZARN_CLANG_CC:-clang}
command -v "$clang_cxx" >/dev/null ||
  skip "$clang_cxx is not installed (scripts/install-deps clang installs it)"

build=$work/build
step configure cmake -S "$ZARN_SOURCE_DIR" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER="$clang_cc" -DCMAKE_CXX_COMPILER="$clang_cxx" \
  -DZARN_WERROR=ON -DZARN_BUILD_TESTS=OFF
grep -q 'set(CMAKE_CXX_COMPILER_ID "Clang")' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake ||
  die "the build was not configured for clang"
if ! cmake --build "$build" >"$work/build.log" 2>&1; then
  grep -E 'error|warning' "$work/build.log" | head -n 40 >&2
  die "zarn does not build warning-free with $clang_cxx (full log: $work/build.log)"
fi
grep -q 'warning:' "$work/build.log" && fail "clang warns: $(grep 'warning:' "$work/build.log" | head)"
out=$("$build/zarn" --version </dev/null) || fail "the clang-built zarn --version exits with $?"
[ "$out" = "Zarn $ZARN_VERSION" ] || fail "the clang-built zarn --version prints '$out'"

finish "clang build ($("$clang_cxx" --version | head -n 1))"

#!/usr/bin/env bash
# ncursesw is found through pkg-config wherever it lives: a prefix laid out as other systems lay
# it out (headers in include/ncursesw, libraries in lib), named only by PKG_CONFIG_PATH, gives the
# compile flags and the libraries that zarn is built and linked with.
source "$(dirname "$0")/common.sh"

command -v pkg-config >/dev/null || die "pkg-config is missing (scripts/install-deps installs it)"
system_libdir=$(pkg-config --variable=libdir ncursesw) || die "the system has no ncursesw.pc"
system_includedir=$(pkg-config --variable=includedir ncursesw)
system_version=$(pkg-config --modversion ncursesw)
other_cflags=$(pkg-config --cflags-only-other ncursesw)

# The other prefix: links to the system's own files, so the build works while every path the
# build uses names the prefix.
prefix=$work/other-prefix
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include/ncursesw"
for lib in ncursesw tinfo; do
  real=$(readlink -f "$system_libdir/lib$lib.so.6" 2>/dev/null) || true
  [ -f "$real" ] || real=$(readlink -f "/lib/$(basename "$system_libdir")/lib$lib.so.6")
  [ -f "$real" ] || die "no lib$lib.so.6 beside $system_libdir"
  ln -s "$real" "$prefix/lib/lib$lib.so"
done
headers=$system_includedir/ncursesw
[ -d "$headers" ] || headers=$system_includedir
for header in "$headers"/*.h; do
  ln -s "$(readlink -f "$header")" "$prefix/include/ncursesw/$(basename "$header")"
done
cat >"$prefix/lib/pkgconfig/ncursesw.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: ncursesw
Description: ncurses with wide characters, from another prefix
Version: $system_version
Libs: -L\${libdir} -lncursesw -ltinfo
Cflags: -I\${includedir}/ncursesw $other_cflags
PC

build=$work/build
PKG_CONFIG_PATH=$prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH} configure_release "$build"

cache=$build/CMakeCache.txt
grep -q "^NCURSESW_PREFIX:INTERNAL=$prefix\$" "$cache" ||
  fail "CMake did not take ncursesw from $prefix: $(grep '^NCURSESW_PREFIX' "$cache")"
for lib in ncursesw tinfo; do
  grep -q "^pkgcfg_lib_NCURSESW_$lib:FILEPATH=$prefix/lib/lib$lib.so\$" "$cache" ||
    fail "lib$lib does not come from $prefix: $(grep "^pkgcfg_lib_NCURSESW_$lib" "$cache")"
done

# The flags reach every layer above the platform, and the link uses the prefix's library.
commands=$build/compile_commands.json
for layer in platform support tui app; do
  grep -m 1 "\"command\": .*src/$layer/" "$commands" | grep -q -- "$prefix/include/ncursesw" ||
    fail "src/$layer is not compiled with $prefix/include/ncursesw"
done
step build cmake --build "$build"
make_program=$(sed -n 's/^CMAKE_MAKE_PROGRAM:[A-Z]*=//p' "$cache")
"$make_program" -C "$build" -t commands zarn | tail -n 1 | grep -q -- "$prefix/lib/libncursesw.so" ||
  fail "zarn is not linked with $prefix/lib/libncursesw.so"
out=$("$build/zarn" --version </dev/null) || fail "zarn --version exits with $?"
[ "$out" = "Zarn $ZARN_VERSION" ] || fail "zarn --version prints '$out'"

finish "ncursesw from $prefix"

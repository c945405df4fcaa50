#!/usr/bin/env bash
# The Debian package as a user gets it: built by cpack from a release configuration, its
# control data and contents as Debian wants them, and the program unpacked from it working.
# Also the plain `cmake --install --prefix` layout.
source "$(dirname "$0")/common.sh"

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed, so no Debian package can be built or read"
for tool in dpkg-shlibdeps dpkg gzip; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps dpkg-dev installs it)"
done

version=${ZARN_VERSION:?ZARN_VERSION must name the version}
arch=$(dpkg --print-architecture)
build=$work/build
configure_release "$build"
step build cmake --build "$build"
step cpack bash -c "cd '$build' && cpack -G DEB -B '$work/out'"

deb=$work/out/zarn_${version}_${arch}.deb
[ -f "$deb" ] || die "cpack made no $(basename "$deb"): $(ls "$work/out")"

# Control data.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zarn ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
description=$(field Description)
summary=$(head -n 1 <<<"$description")
[ -n "$summary" ] && [ "${#summary}" -le 80 ] || fail "the summary line is empty or too long: '$summary'"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description"
while IFS= read -r line; do
  [ "${#line}" -le 80 ] || fail "a description line is longer than 80 characters: '$line'"
done <<<"$description"

# Dependencies: every shared library the binary needs comes with the package that holds it.
depends=$(field Depends)
[[ "$depends" =~ (^|, )libc6( |,|$) ]] || fail "Depends does not name libc6: '$depends'"
root=$work/root
dpkg-deb -x "$deb" "$root"
binary=$root/usr/bin/zarn
[ -x "$binary" ] || die "the package holds no executable usr/bin/zarn"
while read -r soname path; do
  owner=""
  for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr${path}"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | sed -n 1p | cut -d: -f1) && [ -n "$owner" ] && break
  done
  if [ -z "$owner" ]; then
    fail "no installed package holds $soname ($path)"
  elif [[ ! "$depends" =~ (^|, )"$owner"( |,|$) ]]; then
    fail "the binary needs $soname from $owner, but Depends is '$depends'"
  fi
done < <(ldd "$binary" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}')
if ldd "$binary" | grep -q 'libncursesw\.so'; then
  [[ "$depends" =~ (^|, )libncursesw6 ]] || fail "the binary uses ncursesw, but Depends is '$depends'"
fi

# Contents: everything under /usr and owned by root; the manual page and changelog compressed.
contents=$(dpkg-deb -c "$deb")
expect_entry() {
  grep -Eq "^$1 root/root +[0-9]+ [0-9-]+ [0-9:]+ \./$2\$" <<<"$contents" ||
    fail "the package lacks $2 with mode $1"
}
expect_entry '-rwxr-xr-x' usr/bin/zarn
expect_entry '-rw-r--r--' usr/share/man/man1/zarn.1.gz
expect_entry '-rw-r--r--' usr/share/doc/zarn/copyright
expect_entry '-rw-r--r--' usr/share/doc/zarn/changelog.gz
if grep -Ev ' root/root ' <<<"$contents" | grep -q .; then fail "entries not owned by root/root"; fi
if awk '{print $6}' <<<"$contents" | grep -Ev '^\./(usr/.*)?$' | grep -q .; then
  fail "entries outside /usr: $(awk '{print $6}' <<<"$contents" | grep -Ev '^\./(usr/.*)?$')"
fi
grep -Eq '\./usr/share/man/man1/zarn\.1$' <<<"$contents" && fail "an uncompressed manual page"

# gzip -9n: no file name and no time stamp in the header (reproducible, as Debian asks).
for gz in "$root/usr/share/man/man1/zarn.1.gz" "$root/usr/share/doc/zarn/changelog.gz"; do
  read -r flags m1 m2 m3 m4 < <(od -An -tu1 -j3 -N5 "$gz")
  (((flags & 8) == 0)) || fail "$(basename "$gz") stores a file name"
  [ "$m1$m2$m3$m4" = 0000 ] || fail "$(basename "$gz") stores a time stamp"
done
zcat "$root/usr/share/man/man1/zarn.1.gz" | cmp -s - "$ZARN_SOURCE_DIR/docs/zarn.1" ||
  fail "the packaged manual page is not docs/zarn.1"
grep -q '^Upstream-Name: zarn$' "$root/usr/share/doc/zarn/copyright" ||
  fail "the copyright file is not in the machine-readable format"
# The licence: MIT, which Debian's format names Expat, its text the same as LICENSE's.
copyright=$root/usr/share/doc/zarn/copyright
awk '/^Files: \*$/ {f = 1} f && /^License:/ {print $2; exit}' "$copyright" | grep -qx Expat ||
  fail "the copyright file does not give the Expat (MIT) licence for Files: *"
grep -q 'MIT licence' "$copyright" || fail "the copyright file does not say the licence is MIT"
licence_text=$(awk '/^License: Expat$/ {n++; next} n == 2 && /^ / {sub(/^ /, ""); if ($0 == ".") $0 = ""; print}' "$copyright")
[ "$licence_text" = "$(sed -n '/^Permission/,$p' "$ZARN_SOURCE_DIR/LICENSE")" ] ||
  fail "the licence text in the copyright file is not that of LICENSE"
grep -qx 'Copyright (c) 2026 The Zarn developers' "$ZARN_SOURCE_DIR/LICENSE" ||
  fail "LICENSE does not name The Zarn developers, 2026"
grep -qi 'all rights reserved\|no licence' "$copyright" && fail "the copyright file still reserves all rights"
zcat "$root/usr/share/doc/zarn/changelog.gz" | sed -n 1p | grep -q "^zarn ($version) " ||
  fail "the changelog does not begin with version $version"
if command -v readelf >/dev/null && readelf -S "$binary" | grep -q '\.symtab'; then
  fail "the packaged binary is not stripped"
fi

# The unpacked program runs.
out=$("$binary" --version </dev/null) || fail "zarn --version exits with $?"
[ "$out" = "Zarn $version" ] || fail "zarn --version prints '$out'"
"$binary" '/?' </dev/null >"$work/usage" || fail "zarn /? exits with $?"
[ "$(head -n 1 "$work/usage")" = "Zarn $version" ] || fail "the usage screen does not begin with 'Zarn $version'"
grep -q '^Syntax:$' "$work/usage" || fail "the usage screen lacks 'Syntax:'"
[ "$(wc -l <"$work/usage")" -eq 16 ] || fail "the usage screen has $(wc -l <"$work/usage") lines, not 16"

# A plain install into a prefix of the user's choice.
prefix=$work/prefix
step install cmake --install "$build" --prefix "$prefix"
[ -x "$prefix/bin/zarn" ] || fail "cmake --install put no zarn in bin"
cmp -s "$prefix/share/man/man1/zarn.1" "$ZARN_SOURCE_DIR/docs/zarn.1" ||
  fail "cmake --install put no zarn.1 in share/man/man1"
[ -f "$prefix/share/doc/zarn/copyright" ] || fail "cmake --install put no copyright in share/doc/zarn"
out=$("$prefix/bin/zarn" --version </dev/null) || fail "the installed zarn --version exits with $?"
[ "$out" = "Zarn $version" ] || fail "the installed zarn --version prints '$out'"

finish "Debian package $(basename "$deb") (Depends: $depends)"

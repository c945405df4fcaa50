#!/usr/bin/env bash
# Links planted in a tree that Zarn walks with /D: the walk stays inside the tree. A link to a
# directory (elsewhere, or up the path) is never entered; a link to a file is followed only
# where the host's rule for protected links would let it be: the user running Zarn owns the
# link, or the link's owner owns the file it leads to. Every link not followed is told as a
# notice, and the run still ends with 0. A /P item that is itself a link is followed: the user
# named it.
source "$(dirname "$0")/lib/robust.sh"

dir=$(fresh walk)
outside=$(fresh outside)
mkdir -p "$dir/tree/src"
printf 'old inside\n' >"$dir/tree/src/a.txt"
printf 'old elsewhere\n' >"$outside/far.txt"
printf 'old above\n' >"$dir/above.txt"
ln -s "$outside" "$dir/tree/src/vendor"
ln -s ../.. "$dir/tree/src/up"
# A link of the user's own, to a file outside the tree: followed.
printf 'old own target\n' >"$outside/own.dat"
ln -s "$outside/own.dat" "$dir/tree/own-link.txt"

have_nobody=0
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  have_nobody=1
  # Another user's link to a file of this user's: not followed.
  printf 'old precious\n' >"$outside/precious.dat"
  ln -s "$outside/precious.dat" "$dir/tree/planted.txt"
  chown -h nobody "$dir/tree/planted.txt"
  # Another user's link to a file of that user's: followed.
  printf 'old theirs\n' >"$outside/theirs.dat"
  chown nobody "$outside/theirs.dat"
  ln -s "$outside/theirs.dat" "$dir/tree/theirs-link.txt"
  chown -h nobody "$dir/tree/theirs-link.txt"
fi

run_zarn "$dir/tree" /A /D "old=new" '/F*.txt'
expect_no_sanitizer_report "links in the walk"
expect_status 0 "links in the walk"
expect_bytes "$dir/tree/src/a.txt" 'new inside\n' "links in the walk: "
expect_bytes "$outside/far.txt" 'old elsewhere\n' "a link to a directory elsewhere: "
expect_bytes "$dir/above.txt" 'old above\n' "a link up the path: "
expect_err_contains "src/vendor leads to a directory, so it was not entered" "links in the walk"
expect_err_contains "src/up leads to a directory, so it was not entered" "links in the walk"
expect_bytes "$outside/own.dat" 'new own target\n' "the user's own link: "
[ -L "$dir/tree/own-link.txt" ] || robust_fail "the user's own link is no link any more"
if [ "$have_nobody" -eq 1 ]; then
  expect_bytes "$outside/precious.dat" 'old precious\n' "another user's link to this user's file: "
  expect_err_contains "planted.txt: a link of another user's to a file that user does not own, so it was not followed" \
    "another user's link"
  expect_bytes "$outside/theirs.dat" 'new theirs\n' "another user's link to that user's file: "
fi

# A /P item that is a link is the user's word: followed.
ln -s "$outside" "$dir/named"
run_zarn "$dir" /A "elsewhere=named" '/F*.txt' '/Pnamed'
expect_status 0 "a /P item that is a link"
expect_bytes "$outside/far.txt" 'old named\n' "a /P item that is a link: "

robust_finish

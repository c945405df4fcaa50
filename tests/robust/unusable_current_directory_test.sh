#!/usr/bin/env bash
# A current directory that cannot hold the temporary file: deleted under the run, or one the
# user may not write in (as the user nobody, whose tree lies elsewhere). The changed text is
# then made beside each original, in a file of the run's own, and takes the original's place
# as usual; nothing of the run's is left beside the files afterwards.
source "$(dirname "$0")/lib/robust.sh"

# tree DIR: two files with occurrences and one without.
tree() {
  mkdir -p "$1/sub"
  printf 'an old line\n' >"$1/a.txt"
  printf 'old\r\nold again\r\n' >"$1/sub/b.txt"
  printf 'nothing here\n' >"$1/c.txt"
  ln "$1/a.txt" "$1/sub/a.link"
}

# expect_changed DIR WHAT: the files changed, and nothing else in the tree.
expect_changed() {
  expect_no_sanitizer_report "$2"
  expect_status 0 "$2"
  expect_bytes "$1/a.txt" 'an new line\n' "$2: "
  expect_bytes "$1/sub/b.txt" 'new\r\nnew again\r\n' "$2: "
  expect_bytes "$1/sub/a.link" 'an new line\n' "$2: "
  expect_bytes "$1/c.txt" 'nothing here\n' "$2: "
  case $err in *"no way back"* | *"journal cannot be kept"*) robust_fail "$2: no journal: $err" ;; esac
  [ "$(cd "$1" && find . | LC_ALL=C sort | tr '\n' ' ')" = \
    ". ./a.txt ./c.txt ./sub ./sub/a.link ./sub/b.txt " ] ||
    robust_fail "$2: the tree holds more: $(cd "$1" && find . | tr '\n' ' ')"
}

# Deleted under the run.
dir=$(fresh deleted)
tree "$dir/tree"
mkdir "$dir/gone"
(cd "$dir/gone" && rmdir "$dir/gone" && "$ZARN" /A /D "old=new" '/F*.txt' "/P$dir/tree" \
  </dev/null >/dev/null 2>"$robust_root/stderr.last")
status=$?
err=$(cat "$robust_root/stderr.last")
expect_changed "$dir/tree" "a deleted current directory"

# Read-only for the user.
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if [ "$(id -u)" -eq 0 ] && "${as_nobody[@]}" true 2>/dev/null; then
  chmod 0711 "$robust_root"
  dir=$(fresh readonly)
  chmod 0755 "$dir"
  mkdir "$dir/home" "$dir/here"
  tree "$dir/home/tree"
  chown -R nobody "$dir/home"
  (cd "$dir/here" && "${as_nobody[@]}" env HOME="$dir/home" XDG_STATE_HOME="$dir/home/.state" \
    "$ZARN" /A /D "old=new" '/F*.txt' "/P$dir/home/tree" </dev/null >/dev/null \
    2>"$robust_root/stderr.last")
  status=$?
  err=$(cat "$robust_root/stderr.last")
  expect_changed "$dir/home/tree" "a current directory the user may not write in"
  [ -z "$(ls -A "$dir/here")" ] || robust_fail "something was made in the read-only directory"
else
  echo "  (the read-only case skipped: it needs root and setpriv)"
fi

robust_finish

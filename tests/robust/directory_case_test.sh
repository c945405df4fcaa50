#!/usr/bin/env bash
# Directories that differ only in case, on a file system that tells them apart: the directory
# list is shown upper-cased, but the host is asked for the directories as the user typed them,
# so /Pdocs changes docs/ and never DOCS/, and /Pp/Sub changes p/Sub and never p/SUB. A spelling
# that matches neither exactly takes the first in byte order of names. Standard error names
# files and directories as the host has them: a missing directory as typed, and a file that
# could not be changed by its real path, never by the other directory's.
source "$(dirname "$0")/lib/robust.sh"

# setup DIR: docs/, DOCS/, p/Sub/ and p/SUB/, each with a.txt naming its folder.
setup() {
  local folder
  mkdir -p "$1/docs" "$1/DOCS" "$1/p/Sub" "$1/p/SUB"
  for folder in docs DOCS p/Sub p/SUB; do printf 'old in %s\n' "$folder" >"$1/$folder/a.txt"; done
}

# Each case: the directory list typed, and the folders whose a.txt must change (the others stay).
cases=(
  "docs|docs"
  "DOCS|DOCS"
  "p/Sub|p/Sub"
  'p\Sub|p/Sub'
  "p/SUB|p/SUB"
  "docs;p/Sub|docs p/Sub"
  "P/sub|p/SUB"
  "Docs|DOCS"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r typed changed <<<"$entry"
  what="/P$typed"
  dir=$(fresh case)
  setup "$dir"
  run_zarn "$dir" /A "old=new" '/F*.TXT' "/P$typed"
  expect_status 0 "$what"
  expect_no_sanitizer_report "$what"
  for folder in docs DOCS p/Sub p/SUB; do
    if [[ " $changed " == *" $folder "* ]]; then
      expect_bytes "$dir/$folder/a.txt" "new in $folder\n" "$what: "
    else
      expect_bytes "$dir/$folder/a.txt" "old in $folder\n" "$what: "
    fi
  done
done

# A missing directory, named as typed (not upper-cased), beside one that is there.
dir=$(fresh missing)
setup "$dir"
run_zarn "$dir" /A "old=new" '/F*.TXT' '/Pdocs;No/Such/Dir'
expect_status 1 "a missing directory"
expect_err_contains "the directory No/Such/Dir/ could not be searched: No such file or directory" \
  "a missing directory"
expect_bytes "$dir/docs/a.txt" 'new in docs\n' "a missing directory: "

# A file that could not be changed is named by the path the host has for it: docs/a.txt, not
# the upper-cased DOCS/a.txt, which is another file.
dir=$(fresh named)
setup "$dir"
run_zarn_faults "$dir" ZARN_FAULT_FSYNC=EIO -- /A "old=new" '/F*.TXT' /Pdocs
expect_status 1 "a failure in docs/"
expect_err_contains "docs/a.txt" "a failure in docs/"
expect_err_lacks "DOCS" "a failure in docs/"
expect_bytes "$dir/docs/a.txt" 'old in docs\n' "a failure in docs/: "
expect_bytes "$dir/DOCS/a.txt" 'old in DOCS\n' "a failure in docs/: "

robust_finish

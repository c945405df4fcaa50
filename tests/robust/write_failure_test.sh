#!/usr/bin/env bash
# Writing fails: the current directory full (a small tmpfs), the user's file size limit
# (ulimit -f), and failures injected into writes, flushes to disk and closes of the temporary
# file, the copy made on another file system and the report. No original is ever replaced by a
# short or unflushed copy; every file not changed is named on standard error with the reason;
# the exit code stays 0; and no temporary or scratch file is left behind.
source "$(dirname "$0")/lib/robust.sh"

faults=0

# A few files with occurrences in DIR: BIG1..BIG3 of KB kilobytes and SMALL.TXT.
make_files() {
  local dir=$1 kb=$2 i
  mkdir -p "$dir"
  for i in 1 2 3; do
    { printf 'old first line\n'; yes 'filler line of the big file' | head -c $((kb * 1024)); printf 'old\n'; } \
      >"$dir/BIG$i.TXT"
  done
  printf 'old small\r\n' >"$dir/SMALL.TXT"
  (cd "$dir" && md5sum BIG*.TXT SMALL.TXT >"$robust_root/sums.before")
}

# expect_untouched DIR WHAT FILE...: the files hold their original bytes.
expect_untouched() {
  local dir=$1 what=$2 file
  shift 2
  for file in "$@"; do
    grep -qF "$(cd "$dir" && md5sum "$file")" "$robust_root/sums.before" ||
      robust_fail "$what: $file is not its original"
  done
}

# expect_replaced DIR WHAT FILE...: the files hold their whole replaced text.
expect_replaced() {
  local dir=$1 what=$2 file original
  shift 2
  for file in "$@"; do
    original=$(grep -F " $file" "$robust_root/sums.before" | cut -c1-32)
    [ "$(sed 's/old/new/g' <"$dir/$file" | md5sum | cut -c1-32)" = "$(md5sum <"$dir/$file" | cut -c1-32)" ] &&
      [ "$(md5sum <"$dir/$file" | cut -c1-32)" != "$original" ] ||
      robust_fail "$what: $file is not wholly replaced"
    grep -q old "$dir/$file" && robust_fail "$what: $file still holds the search text"
  done
}

# expect_told WHAT REASON FILE...: standard error names each file with the reason.
expect_told() {
  local what=$1 reason=$2 file
  shift 2
  for file in "$@"; do
    grep -F -- "$file" "$robust_root/stderr.last" | grep -qF -- "$reason" ||
      robust_fail "$what: standard error does not tell that $file was left ($reason): $err"
  done
}

# Every fault leaves a file or the report as it was, and the exit code says so.
expect_clean_end() {
  expect_status 1 "$2"
  expect_no_sanitizer_report "$2"
  expect_missing "$1/$TEMP_NAME" "$2: "
  expect_missing "$1/$SCRATCH_NAME" "$2: "
}

# The current directory, holding the files, full.
full=$robust_root/full
if mount_small_tmpfs "$full" 600; then
  make_files "$full" 150
  faults=$((faults + 1))
  run_zarn "$full" /A "old=new" /F*.TXT
  expect_clean_end "$full" "a full directory"
  expect_untouched "$full" "a full directory" BIG1.TXT BIG2.TXT BIG3.TXT
  expect_replaced "$full" "a full directory" SMALL.TXT
  expect_told "a full directory" "No space left on device" BIG1.TXT BIG2.TXT BIG3.TXT

  # Only the current directory full: the files lie elsewhere, the report cannot be written.
  others=$robust_root/others
  make_files "$others" 200
  dd if=/dev/zero of="$full/FILLER" bs=1k count=2000 2>/dev/null
  faults=$((faults + 1))
  run_zarn "$full" /A "old=new" /F*.TXT "/P$others" /R
  expect_clean_end "$full" "a full current directory"
  expect_untouched "$others" "a full current directory" BIG1.TXT BIG2.TXT BIG3.TXT SMALL.TXT
  expect_told "a full current directory" "No space left on device" BIG1.TXT BIG2.TXT BIG3.TXT SMALL.TXT
  # The changes were accepted, so the report is kept, cut short by the full directory, and the
  # user is told.
  [ -e "$full/ZARN.RPT" ] || robust_fail "a full current directory: no report"
  expect_err_contains "ZARN.RPT could not be written" "a full current directory"

  # Out of inodes but one: the run's first temporary file takes it, before any thread makes
  # others ahead; what the later files cannot have is named.
  inodes=$robust_root/inodes
  mkdir -p "$inodes"
  if mount -t tmpfs -o size=4m,nr_inodes=64 zarn-robust "$inodes" 2>/dev/null; then
    robust_mounts+=("$inodes")
    for f in A B C D E F G H; do printf 'an old line\n' >"$inodes/$f.TXT"; done
    n=0
    while : 2>/dev/null >"$inodes/FILL$n"; do n=$((n + 1)); done
    rm "$inodes/FILL0"
    run_zarn "$inodes" /A "old=new" /F*.TXT
    [ "$(cat "$inodes/A.TXT")" = "an new line" ] ||
      robust_fail "one inode free: the first file was left ($err)"
    [ "$status" -eq 0 ] || expect_err_contains "No space left on device" "one inode free"
    expect_missing "$inodes/$TEMP_NAME" "one inode free: "
  fi
else
  echo "skipped the full directories: mounting a tmpfs was refused"
fi

# The user's file size limit: a copy larger than it fails; smaller files are changed.
limit=$(fresh limit)
make_files "$limit" 300
faults=$((faults + 1))
(ulimit -f 200 && cd "$limit" && exec "$ZARN" /A "old=new" /F*.TXT </dev/null >/dev/null \
  2>"$robust_root/stderr.last")
status=$?
err=$(cat "$robust_root/stderr.last")
expect_clean_end "$limit" "the file size limit"
expect_untouched "$limit" "the file size limit" BIG1.TXT BIG2.TXT BIG3.TXT
expect_replaced "$limit" "the file size limit" SMALL.TXT
expect_told "the file size limit" "File too large" BIG1.TXT BIG2.TXT BIG3.TXT

# Injected failures: case-name, the injector's settings, the reason told, files left, files
# changed. The files: BIG1..3 of 64 KB and SMALL.TXT.
injected_cases=(
  "write fails at once|ZARN_FAULT_WRITE=ZARN.\$\$\$:0:EIO|Input/output error|BIG1.TXT BIG2.TXT BIG3.TXT SMALL.TXT|"
  "write fails after one byte|ZARN_FAULT_WRITE=ZARN.\$\$\$:1:ENOSPC|No space left on device|BIG1.TXT BIG2.TXT BIG3.TXT SMALL.TXT|"
  "write fails within the first file|ZARN_FAULT_WRITE=ZARN.\$\$\$:40000:ENOSPC|No space left on device|BIG1.TXT BIG2.TXT BIG3.TXT SMALL.TXT|"
  "write fails within the second file|ZARN_FAULT_WRITE=ZARN.\$\$\$:100000:EDQUOT|Disk quota exceeded|BIG2.TXT BIG3.TXT SMALL.TXT|BIG1.TXT"
  "write fails at the second file's last byte|ZARN_FAULT_WRITE=ZARN.\$\$\$:$((2 * (65536 + 19) - 1)):EFBIG|File too large|BIG2.TXT BIG3.TXT SMALL.TXT|BIG1.TXT"
  "flush to disk fails|ZARN_FAULT_FSYNC=EIO|Input/output error|BIG1.TXT BIG2.TXT BIG3.TXT SMALL.TXT|"
  "closing the temporary file fails|ZARN_FAULT_CLOSE=ZARN.\$\$\$:EIO|Input/output error|BIG1.TXT BIG2.TXT BIG3.TXT SMALL.TXT|"
  "no exchange, and flushing fails|ZARN_FAULT_EXCHANGE=EINVAL ZARN_FAULT_FSYNC=EIO|Input/output error|BIG1.TXT BIG2.TXT BIG3.TXT SMALL.TXT|"
  "another file system, and the copy fails|ZARN_FAULT_EXCHANGE=EXDEV ZARN_FAULT_WRITE=!000QMV!.\$\$\$:70000:ENOSPC|No space left on device|BIG2.TXT BIG3.TXT SMALL.TXT|BIG1.TXT"
  "another file system, and its flush fails|ZARN_FAULT_EXCHANGE=EXDEV ZARN_FAULT_FSYNC=EIO|Input/output error|BIG1.TXT BIG2.TXT BIG3.TXT SMALL.TXT|"
  "the report cannot be written|ZARN_FAULT_WRITE=ZARN.RPT:0:ENOSPC|No space left on device||BIG1.TXT BIG2.TXT BIG3.TXT SMALL.TXT"
)
for entry in "${injected_cases[@]}"; do
  IFS='|' read -r what settings reason left changed <<<"$entry"
  dir=$(fresh injected)
  # 64 KB of filler and 19 bytes of lines with the search text: 65555 bytes a file.
  make_files "$dir" 64
  faults=$((faults + 1))
  read -r -a setting_words <<<"$settings"
  run_zarn_faults "$dir" "${setting_words[@]}" -- /A "old=new" /F*.TXT /R
  expect_clean_end "$dir" "$what"
  # shellcheck disable=SC2086
  expect_untouched "$dir" "$what" $left
  # shellcheck disable=SC2086
  expect_replaced "$dir" "$what" $changed
  # shellcheck disable=SC2086
  expect_told "$what" "$reason" $left
  [ -z "$changed" ] || [ -e "$dir/$REPORT_NAME" ] || [[ $what == *report* ]] ||
    robust_fail "$what: no report"
  [[ $what == *report* ]] && expect_err_contains "ZARN.RPT could not be written" "$what"
done

echo "faults injected: $faults"
robust_finish

#!/usr/bin/env bash
# Load: many files in one tree, many entries in one directory, a very large file, one very long
# line with many occurrences, a deep tree and a very long path. Each run completes, changes
# exactly what it should (nothing cut, nothing lost), and its memory stays bounded: the time and
# the peak resident set of every run are printed as a table. The quick scale (ctest) runs small
# versions in seconds; ROBUST_SCALE=full the real sizes (scripts/robustness, with an optimised
# binary: peak RSS is then checked against bounds).
source "$(dirname "$0")/lib/robust.sh"

full=0
[ "$ROBUST_SCALE" = full ] && full=1
tree_files=$(scaled 2000 200000)
dir_entries=$(scaled 2000 100000)
big_bytes=$(scaled $((40 * 1024 * 1024)) $((4 * 1024 * 1024 * 1024)))
line_bytes=$(scaled $((4 * 1024 * 1024)) $((200 * 1024 * 1024)))
deep_levels=60
path_length=3000
table=()

# measure NAME BOUND-MB DIR ARGUMENT ...: runs zarn in DIR under /usr/bin/time; adds a row to
# the table; with the full scale, the peak RSS must stay under BOUND-MB.
measure() {
  local name=$1 bound=$2 dir=$3
  shift 3
  local figures
  if [ -x /usr/bin/time ]; then
    (cd "$dir" && /usr/bin/time -o "$robust_root/time" -f '%e %M' "$ZARN" "$@" </dev/null \
      >/dev/null 2>"$robust_root/stderr.last")
    status=$?
  else
    # Without GNU time (ctest on a bare machine): the time alone.
    local started=$EPOCHREALTIME
    (cd "$dir" && "$ZARN" "$@" </dev/null >/dev/null 2>"$robust_root/stderr.last")
    status=$?
    echo "$(seconds_since "$started") 0" >"$robust_root/time"
    [ $full -eq 0 ] || robust_fail "the full load suite needs /usr/bin/time (package time)"
  fi
  err=$(cat "$robust_root/stderr.last")
  figures=$(tail -1 "$robust_root/time")
  local seconds=${figures% *} peak_kb=${figures#* }
  expect_status 0 "$name"
  expect_no_sanitizer_report "$name"
  [ -z "$err" ] || robust_fail "$name: standard error: $err"
  if [ $full -eq 1 ] && [ "$peak_kb" -gt $((bound * 1024)) ]; then
    robust_fail "$name: peak RSS $((peak_kb / 1024)) MB, over $bound MB"
  fi
  table+=("$(printf '%-34s %10s s %10d MB %8s' "$name" "$seconds" $((peak_kb / 1024)) "<$bound")")
}

# Files with "old" where k % every == 0, else "plain", one line each; in DIR as NAME-PREFIX.
make_flat() {
  local dir=$1 count=$2 every=$3
  mkdir -p "$dir"
  awk -v count="$count" -v every="$every" \
    'BEGIN { for (i = 0; i < count; i++) print (i % every == 0 ? "an old line " i : "a plain line " i) }' |
    (cd "$dir" && split -l 1 -d -a 6 - f)
}

expect_count() {  # expect_count WHAT GOT WANT
  [ "$2" -eq "$3" ] || robust_fail "$1: $2, want $3"
}

# Many files in one tree.
dir=$(fresh tree)
per_dir=$((tree_files / 100))
for ((d = 0; d < 100; d++)); do make_flat "$dir/d$((d % 10))/e$d" "$per_dir" 100; done
measure "tree of $tree_files files" 64 "$dir" /A /D "old=new" '/F*.*'
expect_count "files in the tree" "$(find "$dir" -type f | wc -l)" "$tree_files"
expect_count "files changed in the tree" "$(grep -rl "an new line" "$dir" | wc -l)" $((100 * ((per_dir + 99) / 100)))
expect_count "files left with the search text" "$(grep -rl old "$dir" | wc -l)" 0
rm -rf "$dir"

# Many entries in one directory.
dir=$(fresh flat)
make_flat "$dir" "$dir_entries" 100
measure "directory of $dir_entries entries" 64 "$dir" /A "old=new" '/F*.*'
expect_count "entries in the directory" "$(find "$dir" -type f | wc -l)" "$dir_entries"
expect_count "entries changed" "$(grep -l 'an new line' -r "$dir" | wc -l)" $((dir_entries / 100))
rm -rf "$dir"

# A very large file: occurrences at its start, its middle and its end.
big_text() {  # big_text WORD: the file's bytes, with WORD where the occurrences are
  printf '%s at the start\n' "$1"
  yes 'a line of filler text, some eighty characters long, to be copied as it stands' |
    head -c $((big_bytes / 2))
  printf '\n%s in the middle\n' "$1"
  yes 'a line of filler text, some eighty characters long, to be copied as it stands' |
    head -c $((big_bytes / 2))
  printf '\n%s at the end\n' "$1"
}
free_kb=$(df -Pk "$robust_root" | awk 'NR == 2 { print $4 }')
if [ $full -eq 1 ] && [ "$free_kb" -lt $((20 * 1024 * 1024)) ]; then
  table+=("$(printf '%-34s %s' "file of $((big_bytes >> 20)) MB" "skipped: $((free_kb >> 20)) GB free, 20 GB needed")")
else
  dir=$(fresh big)
  big_text old >"$dir/BIG.TXT"
  want=$(big_text new | md5sum)
  measure "file of $((big_bytes >> 20)) MB" 64 "$dir" /A "old=new" /FBIG.TXT
  [ "$(md5sum <"$dir/BIG.TXT")" = "$want" ] || robust_fail "the large file is not wholly and only changed"
  expect_missing "$dir/$TEMP_NAME" "the large file: "
  rm -rf "$dir"
fi

# One very long line, an occurrence every 1000 bytes, each made longer.
long_line() {  # long_line WORD
  awk -v count=$((line_bytes / 1000)) -v word="$1" 'BEGIN {
    filler = sprintf("%997s", ""); gsub(/ /, "x", filler)
    for (i = 0; i < count; i++) printf "%s%s", filler, word
    printf "\n" }'
}
dir=$(fresh line)
long_line old >"$dir/LINE.TXT"
want=$(long_line newer | md5sum)
measure "one line of $((line_bytes >> 20)) MB" $((line_bytes * 6 >> 20)) "$dir" /A "old=newer" /FLINE.TXT
[ "$(md5sum <"$dir/LINE.TXT")" = "$want" ] || robust_fail "the long line is not wholly and only changed"
rm -rf "$dir"

# A tree 60 levels deep, a file at every level.
dir=$(fresh deep)
path=$dir
for ((level = 0; level < deep_levels; level++)); do
  path=$path/level$level
  mkdir "$path"
  printf 'old at level %d\r\n' "$level" >"$path/F.TXT"
done
measure "tree $deep_levels levels deep" 64 "$dir" /A /D /R "old=new" /F*.TXT
expect_count "files changed in the deep tree" "$(grep -rl '^new at level' "$dir" | wc -l)" "$deep_levels"
rm -rf "$dir"

# A path of 3000 characters: nested folders with long names, a file at the bottom.
dir=$(fresh long)
path=$dir
relative=""
while [ ${#relative} -lt $((path_length - 250)) ]; do
  part=$(printf 'folder%0240d' ${#relative})
  path=$path/$part
  relative=$relative\\$part
  mkdir "$path"
done
name=$(printf 'n%0*d.txt' $((path_length - ${#relative} - 7)) 0)
printf 'old\n' >"$path/$name"
relative=".$relative\\$name"
measure "path of ${#relative} characters" 64 "$dir" /A /D /R "old=new" '/F*.TXT'
expect_bytes "$path/$name" 'new\n' "the file at the end of a long path: "
grep -qF -- "$relative" "$dir/$REPORT_NAME" || robust_fail "the report does not hold the whole long path"
rm -rf "$dir"

printf '%-34s %12s %13s %11s\n' "load" "time" "peak RSS" "bound"
printf '%s\n' "${table[@]}"
robust_finish

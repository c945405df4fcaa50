#!/usr/bin/env bash
# Runs under the host's limits: few descriptors (ulimit -n 32) over a tree some levels deep,
# few processes for the user (ulimit -u, as the user nobody: threads that cannot start mean
# fewer threads), little address space (ulimit -v 256 MB, with the build without sanitizers,
# ZARN_PLAIN, since theirs reserve terabytes), paths far past 4096 bytes (240-byte names 17
# levels deep, and a tree 5000 levels deep), and a directory that may be read but not searched.
# Every run completes: each file is changed or named on standard error, and nothing is cut.
source "$(dirname "$0")/lib/robust.sh"

as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
nobody=0
if [ "$(id -u)" -eq 0 ] && "${as_nobody[@]}" true 2>/dev/null; then
  nobody=1
  chmod 0711 "$robust_root"  # nobody reaches the folders made for it
fi
# The build without sanitizers: ZARN_PLAIN, or zarn itself when it was built so.
plain=$ZARN_PLAIN
if [ -z "$plain" ] && ! ldd "$ZARN" 2>/dev/null | grep -q 'lib[al]san'; then plain=$ZARN; fi

# make_tree_deep DIR LEVELS: at each of LEVELS levels 20 files and a side folder of 10, all
# with the search text; DIR.files lists them.
make_tree_deep() {
  local dir=$1 levels=$2 level=0 path=$1 i
  while [ "$level" -lt "$levels" ]; do
    mkdir -p "$path/side"
    for ((i = 0; i < 20; i++)); do printf 'old %d at level %d\n' "$i" "$level" >"$path/F$i.TXT"; done
    for ((i = 0; i < 10; i++)); do printf 'old side %d at level %d\n' "$i" "$level" >"$path/side/S$i.TXT"; done
    path=$path/d$level
    mkdir "$path"
    level=$((level + 1))
  done
  (cd "$dir" && find . -name '*.TXT' | LC_ALL=C sort) >"$dir.files"
}

# expect_changed_or_named DIR WHAT: each file of DIR.files holds the new text, or standard error
# names it (or a folder it is in); none holds anything else.
expect_changed_or_named() {
  local dir=$1 what=$2 path changed=0 named=0 text
  while IFS= read -r path; do
    text=""
    IFS= read -r text <"$dir/$path"
    case $text in
      "new "*) changed=$((changed + 1)) ;;
      "old "*)
        local folder=${path%/*} told=0
        [[ $err == *"$path"* ]] && told=1
        while [ "$told" -eq 0 ] && [ "$folder" != . ] && [ -n "$folder" ]; do
          [[ $err == *"directory $folder/ could not be searched"* ]] && told=1
          folder=${folder%/*}
        done
        [ "$told" -eq 1 ] || robust_fail "$what: $path was neither changed nor named: $err"
        named=$((named + 1))
        ;;
      *) robust_fail "$what: $path holds '$text'" ;;
    esac
  done <"$dir.files"
  robust_note "$what: $changed files changed, $named named on standard error, exit code $status"
  expect_no_sanitizer_report "$what"
  [ "$status" -le 1 ] || robust_fail "$what: exit code $status (stderr: $err)"
  [ "$named" -eq 0 ] || [ "$status" -eq 1 ] || robust_fail "$what: files named, yet exit code $status"
  expect_missing "$dir/$TEMP_NAME" "$what: "
  expect_missing "$dir/$SCRATCH_NAME" "$what: "
}

# run_limited DIR LIMITS USER BINARY ARGUMENT...: the binary in DIR under the ulimit settings
# LIMITS (as the user nobody when USER is nobody); sets status and err.
run_limited() {
  local dir=$1 limits=$2 user=$3 binary=$4
  shift 4
  local -a prefix=()
  [ "$user" = nobody ] && prefix=("${as_nobody[@]}" env HOME="$dir" XDG_STATE_HOME="$dir/.state")
  (cd "$dir" && exec "${prefix[@]}" bash -c 'ulimit '"$limits"' || exit 99; exec "$@"' limited \
    "$binary" "$@" </dev/null >/dev/null 2>"$robust_root/stderr.last")
  status=$?
  err=$(cat "$robust_root/stderr.last")
  [ "$status" -ne 99 ] || robust_fail "ulimit $limits could not be set"
}

# Few descriptors: 32, over a tree 12 levels deep and 360 files.
dir=$(fresh descriptors)
make_tree_deep "$dir" 12
run_limited "$dir" "-n 32" root "$ZARN" /A /D "old=new" '/F*.TXT'
expect_changed_or_named "$dir" "ulimit -n 32"
expect_status 0 "ulimit -n 32"

# Few processes for the user, as nobody: the threads the run could not start are done without.
if [ "$nobody" -eq 1 ]; then
  for limits in "-u 40" "-u 2"; do
    dir=$(fresh processes)
    make_tree_deep "$dir" 6
    chown -R 65534:65534 "$dir"
    # The sanitizers' leak check at the end needs a thread of its own.
    binary=$ZARN
    [ "$limits" = "-u 2" ] && binary=${plain:-$ZARN}
    run_limited "$dir" "$limits" nobody "$binary" /A /D "old=new" '/F*.TXT'
    expect_changed_or_named "$dir" "ulimit $limits as nobody"
    expect_status 0 "ulimit $limits as nobody"
  done
else
  echo "SKIP: the runs as nobody (setpriv as root is needed)"
fi

# Little address space, with a large file among the small ones.
if [ -n "$plain" ]; then
  dir=$(fresh memory)
  make_tree_deep "$dir" 4
  { printf 'old at the start\n'; yes 'a line of the large file' | head -c $((48 * 1024 * 1024)); } >"$dir/LARGE.TXT"
  echo ./LARGE.TXT >>"$dir.files"
  run_limited "$dir" "-v 262144" root "$plain" /A /D "old=new" '/F*.TXT'
  expect_changed_or_named "$dir" "ulimit -v 262144"
  expect_status 0 "ulimit -v 262144"
  [ "$(stat -c %s "$dir/LARGE.TXT")" -eq $((17 + 48 * 1024 * 1024)) ] ||
    robust_fail "ulimit -v 262144: LARGE.TXT is $(stat -c %s "$dir/LARGE.TXT") bytes"
else
  echo "SKIP: the run under ulimit -v (ZARN_PLAIN, a build without sanitizers, is needed)"
fi

# at_bottom DIR PERL: runs the Perl code in the deepest folder of DIR's single line of folders
# (a path that long cannot be opened whole).
at_bottom() {
  (cd "$1" && perl -e 'for (;;) { my @d = grep { -d && !/^\./ } glob("*"); last unless @d; chdir $d[0] or die "$!" } '"$2")
}

# Paths past 4096 bytes: 240-byte names 17 levels deep, and 5000 levels of "d". Made and looked
# at a level at a time.
command -v perl >/dev/null || { echo "SKIP: perl is needed for the long paths"; robust_finish; }
for shape in "240 17" "1 5000"; do
  read -r length levels <<<"$shape"
  what="$levels levels of $length-byte names"
  dir=$(fresh long)
  (cd "$dir" && perl -e 'my ($n, $l) = @ARGV; my $name = "n" x $n; $name = "d" if $n == 1;
    for (1 .. $l) { mkdir $name or die "mkdir: $!"; chdir $name or die "chdir: $!" }
    open my $f, ">", "A.TXT" or die; print $f "old at the bottom\n";
    open $f, ">", "B.TXT" or die; print $f "no occurrence\n"' "$length" "$levels")
  limits="-n $((levels + 1000))"
  # A descriptor a level: the hard limit must allow as many.
  if [ "$(ulimit -Hn)" != unlimited ] && [ "$(ulimit -Hn)" -lt $((levels + 1000)) ]; then
    limits="-n $(ulimit -Hn)"
    [ "$levels" -gt 1000 ] && { echo "SKIP: $what (the hard limit on descriptors is too low)"; continue; }
  fi
  run_limited "$dir" "$limits" root "$ZARN" /A /D "old=new" '/F*.TXT'
  expect_status 0 "$what"
  expect_no_sanitizer_report "$what"
  [ -z "$err" ] || robust_fail "$what: standard error: $(head -c 300 <<<"$err")"
  got=$(at_bottom "$dir" 'open my $f, "<", "A.TXT" or die; print <$f>; open $f, "<", "B.TXT" or die; print <$f>')
  [ "$got" = "$(printf 'new at the bottom\nno occurrence')" ] ||
    robust_fail "$what: the files at the bottom hold '$got'"
  expect_missing "$dir/$TEMP_NAME" "$what: "
  rm -rf "$dir" || robust_fail "$what: rm -rf could not remove the tree"
done

# Directories that may be read but not searched, as nobody: their entries are listed, but none
# can be opened. One writable (0644) met in the walk, and one without write permission (0444),
# which the walk does not enter, being read-only, given as the directory to search.
if [ "$nobody" -eq 1 ]; then
  for entry in "0644|/D|walked|./locked/" "0444|/Plocked|given as the path|locked/"; do
    IFS='|' read -r mode option how shown <<<"$entry"
    what="a directory without search permission ($mode), $how"
    dir=$(fresh unsearchable)
    mkdir "$dir/open" "$dir/locked"
    printf 'old open\n' >"$dir/open/A.TXT"
    printf 'old locked\n' >"$dir/locked/B.TXT"
    printf 'old top\n' >"$dir/C.TXT"
    chown -R 65534:65534 "$dir"
    chmod "$mode" "$dir/locked"
    run_limited "$dir" "-n 1024" nobody "$ZARN" /A "$option" "old=new" '/F*.TXT'
    chmod 0755 "$dir/locked"
    expect_status 1 "$what"
    expect_no_sanitizer_report "$what"
    expect_err_contains "the directory $shown could not be searched: Permission denied" "$what"
    expect_bytes "$dir/locked/B.TXT" 'old locked\n' "$what: "
    if [ "$option" = /D ]; then
      expect_bytes "$dir/open/A.TXT" 'new open\n' "$what: "
      expect_bytes "$dir/C.TXT" 'new top\n' "$what: "
    fi
  done
fi

robust_finish

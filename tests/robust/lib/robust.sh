# shellcheck shell=bash
# Helpers of the robustness tests: a working folder removed at the end, the zarn binary run
# with faults injected, generated trees whose every file has two known checksums (its original
# bytes and its fully replaced bytes), and the check that a tree holds nothing else.
#
#   source "$(dirname "$0")/lib/robust.sh"
#   ROBUST_SCALE=full in the environment asks for the long versions (scripts/robustness);
#   ZARN_ROBUST_FULL=1 does the same (a few hundred rounds of the races instead of a few dozen).
#   ZARN_PLAIN names a zarn built without the sanitizers (for limits they cannot run under);
#   a test that needs it skips that part where it is not set.
set -u

: "${ZARN:?ZARN must name the zarn binary}"
# Descriptors the test runner left open (ctest hands its log over as descriptor 3) are closed:
# zarn must inherit none, or an entry of /proc/self/fd could lead it to the runner's files.
for robust_fd in /proc/$$/fd/*; do
  robust_fd=${robust_fd##*/}
  [ "$robust_fd" -gt 2 ] && [ "$robust_fd" -lt 255 ] && eval "exec $robust_fd>&-" 2>/dev/null
done
unset robust_fd
ROBUST_SCALE=${ROBUST_SCALE:-quick}
[ "${ZARN_ROBUST_FULL:-0}" = 1 ] && ROBUST_SCALE=full
: "${ZARN_PLAIN:=}"
robust_name=$(basename "$0" .sh)
robust_root=$(mktemp -d "${TMPDIR:-/tmp}/zarn-robust.XXXXXX")
robust_failures=0
robust_mounts=()
# The journal of every run goes into the test's own state folder, never into the user's.
export XDG_STATE_HOME="$robust_root/state"

robust_cleanup() {
  local mount
  cd /
  for mount in "${robust_mounts[@]+"${robust_mounts[@]}"}"; do umount -l "$mount" 2>/dev/null; done
  rm -rf "$robust_root"
}
trap robust_cleanup EXIT

# The names Zarn uses in the current directory.
TEMP_NAME='ZARN.$$$'
REPORT_NAME='ZARN.RPT'
SCRATCH_NAME='!000QMV!.$$$'

robust_fail() {
  echo "FAIL ($robust_name): $*" >&2
  robust_failures=$((robust_failures + 1))
}

robust_note() { echo "  $*"; }

# At the end of a test: its summary line and exit code.
robust_finish() {
  if [ "$robust_failures" -eq 0 ]; then
    echo "PASS ($robust_name)"
    exit 0
  fi
  echo "$robust_failures failure(s) ($robust_name)"
  exit 1
}

# scaled QUICK FULL: the figure for this scale.
scaled() { if [ "$ROBUST_SCALE" = full ]; then echo "$2"; else echo "$1"; fi; }

# A fresh folder under the test's root; prints its path.
fresh() {
  local dir
  dir=$(mktemp -d "$robust_root/${1:-case}.XXXXXX")
  echo "$dir"
}

# The command prefix that preloads the fault injector: "${fault_env[@]}" VAR=VALUE ... PROGRAM.
# The sanitizers' runtime need not come first: the injector only passes calls on.
: "${ZARN_FAULT_LIB:=}"
fault_env=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
  "LD_PRELOAD=$ZARN_FAULT_LIB")

# with_faults VAR=VALUE ... -- COMMAND ...: the command with the fault injector preloaded.
with_faults() {
  local -a settings=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    settings+=("$1")
    shift
  done
  shift
  [ -n "$ZARN_FAULT_LIB" ] || { robust_fail "ZARN_FAULT_LIB must name the fault injector"; return 1; }
  "${fault_env[@]}" "${settings[@]}" "$@"
}

# run_zarn DIR ARGUMENT ...: zarn in DIR without a terminal; sets status and err (its standard
# error, also kept in DIR/../stderr.last).
run_zarn() {
  local dir=$1
  shift
  (cd "$dir" && "$ZARN" "$@" </dev/null >/dev/null 2>"$robust_root/stderr.last")
  status=$?
  err=$(cat "$robust_root/stderr.last")
}

# The same with faults: run_zarn_faults DIR VAR=VALUE ... -- ARGUMENT ...
run_zarn_faults() {
  local dir=$1
  shift
  local -a settings=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    settings+=("$1")
    shift
  done
  shift
  (cd "$dir" && with_faults "${settings[@]}" -- "$ZARN" "$@" </dev/null >/dev/null \
    2>"$robust_root/stderr.last")
  status=$?
  err=$(cat "$robust_root/stderr.last")
}

expect_status() {
  [ "$status" -eq "$1" ] || robust_fail "${2:-zarn}: exit code $status, want $1 (stderr: $err)"
}

expect_err_contains() {
  [[ $err == *"$1"* ]] || robust_fail "${2:-zarn}: standard error lacks '$1': $err"
}

expect_err_lacks() {
  [[ $err != *"$1"* ]] || robust_fail "${2:-zarn}: standard error holds '$1': $err"
}

expect_no_sanitizer_report() {
  [[ $err != *Sanitizer* && $err != *"runtime error:"* ]] ||
    robust_fail "${1:-zarn}: sanitizer report: $err"
}

# expect_bytes FILE PRINTF-FORMAT [WHAT]
expect_bytes() {
  local want
  want=$(mktemp "$robust_root/want.XXXXXX")
  printf "$2" >"$want"
  if [ ! -e "$1" ]; then
    robust_fail "${3:-}$1 is missing"
  elif ! cmp -s "$1" "$want"; then
    robust_fail "${3:-}$1 differs: $(od -c "$1" | head -3) want $(od -c "$want" | head -3)"
  fi
  rm -f "$want"
}

expect_missing() {
  [ ! -e "$1" ] && [ ! -L "$1" ] || robust_fail "${2:-}$1 should not exist"
}

# The search and replacement of every generated tree: exact case, so that sed gives the
# replaced bytes independently of Zarn.
TREE_PAIR='old=NEW'
TREE_ARGS=(/A /C /D /R "$TREE_PAIR" '/F*.*')

# make_tree DIR FILES LARGE LARGE_MB: a tree of FILES small files in nested folders (a third
# with occurrences, some with CR LF, some without a last line end, some empty) and LARGE files
# of LARGE_MB megabytes with occurrences at both ends, so that a copy takes a while. Writes
# DIR/../manifest: one line "path original-md5 replaced-md5" a file.
make_tree() {
  local dir=$1 files=$2 large=$3 large_mb=$4 i path sub
  mkdir -p "$dir"
  for ((i = 0; i < files; i++)); do
    sub="d$((i % 5))/s$((i % 3))"
    [ $((i % 4)) -eq 0 ] && sub="d$((i % 5))"
    [ $((i % 7)) -eq 0 ] && sub="."
    mkdir -p "$dir/$sub"
    path=$dir/$sub/f$i.txt
    case $((i % 6)) in
      0) printf 'line one old\nold and old again\nlast old' >"$path" ;;
      1) printf 'no occurrence here\r\nnor here\r\n' >"$path" ;;
      2) printf 'an old\r\nline\r\n%.0s' $(seq $((i % 40 + 1))) >"$path" ;;
      3) : >"$path" ;;
      4) printf 'nothing %d\n' $(seq $((i % 50 + 1))) >"$path" ;;
      5) printf 'OLD Old oLd but old\n' >"$path" ;;
    esac
  done
  for ((i = 0; i < large; i++)); do
    path=$dir/big$i.txt
    {
      printf 'old at the start\n'
      yes 'a long line of text without the word, padded out to be a little longer' |
        head -c $((large_mb * 1024 * 1024))
      printf '\nold at the end\n'
    } >"$path"
  done
  write_manifest "$dir"
}

# write_manifest DIR: DIR.manifest, one line "path original-md5 replaced-md5" a file of DIR.
write_manifest() {
  (
    cd "$1" || exit 1
    local path
    find . -type f | LC_ALL=C sort | while IFS= read -r path; do
      printf '%s %s %s\n' "$path" "$(md5sum <"$path" | cut -c1-32)" \
        "$(sed 's/old/NEW/g' "$path" | md5sum | cut -c1-32)"
    done
  ) >"$1.manifest"
}

# check_tree DIR WHAT: every file of the manifest is there and holds its original or its
# replaced bytes, and nothing else is in the tree but Zarn's own names in DIR (and what stood
# under them when a run started, kept aside under the name, "." and six characters). Sets
# tree_original and tree_replaced (how many files with occurrences are in each state),
# tree_same (files without an occurrence, unchanged) and tree_own (the own names found,
# blank-separated).
check_tree() {
  local dir=$1 what=$2 line
  local manifest=$dir.manifest
  local result
  result=$(
    cd "$dir" || exit 1
    {
      find . -type f -print0 | xargs -0 -r md5sum
      find . -type l -printf 'link  %p\n'
    } | awk -v manifest="$manifest" -v temp="./$TEMP_NAME" -v report="./$REPORT_NAME" \
      -v scratch="./$SCRATCH_NAME" '
      BEGIN {
        while ((getline line < manifest) > 0) {
          split(line, field, " ")
          original[field[1]] = field[2]; replaced[field[1]] = field[3]
        }
      }
      {
        sum = $1; path = substr($0, length($1) + 3)
        if (path == temp || path == report || path == scratch) { own = own " " substr(path, 3); next }
        # What stood under an own name when a run started is kept aside under a new name.
        if (index(path, temp ".") == 1 || index(path, report ".") == 1) {
          if (length(path) == length(temp) + 7) { own = own " " substr(path, 3); next }
        }
        if (!(path in original)) { print "problem " path " should not be in the tree"; next }
        seen[path] = 1
        if (original[path] == replaced[path] && sum == original[path]) n_same++
        else if (sum == original[path]) n_original++
        else if (sum == replaced[path]) n_replaced++
        else print "problem " path " holds neither its original nor its replaced bytes"
      }
      END {
        for (path in original) if (!(path in seen)) print "problem " path " is missing"
        printf "counts %d %d %d%s\n", n_original, n_replaced, n_same, own
      }'
  )
  tree_original=0
  tree_replaced=0
  tree_same=0
  tree_own=""
  while IFS= read -r line; do
    case $line in
      "problem "*) robust_fail "$what: ${line#problem }" ;;
      "counts "*)
        read -r _ tree_original tree_replaced tree_same tree_own <<<"$line"
        ;;
    esac
  done <<<"$result"
}

# The tree's manifest with every file in its replaced state (for the end of a whole run).
expect_tree_replaced() {
  check_tree "$1" "$2"
  [ "$tree_original" -eq 0 ] ||
    robust_fail "$2: $tree_original files still original, $tree_replaced replaced"
}

# The tests that kill runs start each round from one tree: $pristine as it was made, copied to
# $work for the round (the manifest of one serves the other), and the undo is run from
# $elsewhere, a folder outside the tree.
pristine=$robust_root/pristine
work=$robust_root/work
elsewhere=$robust_root/elsewhere

# make_pristine FILES LARGE LARGE_MB: a generated tree (see make_tree) as $pristine.
make_pristine() {
  make_tree "$pristine" "$@"
  cp "$pristine.manifest" "$work.manifest"
}

# note_pristine: the manifest of a $pristine made otherwise, for $work too.
note_pristine() {
  write_manifest "$pristine"
  cp "$pristine.manifest" "$work.manifest"
}

# fresh_work [--forget-journal | --keep-journal]: $work a fresh copy of $pristine, and the
# journal of the runs before gone (the default) or kept.
fresh_work() {
  [ "${1:-}" = --keep-journal ] || rm -rf "$XDG_STATE_HOME"
  rm -rf "$work"
  cp -a "$pristine" "$work"
}

# time_whole_runs --forget-journal | --keep-journal: two whole runs over fresh copies of $pristine, each checked;
# sets duration to the shorter (a busy disk may slow one).
time_whole_runs() {
  local journal=$1 started took
  duration=""
  for _ in 1 2; do
    fresh_work "$journal"
    started=$EPOCHREALTIME
    run_zarn "$work" "${TREE_ARGS[@]}"
    took=$(seconds_since "$started")
    expect_status 0 "an uninterrupted run"
    expect_tree_replaced "$work" "an uninterrupted run"
    duration=$(awk -v a="${duration:-$took}" -v b="$took" 'BEGIN { print (b < a ? b : a) }')
  done
}

# undo_all WHAT: every run in the journal taken back, from $elsewhere; at most a few rounds.
undo_all() {
  local what=$1 rounds=0
  mkdir -p "$elsewhere"
  while :; do
    run_zarn "$elsewhere" --undo
    expect_no_sanitizer_report "--undo after $what"
    [ "$status" -eq 2 ] && break
    [ "$status" -eq 0 ] || robust_fail "--undo after $what: exit code $status ($err)"
    rounds=$((rounds + 1))
    [ $rounds -le 5 ] || { robust_fail "--undo after $what never ends"; break; }
  done
}

# random_fraction MAX: a random number of seconds in [0, MAX] with three decimals.
random_fraction() {
  awk -v max="$1" -v seed="$RANDOM$RANDOM" 'BEGIN { srand(seed); printf "%.3f", rand() * max }'
}

# seconds_since START: seconds (three decimals) since START, a value of $EPOCHREALTIME.
seconds_since() {
  awk -v start="$1" -v now="$EPOCHREALTIME" 'BEGIN { printf "%.3f", now - start }'
}

# mount_small_tmpfs DIR KB: a tmpfs of KB kilobytes at DIR; false where mounting is refused.
mount_small_tmpfs() {
  mkdir -p "$1"
  mount -t tmpfs -o "size=${2}k" zarn-robust "$1" 2>/dev/null || return 1
  robust_mounts+=("$1")
}

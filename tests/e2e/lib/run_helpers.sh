# Helpers for end-to-end runs of the real zarn binary on real files, one fresh directory a case.
# A test file sources this, defines functions named case_*, and ends with run_cases.
set -u

: "${ZARN:?ZARN must name the zarn binary}"
failures=0
current_case=""

fail() {
  echo "FAIL [$current_case]: $*" >&2
  failures=$((failures + 1))
}

# A fresh working directory for the case; the case runs inside it. The journal of its runs
# goes into a state folder of its own there, never into the user's.
fresh_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-e2e.XXXXXX")
  cd "$work" || exit 1
  export XDG_STATE_HOME="$work.state"
}

# take_result STATUS: status, out and err of the run that just wrote $work/.stdout and .stderr.
take_result() {
  status=$1
  out=$(cat "$work/.stdout")
  err=$(cat "$work/.stderr")
}

# Runs zarn with the arguments, standard input not a terminal; sets status, out and err.
zarn() {
  "$ZARN" "$@" </dev/null >"$work/.stdout" 2>"$work/.stderr"
  take_result $?
}

# zarn_faults VAR=VALUE ... -- ARGUMENT ...: the same with the fault injector (named by
# ZARN_FAULT_LIB) preloaded and given these settings.
zarn_faults() {
  local -a settings=()
  while [ "$1" != -- ]; do
    settings+=("$1")
    shift
  done
  shift
  env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "LD_PRELOAD=${ZARN_FAULT_LIB:?ZARN_FAULT_LIB must name the fault injector}" \
    "${settings[@]}" "$ZARN" "$@" </dev/null >"$work/.stdout" 2>"$work/.stderr"
  take_result $?
}

# as_nobody COMMAND ...: the command run by the user nobody (false where this host refuses).
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

# expect_bytes FILE PRINTF-FORMAT: the file holds exactly these bytes.
expect_bytes() {
  local file=$1 want
  want=$(mktemp)
  printf "$2" >"$want"
  if [ ! -e "$file" ]; then
    fail "$file is missing"
  elif ! cmp -s "$file" "$want"; then
    fail "$file differs: got $(od -c "$file" | head -5) want $(od -c "$want" | head -5)"
  fi
  rm -f "$want"
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit code $status, want $1 (stderr: $err)"
}

expect_missing() {
  [ ! -e "$1" ] && [ ! -L "$1" ] || fail "$1 should not exist"
}

expect_err_contains() {
  grep -qF -- "$1" "$work/.stderr" || fail "stderr lacks '$1': $err"
}

run_cases() {
  local name
  for name in $(declare -F | awk '{print $3}' | grep '^case_'); do
    current_case=$name
    (
      fresh_dir
      failures=0
      "$name"
      cd / && rm -rf "$work" "$work.state"
      exit $failures
    )
    failures=$((failures + $?))
  done
  if [ "$failures" -eq 0 ]; then
    echo "all cases passed"
  else
    echo "$failures failure(s)"
  fi
  [ "$failures" -eq 0 ]
}

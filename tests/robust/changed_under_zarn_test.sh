#!/usr/bin/env bash
# Another program changes a file while Zarn works on it: appends to it, truncates it, rewrites it
# at the same size (also setting its mtime back, as a copy that keeps times does), renames
# another file over it, changes its permissions, deletes it. The changed text must never
# overwrite that program's work: the file keeps what the other program left, and standard error
# says why it was not changed. Two moments: while Zarn asks whether to overwrite the file (a
# natural pause in an interactive run), and the last moment before the names are exchanged (the
# fault injector runs the change there, in an automatic run).
source "$(dirname "$0")/../e2e/lib/terminal.sh"
set +e
source "$(dirname "$0")/lib/robust.sh"
trap 'robust_cleanup; _term_cleanup' EXIT

# Each change: its name, and the shell commands that make it in the current directory on A.TXT
# (holding "old text" and a line end).
changes=(
  "appended to|printf 'more\n' >>A.TXT"
  "truncated|: >A.TXT"
  "rewritten at the same size|printf 'OLD TEXT\n' >A.TXT"
  "rewritten at the same size, mtime set back|t=\$(stat -c %.9Y A.TXT); printf 'OLD TEXT\n' >A.TXT; touch -m -d @\$t A.TXT"
  "replaced by a rename|printf 'their text\n' >NEWER && mv NEWER A.TXT"
  "given other permissions|chmod 600 A.TXT"
  "deleted|rm A.TXT"
)
cases=0

# expect_left_as_meddled DIR WHAT: A.TXT is as the other program left it (kept in DIR/.want),
# and standard error tells why it was not changed.
expect_left_as_meddled() {
  local dir=$1 what=$2
  if [ -e "$dir/.want" ]; then
    cmp -s "$dir/A.TXT" "$dir/.want" ||
      robust_fail "$what: A.TXT holds '$(cat "$dir/A.TXT" 2>/dev/null)', not the other program's text"
  else
    expect_missing "$dir/A.TXT" "$what: "
  fi
  [[ $err == *A.TXT*"while Zarn was working on it"* ]] ||
    robust_fail "$what: standard error does not say why A.TXT was left: $err"
  expect_bytes "$dir/B.TXT" 'new text\n' "$what: "
  expect_missing "$dir/$TEMP_NAME" "$what: "
  expect_missing "$dir/$SCRATCH_NAME" "$what: "
}

# meddle DIR COMMANDS: makes the change and notes what A.TXT should hold afterwards.
meddle() {
  (cd "$1" && eval "$2")
  rm -f "$1/.want"
  [ -e "$1/A.TXT" ] && cp -p "$1/A.TXT" "$1/.want"
}

# At the question whether to overwrite the file.
for entry in "${changes[@]}"; do
  IFS='|' read -r what commands <<<"$entry"
  dir=$(fresh pause)
  printf 'old text\n' >"$dir/A.TXT"
  printf 'old text\n' >"$dir/B.TXT"
  term_start --cwd "$dir" -- "$ZARN" "old=new" '/FA.TXT;B.TXT'
  term_wait_text "Search for:"
  term_keys Tab Tab Tab Tab Tab Enter
  term_wait_text "Change this occurence?"
  term_keys y
  term_wait_text "Overwrite original file?"
  meddle "$dir" "$commands"
  term_keys y
  term_wait_text ".\\B.TXT"
  term_wait_text "Change this occurence?"
  term_keys y
  term_wait_text "Overwrite original file?"
  term_keys y
  term_end_with_a_key 1
  err=$(term_stderr)
  cases=$((cases + 1))
  expect_left_as_meddled "$dir" "at the question, $what"
  term_stop
done

# Right before the exchange, after the last look at the file: what can still be seen is seen
# right after the exchange, and the exchange is undone. (A rewrite at the same size that also
# sets the mtime back, made in that instant, cannot be told from no change: the exchange itself
# sets the ctime that would show it.)
for way in exchange link three; do
  case $way in
    exchange) way_settings=() ;;
    link) way_settings=(ZARN_FAULT_EXCHANGE=EINVAL) ;;
    three) way_settings=(ZARN_FAULT_EXCHANGE=EINVAL ZARN_FAULT_LINK=EPERM) ;;
  esac
  for entry in "${changes[@]}"; do
    IFS='|' read -r what commands <<<"$entry"
    [[ $what == *"mtime set back"* || $what == *permissions* ]] && continue
    dir=$(fresh window)
    printf 'old text\n' >"$dir/A.TXT"
    printf 'old text\n' >"$dir/B.TXT"
    # The injector's command runs before every exchange: only the first, A.TXT's, meddles.
    # Without an exchange it runs before the first rename or link instead.
    # A host may keep file times in ticks of a few milliseconds: the change comes a tick later.
    hook="[ -e .done ] || { sleep 0.02; $commands; touch .done; [ -e A.TXT ] && cp -p A.TXT .want; true; }"
    if [ "$way" = exchange ]; then
      run_zarn_faults "$dir" ZARN_FAULT_BEFORE_EXCHANGE="$hook" -- /A "old=new" '/FA.TXT;B.TXT'
    else
      # The change lands between the exchange the host refuses and the way without it.
      run_zarn_faults "$dir" "${way_settings[@]}" ZARN_FAULT_BEFORE_EXCHANGE="$hook" -- \
        /A "old=new" '/FA.TXT;B.TXT'
    fi
    rm -f "$dir/.done"
    cases=$((cases + 1))
    expect_status 1 "just before the exchange ($way), $what"
    expect_left_as_meddled "$dir" "just before the exchange ($way), $what"
  done
done

# The file changes while it is being read and copied: a large file grown at its end.
dir=$(fresh reading)
{ printf 'old at the start\n'; yes 'filler' | head -c 50000000; } >"$dir/A.TXT"
printf 'old text\n' >"$dir/B.TXT"
(cd "$dir" && exec "$ZARN" /A "old=new" '/FA.TXT;B.TXT' </dev/null >/dev/null 2>"$robust_root/stderr.last") &
pid=$!
# Until it writes the changed text: into the temporary file, or into an O_TMPFILE file not named yet.
for _ in $(seq 500); do
  [ -e "$dir/$TEMP_NAME" ] && break
  ls -l "/proc/$pid/fd" 2>/dev/null | grep -q '/#[0-9]* (deleted)' && break
  sleep 0.005
done
printf 'appended while read\n' >>"$dir/A.TXT"
cp -p "$dir/A.TXT" "$dir/.want"
wait $pid
status=$?
err=$(cat "$robust_root/stderr.last")
cases=$((cases + 1))
expect_status 1 "while reading"
if [ -s "$dir/$TEMP_NAME" ] || ! cmp -s "$dir/A.TXT" "$dir/.want"; then
  robust_fail "while reading: A.TXT lost what was appended"
fi
[[ $err == *A.TXT*"while Zarn was working on it"* ]] ||
  robust_note "while reading: the append came too late to be seen (the copy was already in place)"

echo "changes made under Zarn: $cases"
robust_finish

#!/usr/bin/env bash
# The report (/R) lists every accepted change, whatever then becomes of the file: a file whose
# replace failed (its flush to disk, or its rename, refused), a file another program changed
# while Zarn worked on it, an immutable or append-only file (chattr +i, +a), a file declined
# with N at the question whether to overwrite it, kept under no name (R, then Esc), or the file
# at which the user quit with Q: each is named as the files changed around it are, and standard
# error and the result line tell what reached the disk. After SIGTERM at a random moment of a
# run over a tree, every file that holds its changed text is named.
source "$(dirname "$0")/../e2e/lib/terminal.sh"
set +e
source "$(dirname "$0")/lib/robust.sh"
trap 'robust_cleanup; _term_cleanup' EXIT

# report_names DIR: the files the report in DIR names, as paths from DIR ("./sub/A.TXT").
report_names() {
  [ -e "$1/$REPORT_NAME" ] || return 0
  tr -d '\r' <"$1/$REPORT_NAME" | grep -v '^ ' | grep -v '^$' | sed 's|\\|/|g'
}

# expect_named DIR WHAT NAME...: the report names exactly these files (none: no entry at all).
expect_named() {
  local dir=$1 what=$2
  shift 2
  local want got
  want=$(for name in "$@"; do echo "./$name"; done)
  got=$(report_names "$dir")
  [ "$got" = "$want" ] || robust_fail "$what: the report names '$(echo $got)', want '$(echo $want)'"
}

# three DIR: A.TXT, B.TXT and C.TXT, each "old X".
three() {
  local f
  mkdir -p "$1"
  for f in A B C; do printf 'old %s\n' "$f" >"$1/$f.TXT"; done
}

# A replace that failed. Flushes failing fail every file, and every change is still listed. A
# rename refused fails one file, the second (each file takes one exchange).
dir=$(fresh fsync)
three "$dir"
run_zarn_faults "$dir" ZARN_FAULT_FSYNC=EIO -- /A /R "old=new" '/F*.TXT'
expect_status 1 "flushes failing"
expect_named "$dir" "flushes failing" A.TXT B.TXT C.TXT
for f in A B C; do expect_bytes "$dir/$f.TXT" "old $f\n" "flushes failing: "; done

for way in exchange three; do
  # The renames counted are the exchanges' and one more: the journal, which renames the old
  # texts into its folder, is off, and only names its run as one that kept nothing (its
  # summary renamed into place before the first exchange).
  case $way in
    exchange) settings=(ZARN_JOURNAL=off ZARN_FAULT_RENAME=3:EPERM) ;;
    # Without an exchange, three renames put a file in place: the seventh is B.TXT's last.
    three) settings=(ZARN_JOURNAL=off ZARN_FAULT_EXCHANGE=EINVAL ZARN_FAULT_LINK=EPERM
      ZARN_FAULT_RENAME=7:EPERM) ;;
  esac
  what="a rename refused ($way)"
  dir=$(fresh rename)
  three "$dir"
  run_zarn_faults "$dir" "${settings[@]}" -- /A /R "old=new" '/F*.TXT'
  expect_status 1 "$what"
  expect_no_sanitizer_report "$what"
  changed=()
  for f in A B C; do
    if grep -q new "$dir/$f.TXT"; then changed+=("$f.TXT"); fi
  done
  [ ${#changed[@]} -eq 2 ] || robust_fail "$what: ${#changed[@]} files changed, want 2: $err"
  expect_named "$dir" "$what" A.TXT B.TXT C.TXT
done

# Changed by another program right before its exchange: A.TXT keeps their text, and its
# accepted change is listed all the same.
dir=$(fresh meddled)
three "$dir"
hook="[ -e .done ] || { sleep 0.02; printf 'their text\n' >A.TXT; touch .done; }"
run_zarn_faults "$dir" ZARN_FAULT_BEFORE_EXCHANGE="$hook" -- /A /R "old=new" '/F*.TXT'
rm -f "$dir/.done"
expect_status 1 "changed while Zarn worked on it"
expect_err_contains "A.TXT: it changed while Zarn was working on it" "changed while Zarn worked on it"
expect_bytes "$dir/A.TXT" 'their text\n' "changed while Zarn worked on it: "
expect_named "$dir" "changed while Zarn worked on it" A.TXT B.TXT C.TXT

# Immutable and append-only files.
dir=$(fresh attributes)
three "$dir"
if chattr +i "$dir/A.TXT" 2>/dev/null && chattr +a "$dir/B.TXT" 2>/dev/null; then
  run_zarn "$dir" /A /R "old=new" '/F*.TXT'
  chattr -i "$dir/A.TXT"
  chattr -a "$dir/B.TXT"
  expect_no_sanitizer_report "immutable and append-only"
  expect_bytes "$dir/A.TXT" 'old A\n' "immutable: "
  expect_bytes "$dir/B.TXT" 'old B\n' "append-only: "
  expect_bytes "$dir/C.TXT" 'new C\n' "beside immutable and append-only: "
  expect_named "$dir" "immutable and append-only" A.TXT B.TXT C.TXT
else
  chattr -i "$dir/A.TXT" 2>/dev/null
  echo "SKIP: immutable and append-only files (chattr does not work here)"
fi

# Declined at the question whether to overwrite (N), kept under no name (R, then Esc), and quit
# there (Q).
dir=$(fresh declined)
three "$dir"
printf 'old D\n' >"$dir/D.TXT"
term_start --cwd "$dir" -- "$ZARN" /R "old=new" '/FA.TXT;B.TXT;D.TXT;C.TXT'
term_wait_text "Search for:"
term_keys Tab Tab Tab Tab Tab Enter
for key in n y r q; do
  term_wait_text "Change this occurence?"
  term_keys y
  term_wait_text "Overwrite original file?"
  term_keys "$key"
  if [ "$key" = r ]; then
    term_wait_text "New Name:"
    term_keys Escape
  fi
done
term_wait_text "Press any key to exit"
term_keys x
term_wait_exit 0
term_stop
expect_bytes "$dir/A.TXT" 'old A\n' "declined with N: "
expect_bytes "$dir/B.TXT" 'new B\n' "accepted: "
expect_bytes "$dir/D.TXT" 'old D\n' "kept under no name: "
expect_bytes "$dir/C.TXT" 'old C\n' "quit with Q: "
expect_named "$dir" "declined with N, R and Esc, quit with Q" A.TXT B.TXT D.TXT C.TXT

# SIGTERM at a random moment.
files=$(scaled 150 400)
terms=$(scaled 6 30)
pristine=$robust_root/pristine
work=$robust_root/work
make_tree "$pristine" "$files" 2 8
cp "$pristine.manifest" "$work.manifest"
cp -a "$pristine" "$work"
started=$EPOCHREALTIME
run_zarn "$work" "${TREE_ARGS[@]}"
duration=$(seconds_since "$started")
expect_status 0 "an uninterrupted run"
midway=0
for ((n = 0; n < terms; n++)); do
  rm -rf "$work"
  cp -a "$pristine" "$work"
  delay=$(random_fraction "$duration")
  what="SIGTERM after $delay s"
  (cd "$work" && exec "$ZARN" "${TREE_ARGS[@]}" </dev/null >/dev/null 2>"$robust_root/stderr.killed") &
  pid=$!
  sleep "$delay"
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  code=$?
  [ "$code" -eq 0 ] || [ "$code" -eq 130 ] || [ "$code" -eq 143 ] ||
    robust_fail "$what: exit code $code ($(cat "$robust_root/stderr.killed"))"
  named=$(report_names "$work")
  check_tree "$work" "$what"
  [ "$tree_original" -gt 0 ] && [ "$tree_replaced" -gt 0 ] && midway=$((midway + 1))
  while read -r path original replaced; do
    [ "$original" = "$replaced" ] && continue
    sum=$(md5sum <"$work/$path" | cut -c1-32)
    # A file named may hold its old text (the one the signal stopped at); one changed but not
    # named is a change the report lost (it is closed on the signal).
    if [ "$sum" = "$replaced" ] && [ "$code" -ne 143 ] && ! grep -qxF -- "$path" <<<"$named"; then
      robust_fail "$what: $path was changed but the report does not name it"
    fi
  done <"$work.manifest"
done
echo "SIGTERM: $terms runs, $midway of them stopped with some files changed and some not"

robust_finish

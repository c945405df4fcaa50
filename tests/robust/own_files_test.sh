#!/usr/bin/env bash
# Zarn's own files in the current directory, as other users and other runs meet them: the
# temporary file and the report are private (mode 0600) and never a file someone else planted
# or holds open; a stranger's file under an own name stops the run before it changes anything,
# and is left as it is; a user's files under case variants of the own names are
# never touched; links to the run's own open files (its report, /proc/self/fd) never feed it its
# own report; names in the report cannot forge entries; two runs from one current directory
# never mix, and a killed run never blocks the next.
source "$(dirname "$0")/lib/robust.sh"

own_cases=0
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
strangers=0
if [ "$(id -u)" -eq 0 ] && "${as_nobody[@]}" true 2>/dev/null; then
  strangers=1
  chmod 0711 "$robust_root"  # the stranger reaches the folders made for it
fi

# Both ways of making a changed file: as an O_TMPFILE file, and (where the directory cannot make one
# that is then named) under the temporary file's name.
ways=(unnamed named)
way_settings() {
  case $1 in
    unnamed) settings=(ZARN_FAULT_NONE=1) ;;
    named) settings=(ZARN_FAULT_LINK=EPERM) ;;
  esac
}

mode_of() { stat -c %a "$1"; }

# run_case DIR ARGUMENT ...: one case more: zarn run in DIR, making its files the way of $settings.
run_case() {
  local dir=$1
  shift
  own_cases=$((own_cases + 1))
  run_zarn_faults "$dir" "${settings[@]}" -- "$@"
}

# stranger_folder: a fresh folder anyone may write in, holding the user's private A.TXT; sets dir.
stranger_folder() {
  dir=$(fresh stranger)
  chmod 0777 "$dir"
  printf 'old secret\n' >"$dir/A.TXT"
  chmod 0600 "$dir/A.TXT"
}

# A stranger's file under an own name, held open for writing by the stranger during the run.
if [ "$strangers" -eq 1 ]; then
  for way in "${ways[@]}"; do
    way_settings "$way"
    what="a stranger's temporary file, $way"
    stranger_folder
    "${as_nobody[@]}" sh -c 'umask 0; printf "planted\n" >"$1/ZARN.\$\$\$"; exec sleep 30 3>>"$1/ZARN.\$\$\$"' sh "$dir" &
    holder=$!
    for ((i = 0; i < 200; i++)); do [ -e "$dir/$TEMP_NAME" ] && break; sleep 0.01; done
    run_case "$dir" /A /R "old=new" /F*.TXT
    expect_status 2 "$what"
    expect_err_contains "ZARN.\$\$\$ in the current directory belongs to another user: Zarn needs that name for its temporary file, so it changed nothing" "$what"
    expect_bytes "$dir/A.TXT" 'old secret\n' "$what: "
    expect_bytes "$dir/$TEMP_NAME" 'planted\n' "$what: "
    expect_missing "$dir/$REPORT_NAME" "$what: "
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null

    what="a stranger's report, $way"
    stranger_folder
    "${as_nobody[@]}" sh -c 'umask 0; printf "mine\n" >"$1/ZARN.RPT"' sh "$dir"
    run_case "$dir" /A /R "old=new" /F*.TXT
    # The report asked for cannot be made: the run does not start.
    expect_status 2 "$what"
    expect_err_contains "ZARN.RPT in the current directory belongs to another user: Zarn needs that name for its report, so it changed nothing" "$what"
    expect_bytes "$dir/A.TXT" 'old secret\n' "$what: "
    expect_bytes "$dir/$REPORT_NAME" 'mine\n' "$what: "
    # Without /R the name is none of the run's business.
    run_case "$dir" /A "old=new" /F*.TXT
    expect_status 0 "$what, without /R"
    expect_bytes "$dir/A.TXT" 'new secret\n' "$what, without /R: "
    expect_bytes "$dir/$REPORT_NAME" 'mine\n' "$what, without /R: "
    [ "$(mode_of "$dir/A.TXT")" = 600 ] || robust_fail "$what: A.TXT is now $(mode_of "$dir/A.TXT")"

    # The same file raced in after the start looked, right before the report takes the name:
    # it stays, the report is not made over it, and the run says so.
    what="a stranger's report raced in, $way"
    stranger_folder
    plant="[ -e '$dir.planted' ] || { touch '$dir.planted'; ${as_nobody[*]} sh -c 'umask 0222; printf \"mine\\n\" >\"\$1/ZARN.RPT\"' sh '$dir'; }"
    settings+=("ZARN_FAULT_BEFORE_LINK=$plant")
    run_case "$dir" /A /R "old=new" /F*.TXT
    expect_status 1 "$what"
    expect_err_contains "the report ZARN.RPT could not be created: Permission denied" "$what"
    expect_bytes "$dir/$REPORT_NAME" 'mine\n' "$what: "
    for left in "$dir"/ZARN.RPT?*; do
      [ -e "$left" ] && robust_fail "$what: left $left"
    done
  done
else
  robust_note "no other user to act as: the strangers' cases are skipped"
fi

# Private whatever the umask: the report, and every file the run makes on its way.
for way in "${ways[@]}"; do
  way_settings "$way"
  what="umask 000, $way"
  dir=$(fresh umask)
  printf 'old secret\n' >"$dir/A.TXT"
  printf 'old secret two\n' >"$dir/B.TXT"
  chmod 0600 "$dir/A.TXT" "$dir/B.TXT"
  own_cases=$((own_cases + 1))
  (umask 000 && run_zarn_faults "$dir" "${settings[@]}" \
    "ZARN_FAULT_BEFORE_EXCHANGE=stat -c '%a %n' ZARN* >>modes.log 2>/dev/null" \
    -- /A /R "old=new" /F*.TXT && exit "$status")
  status=$?
  expect_status 0 "$what"
  [ "$(mode_of "$dir/$REPORT_NAME")" = 600 ] ||
    robust_fail "$what: the report is $(mode_of "$dir/$REPORT_NAME")"
  for f in A B; do
    [ "$(mode_of "$dir/$f.TXT")" = 600 ] || robust_fail "$what: $f.TXT is $(mode_of "$dir/$f.TXT")"
  done
  if [ -s "$dir/modes.log" ]; then
    grep -qv '^600 ' "$dir/modes.log" &&
      robust_fail "$what: a file of the run's was readable by others: $(cat "$dir/modes.log")"
  fi
done

# The user's files under case variants of the own names are the user's: found, changed like
# any other, never taken for the temporary file or the report, never deleted.
for way in "${ways[@]}"; do
  way_settings "$way"
  what="case variants of the own names, $way"
  dir=$(fresh variants)
  printf 'old report of mine\n' >"$dir/zarn.rpt"
  printf 'old notes of mine\n' >"$dir/zarn.\$\$\$"
  printf 'old\n' >"$dir/T.TXT"
  run_case "$dir" /A /R "old=new" '/F*.TXT'
  expect_status 0 "$what"
  expect_bytes "$dir/zarn.rpt" 'old report of mine\n' "$what: "
  expect_bytes "$dir/zarn.\$\$\$" 'old notes of mine\n' "$what: "
  expect_bytes "$dir/T.TXT" 'new\n' "$what: "
  expect_bytes "$dir/$REPORT_NAME" '.\\T.TXT\r\n\r\n     1:old\r\n      :new\r\n\r\n' "$what: "
  run_zarn_faults "$dir" "${settings[@]}" -- /A "mine=yours" '/F*.RPT;*.$$$'
  expect_bytes "$dir/zarn.rpt" 'old report of yours\n' "$what, searched: "
  expect_bytes "$dir/zarn.\$\$\$" 'old notes of yours\n' "$what, searched: "
done

# Links to the run's own open files: to ../ZARN.RPT, and to every descriptor it may hold. The
# run ends soon, and its report names only the files that are the user's.
for way in "${ways[@]}"; do
  way_settings "$way"
  what="links to the run's own files, $way"
  dir=$(fresh fdlinks)
  mkdir "$dir/SUB"
  printf 'old one\n' >"$dir/SUB/A.TXT"
  ln -s ../ZARN.RPT "$dir/SUB/REPORT.TXT"
  for ((n = 3; n <= 60; n++)); do ln -s "/proc/self/fd/$n" "$dir/SUB/FD$n.TXT"; done
  own_cases=$((own_cases + 1))
  (cd "$dir" && timeout 60 "${fault_env[@]}" "${settings[@]}" "$ZARN" /A /R "old=new" /F*.TXT \
    /PSUB </dev/null >/dev/null 2>"$robust_root/stderr.last")
  status=$?
  err=$(cat "$robust_root/stderr.last")
  expect_status 0 "$what"
  expect_no_sanitizer_report "$what"
  expect_bytes "$dir/SUB/A.TXT" 'new one\n' "$what: "
  size=$(stat -c %s "$dir/$REPORT_NAME")
  [ "$size" -lt 4096 ] || robust_fail "$what: the report grew to $size bytes"
  grep -a -v -e '^SUB\\A.TXT' -e '^ *[0-9]*:' -e '^.$' "$dir/$REPORT_NAME" | grep -aq . &&
    robust_fail "$what: the report names other files: $(head -c 600 "$dir/$REPORT_NAME")"
done

# Names holding CR LF or an escape sequence: the report shows their control bytes escaped, so
# no name forges an entry and none reaches a terminal that shows the report.
what="names with control bytes in the report"
dir=$(fresh names)
forged=$'A\r\n\r\n     1:old\r\n      :new\r\n\r\nFAKE.TXT'
printf 'old\n' >"$dir/$forged"
printf 'old\n' >"$dir/"$'\e]2;ZQ\a\e[2JB.TXT'
own_cases=$((own_cases + 1))
run_zarn "$dir" /A /R "old=new" '/F*.*'
expect_status 0 "$what"
grep -aq $'\e' "$dir/$REPORT_NAME" && robust_fail "$what: an escape reached the report"
[ "$(grep -ac 'FAKE.TXT' "$dir/$REPORT_NAME")" -eq 1 ] && [ "$(grep -ac '^FAKE.TXT' "$dir/$REPORT_NAME")" -eq 0 ] ||
  robust_fail "$what: a name forged an entry: $(od -c "$dir/$REPORT_NAME" | head -20)"
grep -aqF '.\A\x0d\x0a\x0d\x0a     1:old\x0d\x0a' "$dir/$REPORT_NAME" ||
  robust_fail "$what: the CR LF name is not shown escaped: $(od -c "$dir/$REPORT_NAME" | head -8)"
grep -aqF '.\\x1b]2;ZQ\x07\x1b[2JB.TXT' "$dir/$REPORT_NAME" ||
  robust_fail "$what: the escape name is not shown escaped: $(od -c "$dir/$REPORT_NAME" | head -8)"

# Two runs at once from one current directory, over two trees: each file ends with exactly one
# run's change, or the second run was refused at once and left its tree untouched.
count=$(scaled 300 2000)
for way in "${ways[@]}"; do
  way_settings "$way"
  what="two runs at once, $way"
  dir=$(fresh concurrent)
  mkdir "$dir/D1" "$dir/D2"
  for ((i = 0; i < count; i++)); do
    printf 'old %d\nold again\n' "$i" >"$dir/D1/F$i.TXT"
    printf 'old %d\nold again\n' "$i" >"$dir/D2/F$i.TXT"
  done
  own_cases=$((own_cases + 1))
  (cd "$dir" && exec "${fault_env[@]}" "${settings[@]}" "$ZARN" /A /R "old=one" '/F*.TXT' /PD1 \
    </dev/null >/dev/null 2>"$dir.err1") &
  first=$!
  (cd "$dir" && exec "${fault_env[@]}" "${settings[@]}" "$ZARN" /A /R "old=two" '/F*.TXT' /PD2 \
    </dev/null >/dev/null 2>"$dir.err2") &
  second=$!
  wait "$first"
  code1=$?
  wait "$second"
  code2=$?
  for pair in "1 one $code1" "2 two $code2"; do
    read -r n word code <<<"$pair"
    if [ "$code" -eq 0 ]; then
      for ((i = 0; i < count; i++)); do
        if [ "$(cat "$dir/D$n/F$i.TXT")" != "$word $i"$'\n'"$word again" ]; then
          robust_fail "$what: D$n/F$i.TXT holds '$(cat "$dir/D$n/F$i.TXT")'"
          break
        fi
      done
    elif [ "$code" -eq 2 ]; then
      grep -q "another run of Zarn is at work in this current directory" "$dir.err$n" ||
        robust_fail "$what: run $n refused without saying why: $(cat "$dir.err$n")"
      for ((i = 0; i < count; i++)); do
        if [ "$(cat "$dir/D$n/F$i.TXT")" != "old $i"$'\n'"old again" ]; then
          robust_fail "$what: the refused run $n changed D$n/F$i.TXT"
          break
        fi
      done
    else
      robust_fail "$what: run $n ended with $code: $(cat "$dir.err$n")"
    fi
  done
  [ "$code1" -eq 0 ] || [ "$code2" -eq 0 ] || robust_fail "$what: neither run worked"
  expect_missing "$dir/$TEMP_NAME" "$what: "
done

# A run held still by the lock's holder is refused; once the holder is killed, the next runs.
what="a run killed while it holds the current directory"
dir=$(fresh killed)
printf 'old one\n' >"$dir/A.TXT"
printf 'old two\n' >"$dir/B.TXT"
(cd "$dir" && exec "${fault_env[@]}" "ZARN_FAULT_HOLD_AFTER_RENAME=1:$robust_root/held" \
  "$ZARN" /A "old=new" /F*.TXT </dev/null >/dev/null 2>&1) &
holder=$!
for ((i = 0; i < 500; i++)); do [ -e "$robust_root/held" ] && break; sleep 0.01; done
own_cases=$((own_cases + 1))
if [ -e "$robust_root/held" ]; then
  rm -f "$robust_root/held"
  run_zarn "$dir" /A "old=new" /F*.TXT
  expect_status 2 "$what, while it is held"
  expect_err_contains "another run of Zarn is at work in this current directory" "$what"
  kill -KILL "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  run_zarn "$dir" /A "old=new" /F*.TXT
  expect_status 0 "$what, the next run"
  expect_bytes "$dir/A.TXT" 'new one\n' "$what: "
  expect_bytes "$dir/B.TXT" 'new two\n' "$what: "
else
  robust_fail "$what: the run never reached its first rename"
  kill -KILL "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
fi

echo "own files: $own_cases"
robust_finish

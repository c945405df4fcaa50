#!/usr/bin/env bash
# The unattended run, as a user meets it: real files in a fresh directory, the real binary, no
# terminal; then the files, the report and the exit code.
source "$(dirname "$0")/lib/run_helpers.sh"

report_entry() {  # report_entry LINE BEFORE AFTER: one change entry's printf format
  printf '%6s:%s\\r\\n      :%s\\r\\n\\r\\n' "$1" "$2" "$3"
}

case_walk_order_two_specs_and_subdirectories() {
  mkdir SUB
  for f in A.TXT B.DOC SUB/C.TXT SUB/D.DOC Z.TXT; do printf 'old\r\n' >"$f"; done
  zarn /A "old=new" '/F*.TXT;*.DOC' /D /R
  expect_status 0
  local e
  e=$(report_entry 1 old new)
  expect_bytes ZARN.RPT ".\\\\A.TXT\r\n\r\n$e.\\\\SUB\\\\C.TXT\r\n\r\n$e.\\\\SUB\\\\D.DOC\r\n\r\n$e.\\\\Z.TXT\r\n\r\n$e.\\\\B.DOC\r\n\r\n$e"
  for f in A.TXT B.DOC SUB/C.TXT SUB/D.DOC Z.TXT; do expect_bytes "$f" 'new\r\n'; done
  expect_missing ZARN.\$\$\$
}

case_directory_list_upper_cased_and_resolved_on_a_case_sensitive_host() {
  mkdir docs work
  printf 'old\n' >docs/a.txt
  printf 'old\n' >work/b.txt
  zarn /A "old=new" /F*.TXT '/Pdocs;work' /R
  expect_status 0
  expect_bytes docs/a.txt 'new\n'
  expect_bytes work/b.txt 'new\n'
  local e
  e=$(report_entry 1 old new)
  expect_bytes ZARN.RPT "DOCS\\\\a.txt\r\n\r\n${e}WORK\\\\b.txt\r\n\r\n$e"
}

case_host_names_with_several_dots_and_long_names() {
  for f in notes.v2.txt x.tar.gz config_production.yml config_preview.yml a_very_long_file_name.text; do
    printf 'old\n' >"$f"
  done
  zarn /A "old=new" '/F*.TXT;config_preview.yml;*.TEXT'
  expect_status 0
  expect_bytes notes.v2.txt 'new\n'
  expect_bytes x.tar.gz 'old\n'
  expect_bytes config_production.yml 'old\n'
  expect_bytes config_preview.yml 'new\n'
  expect_bytes a_very_long_file_name.text 'new\n'
}

case_wildcards_keep_their_own_rules() {
  for f in A.TXT AB.TXT B.TXT READ READ.ME X.TX; do printf 'old\n' >"$f"; done
  zarn /A "old=new" '/FA*.TXT;READ.???;*.T?'
  expect_status 0
  expect_bytes A.TXT 'old\n'   # a "*" stands for at least one character
  expect_bytes AB.TXT 'new\n'
  expect_bytes B.TXT 'old\n'
  expect_bytes READ 'new\n'
  expect_bytes READ.ME 'new\n'
  expect_bytes X.TX 'new\n'
}

case_whole_words() {
  printf "cat cats concat (cat) cat_x cat9 cat's\r\n" >T.TXT
  zarn /A "cat=dog" /W /FT.TXT
  expect_bytes T.TXT "dog cats concat (dog) cat_x cat9 dog's\r\n"
}

case_inserted_text_and_masks_are_never_searched_again() {
  printf 'x AA\r\n' >A.TXT
  zarn /A " A=Q" /FA.TXT
  expect_bytes A.TXT 'xQA\r\n'
  printf 'BB \n' >B.TXT
  zarn /A "B =X" /FB.TXT
  expect_bytes B.TXT 'BX\n'
  printf '.A.A .A\n' >W.TXT
  zarn /A /W ".A=Z" /FW.TXT
  expect_bytes W.TXT 'Z.A Z\n'
  printf 'a-a-\n' >J.TXT
  zarn /A /W "a-=" /FJ.TXT
  expect_bytes J.TXT 'a-\n'
  # The same on a line long enough to be worked on through a window.
  local dots
  dots=$(printf '.%.0s' $(seq 20000))
  printf '%s x AA %s x AA\n' "$dots" "$dots" >LONG.TXT
  zarn /A " A=Q" /FLONG.TXT
  expect_bytes LONG.TXT "$dots xQA $dots xQA\n"
}

case_case_folding_leaves_bytes_above_7f_exact() {
  printf 'ABC aBc abc \xe9t\xc9 \xc9t\xe9\n' >T.TXT
  zarn /A "$(printf 'abc=x')" /FT.TXT
  expect_bytes T.TXT 'x x x \xe9t\xc9 \xc9t\xe9\n'
  zarn /A "$(printf '\xe9t\xc9=y')" /FT.TXT
  expect_bytes T.TXT 'x x x y \xc9t\xe9\n'
}

case_exact_case() {
  printf 'Old old OLD\n' >T.TXT
  zarn /A /C "old=new" /FT.TXT
  expect_bytes T.TXT 'Old new OLD\n'
}

case_replacement_holding_the_search_text() {
  printf 'banana\r\n' >T.TXT
  zarn /A "a=aa" /FT.TXT /R
  expect_bytes T.TXT 'baanaanaa\r\n'
  expect_bytes ZARN.RPT ".\\\\T.TXT\r\n\r\n$(report_entry 1 banana baanana)$(report_entry 1 baanana baanaana)$(report_entry 1 baanaana baanaanaa)"
}

case_empty_replacement() {
  printf 'axbxc\r\n' >T.TXT
  zarn /A "x=" /FT.TXT
  expect_bytes T.TXT 'abc\r\n'
}

case_line_ends_kept_byte_for_byte() {
  printf 'old\r\nold\nold\rold\r\n\nkeep\r\rold' >T.TXT
  zarn /A "old=new" /FT.TXT
  expect_bytes T.TXT 'new\r\nnew\nnew\rnew\r\n\nkeep\r\rnew'
}

case_a_large_file_comes_back_byte_for_byte() {
  # Large enough to be written on a thread of its own, in many buffers.
  awk 'BEGIN { for (i = 0; i < 450000; i++) printf "line %d old\r\nplain %d\rold %d\n", i, i, i }' >BIG.TXT
  printf 'last old' >>BIG.TXT
  local expected
  expected=$(sed 's/old/new/g' BIG.TXT | md5sum)
  zarn /A "old=new" /FBIG.TXT
  expect_status 0
  [ "$(md5sum <BIG.TXT)" = "$expected" ] || fail "BIG.TXT is not the old text with every change made"
  expect_missing ZARN.\$\$\$
}

case_text_after_a_ctrl_z_carried_over() {
  printf 'old\r\n\x1aold\r\nmore old' >T.TXT
  printf 'old\x1a' >U.TXT
  zarn /A "old=new" '/FT.TXT;U.TXT'
  expect_bytes T.TXT 'new\r\n\x1aold\r\nmore old'
  expect_bytes U.TXT 'new\x1a'
}

case_long_lines_kept_whole() {
  local x y
  x=$(printf 'x%.0s' $(seq 300))
  y=$(printf 'y%.0s' $(seq 300))
  printf '%s old %s\n' "$x" "$y" >LONG.TXT
  printf '%s old\n' "$(printf 'z%.0s' $(seq 250))" >GROW.TXT
  zarn /A "old=a much longer replacement text" '/FLONG.TXT;GROW.TXT'
  expect_bytes LONG.TXT "$x a much longer replacement text $y\n"
  expect_bytes GROW.TXT "$(printf 'z%.0s' $(seq 250)) a much longer replacement text\n"
}

case_read_only_hidden_files_and_dot_directories_untouched() {
  mkdir .git sub
  printf 'old\n' >RO.TXT
  chmod 444 RO.TXT
  printf 'old\n' >.hidden.txt
  printf 'old\n' >.git/config.txt
  printf 'old\n' >sub/ok.txt
  zarn /A "old=new" /F*.TXT /D
  expect_bytes RO.TXT 'old\n'
  expect_bytes .hidden.txt 'old\n'
  expect_bytes .git/config.txt 'old\n'
  expect_bytes sub/ok.txt 'new\n'
}

case_unchanged_files_are_not_rewritten() {
  printf 'nothing here\n' >N.TXT
  touch -d '2001-01-01 00:00:00' N.TXT
  local before after
  before=$(stat -c '%i %Y' N.TXT)
  zarn /A "old=new" /FN.TXT
  after=$(stat -c '%i %Y' N.TXT)
  [ "$before" = "$after" ] || fail "N.TXT was rewritten ($before -> $after)"
}

case_leftovers_of_an_earlier_run() {
  printf 'stale temporary\n' >ZARN.\$\$\$
  printf 'stale report old\n' >ZARN.RPT
  printf 'nothing\n' >T.TXT
  zarn /A "old=new" /F*.* /R
  expect_status 0
  [ -z "$err" ] || fail "standard error: $err"
  expect_missing ZARN.\$\$\$
  expect_missing ZARN.RPT   # no change anywhere: the report goes
  # Both were what an earlier run left: nothing is kept aside to be searched by a later run.
  [ -z "$(ls -d ZARN.* 2>/dev/null)" ] || fail "left in the directory: $(ls -A)"
  # An earlier report is replaced by the new one, under the same name.
  printf 'stale report old\n' >ZARN.RPT
  printf 'old\n' >T.TXT
  zarn /A "old=new" /FT.TXT /R
  expect_status 0
  expect_bytes ZARN.RPT ".\\\\T.TXT\r\n\r\n$(report_entry 1 old new)"
  [ "$(stat -c %a ZARN.RPT)" = 600 ] || fail "the new report is $(stat -c %a ZARN.RPT)"
  [ "$(ls -d ZARN.* 2>/dev/null)" = ZARN.RPT ] || fail "left in the directory: $(ls -A)"
}

case_own_files_in_the_walked_directory_are_never_processed() {
  printf 'old\n' >T.TXT
  zarn /A "old=new" /F*.* /R
  expect_bytes T.TXT 'new\n'
  expect_bytes ZARN.RPT ".\\\\T.TXT\r\n\r\n$(report_entry 1 old new)"
  expect_missing ZARN.\$\$\$
  expect_missing '!000QMV!.$$$'
}

case_permissions_kept() {
  printf 'old\n' >P.TXT
  chmod 640 P.TXT
  zarn /A "old=new" /FP.TXT
  expect_bytes P.TXT 'new\n'
  [ "$(stat -c %a P.TXT)" = 640 ] || fail "mode is $(stat -c %a P.TXT), want 640"
}

case_link_written_through() {
  printf 'old\n' >target.dat
  ln -s target.dat link.txt
  zarn /A "old=new" /F*.TXT
  expect_bytes target.dat 'new\n'
  [ -L link.txt ] || fail "link.txt is no longer a link"
}

case_file_on_another_file_system() {
  local other
  other=$(mktemp -d /dev/shm/zarn-e2e.XXXXXX 2>/dev/null) || return 0
  if [ "$(stat -f -c %T "$other")" = "$(stat -f -c %T .)" ] && [ "$(stat -c %d "$other")" = "$(stat -c %d .)" ]; then
    rm -rf "$other"
    return 0
  fi
  printf 'old\r\nkeep\n' >"$other/F.TXT"
  chmod 600 "$other/F.TXT"
  zarn /A "old=new" /F*.TXT "/P$other"
  expect_bytes "$other/F.TXT" 'new\r\nkeep\n'
  [ "$(stat -c %a "$other/F.TXT")" = 600 ] || fail "mode changed across file systems"
  expect_missing ZARN.\$\$\$
  rm -rf "$other"
}

case_sigterm_in_a_large_file_leaves_it_whole() {
  head -c 150000000 /dev/zero | tr '\0' 'x' | fold -w 99 | sed 's/^/old /' >BIG.TXT
  local before after pid
  before=$(md5sum <BIG.TXT)
  replaced=$(sed 's/old/new/g' BIG.TXT | md5sum)
  "$ZARN" /A "old=new" /FBIG.TXT </dev/null >/dev/null 2>&1 &
  pid=$!
  # Killed while it writes the changed text (an O_TMPFILE file until it is complete).
  for _ in $(seq 500); do
    [ -e ZARN.\$\$\$ ] && break
    ls -l /proc/$pid/fd 2>/dev/null | grep -q '/#[0-9]* (deleted)' && break
    sleep 0.01
  done
  kill -TERM $pid
  wait $pid
  after=$(md5sum <BIG.TXT)
  [ "$after" = "$before" ] || [ "$after" = "$replaced" ] || fail "BIG.TXT is neither old nor new"
  expect_missing ZARN.\$\$\$
  expect_missing '!000QMV!.$$$'
}

case_a_file_the_run_changed_is_not_searched_again_by_any_name_or_spec() {
  printf 'banana\r\n' >T.TXT
  ln -s T.TXT L.TXT
  mkdir sub
  printf 'xa\n' >sub/S.TXT
  # Two specs, a link, and a directory listed twice over: every file is changed once.
  zarn /A "a=aa" '/FT.TXT;*.TXT' "/P.;sub;.\\SUB;sub" /D /R
  expect_status 0
  [ -z "$err" ] || fail "stderr: $err"
  expect_bytes T.TXT 'baanaanaa\r\n'
  expect_bytes sub/S.TXT 'xaa\n'
  [ -L L.TXT ] || fail "L.TXT is no longer a link"
  [ "$(grep -c 'T.TXT' ZARN.RPT)" -eq 1 ] || fail "the report names T.TXT not once: $(cat ZARN.RPT)"
  [ "$(grep -c 'S.TXT' ZARN.RPT)" -eq 1 ] || fail "the report names S.TXT not once: $(cat ZARN.RPT)"
  expect_missing ZARN.\$\$\$
}

case_hard_links_both_changed() {
  printf 'old\n' >A.TXT
  ln A.TXT B.TXT
  local before
  before=$(stat -c %i A.TXT)
  zarn /A "old=new" /F*.TXT
  expect_status 0
  expect_bytes A.TXT 'new\n'
  expect_bytes B.TXT 'new\n'
  # Changed where it stands: still one file under both names.
  [ "$(stat -c '%i %h' A.TXT)" = "$before 2" ] || fail "A.TXT: $(stat -c '%i %h' A.TXT), want $before 2"
  [ "$(stat -c %i B.TXT)" = "$before" ] || fail "B.TXT is another file now"
  # As a file of several names is to be changed: nothing to tell.
  [ -z "$err" ] || fail "standard error after a change in place of a file with two names: $err"
  expect_missing ZARN.\$\$\$
}

# A leftover temporary file is removed and never searched; a link under the name is no file an
# earlier run left: the run does not start, and the link and where it leads stay.
case_a_temporary_file_left_over_or_a_link_in_its_place() {
  mkdir keep
  printf 'precious old\n' >keep/target.dat
  for kind in leftover link; do
    rm -f ZARN.\$\$\$
    if [ $kind = leftover ]; then printf 'stale temporary old\n' >ZARN.\$\$\$; else ln -s keep/target.dat ZARN.\$\$\$; fi
    printf 'old\n' >T.TXT
    printf 'old two\n' >U.TXT
    zarn /A "old=new" '/F*.TXT;*.$$$;*.*'
    expect_bytes keep/target.dat 'precious old\n'
    [ -z "$(ls -d ZARN.\$\$\$.* 2>/dev/null)" ] || fail "$kind: kept aside: $(ls -A)"
    if [ $kind = leftover ]; then
      expect_status 0
      expect_bytes T.TXT 'new\n'
      expect_bytes U.TXT 'new two\n'
      expect_missing ZARN.\$\$\$
    else
      expect_status 2
      expect_err_contains "ZARN.\$\$\$ in the current directory is a symbolic link: Zarn needs that name for its temporary file, so it changed nothing"
      expect_bytes T.TXT 'old\n'
      [ "$(readlink ZARN.\$\$\$)" = keep/target.dat ] || fail "link: now $(ls -l ZARN.\$\$\$)"
    fi
  done
}

case_many_files_here_and_on_another_file_system() {
  local other i
  other=$(mktemp -d /dev/shm/zarn-e2e.XXXXXX 2>/dev/null) || return 0
  if [ "$(stat -c %d "$other")" = "$(stat -c %d .)" ]; then
    rm -rf "$other"
    return 0
  fi
  mkdir here
  for i in $(seq 30); do
    printf 'old %s\r\n' "$i" >"here/F$i.TXT"
    printf 'old %s\n' "$i" >"$other/G$i.TXT"
  done
  chmod 640 here/F7.TXT "$other/G7.TXT"
  zarn /A "old=new" /F*.TXT "/Phere;$other" /R
  expect_status 0
  [ -z "$err" ] || fail "stderr: $err"
  for i in $(seq 30); do
    expect_bytes "here/F$i.TXT" "new $i\r\n"
    expect_bytes "$other/G$i.TXT" "new $i\n"
  done
  [ "$(stat -c %a here/F7.TXT)" = 640 ] && [ "$(stat -c %a "$other/G7.TXT")" = 640 ] ||
    fail "modes not kept"
  [ "$(grep -c '^HERE' ZARN.RPT)" -eq 30 ] || fail "the report lacks files: $(head ZARN.RPT)"
  [ "$(ls -A "$other" | wc -l)" -eq 30 ] || fail "left on the other file system: $(ls -A "$other")"
  [ "$(ls -A | grep -v "^\.std" | LC_ALL=C sort | tr '\n' ' ')" = "ZARN.RPT here " ] || fail "left here: $(ls -A)"
  rm -rf "$other"
}

# Without /C only a-z and A-Z fold: every other letter compares exactly; with /W a whole word
# never ends inside a word of any script.
case_case_beyond_ascii_compares_exactly() {
  printf 'Über über ÜBER\r\ncafé Café CAFÉ\r\n' >T.TXT
  zarn /A "über=X" /FT.TXT
  expect_status 0
  zarn /A "café=Y" /FT.TXT
  expect_status 0
  zarn /A /W "caf=Z" /FT.TXT
  expect_status 0
  expect_bytes T.TXT 'Über X ÜBER\r\nY Y CAFÉ\r\n'
}

case_usage_screen() {
  zarn /?
  expect_status 0
  local want
  want=$(printf '%s\n' "Zarn $ZARN_VERSION" "" "Syntax:" "" \
    '    ZARN [/<options>] [/F<filespecs>] [/P<pathspecs>] ["<word>=<word>"]' "" \
    "    /A    - run automatically" "    /C    - case sensitive searches" \
    "    /D    - span subdirectories" "    /R    - create summary report" \
    "    /W    - whole words only" "    /F    - file specification designator" \
    "    /P    - path specification designator" "" \
    "    See documentation for detailed information on command line options." "")
  [ "$out" = "$want" ] || fail "usage screen differs: $out"
  [ -z "$err" ] || fail "the usage screen asked for writes on standard error: $err"
  zarn --help
  expect_status 0
  [ "$out" = "$want" ] || fail "--help does not show the usage screen"
  # A command line the run cannot use: the usage screen on standard error, and code 2, so that
  # `zarn ... && echo done` says nothing; no file is touched.
  printf 'count\n' >T.TXT
  local long
  long=$(printf 's%.0s' {1..256})
  local mistake
  for mistake in "stray" "/A count=total /X" "/A /Z count=total" "/A ${long}=r"; do
    # shellcheck disable=SC2086
    zarn $mistake
    expect_status 2
    [ -z "$out" ] || fail "$mistake: the usage screen for a mistake on standard output: $out"
    [ "$err" = "$want" ] || fail "$mistake: standard error is not the usage screen: $err"
  done
  expect_bytes T.TXT 'count\n'
  "$ZARN" /A "count=total" /X </dev/null >/dev/null 2>&1 && fail "/X let && go on"
}

case_a_directory_that_cannot_be_searched_is_told_and_the_rest_walked() {
  mkdir B
  printf 'old\n' >B/T.TXT
  zarn /A "old=new" /F*.TXT "/PNoSuch;B"
  expect_status 1
  # Named as the user typed it, not as the list is shown.
  expect_err_contains "the directory NoSuch/ could not be searched"
  expect_bytes B/T.TXT 'new\n'
}

case_incomplete_command_line_without_a_terminal() {
  printf 'old\n' >T.TXT
  zarn "old=new"
  expect_status 2
  [ -n "$err" ] || fail "nothing said on standard error"
  expect_bytes T.TXT 'old\n'
}

run_cases

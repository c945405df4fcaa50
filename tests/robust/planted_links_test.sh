#!/usr/bin/env bash
# Symbolic links planted under Zarn's own names in the current directory ("ZARN.$$$",
# "ZARN.RPT", "!000QMV!.$$$"): to a file, to a directory, dangling, to themselves, and to a file
# the run changes. Zarn never writes through them and never deletes what they lead to: a link
# under the temporary file's or the report's name is no file an earlier run left there, so the
# run does not start (exit code 2), changes nothing and says why; where the scratch name is
# needed and a link holds it, the files are left and standard error says why.
source "$(dirname "$0")/lib/robust.sh"

link_cases=0

# plant DIR NAME KIND: the link NAME in DIR.
plant() {
  local dir=$1 name=$2
  case $3 in
    file) ln -s keep/target.dat "$dir/$name" ;;
    directory) ln -s keep "$dir/$name" ;;
    dangling) ln -s nowhere/at/all "$dir/$name" ;;
    loop) ln -s "$name" "$dir/$name" ;;
    changed) ln -s C.TXT "$dir/$name" ;;
  esac
}

# A.TXT, B.TXT and C.TXT with occurrences; keep/ with a file that must stay as it is.
setup() {
  local dir=$1
  mkdir "$dir/keep"
  printf 'precious\n' >"$dir/keep/target.dat"
  for f in A B C; do printf 'old %s\r\n' "$f" >"$dir/$f.TXT"; done
}

expect_targets_untouched() {
  local dir=$1 what=$2
  expect_bytes "$dir/keep/target.dat" 'precious\n' "$what: "
  [ "$(ls -A "$dir/keep")" = target.dat ] || robust_fail "$what: something was written into keep/: $(ls -A "$dir/keep")"
  expect_missing "$dir/nowhere" "$what: "
}

for name in "$TEMP_NAME" "$REPORT_NAME" "$SCRATCH_NAME"; do
  for kind in file directory dangling loop changed; do
    for way in exchange link three; do
      case $way in
        exchange) settings=(ZARN_FAULT_NONE=1) ;;
        link) settings=(ZARN_FAULT_EXCHANGE=EINVAL) ;;
        three) settings=(ZARN_FAULT_EXCHANGE=EINVAL ZARN_FAULT_LINK=EPERM) ;;
      esac
      what="$name as a link ($kind), $way"
      dir=$(fresh links)
      setup "$dir"
      plant "$dir" "$name" "$kind"
      planted_target=$(readlink "$dir/$name")
      link_cases=$((link_cases + 1))
      run_zarn_faults "$dir" "${settings[@]}" -- /A /R "old=new" /F*.TXT
      expect_no_sanitizer_report "$what"
      expect_targets_untouched "$dir" "$what"
      if [ "$name" = "$SCRATCH_NAME" ]; then
        # The scratch link is not Zarn's: it stays, and the user hears of it.
        expect_status 1 "$what"
        [ -L "$dir/$name" ] || robust_fail "$what: the planted scratch link is gone"
        expect_err_contains "$SCRATCH_NAME" "$what"
        if [ "$way" = exchange ]; then
          for f in A B C; do expect_bytes "$dir/$f.TXT" "new $f\r\n" "$what: "; done
        else
          # Without an exchange the scratch name is needed: nothing changes, and each file is told.
          for f in A B C; do
            expect_bytes "$dir/$f.TXT" "old $f\r\n" "$what: "
            [[ $err == *"$f.TXT: the scratch file"*"in the way"* ]] ||
              robust_fail "$what: standard error does not say why $f.TXT was left: $err"
          done
        fi
      else
        # No file an earlier run left: the run does not start, and the link stays as it is.
        expect_status 2 "$what"
        for f in A B C; do expect_bytes "$dir/$f.TXT" "old $f\r\n" "$what: "; done
        [ -L "$dir/$name" ] && [ "$(readlink "$dir/$name")" = "$planted_target" ] ||
          robust_fail "$what: the planted link is gone or changed: $(ls -l "$dir")"
        expect_err_contains "$name in the current directory is a symbolic link: Zarn needs that name" "$what"
        [ -z "$(cd "$dir" && ls -d "$name".* 2>/dev/null)" ] ||
          robust_fail "$what: something was kept aside: $(ls -A "$dir")"
      fi
    done
  done
done

# The same with a hard link: a second name of a user's file under an own name is no file an
# earlier run left either.
for name in "$TEMP_NAME" "$REPORT_NAME"; do
  dir=$(fresh hard)
  setup "$dir"
  ln "$dir/keep/target.dat" "$dir/$name"
  link_cases=$((link_cases + 1))
  run_zarn "$dir" /A /R "old=new" /F*.TXT
  expect_status 2 "$name as a hard link"
  expect_err_contains "$name in the current directory is a file with more than one name" "$name as a hard link"
  expect_targets_untouched "$dir" "$name as a hard link"
  for f in A B C; do expect_bytes "$dir/$f.TXT" "old $f\r\n" "$name as a hard link: "; done
done

# A directory under the temporary name: the run says clearly why it cannot start, and changes
# nothing.
dir=$(fresh directory)
setup "$dir"
mkdir "$dir/$TEMP_NAME"
printf 'inside\n' >"$dir/$TEMP_NAME/kept"
link_cases=$((link_cases + 1))
run_zarn "$dir" /A "old=new" /F*.TXT
expect_status 2 "a directory as the temporary file"
expect_err_contains "ZARN.\$\$\$ in the current directory is a directory: Zarn needs that name for its temporary file, so it changed nothing" "a directory as the temporary file"
expect_bytes "$dir/$TEMP_NAME/kept" 'inside\n' "a directory as the temporary file: "
for f in A B C; do expect_bytes "$dir/$f.TXT" "old $f\r\n" "a directory as the temporary file: "; done

echo "planted links: $link_cases"
robust_finish

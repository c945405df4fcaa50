#!/usr/bin/env bash
# A user who may write inside the tree swaps a subdirectory with a symbolic link to a directory
# outside it, over and over, while Zarn changes the files in it: by an atomic exchange of the two
# names (renameat2) and by plain renames that leave the name missing for a moment. The files in
# the directory and outside it have the same names and distinct texts. A run that started while
# the name was the link may change the outside files (links given as or met as a directory are
# followed); but whatever the moment, every file holds its own text, either as it was or with the
# replacement made, no text ever crosses into another file, nothing is lost, and no temporary or
# scratch file remains; and as the directory is opened once, one run changes the files of one
# side only, all of them. Two ways in: the directory given as the path (/Ptree/sub) and met in a
# walk of the tree (/D /Ptree).
#
# Rounds: a few dozen of each kind by default; ZARN_ROBUST_FULL=1 (or ROBUST_SCALE=full) runs a
# few hundred.
source "$(dirname "$0")/lib/robust.sh"

command -v perl >/dev/null || { echo "SKIP: perl is needed for the swapping loop"; exit 77; }
rounds=$(scaled 16 150)
files=24
filler=60

# The number of renameat2 on this machine, for the atomic exchange; none where unknown.
case $(uname -m) in
  x86_64) renameat2=316 ;;
  aarch64 | riscv64) renameat2=276 ;;
  *) renameat2="" ;;
esac

# content KIND N WORD: the text of file N of KIND (inside, outside or top), with WORD where the
# search text stands.
content() {
  printf '%s %s %d\n' "$3" "$1" "$2"
  local i
  for ((i = 0; i < filler; i++)); do printf 'a line of the %s file %d, number %d\n' "$1" "$2" "$i"; done
  printf 'the last line: %s %s %d\n' "$3" "$1" "$2"
}

# The texts, made once: pristine/{tree,out} as each round starts, and the checksum of every text
# a file may hold, "KIND N WORD" by checksum.
pristine=$robust_root/pristine
mkdir -p "$pristine/tree/sub" "$pristine/out"
declare -A text_of
for ((i = 1; i <= files; i++)); do
  content inside "$i" old >"$pristine/tree/sub/F$i.TXT"
  content outside "$i" old >"$pristine/out/F$i.TXT"
done
for i in 1 2 3; do content top "$i" old >"$pristine/tree/F$i.TXT"; done
for kind in inside outside top; do
  for ((i = 1; i <= files; i++)); do
    for word in old new; do
      text_of[$(content "$kind" "$i" "$word" | md5sum | cut -c1-32)]="$kind $i $word"
    done
  done
done

# setup DIR: DIR/tree/sub with the inside files, DIR/tree with files of its own, DIR/out with
# the outside files under the same names, and DIR/spare, outside the tree, the link to DIR/out.
setup() {
  rm -rf "$1"
  mkdir "$1"
  cp -a "$pristine/tree" "$pristine/out" "$1/"
  ln -s "$1/out" "$1/spare"
}

# The swapping loop in DIR until DIR/.stop appears: WAY exchange or renames; after it, tree/sub
# is the directory or the link, and spare the other.
swap_loop() {
  local dir=$1 way=$2
  (cd "$dir" && exec perl -e '
    my ($way, $number) = @ARGV;
    my ($sub, $spare, $aside) = ("tree/sub", "spare", "aside");
    while (!-e ".stop") {
      if ($way eq "exchange") {
        syscall($number + 0, -100, $sub, -100, $spare, 2) == 0 or die "renameat2: $!";
      } else {
        rename $sub, $aside;
        rename $spare, $sub;
        select undef, undef, undef, rand() * 0.0005;
        rename $sub, $spare;
        rename $aside, $sub;
      }
      select undef, undef, undef, rand() * 0.0005;
    }' "$way" "$renameat2") &
  swapper=$!
}

declare -A changed_inside changed_outside exit_one
inside_now=0
outside_now=0
# expect_own_texts DIR WHAT: every file holds its own text, old or new, and nothing else is
# anywhere; notes whether inside and outside files were changed.
expect_own_texts() {
  local dir=$1 what=$2 real="" name sum path kind number word
  for name in tree/sub spare; do
    [ -d "$dir/$name" ] && [ ! -L "$dir/$name" ] && real=$dir/$name
  done
  [ -n "$real" ] || {
    robust_fail "$what: the swapped directory is gone: $(ls -lA "$dir" "$dir/tree")"
    return
  }
  local -A seen=()
  while read -r sum path; do
    read -r kind number word <<<"${text_of[$sum]:-none}"
    case $path in
      "$real"/*) want=inside ;;
      "$dir/out"/*) want=outside ;;
      *) want=top ;;
    esac
    if [ "$kind" != "$want" ] || [ "${path##*/}" != "F$number.TXT" ]; then
      robust_fail "$what: $path holds another file's text: $(head -c 100 "$path")"
      continue
    fi
    seen[$path]=1
    [ "$word" = new ] && [ "$kind" = inside ] && inside_now=$((inside_now + 1))
    [ "$word" = new ] && [ "$kind" = outside ] && outside_now=$((outside_now + 1))
  done < <(md5sum "$real"/* "$dir"/out/* "$dir"/tree/F*.TXT 2>/dev/null)
  [ ${#seen[@]} -eq $((2 * files + 3)) ] ||
    robust_fail "$what: ${#seen[@]} files hold their own text, want $((2 * files + 3)): $(ls -AR "$dir")"
  [ "$(ls -A "$dir")" = "$(printf 'out\nspare\ntree')" ] ||
    robust_fail "$what: something was left beside the tree: $(ls -A "$dir")"
  [ "$(ls -A "$dir/tree")" = "$(printf 'F1.TXT\nF2.TXT\nF3.TXT\nsub')" ] ||
    robust_fail "$what: something was left in the tree: $(ls -A "$dir/tree")"
  [ "$(ls -A "$real" | wc -l)" -eq "$files" ] && [ "$(ls -A "$dir/out" | wc -l)" -eq "$files" ] ||
    robust_fail "$what: something was left among the files: $(ls -A "$real" "$dir/out")"
}

dir=$robust_root/race
ways=(renames)
[ -n "$renameat2" ] && ways+=(exchange)
for way in "${ways[@]}"; do
  for entry in "given as the path|/Ptree/sub" "met in the walk|/D|/Ptree"; do
    IFS='|' read -r -a parts <<<"$entry"
    how=${parts[0]}
    arguments=("${parts[@]:1}")
    what="$way, $how"
    for ((round = 1; round <= rounds; round++)); do
      setup "$dir"
      swap_loop "$dir" "$way"
      # The loop under way first: a run should meet the directory in either state.
      sleep "$(random_fraction 0.01)"
      run_zarn "$dir" /A "old=new" '/F*.TXT' "${arguments[@]}"
      touch "$dir/.stop"
      wait "$swapper"
      rm -f "$dir/.stop"
      expect_no_sanitizer_report "$what"
      case $status in
        0) ;;
        # Renamed away, the name was missing at the moment the run looked for it. Nothing else
        # may be told: the files themselves never change under the run.
        1) [ "$way" = renames ] && [[ $err == *"could not be searched: No such file"* ]] &&
          [[ $err != *"while Zarn was working on it"* ]] ||
          robust_fail "$what: exit code 1 without a reason that fits: $err"
          exit_one[$what]=$((${exit_one[$what]:-0} + 1)) ;;
        *) robust_fail "$what: exit code $status (stderr: $err)" ;;
      esac
      inside_now=0
      outside_now=0
      expect_own_texts "$dir" "$what"
      # The directory is opened once a run: one run changes one side, all of its files.
      if [ "$inside_now" -gt 0 ] && [ "$outside_now" -gt 0 ]; then
        robust_fail "$what: one run changed $inside_now inside and $outside_now outside files"
      fi
      for changed in "$inside_now" "$outside_now"; do
        [ "$changed" -eq 0 ] || [ "$changed" -eq "$files" ] || [ "$status" -ne 0 ] ||
          robust_fail "$what: a run changed $changed of the $files files of one side"
      done
      [ "$inside_now" -eq 0 ] || changed_inside[$what]=$((${changed_inside[$what]:-0} + 1))
      [ "$outside_now" -eq 0 ] || changed_outside[$what]=$((${changed_outside[$what]:-0} + 1))
      [ "$robust_failures" -eq 0 ] || break
    done
    robust_note "$what: $rounds rounds; runs that changed inside files: ${changed_inside[$what]:-0}," \
      "outside files: ${changed_outside[$what]:-0}; runs that passed something over: ${exit_one[$what]:-0}"
  done
done

robust_finish

# Reads a tmux "capture-pane -p -e" screen and prints the look of one cell (the variables
# column and row, 1-based) as "fg=N bg=N bold=B reverse=R acs=A". Run with LC_ALL=C: UTF-8
# continuation bytes (80h-BFh) belong to the cell before them. The attributes carry over from
# row to row, as tmux writes only their changes.
function reset() { fg = "default"; bg = "default"; bold = 0; reverse = 0 }
function apply(parameters,    count, p, i, n) {
  count = split(parameters, p, ";")
  if (count == 0) { reset(); return }
  for (i = 1; i <= count; i++) {
    n = p[i] + 0
    if (p[i] == "" || n == 0) reset()
    else if (n == 1) bold = 1
    else if (n == 22) bold = 0
    else if (n == 7) reverse = 1
    else if (n == 27) reverse = 0
    else if (n >= 30 && n <= 37) fg = n - 30
    else if (n == 39) fg = "default"
    else if (n >= 40 && n <= 47) bg = n - 40
    else if (n == 49) bg = "default"
    else if (n >= 90 && n <= 97) fg = n - 90 + 8
    else if (n >= 100 && n <= 107) bg = n - 100 + 8
    else if ((n == 38 || n == 48) && p[i + 1] == 5) {
      if (n == 38) fg = p[i + 2] + 0; else bg = p[i + 2] + 0
      i += 2
    }
  }
}
BEGIN { reset(); acs = 0 }
{
  line = $0
  size = length(line)
  cell = 0
  i = 1
  while (i <= size) {
    c = substr(line, i, 1)
    if (c == "\033") {
      if (substr(line, i + 1, 1) == "[") {
        j = i + 2
        while (j <= size && substr(line, j, 1) !~ /[@-~]/) j++
        if (substr(line, j, 1) == "m") apply(substr(line, i + 2, j - i - 2))
        i = j + 1
      } else {
        i += 3  # a character set choice, ESC ( B
      }
      continue
    }
    if (c == "\016") { acs = 1; i++; continue }
    if (c == "\017") { acs = 0; i++; continue }
    if (c ~ /[\200-\277]/) { i++; continue }
    cell++
    if (NR == row && cell == column) {
      printf "fg=%s bg=%s bold=%d reverse=%d acs=%d\n", fg, bg, bold, reverse, acs
      found = 1
      exit
    }
    i++
  }
  # tmux leaves out the cells past the last one written: blanks in the default colours.
  if (NR == row) {
    print "fg=default bg=default bold=0 reverse=0 acs=0"
    found = 1
    exit
  }
}
END { if (!found) print "no such cell" }

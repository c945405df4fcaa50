#!/usr/bin/env bash
# The emulated screen in a real terminal: code page 437 glyphs, PC colours as ANSI colours,
# the hardware cursor's cell and shape.
source "$(dirname "$0")/lib/terminal.sh"

term_start --record-output -- "$ZARN_TEST_BIN/kit_demo"
term_wait_text "Zarn terminal check"

# Frames, the button's markers and shadow, the glyphs of the control range (00h a blank).
term_expect_row 4 "          ╔═════════════════════════ Keys ═══════════════════════════╗"
term_expect_row 5 "          ║                                                          ║"
term_expect_row 6 "║  ┌─────────────────────────┐"
term_expect_row 7 "║  │ Last key: ----          │"
term_expect_row 8 "║  └─────────────────────────┘"
term_expect_row 14 "║  ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂ X"
term_expect_row 15 "║  ÇüéâäàåçêëèïîìÄÅ"
term_expect_row 17 "► OK ◄▄"
term_expect_row 18 " ▀▀▀▀▀▀ "
term_expect_row 20 "          ╚══════════════════════════════════════════════════════════╝"

# Attribute bytes: 1Fh bright white on blue, 1Eh yellow on blue, 1Bh light cyan on blue,
# 70h black on light grey, 08h the shadow's dark grey on black, 9Eh a bright background
# (bit 7), 2Fh on green, 10h black on blue, 07h outside the window.
term_expect_style 11 4 "fg=15 bg=4 bold=0"
term_expect_style 40 4 "fg=15 bg=4"
term_expect_style 14 6 "fg=11 bg=4"
term_expect_style 16 7 "fg=14 bg=4"
term_expect_style 2 1 "fg=0 bg=7"
term_expect_style 71 5 "fg=8 bg=0"
term_expect_style 72 21 "fg=8 bg=0"
term_expect_style 13 21 "fg=8 bg=0"
term_expect_style 12 21 "fg=7 bg=0"
term_expect_style 50 17 "fg=11 bg=12"
term_expect_style 50 18 "fg=15 bg=1"
term_expect_style 33 17 "fg=15 bg=2"
term_expect_style 39 17 "fg=0 bg=4"
term_expect_style 1 3 "fg=7 bg=0"

# The cursor stands on the emulated cursor's cell (column 30, row 7) as a blinking underline;
# Ins makes it a block, then hides it, then brings the underline back.
term_expect_eq "$(term_flag cursor_x),$(term_flag cursor_y)" "29,6" "cursor cell"
term_expect_eq "$(term_flag cursor_flag)" 1 "cursor shown"
term_wait_output $'\e[3 q'
term_keys IC
term_wait_text "Cursor: block"
term_wait_output $'\e[1 q'
term_expect_eq "$(term_flag cursor_flag)" 1 "block cursor shown"
term_keys IC
term_wait_text "Cursor: hidden"
term_wait_stable
term_expect_eq "$(term_flag cursor_flag)" 0 "cursor hidden"
term_keys IC
term_wait_text "Cursor: underline"
term_wait_stable
term_expect_eq "$(term_flag cursor_flag)" 1 "cursor shown again"

term_keys F10
term_wait_exit 0
term_expect_restored
term_wait_output $'\e[2 q'
term_pass

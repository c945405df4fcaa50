// How the emulated hardware cursor looks in a terminal. The adapter draws the cursor over the
// scan lines start..end of its character cell (8 lines on a colour adapter, 14 on the monochrome
// one); bit 5 of the start line hides it, and so does a start below the end. A terminal knows only
// a few looks, so a shape that starts in the lower half of the cell is an underline and any taller
// one a block.
#pragma once

#include <cstdint>

#include "platform/pc_state.h"

namespace platform {

enum class CursorLook { kHidden, kUnderline, kBlock };

CursorLook LookOfCursor(CursorShape shape, std::uint8_t video_mode);

// The terminal's cursor-style parameter (DECSCUSR, terminfo Ss) for a visible look: a blinking
// underline or a blinking block, as the adapter's cursor blinks.
int CursorStyleParameter(CursorLook look);

}  // namespace platform

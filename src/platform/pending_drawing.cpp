/*
 * Holds one callback, which DrawPending runs at once; registering another replaces it.
 */
#include "platform/pending_drawing.h"

namespace platform {
namespace {

PendingDrawing drawer = nullptr;

}  // namespace

void SetPendingDrawing(PendingDrawing draw) { drawer = draw; }

void DrawPending() {
  if (drawer != nullptr) drawer();
}

}  // namespace platform

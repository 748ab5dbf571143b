// Whether the pointer is still over the window. The window gets no event when the pointer leaves
// it, so the idle tick asks the windowing system directly.
#pragma once

#include <cstdint>

namespace tandro::ui {

enum class PointerPlace { unknown, inside, outside };

// Screen position of the pointer against the client area's origin and size: outside when left of
// or above the origin, or at or beyond origin + size.
PointerPlace classifyPointer(int pointerX, int pointerY, int originX, int originY, int width, int height);

// Asks the windowing system about `nativeWindow` (X11 Window or HWND); `unknown` when there is
// no window or a read fails.
PointerPlace pointerPlaceFor(uintptr_t nativeWindow);

} // namespace tandro::ui

// The application icon on the window's title bar and task switcher, set once per native window.
#pragma once

#include <cstdint>

namespace tandro::ui {

// When `nativeWindow` is non-null and not the window whose icon was set last (remembered for
// the whole process), remembers it and sets the icon. Returns true when it set the icon now.
bool setWindowIconOnce(uintptr_t nativeWindow);

// Called when `nativeWindow` closes. X11 hands a reconnecting client the window ids of a closed
// one again, so a reopened window may carry the old id; forgetting it lets the new one get its icon.
void forgetWindowIcon(uintptr_t nativeWindow);

} // namespace tandro::ui

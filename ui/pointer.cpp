/*
 * Maps a canvas point to a target id, eases the hover glows towards that target, and tells whether
 * the pointer is over the native window. The Windows and X11 forms of pointerPlaceFor gather
 * pointer, client size and client origin in screen coordinates and leave the comparison to
 * classifyPointer; on macOS the answer is unknown.
 */
#include "ui/pointer.hpp"

#include "ui/ui_layout.hpp"

#if defined(_WIN32)
# include <windows.h>
#elif !defined(__APPLE__)
# include "ui/x11_connection.hpp"
# include <X11/Xlib.h>
#endif

namespace tandro::ui {

int32_t hoverTargetAt(float x, float y, bool bothReady, bool listenEnabled)
{
    // Returns even when the toggle is disabled, so a point on it never falls through to the
    // rectangles tested below.
    if (rectContains(listenToggleRect, x, y))
        return listenEnabled ? targetListenToggle : targetNone;
    if (rectContains(panelRects[0], x, y))
        return targetPanelA;
    if (rectContains(panelRects[1], x, y))
        return targetPanelB;
    return bothReady && rectContains(syncButtonRect, x, y) ? targetSyncButton : targetNone;
}

float approachGlow(float glow, float target)
{
    // From 0 towards 1 the steps give 0.22, then 0.3916: each covers the same share of what
    // remains, so the glow slows as it nears its target.
    return glow + (target - glow) * glowStepFraction;
}

void stepHoverGlows(int32_t hoverTarget, float panelGlow[2], float& buttonGlow)
{
    // The index doubles as the target id, which holds because the panels' ids are 0 and 1.
    for (int32_t i = 0; i < 2; ++i)
        panelGlow[i] = approachGlow(panelGlow[i], hoverTarget == i ? 1.0f : 0.0f);
    buttonGlow = approachGlow(buttonGlow, hoverTarget == targetSyncButton ? 1.0f : 0.0f);
}

PointerPlace classifyPointer(int pointerX, int pointerY, int originX, int originY, int width, int height)
{
    // The far edges are exclusive: with origin 100 and width 560, x = 659 is inside and 660 is
    // outside.
    const bool outside = pointerX < originX || pointerY < originY || pointerX >= originX + width
        || pointerY >= originY + height;
    return outside ? PointerPlace::outside : PointerPlace::inside;
}

#if defined(_WIN32)

PointerPlace pointerPlaceFor(uintptr_t nativeWindow)
{
    HWND hwnd = reinterpret_cast<HWND>(nativeWindow);
    POINT cursor;
    RECT client;
    POINT origin = {0, 0};
    if (hwnd == nullptr || !GetCursorPos(&cursor) || !GetClientRect(hwnd, &client) || !ClientToScreen(hwnd, &origin))
        return PointerPlace::unknown;
    return classifyPointer(cursor.x, cursor.y, origin.x, origin.y, client.right - client.left,
                           client.bottom - client.top);
}

#elif !defined(__APPLE__)

PointerPlace pointerPlaceFor(uintptr_t nativeWindow)
{
    Display* display = sharedX11Display();
    if (display == nullptr || nativeWindow == 0)
        return PointerPlace::unknown;
    const Window window = static_cast<Window>(nativeWindow);

    // The three reads of the pointer, the client size and the client origin on the screen.
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, window, &root, &child, &rootX, &rootY, &winX, &winY, &mask))
        return PointerPlace::unknown; // pointer on another screen
    Window geometryRoot = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!XGetGeometry(display, window, &geometryRoot, &x, &y, &width, &height, &border, &depth))
        return PointerPlace::unknown;
    int originX = 0;
    int originY = 0;
    // XGetGeometry gives a position relative to the parent window, which need not be the root, so
    // the window's own (0, 0) is translated into root coordinates to match rootX and rootY.
    if (!XTranslateCoordinates(display, window, root, 0, 0, &originX, &originY, &child))
        return PointerPlace::unknown;
    return classifyPointer(rootX, rootY, originX, originY, static_cast<int>(width), static_cast<int>(height));
}

#else

PointerPlace pointerPlaceFor(uintptr_t)
{
    return PointerPlace::unknown;
}

#endif

} // namespace tandro::ui

/*
 * Puts the application icon on a native window, skipping a repeat for the handle served last.
 * setWindowIconOnce filters the handle, remembers it and calls the applyIcon chosen at build time:
 * program resources on Windows, a window property on X11, nothing on Apple systems.
 * forgetWindowIcon clears the remembered handle so that it can be served again.
 */
#include "ui/window_icon.hpp"

#if defined(_WIN32)
# include <windows.h>
#elif !defined(__APPLE__)
# include "ui/embedded_assets.hpp"
# include "ui/x11_connection.hpp"
# include <X11/Xatom.h>
# include <X11/Xlib.h>
#endif

namespace tandro::ui {

namespace {

uintptr_t lastIconWindow = 0;

#if defined(_WIN32)

void applyIcon(uintptr_t nativeWindow)
{
    HWND hwnd = reinterpret_cast<HWND>(nativeWindow);
    HINSTANCE module = GetModuleHandleW(nullptr);
    // Icon group 1 of the program's resources; never released, the window keeps using it.
    HANDLE big = LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                            GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR);
    HANDLE small = LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                              GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
    // Each size is applied on its own, so a failed load of one still leaves the other.
    if (big != nullptr) {
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
        SetClassLongPtrW(hwnd, GCLP_HICON, reinterpret_cast<LONG_PTR>(big));
    }
    if (small != nullptr) {
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
        SetClassLongPtrW(hwnd, GCLP_HICONSM, reinterpret_cast<LONG_PTR>(small));
    }
}

#elif !defined(__APPLE__)

// _NET_WM_ICON: width, height, then ARGB pixels, each as a C long whatever its size.
constexpr unsigned long iconWordCount = 2 * 7 + 16 * 16 + 24 * 24 + 32 * 32 + 48 * 48 + 64 * 64 + 128 * 128
    + 256 * 256;
// 90,190 words, about 720 kB where a long has 8 bytes; static storage keeps them off the stack.
unsigned long iconWords[iconWordCount];

void applyIcon(uintptr_t nativeWindow)
{
    Display* display = sharedX11Display();
    if (display == nullptr)
        return;
    unsigned long n = 0;
    for (unsigned i = 0; i < assets::windowIconsCount; ++i) {
        const assets::IconImage& image = assets::windowIcons[i];
        const unsigned long pixels = static_cast<unsigned long>(image.width) * static_cast<unsigned long>(image.height);
        // An image needs its pixels plus two size words, 258 for 16 x 16. The first that does not
        // fit ends the copying; those before it are still sent.
        if (n + 2 + pixels > iconWordCount)
            break;
        iconWords[n++] = static_cast<unsigned long>(image.width);
        iconWords[n++] = static_cast<unsigned long>(image.height);
        for (unsigned long p = 0; p < pixels; ++p)
            iconWords[n++] = image.argb[p];
    }
    const Atom netWmIcon = XInternAtom(display, "_NET_WM_ICON", False);
    // Format 32 makes Xlib read the data as an array of longs, and n counts those elements, not
    // bytes.
    XChangeProperty(display, static_cast<Window>(nativeWindow), netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(iconWords), static_cast<int>(n));
    // XChangeProperty only queues the request; the flush sends it without waiting for further Xlib
    // calls.
    XFlush(display);
}

#else

void applyIcon(uintptr_t) {}

#endif

} // namespace

bool setWindowIconOnce(uintptr_t nativeWindow)
{
    if (nativeWindow == 0 || nativeWindow == lastIconWindow)
        return false;
    lastIconWindow = nativeWindow;
    applyIcon(nativeWindow);
    return true;
}

void forgetWindowIcon(uintptr_t nativeWindow)
{
    // The close of a window other than the remembered one changes nothing.
    if (nativeWindow == lastIconWindow)
        lastIconWindow = 0;
}

} // namespace tandro::ui

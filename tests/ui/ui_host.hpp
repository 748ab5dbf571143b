// The real window in-process, as a host creates it through the framework's UI exporter, with the
// plug-in object reached by direct access. For rendering tests under a virtual display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tandro_test {

class UiHost {
public:
    // `plugin`: the plug-in object (PluginHost::instance()); `setParameter` receives the window's
    // parameter writes, as a host would.
    // `scaleFactor`: the desktop scale the host reports (0: the framework's own guess).
    UiHost(void* plugin, std::function<void(uint32_t, float)> setParameter, double scaleFactor = 1.0);
    ~UiHost();

    // What the window tells its host besides parameter values: edit gestures and state changes.
    // Unset, they are dropped.
    void onEditParameter(std::function<void(uint32_t, bool)> edit);
    void onSetState(std::function<void(const char*, const char*)> setState);

    // A parameter's value from the host, as after an automation or a host's own control.
    void parameterChanged(uint32_t index, float value);

    void show();
    // One turn of the host's loop: window events, then the window's idle tick.
    void idle();
    uintptr_t nativeWindow() const;
    // The window object the exporter created (a DISTRHO UI), for tests that call its handlers.
    void* window() const;
    unsigned width() const;
    unsigned height() const;
    // Sets the window's size, as a user's resize would.
    void resize(unsigned width, unsigned height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tandro_test

// The CLAP plug-in's window as a host embeds it: created through the gui extension for X11, set
// into a window of the host's, shown, driven by the host's timer, hidden and destroyed. Runs on a
// virtual display (run_with_xvfb.sh).
#include "clap/entry.h"
#include "clap/ext/gui.h"
#include "clap/ext/timer-support.h"
#include "clap/plugin-factory.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace {

// What the plug-in asked of the host.
struct HostLog {
    std::vector<clap_id> timers; // registered and not yet unregistered
    int registered = 0;
    int unregistered = 0;
    uint32_t askedWidth = 0, askedHeight = 0; // the last resize the window asked for
} hostLog;

const clap_host_gui_t hostGui = {
    [](const clap_host_t*) {},
    [](const clap_host_t*, uint32_t width, uint32_t height) {
        hostLog.askedWidth = width;
        hostLog.askedHeight = height;
        return true;
    },
    [](const clap_host_t*) { return true; },
    [](const clap_host_t*) { return true; },
    [](const clap_host_t*, bool) {},
};

const clap_host_timer_support_t hostTimers = {
    [](const clap_host_t*, uint32_t, clap_id* id) {
        *id = static_cast<clap_id>(100 + hostLog.registered++);
        hostLog.timers.push_back(*id);
        return true;
    },
    [](const clap_host_t*, clap_id id) {
        for (auto it = hostLog.timers.begin(); it != hostLog.timers.end(); ++it) {
            if (*it == id) {
                hostLog.timers.erase(it);
                ++hostLog.unregistered;
                return true;
            }
        }
        return false;
    },
};

const clap_host_t host = {
    CLAP_VERSION, nullptr, "tandro-test-host", "Tandro", "", "1.0",
    [](const clap_host_t*, const char* id) -> const void* {
        if (std::strcmp(id, CLAP_EXT_GUI) == 0)
            return &hostGui;
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &hostTimers;
        return nullptr;
    },
    [](const clap_host_t*) {},
    [](const clap_host_t*) {},
    [](const clap_host_t*) {},
};

// The children of `window` and whether each is mapped, with its size.
struct Child {
    bool viewable;
    int width, height;
};

std::vector<Child> childrenOf(Display* display, Window window)
{
    XSync(display, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Child> out;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return out;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        XGetWindowAttributes(display, children[i], &a);
        out.push_back({a.map_state == IsViewable, a.width, a.height});
    }
    if (children != nullptr)
        XFree(children);
    return out;
}

} // namespace

TEST(ClapWindow, EmbedsShowsIdlesAndGoes)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display";
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 900, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);

    void* library = dlopen(TANDRO_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(library, "clap_entry"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->init(TANDRO_CLAP_PATH));
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(factory, nullptr);
    const clap_plugin_t* plugin = factory->create_plugin(factory, &host, "tandro.lab-lite");
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->init(plugin));

    const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    const auto* timer = static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(plugin, CLAP_WINDOW_API_COCOA, false));

    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(plugin, &width, &height));
    EXPECT_GT(width, 400u);
    EXPECT_GT(height, 300u);
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE(gui->set_parent(plugin, &window));
    ASSERT_TRUE(gui->show(plugin));
    ASSERT_EQ(hostLog.timers.size(), 1u) << "the window idles on the host's timer";
    for (int tick = 0; tick < 20; ++tick)
        timer->on_timer(plugin, hostLog.timers.front());

    // The window sits in the host's, shown, at the size the plug-in reports now (a window that
    // settles on another size than it first gave asks the host for it).
    const std::vector<Child> shown = childrenOf(display, parent);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].viewable);
    ASSERT_TRUE(gui->get_size(plugin, &width, &height));
    EXPECT_EQ(uint32_t(shown[0].width), width);
    EXPECT_EQ(uint32_t(shown[0].height), height);
    if (hostLog.askedWidth != 0) {
        EXPECT_EQ(hostLog.askedWidth, width);
        EXPECT_EQ(hostLog.askedHeight, height);
    }

    // Hidden, it keeps its window and stops its timer.
    ASSERT_TRUE(gui->hide(plugin));
    EXPECT_TRUE(hostLog.timers.empty());
    EXPECT_EQ(hostLog.unregistered, 1);
    EXPECT_EQ(childrenOf(display, parent).size(), 1u);

    // Shown again, then destroyed while shown: the window leaves the host's and its timer goes.
    ASSERT_TRUE(gui->show(plugin));
    ASSERT_EQ(hostLog.timers.size(), 1u);
    timer->on_timer(plugin, hostLog.timers.front());
    gui->destroy(plugin);
    EXPECT_TRUE(childrenOf(display, parent).empty());
    EXPECT_TRUE(hostLog.timers.empty());

    plugin->destroy(plugin);
    entry->deinit();
    dlclose(library);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}

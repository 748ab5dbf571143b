// CPU time of the window's frames at the default size under the virtual display's OpenGL (Mesa's
// software rasteriser): the real window, both clips analysed, three kinds of frame:
//   pulse    nothing changes but the sync button's pulse: the content layer copied, the ring drawn;
//   content  the plan changes at every tick (Shift A toggled): the content layer painted again;
//   resize   the window changes size at every tick: both layers painted again.
// The idle ticks run back to back; the CPU per frame includes the ticks that asked for none.
// Run through bench/ui_frame_bench.sh, which provides the display.
#include "TandroBridge.hpp"
#include "plugin_host.hpp"
#include "ui_host.hpp"
#include "clip_files.hpp"

#include <GL/glx.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

// Counts the frames actually drawn: the framework swaps once per painted frame, and a repaint
// request does not always lead to a frame in the same loop turn.
static long swapCount = 0;
extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    using Swap = void (*)(Display*, GLXDrawable);
    static const Swap next = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    ++swapCount;
    next(display, drawable);
}

namespace {

double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs `ticks` idle ticks, calling `change(i)` before each, and prints the cost per drawn frame.
// False when no frame was drawn.
template <class Change>
bool measure(const char* kind, tandro_test::UiHost& ui, int ticks, Change change)
{
    const long swaps0 = swapCount;
    const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < ticks; ++i) {
        change(i);
        ui.idle();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    const long drawn = swapCount - swaps0;
    if (drawn <= 0) {
        std::fprintf(stderr, "%s: no frame was drawn\n", kind);
        return false;
    }
    const double n = static_cast<double>(drawn);
    std::printf("%-8s %5d idle ticks, %4ld frames drawn; CPU per frame %7.3f ms (UI thread), %7.3f ms "
                "(whole process); wall per frame %7.3f ms\n",
                kind, ticks, drawn, 1e3 * thread / n, 1e3 * process / n, 1e3 * wall / n);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    tandro_test::PluginHost host;
    tandro_test::UiHost ui(host.instance(), [&host](uint32_t i, float v) { host.setParameter(i, v); });
    ui.show();

    char dirTemplate[] = "/tmp/tandro-ui-bench-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr)
        return 1;
    const std::string dir = dirTemplate;
    tandro_test::writeFloatWav(dir + "/a.wav", tandro_test::clickChordClip(120.0, 57, true, 6.0, 22050), 22050);
    tandro_test::writeFloatWav(dir + "/b.wav", tandro_test::clickChordClip(100.0, 60, false, 6.0, 22050), 22050);
    auto* bridge = static_cast<DISTRHO_NAMESPACE::TandroBridge*>(host.instance());
    bridge->requestLoad(0, (dir + "/a.wav").c_str());
    bridge->requestLoad(1, (dir + "/b.wav").c_str());
    tandro::SlotSnapshot a;
    tandro::SlotSnapshot b;
    for (int i = 0; i < 6000 && !(a.holdsAnalysis() && b.holdsAnalysis()); ++i) {
        ui.idle();
        usleep(10000);
        bridge->pollSlot(0, &a);
        bridge->pollSlot(1, &b);
    }
    std::remove((dir + "/a.wav").c_str());
    std::remove((dir + "/b.wav").c_str());
    rmdir(dir.c_str());
    if (!(a.holdsAnalysis() && b.holdsAnalysis())) {
        std::fprintf(stderr, "analyses did not finish\n");
        return 1;
    }
    for (int i = 0; i < 60; ++i) // warm up: fonts, logo texture, glyph atlas
        ui.idle();

    std::printf("window %ux%u\n", ui.width(), ui.height());
    const unsigned w = ui.width();
    const unsigned h = ui.height();
    const bool ok =
        measure("pulse", ui, frames, [](int) {}) &&
        measure("content", ui, frames, [&host](int i) { host.setParameter(1, static_cast<float>(i % 2)); }) &&
        measure("resize", ui, frames, [&ui, w, h](int i) { ui.resize(w + static_cast<unsigned>(i % 2) * 2, h); });
    return ok ? 0 : 1;
}


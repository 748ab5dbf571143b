// CPU time of one window frame at the default size under the virtual display's OpenGL (Mesa's
// software rasteriser): the real window, both clips analysed, one idle tick + repaint per frame.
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
    tandro::ClipAnalysis a{};
    tandro::ClipAnalysis b{};
    for (int i = 0; i < 6000 && !(a.hasAnalysis && b.hasAnalysis); ++i) {
        ui.idle();
        usleep(10000);
        bridge->pollSlot(0, &a);
        bridge->pollSlot(1, &b);
    }
    std::remove((dir + "/a.wav").c_str());
    std::remove((dir + "/b.wav").c_str());
    rmdir(dir.c_str());
    if (!(a.hasAnalysis && b.hasAnalysis)) {
        std::fprintf(stderr, "analyses did not finish\n");
        return 1;
    }
    for (int i = 0; i < 60; ++i) // warm up: fonts, logo texture, glyph atlas
        ui.idle();

    const long swaps0 = swapCount;
    const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        ui.idle();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    const long drawn = swapCount - swaps0;
    if (drawn <= 0) {
        std::fprintf(stderr, "no frame was drawn\n");
        return 1;
    }
    std::printf("window %ux%u, %d idle ticks, %ld frames drawn\n", ui.width(), ui.height(), frames, drawn);
    std::printf("CPU per frame: %.3f ms (UI thread), %.3f ms (whole process, rasteriser threads included)\n",
                1e3 * thread / static_cast<double>(drawn), 1e3 * process / static_cast<double>(drawn));
    std::printf("wall per frame: %.3f ms\n", 1e3 * wall / static_cast<double>(drawn));
    return 0;
}

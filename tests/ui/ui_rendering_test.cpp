// The real window painted by Mesa's software OpenGL on a virtual display, read back from the X
// server and checked at a few canvas points: the empty state, then both clips analysed; a
// session's clip whose file is missing; a failed load; the host's tempo beside the plan's; a
// panel's waveform, beat grid and tempo controls.
#include "TandroBridge.hpp"
#include "TandroLitePlugin.hpp"
#include "plugin_host.hpp"
#include "ui/canvas_mapping.hpp"
#include "ui/controls.hpp"
#include "ui/ui_layout.hpp"
#include "ui/window_icon.hpp"
#include "ui_host.hpp"
#include "ui_test_access.hpp"
#include "clip_files.hpp"
#include "known_clip.hpp"
#include "window_pixels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using tandro::ui::canvasMappingFor;
using tandro::ui::canvasToWindow;

using tandro_test::Pixel;

// Pixels of the window, addressed in canvas units.
class WindowReader {
public:
    bool ok() const { return pixels.connected(); }
    bool capture(uintptr_t window, unsigned width, unsigned height)
    {
        w = width;
        h = height;
        return pixels.capture(window, width, height);
    }

    std::vector<std::pair<long, long>> iconSizes(uintptr_t window) const { return pixels.iconSizes(window); }

    Pixel atCanvas(float x, float y) const
    {
        const tandro::ui::CanvasMapping m = canvasMappingFor(static_cast<float>(w), static_cast<float>(h));
        const tandro::ui::CanvasPoint p = canvasToWindow(m, x, y);
        return pixels.at(static_cast<int>(p.x), static_cast<int>(p.y));
    }

    // Pixels brighter than `level` in every channel, over a canvas rectangle.
    int brightPixels(float x, float y, float cw, float ch, int level) const
    {
        int n = 0;
        for (float cy = y; cy < y + ch; cy += 0.5f)
            for (float cx = x; cx < x + cw; cx += 0.5f) {
                const Pixel p = atCanvas(cx, cy);
                n += p.r > level && p.g > level && p.b > level;
            }
        return n;
    }

    // How far a pixel leans to the accent lime: green over blue, from about -5 on the panels'
    // greys to 190 on pure lime.
    static int limeLean(const Pixel& p) { return p.g - p.b; }
    // The most lime of the pixel at canvas (x, y) and its neighbours one pixel either side.
    int limeAround(float x, float y) const
    {
        const float pixel = 1.0f / canvasMappingFor(static_cast<float>(w), static_cast<float>(h)).unitPixels;
        int lean = limeLean(atCanvas(x, y));
        lean = std::max(lean, limeLean(atCanvas(x - pixel, y)));
        return std::max(lean, limeLean(atCanvas(x + pixel, y)));
    }
    // Pixels of the accent lime, over a canvas rectangle.
    int limePixels(float x, float y, float cw, float ch) const
    {
        int n = 0;
        for (float cy = y; cy < y + ch; cy += 0.5f)
            for (float cx = x; cx < x + cw; cx += 0.5f)
                n += limeLean(atCanvas(cx, cy)) > 100;
        return n;
    }

    // Pixels of the warning amber (red well above green, little blue), over a canvas rectangle.
    int amberPixels(float x, float y, float cw, float ch) const
    {
        int n = 0;
        for (float cy = y; cy < y + ch; cy += 0.5f)
            for (float cx = x; cx < x + cw; cx += 0.5f) {
                const Pixel p = atCanvas(cx, cy);
                n += p.r > 150 && p.r > p.g + 25 && p.g > p.b + 40;
            }
        return n;
    }

    // The last capture as a binary PPM image, for a person to look at.
    void writePpm(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                const Pixel p = pixels.at(static_cast<int>(x), static_cast<int>(y));
                const char rgb[3] = {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
                out.write(rgb, 3);
            }
    }

private:
    tandro_test::WindowPixels pixels;
    unsigned w = 0;
    unsigned h = 0;
};

void expectNear(const Pixel& p, const Pixel& want, int tolerance, const char* what)
{
    EXPECT_NEAR(p.r, want.r, tolerance) << what;
    EXPECT_NEAR(p.g, want.g, tolerance) << what;
    EXPECT_NEAR(p.b, want.b, tolerance) << what;
}

void spin(tandro_test::UiHost& ui, int turns)
{
    for (int i = 0; i < turns; ++i) {
        ui.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class UiRendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run through run_with_xvfb.sh)";
        ui.reset(new tandro_test::UiHost(host.instance(), [this](uint32_t i, float v) {
            writes.emplace_back(i, v);
            host.setParameter(i, v);
        }));
        ui->show();
        spin(*ui, 20);
    }
    void TearDown() override { ui.reset(); }

    bool capture() { return reader.capture(ui->nativeWindow(), ui->width(), ui->height()); }
    // With TANDRO_UI_SHOT_DIR set, the last capture is also written there as NAME.ppm.
    void keepShot(const char* name) const
    {
        if (const char* dir = std::getenv("TANDRO_UI_SHOT_DIR"))
            reader.writePpm(std::string(dir) + "/" + name + ".ppm");
    }

    tandro_test::PluginHost host;
    std::unique_ptr<tandro_test::UiHost> ui;
    std::vector<std::pair<uint32_t, float>> writes;
    WindowReader reader;
};

TEST_F(UiRendering, EmptyWindowThenBothClipsAnalysed)
{
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(ui->width(), 756u);
    EXPECT_EQ(ui->height(), 507u);
    ASSERT_TRUE(capture());

    // Empty: panel bodies in the surface gradient, an inactive button with a faint outline and
    // no highlight, no tempo figure in the panels.
    const Pixel panelBody = reader.atCanvas(144.0f, 120.0f);  // 40 of 136 down panel A
    expectNear(panelBody, Pixel{39, 41, 48}, 8, "panel A body");
    const Pixel buttonBodyEmpty = reader.atCanvas(100.0f, 300.0f);
    expectNear(buttonBodyEmpty, Pixel{10, 10, 13}, 8, "inactive button body");
    const Pixel outlineEmpty = reader.atCanvas(16.5f, 272.0f);
    expectNear(outlineEmpty, Pixel{64, 84, 40}, 14, "inactive outline, lime at 0.25");
    EXPECT_EQ(reader.brightPixels(32.0f, 132.0f, 90.0f, 24.0f, 200), 0) << "no tempo in panel A";
    EXPECT_GT(reader.brightPixels(90.0f, 18.0f, 50.0f, 20.0f, 200), 20) << "the header title is drawn";

    // Two clips analysed through the bridge, as a file choice would request them.
    char dirTemplate[] = "/tmp/tandro-ui-render-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    ASSERT_TRUE(tandro_test::writeFloatWav(dir + "/a.wav", tandro_test::clickChordClip(120.0, 57, true, 6.0, 22050), 22050));
    ASSERT_TRUE(tandro_test::writeFloatWav(dir + "/b.wav", tandro_test::clickChordClip(100.0, 60, false, 6.0, 22050), 22050));
    auto* bridge = static_cast<DISTRHO_NAMESPACE::TandroBridge*>(host.instance());
    bridge->requestLoad(0, (dir + "/a.wav").c_str());
    bridge->requestLoad(1, (dir + "/b.wav").c_str());
    tandro::SlotSnapshot a;
    tandro::SlotSnapshot b;
    for (int i = 0; i < 3000 && !(a.holdsAnalysis() && b.holdsAnalysis()); ++i) {
        spin(*ui, 1);
        bridge->pollSlot(0, &a);
        bridge->pollSlot(1, &b);
    }
    std::remove((dir + "/a.wav").c_str());
    std::remove((dir + "/b.wav").c_str());
    rmdir(dir.c_str());
    ASSERT_TRUE(a.holdsAnalysis() && b.holdsAnalysis()) << "the analyses did not finish";
    spin(*ui, 10);
    ASSERT_TRUE(capture());

    // Both ready: the lime outline at 0.55, the ink-white highlight on the body, the tempo and
    // the ready panel's edge.
    const Pixel outlineReady = reader.atCanvas(16.5f, 272.0f);
    EXPECT_GT(outlineReady.g, 135) << "lime outline";
    EXPECT_GT(outlineReady.g - outlineReady.b, 70) << "lime outline";
    EXPECT_GT(outlineReady.g, outlineEmpty.g + 40);
    const Pixel buttonBodyReady = reader.atCanvas(100.0f, 300.0f);
    expectNear(buttonBodyReady, Pixel{28, 30, 32}, 8, "button highlight, ink white at 0.08");
    EXPECT_GT(reader.brightPixels(32.0f, 132.0f, 90.0f, 24.0f, 200), 30) << "tempo in panel A";
    EXPECT_GT(reader.brightPixels(296.0f, 132.0f, 90.0f, 24.0f, 200), 30) << "tempo in panel B";
    expectNear(reader.atCanvas(144.0f, 215.5f), Pixel{125, 136, 138}, 25, "ready panel edge");

    // The listen toggle: its word on a dark face while off, a lime fill once the host switches
    // audition on.
    const tandro::ui::CanvasRect& t = tandro::ui::listenToggleRect;
    EXPECT_GT(reader.brightPixels(t.x, t.y, t.w, t.h, 150), 15) << "ESCUCHAR is drawn";
    EXPECT_LT(reader.limePixels(t.x, t.y, t.w, t.h), 100) << "off: no fill";
    ui->parameterChanged(4, 1.0f);
    spin(*ui, 5);
    ASSERT_TRUE(capture());
    EXPECT_GT(reader.limePixels(t.x, t.y, t.w, t.h), 2000) << "on: the accent fill";

    // The window's parameter writes reach the host only through its controls, not idling.
    EXPECT_TRUE(writes.empty());
}

TEST_F(UiRendering, AMissingSessionClipIsMarkedInItsPanelUntilAnotherLands)
{
    ASSERT_TRUE(reader.ok());
    ASSERT_TRUE(capture());
    // Panel A's text rows, and the accent bar along its left edge.
    EXPECT_EQ(reader.amberPixels(24.0f, 136.0f, 240.0f, 16.0f), 0) << "an empty panel has no warning";
    EXPECT_EQ(reader.amberPixels(16.0f, 90.0f, 4.0f, 116.0f), 0);

    char dirTemplate[] = "/tmp/tandro-ui-render-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    auto* bridge = static_cast<DISTRHO_NAMESPACE::TandroBridge*>(host.instance());
    host.setState("file_a", (dir + "/gone.wav").c_str());
    tandro::SlotSnapshot a;
    for (int i = 0; i < 3000 && a.state != tandro::SlotState::missing; ++i) {
        spin(*ui, 1);
        bridge->pollSlot(0, &a);
    }
    ASSERT_EQ(a.state, tandro::SlotState::missing);
    spin(*ui, 10);
    ASSERT_TRUE(capture());
    EXPECT_GT(reader.amberPixels(24.0f, 136.0f, 240.0f, 16.0f), 20) << "the ARCHIVO AUSENTE headline";
    EXPECT_GT(reader.amberPixels(16.0f, 90.0f, 4.0f, 116.0f), 50) << "the accent bar";
    EXPECT_GT(reader.brightPixels(24.0f, 154.0f, 240.0f, 12.0f, 150), 10) << "the file name under it";
    EXPECT_EQ(reader.amberPixels(288.0f, 136.0f, 240.0f, 16.0f), 0) << "panel B stays as it was";
    EXPECT_EQ(reader.brightPixels(32.0f, 132.0f, 90.0f, 24.0f, 200), 0) << "no tempo";

    // Another clip lands in the slot: the warning goes and the tempo shows.
    ASSERT_TRUE(tandro_test::writeFloatWav(dir + "/a.wav", tandro_test::clickChordClip(120.0, 57, true, 6.0, 22050), 22050));
    bridge->requestLoad(0, (dir + "/a.wav").c_str());
    for (int i = 0; i < 3000 && !a.holdsAnalysis(); ++i) {
        spin(*ui, 1);
        bridge->pollSlot(0, &a);
    }
    std::remove((dir + "/a.wav").c_str());
    rmdir(dir.c_str());
    ASSERT_TRUE(a.holdsAnalysis()) << "the analysis did not finish";
    spin(*ui, 10);
    ASSERT_TRUE(capture());
    EXPECT_EQ(reader.amberPixels(16.0f, 80.0f, 256.0f, 136.0f), 0);
    EXPECT_GT(reader.brightPixels(32.0f, 132.0f, 90.0f, 24.0f, 200), 30) << "tempo in panel A";
}

// Known clips land at once; a text file goes through the real loader and fails.
tandro::ClipResult knownOrRealBody(const std::string& path, std::atomic<int32_t>* progress,
                                   const std::atomic<bool>* cancel)
{
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0)
        return tandro::analyzeClipFile(path, progress, cancel);
    return tandro_test::knownClipBody(path, progress, cancel);
}

TEST_F(UiRendering, AFailedLoadIsNamedInAmberAndThePanelKeepsItsClipDimmed)
{
    ASSERT_TRUE(reader.ok());
    auto& plugin = *static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance());
    plugin.engine().setJobBody(&knownOrRealBody);
    auto* window = dynamic_cast<DISTRHO_NAMESPACE::TandroLiteUI*>(static_cast<DISTRHO_NAMESPACE::UI*>(ui->window()));
    ASSERT_NE(window, nullptr);
    DISTRHO_NAMESPACE::TandroLiteUITestAccess access(*window);
    char dirTemplate[] = "/tmp/tandro-ui-render-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::string notes = dir + "/notes.txt";
    std::ofstream(notes) << "not audio at all\n";
    auto choose = [&](int slot, const std::string& path) {
        access.browseSlot() = slot;
        access.fileSelected(path.c_str());
        for (int i = 0; i < 3000 && access.awaitingResult(slot) != 0; ++i)
            spin(*ui, 1);
        spin(*ui, 3);
        return access.awaitingResult(slot) == 0 && capture();
    };
    const tandro::ui::CanvasRect stripA = tandro::ui::panelStripRect(tandro::ui::panelRects[0]);
    // The status line's row, and panel A's tempo figure.
    const float lineX = 60.0f, lineY = tandro::ui::statusLineY - 6.0f, lineW = 440.0f, lineH = 12.0f;

    ASSERT_TRUE(choose(0, "/clips/known.wav"));
    EXPECT_STREQ(access.statusLine(), "120.0 BPM  A MIN");
    EXPECT_EQ(reader.amberPixels(16.0f, 80.0f, 256.0f, 136.0f), 0) << "a loaded panel has no warning";
    EXPECT_EQ(reader.amberPixels(lineX, lineY, lineW, lineH), 0) << "news in lime";
    EXPECT_GT(reader.limePixels(lineX, lineY, lineW, lineH), 20);
    const int tempoBright = reader.brightPixels(32.0f, 132.0f, 90.0f, 24.0f, 200);
    EXPECT_GT(tempoBright, 30);

    // A text file into the panel that holds a clip: the reason in the window's words, in amber,
    // and the clip kept, dimmed, under "SIN CAMBIOS".
    ASSERT_TRUE(choose(0, notes));
    keepShot("failed-load-kept-clip");
    EXPECT_STREQ(access.statusLine(), "PISTA A: FORMATO NO ADMITIDO");
    EXPECT_GT(reader.amberPixels(lineX, lineY, lineW, lineH), 20) << "the reason in amber";
    EXPECT_GT(reader.amberPixels(stripA.x, stripA.y, stripA.w, stripA.h), 20) << "the SIN CAMBIOS badge";
    EXPECT_GT(reader.amberPixels(16.0f, 90.0f, 4.0f, 116.0f), 50) << "the accent bar";
    EXPECT_EQ(reader.brightPixels(32.0f, 132.0f, 90.0f, 24.0f, 200), 0) << "the tempo is dimmed";
    EXPECT_GT(reader.brightPixels(32.0f, 132.0f, 90.0f, 24.0f, 70), tempoBright / 2) << "but still shown";
    tandro::SlotSnapshot kept;
    plugin.pollSlot(0, &kept);
    EXPECT_EQ(kept.state, tandro::SlotState::ready);
    EXPECT_STREQ(kept.fileName, "known.wav");

    // The same into the empty panel B: named, in amber, on the status line and in the panel.
    ASSERT_TRUE(choose(1, notes));
    keepShot("failed-load-empty-panel");
    EXPECT_STREQ(access.statusLine(), "PISTA B: FORMATO NO ADMITIDO");
    EXPECT_GT(reader.amberPixels(lineX, lineY, lineW, lineH), 20);
    EXPECT_GT(reader.amberPixels(288.0f, 136.0f, 240.0f, 16.0f), 20) << "the reason as panel B's headline";

    // A clip that lands takes the warning away.
    ASSERT_TRUE(choose(0, "/clips/known.wav"));
    EXPECT_EQ(reader.amberPixels(16.0f, 80.0f, 256.0f, 136.0f), 0);
    EXPECT_EQ(reader.brightPixels(32.0f, 132.0f, 90.0f, 24.0f, 200), tempoBright);
    std::remove(notes.c_str());
    rmdir(dir.c_str());
}

TEST_F(UiRendering, InAHostTheSummaryShowsTheProjectTempoAndAsksForTheTarget)
{
    ASSERT_TRUE(reader.ok());
    auto& plugin = *static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance());
    plugin.engine().setJobBody(&tandro_test::knownClipBody);
    plugin.requestLoad(0, "/clips/known.wav");
    ASSERT_TRUE(plugin.engine().waitForLoads(std::chrono::seconds(20)));
    host.activate();
    host.setParameter(0, 146.2f);
    host.setParameter(3, 0.0f);
    float silence[256] = {};
    const float* in[2] = {silence, silence};
    float outL[256], outR[256];
    float* out[2] = {outL, outR};
    auto hostAt = [&](double bpm) {
        // A cycle without a tempo first, so that the plug-in takes the new one at once rather
        // than gliding to it.
        host.run(in, out, 256, tandro::HostTimeStep{});
        tandro::HostTimeStep t;
        t.valid = true;
        t.playing = true;
        t.bpm = bpm;
        host.run(in, out, 256, t);
        spin(*ui, 5);
        return capture();
    };
    // The summary's tempo column: the value row and the label row.
    const float colX = tandro::ui::summaryTempoX, colW = tandro::ui::summaryClipAX - colX - 4.0f;
    const float valueY = tandro::ui::summaryValueY - 7.0f, labelY = tandro::ui::summaryLabelY - 5.0f;

    ASSERT_TRUE(hostAt(0.0));
    EXPECT_EQ(reader.amberPixels(colX, labelY, colW, 30.0f), 0) << "no host tempo: nothing to ask";

    ASSERT_TRUE(hostAt(100.0));
    keepShot("host-tempo-differs");
    EXPECT_GT(reader.amberPixels(colX + 50.0f, valueY, colW - 50.0f, 14.0f), 20) << "PROYECTO 100.0, in amber";
    EXPECT_GT(reader.amberPixels(colX + 30.0f, labelY, colW - 30.0f, 10.0f), 20) << "the hint to set the project";

    ASSERT_TRUE(hostAt(146.2));
    EXPECT_EQ(reader.amberPixels(colX, labelY, colW, 30.0f), 0) << "the host plays the target";
    EXPECT_GT(reader.brightPixels(colX + 50.0f, valueY, colW - 50.0f, 14.0f, 120), 10) << "PROYECTO 146.2";
}

TEST_F(UiRendering, WindowIconIsSetOncePerNativeWindow)
{
    ASSERT_TRUE(reader.ok());
    const std::vector<std::pair<long, long>> expected = {{16, 16}, {24, 24}, {32, 32}, {48, 48},
                                                         {64, 64}, {128, 128}, {256, 256}};
    EXPECT_EQ(reader.iconSizes(ui->nativeWindow()), expected);
    // The paints so far set it; the same window is not set again.
    EXPECT_FALSE(tandro::ui::setWindowIconOnce(ui->nativeWindow()));
    // A new window (reopening) gets it again.
    ui.reset();
    tandro_test::UiHost second(host.instance(), [](uint32_t, float) {});
    second.show();
    spin(second, 10);
    EXPECT_EQ(reader.iconSizes(second.nativeWindow()), expected);
    EXPECT_FALSE(tandro::ui::setWindowIconOnce(second.nativeWindow()));
}

TEST(UiWindowSize, OpensAtTheCanvasAspectTimesTheScaleFactor)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run through run_with_xvfb.sh)";
    struct Case {
        double scale;
        unsigned width, height;
    };
    // A scale of 0.1 or less is taken as 1.
    const Case cases[] = {{1.0, 756, 507}, {2.0, 1512, 1015}, {0.05, 756, 507}};
    tandro_test::PluginHost host;
    for (const Case& c : cases) {
        tandro_test::UiHost ui(host.instance(), [](uint32_t, float) {}, c.scale);
        EXPECT_EQ(ui.width(), c.width) << c.scale;
        EXPECT_EQ(ui.height(), c.height) << c.scale;
    }
}

TEST_F(UiRendering, APanelDrawsItsWaveformAndABeatGridAtTheTempoInUse)
{
    ASSERT_TRUE(reader.ok());
    auto& plugin = *static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance());
    plugin.engine().setJobBody(&tandro_test::knownClipBody);
    tandro_test::knownClip = tandro_test::KnownClip{120.0f, 0.1f};
    plugin.requestLoad(0, "/clips/known.wav");
    ASSERT_TRUE(plugin.engine().waitForLoads(std::chrono::seconds(20)));
    spin(*ui, 3);

    const tandro::ui::CanvasRect strip = tandro::ui::panelStripRect(tandro::ui::panelRects[0]);
    const float unitsPerSec = strip.w / tandro_test::knownClipSec;
    // Above the loud stretch's waveform: only the grid is drawn there.
    const float gridRow = strip.y + 1.5f;
    struct Case {
        float bpm;
        bool corrected;
    };
    // The analysis's tempo, then a tempo the user halved: half as many lines, one in two gone.
    for (const Case& c : {Case{120.0f, false}, Case{60.0f, true}}) {
        plugin.setSlotBpm(0, c.bpm);
        spin(*ui, 3);
        ASSERT_TRUE(capture());
        const float period = 60.0f / c.bpm;
        int lines = 0;
        for (int beat = 0; 0.1f + float(beat) * 0.5f < tandro_test::knownClipSec; ++beat) {
            const float x = strip.x + (0.1f + float(beat) * 0.5f) * unitsPerSec;
            const bool onGrid = beat % int(2.0f * period) == 0;
            const int lean = reader.limeAround(x, gridRow);
            if (onGrid) {
                ++lines;
                const bool strong = (beat / int(2.0f * period)) % 4 == 0;
                EXPECT_GT(lean, strong ? 90 : 30) << c.bpm << " BPM, line at beat " << beat;
            } else {
                EXPECT_LT(lean, 10) << c.bpm << " BPM, no line at the half-period " << beat;
            }
            // Midway to the next half-period, never a line.
            EXPECT_LT(reader.limeAround(x + 0.25f * unitsPerSec, gridRow), 10) << c.bpm << " BPM, beat " << beat;
        }
        EXPECT_EQ(lines, c.corrected ? 4 : 8);

        // The mark beside a corrected tempo figure, lime right of it, where the key never is.
        const tandro::ui::CanvasRect& panel = tandro::ui::panelRects[0];
        const int mark = reader.limePixels(panel.x + 16.0f, panel.y + 46.0f, 110.0f, 14.0f);
        if (c.corrected)
            EXPECT_GT(mark, 6) << c.bpm;
        else
            EXPECT_EQ(mark, 0) << c.bpm;
    }

    // The waveform: the middle row of the strip is lit along the loud quarter, and a row near
    // the top only there, between the grid lines.
    const float loudX = strip.x + 1.5f * unitsPerSec + 3.0f;
    const float quietX = strip.x + 3.0f * unitsPerSec + 3.0f;
    const float upper = strip.y + 6.0f;
    EXPECT_GT(reader.atCanvas(loudX, upper).g, reader.atCanvas(quietX, upper).g + 40) << "loud against silent";
    const float middle = strip.y + strip.h / 2.0f;
    EXPECT_GT(reader.atCanvas(quietX, middle).g, reader.atCanvas(quietX, upper).g + 20) << "silence as a line";
}

TEST_F(UiRendering, ADoublingThatWouldLeaveTheRangeIsDrawnDimmed)
{
    ASSERT_TRUE(reader.ok());
    auto& plugin = *static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance());
    plugin.engine().setJobBody(&tandro_test::knownClipBody);
    tandro_test::knownClip = tandro_test::KnownClip{100.0f, 0.1f};
    plugin.requestLoad(0, "/clips/known.wav");
    ASSERT_TRUE(plugin.engine().waitForLoads(std::chrono::seconds(20)));
    using tandro::ui::PanelControl;
    const auto litLabel = [this](PanelControl control) {
        const tandro::ui::CanvasRect r = tandro::ui::panelControlRect(0, control);
        return reader.brightPixels(r.x + 2.0f, r.y + 2.0f, r.w - 4.0f, r.h - 4.0f, 150);
    };
    struct Case {
        float bpm;
        bool doubles, halves;
    };
    for (const Case& c : {Case{100.0f, true, true}, Case{130.0f, false, true}, Case{90.0f, true, false}}) {
        plugin.setSlotBpm(0, c.bpm);
        spin(*ui, 3);
        ASSERT_TRUE(capture());
        EXPECT_EQ(litLabel(PanelControl::doubleTempo) > 5, c.doubles) << c.bpm;
        EXPECT_EQ(litLabel(PanelControl::halveTempo) > 5, c.halves) << c.bpm;
        EXPECT_GT(litLabel(PanelControl::tapTempo), 5) << c.bpm;
    }
}

TEST_F(UiRendering, ATempoNotTheAnalysisCarriesItsSourceAtTheFigureFoot)
{
    ASSERT_TRUE(reader.ok());
    auto& plugin = *static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance());
    plugin.engine().setJobBody(&tandro_test::knownClipBody);
    const tandro::ui::CanvasRect& panel = tandro::ui::panelRects[0];
    // Right of "128.0" (which ends some 70 units in) and left of the key, at the figure's foot.
    const auto label = [&] { return reader.brightPixels(panel.x + 73.0f, panel.y + 66.0f, 70.0f, 10.0f, 60); };
    int lit[2] = {0, 0};
    const tandro::TempoSource sources[2] = {tandro::TempoSource::analysis, tandro::TempoSource::loopLength};
    for (int i = 0; i < 2; ++i) {
        tandro_test::knownClip = tandro_test::KnownClip{128.0f, 0.1f, sources[i]};
        plugin.requestLoad(0, "/clips/known.wav");
        ASSERT_TRUE(plugin.engine().waitForLoads(std::chrono::seconds(20)));
        spin(*ui, 3);
        ASSERT_TRUE(capture());
        lit[i] = label();
    }
    EXPECT_EQ(lit[0], 0) << "the analysis's tempo has no word";
    EXPECT_GT(lit[1], 20) << "BUCLE";
}

} // namespace

// The plug-in's window: two clip panels, the sync button, the plan summary and the listen toggle,
// drawn with NanoVG on a 560 x 376 canvas scaled into the window. It paints and hit-tests only its
// own state value, whose copies of the clip records and the plan the idle tick refreshes through
// the bridge.
#pragma once

#include "DistrhoUI.hpp"

#include "TandroBridge.hpp"
#include "ui/canvas_mapping.hpp"
#include "ui/controls.hpp"
#include "ui/frame_content.hpp"
#include "ui/offscreen_layer.hpp"
#include "ui/ui_layout.hpp"
#include "ui/window_state.hpp"

#include <cstdint>

START_NAMESPACE_DISTRHO

class TandroLiteUI : public UI {
public:
    TandroLiteUI();
    ~TandroLiteUI() override;

protected:
    bool onMouse(const MouseEvent& ev) override;
    bool onMotion(const MotionEvent& ev) override;
    void onNanoDisplay() override;
    void parameterChanged(uint32_t index, float value) override;
    void stateChanged(const char*, const char*) override {}
    void uiIdle() override;
    void uiFileBrowserSelected(const char* filename) override;

private:
    // Asset set-up at paint time (window icon, fonts, logo).
    void prepareAssets();
    void rememberPaintedFrame(const tandro::ui::FrameContent& content);
    void selectFont(int handle);
    // Painting, all in canvas units after the canvas transform.
    void paintWhole(double nowSec);
    void paintThroughLayers(const tandro::ui::FrameContent& content, double nowSec);
    void paintBackdrop(); // in window pixels
    void beginCanvas();   // save, then the canvas transform; paired with restore
    void paintHeader();
    void paintClipPanel(int slot, const tandro::ui::CanvasRect& r);
    void paintPanelControls(int slot);
    void paintClipStrip(int slot, const tandro::ui::CanvasRect& panel); // waveform and beat grid
    void paintUnchangedBadge(const tandro::ui::CanvasRect& panel); // over a panel whose load failed
    void paintPulseRing(); // only while the button is active
    void paintPlayheads(); // only while audition plays a slot
    void paintListenToggle();
    void paintSyncButton();
    void paintSummaryLabels();
    void paintSummaryValues();
    void paintVersion();
    void paintStatusLine(double nowSec);
    // Interaction.
    TandroBridge* plugin();
    tandro::ui::CanvasMapping canvasMapping() const;
    bool bothReady() const;
    void openClipBrowser(int slot);
    void loadIntoSlot(int slot, const char* path);
    void runStandaloneStart();
    void pressPanelControl(int slot, tandro::ui::PanelControl control);
    void runSync();
    void toggleAudition();

    tandro::ui::WindowState state;
    // What the last painted frame showed; the idle tick compares the state's frame with it.
    tandro::ui::FrameContent painted;
    uint32_t lastPaintWidth = 0;
    uint32_t lastPaintHeight = 0;
    int32_t browseSlot = -1;
    bool standaloneStartDone = false;
    int displayFont = -1;
    int monoFont = -1;
    TandroBridge* bridge = nullptr;
    NanoImage logo; // a member, so its texture goes before the base's context does

    // What the static layer was painted for: backdrop, header, summary labels, version.
    struct StaticLayerKey {
        uint32_t width = 0;
        uint32_t height = 0;
        int displayFont = -1;
        int monoFont = -1;
        bool logo = false;
        bool operator==(const StaticLayerKey& o) const
        {
            return width == o.width && height == o.height && displayFont == o.displayFont &&
                   monoFont == o.monoFont && logo == o.logo;
        }
    };
    // Members, so their storage goes before the base's context does.
    tandro::ui::OffscreenLayer staticLayer;
    tandro::ui::OffscreenLayer contentLayer; // the whole frame but the pulse ring and the playheads
    StaticLayerKey staticLayerKey;
    tandro::ui::FrameContent contentLayerShows;
    bool contentLayerPainted = false;

    // Defined only by the window's tests, to call the handlers and read the fields directly.
    friend class TandroLiteUITestAccess;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TandroLiteUI)
};

END_NAMESPACE_DISTRHO

// The plug-in's window: two clip panels, the sync button and the plan summary, drawn with NanoVG
// on a 560 x 376 canvas scaled into the window. It paints and hit-tests only its own state value,
// whose copies of the clip records and the plan the idle tick refreshes through the bridge.
#pragma once

#include "DistrhoUI.hpp"

#include "TandroBridge.hpp"
#include "ui/canvas_mapping.hpp"
#include "ui/frame_content.hpp"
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
    void parameterChanged(uint32_t, float) override {}
    void stateChanged(const char*, const char*) override {}
    void uiIdle() override;
    void uiFileBrowserSelected(const char* filename) override;

private:
    // Asset set-up at paint time (window icon, fonts, logo).
    void prepareAssets();
    void rememberPaintedFrame(const tandro::ui::FrameContent& content);
    void selectFont(int handle);
    // Painting, all in canvas units after the canvas transform.
    void paintHeader();
    void paintClipPanel(int slot, const tandro::ui::CanvasRect& r);
    void paintSyncButton();
    void paintSummaryRow();
    void paintFooter(double nowSec);
    // Interaction.
    TandroBridge* plugin();
    tandro::ui::CanvasMapping canvasMapping() const;
    bool bothReady() const;
    void openClipBrowser(int slot);
    void runSync();

    tandro::ui::WindowState state;
    // What the last painted frame showed; the idle tick compares the state's frame with it.
    tandro::ui::FrameContent painted;
    uint32_t lastPaintWidth = 0;
    uint32_t lastPaintHeight = 0;
    int32_t browseSlot = -1;
    int displayFont = -1;
    int monoFont = -1;
    TandroBridge* bridge = nullptr;
    NanoImage logo; // a member, so its texture goes before the base's context does

    // Defined only by the window's tests, to call the handlers and read the fields directly.
    friend class TandroLiteUITestAccess;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TandroLiteUI)
};

END_NAMESPACE_DISTRHO

// The plug-in's window: two clip panels, the sync button and the plan summary, drawn with NanoVG
// on a 560 x 376 canvas scaled into the window. It paints and hit-tests only its own copies of the
// clip records and the plan, which the idle tick refreshes through the bridge.
#pragma once

#include "DistrhoUI.hpp"

#include "TandroBridge.hpp"
#include "analysis/clip_analysis.hpp"
#include "plugin/sync_plan.hpp"
#include "ui/canvas_mapping.hpp"
#include "ui/ui_layout.hpp"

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
    void selectFont(int handle);
    // Painting, all in canvas units after the canvas transform.
    void paintHeader();
    void paintClipPanel(int slot, const tandro::ui::CanvasRect& r);
    void paintSyncButton();
    void paintSummaryRow();
    void paintFooter();
    // Interaction.
    TandroBridge* plugin();
    tandro::ui::CanvasMapping canvasMapping() const;
    bool bothReady() const;
    void openClipBrowser(int slot);
    void runSync();

    float animTime = 0.0f;
    float lastIdleTime = 0.0f;
    float panelGlow[2] = {0.0f, 0.0f};
    float buttonGlow = 0.0f;
    int32_t hoverTarget = -1;
    char statusLine[128] = {};
    double statusUntil = 0.0;
    int32_t browseSlot = -1;
    int32_t awaitingResult[2] = {0, 0};
    int displayFont = -1;
    int monoFont = -1;
    TandroBridge* bridge = nullptr;
    NanoImage logo; // a member, so its texture goes before the base's context does
    tandro::ClipAnalysis clipCopy[2];
    tandro::SyncPlan planCopy;

    // Defined only by the window's tests, to call the handlers and read the fields directly.
    friend class TandroLiteUITestAccess;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TandroLiteUI)
};

END_NAMESPACE_DISTRHO

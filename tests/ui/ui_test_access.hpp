// The window's handlers and fields as its tests reach them: pointer events given at canvas
// points (turned into the window pixels the framework delivers), the dialog's outcome, and
// read access to what the handlers write.
#pragma once

#include "TandroLiteUI.hpp"
#include "ui/canvas_mapping.hpp"

START_NAMESPACE_DISTRHO

class TandroLiteUITestAccess {
public:
    explicit TandroLiteUITestAccess(TandroLiteUI& window) : window(window) {}

    // Returns what the window's onMouse returns.
    bool mouse(uint button, bool press, float canvasX, float canvasY)
    {
        TandroLiteUI::MouseEvent ev;
        ev.button = button;
        ev.press = press;
        ev.pos = ev.absolutePos = pixelsAt(canvasX, canvasY);
        return window.onMouse(ev);
    }
    // Returns what the window's onMotion returns.
    bool motion(float canvasX, float canvasY)
    {
        TandroLiteUI::MotionEvent ev;
        ev.pos = ev.absolutePos = pixelsAt(canvasX, canvasY);
        return window.onMotion(ev);
    }
    void fileSelected(const char* filename) { window.uiFileBrowserSelected(filename); }

    int32_t& hoverTarget() { return window.state.hoverTarget; }
    int32_t auditionOn() const { return window.state.auditionOn; }
    int32_t& browseSlot() { return window.browseSlot; }
    int32_t awaitingResult(int slot) const { return window.state.awaitingResult[slot]; }
    const char* statusLine() const { return window.state.statusLine; }
    double statusUntil() const { return window.state.statusUntil; }
    const tandro::SlotSnapshot& slotCopy(int slot) const { return window.state.slotCopy[slot]; }
    const tandro::ClipAnalysis& clipCopy(int slot) const { return window.state.slotCopy[slot].analysis; }
    const tandro::ClipView& viewCopy(int slot) const { return window.state.slotCopy[slot].view; }
    const tandro::SyncPlan& planCopy() const { return window.state.planCopy; }

private:
    DGL_NAMESPACE::Point<double> pixelsAt(float canvasX, float canvasY) const
    {
        const tandro::ui::CanvasMapping m = tandro::ui::canvasMappingFor(static_cast<float>(window.getWidth()),
                                                                         static_cast<float>(window.getHeight()));
        const tandro::ui::CanvasPoint p = tandro::ui::canvasToWindow(m, canvasX, canvasY);
        return DGL_NAMESPACE::Point<double>(p.x, p.y);
    }

    TandroLiteUI& window;
};

END_NAMESPACE_DISTRHO

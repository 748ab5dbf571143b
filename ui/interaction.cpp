// Pointer handling: hover, the file dialog for a panel, the chosen file, a panel's tempo
// controls, the sync button and the listen toggle; the host's word on the Audition parameter.
#include "TandroLiteUI.hpp"

#include "plugin/parameters.hpp"
#include "plugin/state_keys.hpp"
#include "sync/sync_action.hpp"
#include "ui/animation_clock.hpp"
#include "ui/controls.hpp"
#include "ui/pointer.hpp"
#include "ui/standalone_start.hpp"
#include "ui/status_line.hpp"

START_NAMESPACE_DISTRHO

using namespace tandro::ui;

namespace {

// The sync action's view of the window: queries go to the plug-in, settings are written as their
// parameters through the window's own parameter call, each inside an edit gesture so that a host
// records it as the user's action (for undo and automation) rather than as a stray change.
class WindowSyncPorts final : public tandro::SyncActionPorts {
public:
    WindowSyncPorts(UI& window, TandroBridge& plugin) : window(window), plugin(plugin) {}
    bool keyShifts(float* shiftA, float* shiftB) override { return plugin.keyShifts(shiftA, shiftB); }
    float averageBpm() override { return plugin.averageBpm(); }
    void write(tandro::SyncSetting setting, float value) override
    {
        const uint32_t index = tandro::parameterOf(setting);
        window.editParameter(index, true);
        window.setParameterValue(index, value);
        window.editParameter(index, false);
    }

private:
    UI& window;
    TandroBridge& plugin;
};

} // namespace

bool TandroLiteUI::onMotion(const MotionEvent& ev)
{
    const CanvasPoint p = windowToCanvas(canvasMapping(), static_cast<float>(ev.pos.getX()),
                                         static_cast<float>(ev.pos.getY()));
    state.hoverTarget = hoverTargetAt(p.x, p.y, bothReady(), listenEnabled(state));
    return true;
}

bool TandroLiteUI::onMouse(const MouseEvent& ev)
{
    if (ev.button != 1)
        return false;
    const CanvasPoint p = windowToCanvas(canvasMapping(), static_cast<float>(ev.pos.getX()),
                                         static_cast<float>(ev.pos.getY()));
    const int32_t target = hoverTargetAt(p.x, p.y, bothReady(), listenEnabled(state));
    if (!ev.press) {
        // A release left of the canvas (a drag ending out of the window) keeps the hover as is.
        if (p.x >= 0.0f)
            state.hoverTarget = target;
        return true;
    }
    int32_t slot = 0;
    PanelControl control = PanelControl::tapTempo;
    const tandro::ClipAnalysis clips[2] = {state.slotCopy[0].analysis, state.slotCopy[1].analysis};
    if (panelControlAt(p.x, p.y, clips, slot, control)) {
        // A disabled control is part of its panel's face, not a way to the file dialog.
        if (panelControlEnabled(clips[slot], control))
            pressPanelControl(slot, control);
        return true;
    }
    if (target == targetPanelA || target == targetPanelB)
        openClipBrowser(target);
    else if (target == targetSyncButton)
        runSync();
    else if (target == targetListenToggle)
        toggleAudition();
    return true;
}

void TandroLiteUI::toggleAudition()
{
    // One edit gesture, so that a host records the press as one user action. Hosts do not echo
    // the window's own writes, so the toggle follows its press itself.
    const float value = auditionValueAfterPress(state.auditionOn != 0);
    editParameter(tandro::paramAudition, true);
    setParameterValue(tandro::paramAudition, value);
    editParameter(tandro::paramAudition, false);
    state.auditionOn = auditionOnFromValue(value) ? 1 : 0;
}

void TandroLiteUI::parameterChanged(uint32_t index, float value)
{
    // The idle tick sees the changed state and asks for the frame.
    if (index == tandro::paramAudition)
        state.auditionOn = auditionOnFromValue(value) ? 1 : 0;
}

void TandroLiteUI::pressPanelControl(int slot, PanelControl control)
{
    TandroBridge* p = plugin();
    if (p == nullptr)
        return;
    if (control == PanelControl::tapTempo)
        p->tapTempo(slot);
    else
        p->setSlotBpm(slot, correctedTempo(state.slotCopy[slot].analysis, control));
    // The panel, the summary row and the plan show the new tempo in the very next frame rather
    // than one tick later: this tick polls the plug-in now.
    uiIdle();
}

void TandroLiteUI::openClipBrowser(int slot)
{
    browseSlot = slot;
    FileBrowserOptions options;
    options.title = slot == 0 ? "PISTA A" : "PISTA B";
    openFileBrowser(options);
}

void TandroLiteUI::uiFileBrowserSelected(const char* filename)
{
    if (filename == nullptr || browseSlot < 0)
        return;
    loadIntoSlot(browseSlot, filename);
    browseSlot = -1;
}

void TandroLiteUI::loadIntoSlot(int slot, const char* path)
{
    TandroBridge* p = plugin();
    if (p == nullptr)
        return;
    // The request goes straight to the plug-in so that the slot shows loading from the next tick
    // on; the state change tells the host (session modified, the clip kept on save). The
    // plug-in takes the state's copy of the same path as the load already on its way.
    p->requestLoad(slot, path);
    setState(tandro::slotStateKey(slot), path);
    state.awaitingResult[slot] = 1;
    showStatus(state.statusLine, state.statusUntil, state.statusTone, "ANALIZANDO", StatusTone::info, monotonicSeconds());
}

void TandroLiteUI::runStandaloneStart()
{
    standaloneStartDone = true;
    const StandaloneStart* start = standaloneStart();
    if (start == nullptr)
        return;
    for (int slot = 0; slot < 2; ++slot) {
        if (start->clipPaths[slot] != nullptr)
            loadIntoSlot(slot, start->clipPaths[slot]);
    }
    if (start->connectPorts != nullptr)
        start->connectPorts(getWindow().getTitle());
}

void TandroLiteUI::runSync()
{
    TandroBridge* p = plugin();
    if (p == nullptr)
        return;
    WindowSyncPorts ports(*this, *p);
    const tandro::ClipAnalysis clips[2] = {state.slotCopy[0].analysis, state.slotCopy[1].analysis};
    const tandro::KeyInUse keys[2] = {state.slotCopy[0].view.keyInUse, state.slotCopy[1].view.keyInUse};
    const char* message = tandro::runSyncAction(clips, keys, ports);
    showStatus(state.statusLine, state.statusUntil, state.statusTone, message, StatusTone::info, monotonicSeconds());
}

END_NAMESPACE_DISTRHO

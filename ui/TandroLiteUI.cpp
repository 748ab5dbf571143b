// The window: its making, its fonts and icon, and its idle tick, the heartbeat the framework's
// event loop runs at least every 30 ms, which asks for a frame only when what the window shows
// would change. Painting and pointer handling have files of their own.
#include "TandroLiteUI.hpp"

#include "ui/animation_clock.hpp"
#include "ui/embedded_assets.hpp"
#include "ui/idle_tick.hpp"
#include "ui/pointer.hpp"
#include "ui/window_icon.hpp"

START_NAMESPACE_DISTRHO

using namespace tandro::ui;

TandroLiteUI::TandroLiteUI()
    : UI(tandro::defaultWindowWidth, tandro::defaultWindowHeight, true)
{
    double s = getScaleFactor();
    if (!(s > 0.1))
        s = 1.0;
    setGeometryConstraints(minWindowWidth, minWindowHeight, false, false, true);
    setSize(static_cast<uint>(static_cast<double>(openWindowWidth) * s),
            static_cast<uint>(static_cast<double>(openWindowHeight) * s));
}

TandroLiteUI::~TandroLiteUI()
{
    forgetWindowIcon(getWindow().getNativeWindowHandle());
}

void TandroLiteUI::prepareAssets()
{
    setWindowIconOnce(getWindow().getNativeWindowHandle());

    if (displayFont < 0) {
        // The fallback face for texts drawn before (or without) our own fonts.
        loadSharedResources();
        // The data stays in the program image, so the context must not free it.
        displayFont = createFontFromMemory("lite-display", tandro::assets::rajdhaniBold,
                                           tandro::assets::rajdhaniBoldSize, false);
        if (monoFont < 0)
            monoFont = createFontFromMemory("lite-mono", tandro::assets::rajdhaniRegular,
                                            tandro::assets::rajdhaniRegularSize, false);
    }
    if (!logo.isValid())
        logo = createImageFromMemory(tandro::assets::makerLogo, tandro::assets::makerLogoSize,
                                     IMAGE_GENERATE_MIPMAPS);
}

void TandroLiteUI::selectFont(int handle)
{
    if (handle >= 0)
        fontFaceId(handle);
    else
        fontFace(NANOVG_DEJAVU_SANS_TTF);
}

TandroBridge* TandroLiteUI::plugin()
{
    if (bridge == nullptr)
        bridge = static_cast<TandroBridge*>(getPluginInstancePointer());
    return bridge;
}

CanvasMapping TandroLiteUI::canvasMapping() const
{
    return canvasMappingFor(static_cast<float>(getWidth()), static_cast<float>(getHeight()));
}

bool TandroLiteUI::bothReady() const
{
    return tandro::ui::bothReady(state);
}

namespace {

class BridgePolling final : public PollingSource {
public:
    explicit BridgePolling(TandroBridge& plugin) : plugin(plugin) {}
    void pollPlan(tandro::SyncPlan* out) override { plugin.pollPlan(out); }
    void pollSlot(int slot, tandro::SlotSnapshot* out) override { plugin.pollSlot(slot, out); }
    float slotPlayheadSec(int slot) override { return plugin.slotPlayheadSec(slot); }

private:
    TandroBridge& plugin;
};

class SteadyClock final : public TickClock {
public:
    double nowSec() override { return monotonicSeconds(); }
};

class NativePointer final : public PointerProbe {
public:
    explicit NativePointer(uintptr_t window) : window(window) {}
    PointerPlace pointerPlace() override { return pointerPlaceFor(window); }

private:
    uintptr_t window;
};

} // namespace

void TandroLiteUI::uiIdle()
{
    if (!standaloneStartDone)
        runStandaloneStart();
    SteadyClock clock;
    NativePointer pointer(getWindow().getNativeWindowHandle());
    const WindowSize size{getWidth(), getHeight()};
    TandroBridge* p = plugin();
    bool frameDue = false;
    if (p != nullptr) {
        BridgePolling polling(*p);
        frameDue = runIdleTick(state, painted, size, clock, pointer, &polling);
    } else {
        frameDue = runIdleTick(state, painted, size, clock, pointer, nullptr);
    }
    // Resizes and exposes are repainted by the framework itself.
    if (frameDue)
        repaint();
}

UI* createUI()
{
    return new TandroLiteUI();
}

END_NAMESPACE_DISTRHO

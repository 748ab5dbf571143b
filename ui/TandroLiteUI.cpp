#include "TandroLiteUI.hpp"
#include "TandroBridge.hpp"

START_NAMESPACE_DISTRHO

TandroLiteUI::TandroLiteUI()
    : UI(756, 459, true)
{
    double s = getScaleFactor();
    if (!(s > 0.1))
        s = 1.0;
    setGeometryConstraints(642, 431, false, false, true);
    setSize(static_cast<uint>(756.0 * s), static_cast<uint>(507.6f * s));
}

void TandroLiteUI::onNanoDisplay()
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    beginPath();
    rect(0, 0, w, h);
    fillPaint(linearGradient(0, 0, 0, h, Color(26, 27, 30), Color(10, 11, 13)));
    fill();
}

void TandroLiteUI::uiIdle()
{
    if (auto* bridge = static_cast<TandroBridge*>(getPluginInstancePointer())) {
        tandro::SyncPlan plan;
        bridge->pollPlan(&plan);
    }
}

UI* createUI()
{
    return new TandroLiteUI();
}

END_NAMESPACE_DISTRHO

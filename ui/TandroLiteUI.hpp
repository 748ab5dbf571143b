// The plug-in's window.
#pragma once

#include "DistrhoUI.hpp"

START_NAMESPACE_DISTRHO

class TandroLiteUI : public UI {
public:
    TandroLiteUI();

protected:
    void parameterChanged(uint32_t, float) override {}
    void stateChanged(const char*, const char*) override {}
    void onNanoDisplay() override;
    void uiIdle() override;

private:
    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TandroLiteUI)
};

END_NAMESPACE_DISTRHO

// The interface through which the window drives the plug-in object, on the UI thread only.
#pragma once

#include "DistrhoPlugin.hpp"

START_NAMESPACE_DISTRHO

class TandroBridge : public Plugin {
public:
    TandroBridge(uint32_t parameterCount, uint32_t programCount, uint32_t stateCount)
        : Plugin(parameterCount, programCount, stateCount) {}
};

END_NAMESPACE_DISTRHO

// The plug-in object: identity, parameters and the audio callback. Everything else lives in
// plain classes it owns.
#pragma once

#include "TandroBridge.hpp"
#include "plugin/host_time.hpp"
#include "plugin/parameters.hpp"

#include <atomic>

START_NAMESPACE_DISTRHO

class TandroLitePlugin : public TandroBridge {
public:
    TandroLitePlugin();

    // Host-time atomics, for tests and the window's plan.
    const tandro::HostTime& hostTime() const noexcept { return fHostTime; }

protected:
    const char* getLabel() const override { return "TandroLabLite"; }
    const char* getDescription() const override { return "One-button tempo and key sync for clips"; }
    const char* getMaker() const override { return TANDRO_MAKER_NAME; }
    const char* getHomePage() const override { return TANDRO_HOMEPAGE_URL; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return d_version(1, 0, 0); }
    int64_t getUniqueId() const override { return d_cconst('T', 'n', 'd', 'r'); }

    void initParameter(uint32_t index, Parameter& parameter) override;
    float getParameterValue(uint32_t index) const override;
    void setParameterValue(uint32_t index, float value) override;

    void initState(uint32_t index, State& state) override;
    String getState(const char* key) const override;
    void setState(const char* key, const char* value) override;

    void activate() override;
    void bufferSizeChanged(uint32_t) override {}
    void run(const float** inputs, float** outputs, uint32_t frames) override;

private:
    std::atomic<float> fParamValues[tandro::paramCount];
    tandro::HostTime fHostTime;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TandroLitePlugin)
};

END_NAMESPACE_DISTRHO

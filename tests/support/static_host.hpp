// A host inside the process: drives the plug-in through the framework's exporter, as a real
// host does, without audio devices or a window. Used by the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tandro {

struct HostTimeStep {
    bool playing = false;
    bool valid = false;
    double bpm = 0.0;
    float beatsPerBar = 4.0f;
    float beatType = 4.0f;
    // The position; ticksPerBeat 0 leaves it out, as hosts without a bar/beat position do.
    int32_t bar = 1;
    int32_t beat = 1;
    double tick = 0.0;
    double ticksPerBeat = 0.0;
    int64_t frame = -1; // the transport's frame; negative leaves it at 0 as hosts without one do
};

class StaticPluginHost {
public:
    explicit StaticPluginHost(uint32_t bufferSize = 256, double sampleRate = 48000.0);
    ~StaticPluginHost();
    StaticPluginHost(const StaticPluginHost&) = delete;
    StaticPluginHost& operator=(const StaticPluginHost&) = delete;

    // The exporter as the framework's wrappers see it.
    const char* name() const;
    const char* label() const;
    const char* description() const;
    const char* maker() const;
    const char* homePage() const;
    const char* license() const;
    uint32_t version() const;
    long uniqueId() const;

    uint32_t parameterCount() const;
    std::string parameterName(uint32_t i) const;
    std::string parameterSymbol(uint32_t i) const;
    std::string parameterUnit(uint32_t i) const;
    uint32_t parameterHints(uint32_t i) const;
    float parameterMin(uint32_t i) const;
    float parameterDefault(uint32_t i) const;
    float parameterMax(uint32_t i) const;
    float getParameter(uint32_t i) const;
    void setParameter(uint32_t i, float v);

    uint32_t stateCount() const;
    std::string stateKey(uint32_t i) const;
    std::string stateLabel(uint32_t i) const;
    uint32_t stateHints(uint32_t i) const;
    std::string getState(const char* key) const;
    void setState(const char* key, const char* value);

    void activate();
    void deactivate();
    void run(const float** inputs, float** outputs, uint32_t frames, const HostTimeStep& time);

    // The plug-in object behind the exporter, as the window reaches it.
    void* instance() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tandro

// Compiles the framework's plug-in entry for a static, in-process host.
#define DISTRHO_PLUGIN_TARGET_STATIC 1
#include "DistrhoPluginMain.cpp"

#include "plugin_host.hpp"

namespace tandro_test {

using DISTRHO_NAMESPACE::PluginExporter;

// Keeps the framework's exporter type out of the header. The exporter gets null for its callback
// pointer and callbacks, so the plug-in cannot call back into this host.
struct PluginHost::Impl {
    PluginExporter exporter;
    Impl() : exporter(nullptr, nullptr, nullptr, nullptr) {}
};

PluginHost::PluginHost(uint32_t bufferSize, double sampleRate)
{
    // The framework's plug-in constructor reads the buffer size and sample rate from these
    // globals, so they must be set before Impl is created. They are shared by the whole process,
    // so hosts must be built one at a time.
    DISTRHO_NAMESPACE::d_nextBufferSize = bufferSize;
    DISTRHO_NAMESPACE::d_nextSampleRate = sampleRate;
    impl.reset(new Impl());
    // Cleared again so that a later instance cannot silently pick up this host's values.
    DISTRHO_NAMESPACE::d_nextBufferSize = 0;
    DISTRHO_NAMESPACE::d_nextSampleRate = 0.0;
}

PluginHost::~PluginHost()
{
    // Tests may end with the plug-in still active. It is deactivated here, while the exporter
    // still exists; impl is destroyed after this body.
    if (impl->exporter.isActive())
        impl->exporter.deactivate();
}

const char* PluginHost::name() const { return impl->exporter.getName(); }
const char* PluginHost::label() const { return impl->exporter.getLabel(); }
const char* PluginHost::description() const { return impl->exporter.getDescription(); }
const char* PluginHost::maker() const { return impl->exporter.getMaker(); }
const char* PluginHost::homePage() const { return impl->exporter.getHomePage(); }
const char* PluginHost::license() const { return impl->exporter.getLicense(); }
uint32_t PluginHost::version() const { return impl->exporter.getVersion(); }
long PluginHost::uniqueId() const { return impl->exporter.getUniqueId(); }

uint32_t PluginHost::parameterCount() const { return impl->exporter.getParameterCount(); }
// The framework's string is copied into a std::string, so callers never hold a pointer into the
// exporter. The other text getters for parameters and states do the same.
std::string PluginHost::parameterName(uint32_t i) const { return impl->exporter.getParameterName(i).buffer(); }
std::string PluginHost::parameterSymbol(uint32_t i) const { return impl->exporter.getParameterSymbol(i).buffer(); }
std::string PluginHost::parameterUnit(uint32_t i) const { return impl->exporter.getParameterUnit(i).buffer(); }
uint32_t PluginHost::parameterHints(uint32_t i) const { return impl->exporter.getParameterHints(i); }
float PluginHost::parameterMin(uint32_t i) const { return impl->exporter.getParameterRanges(i).min; }
float PluginHost::parameterDefault(uint32_t i) const { return impl->exporter.getParameterRanges(i).def; }
float PluginHost::parameterMax(uint32_t i) const { return impl->exporter.getParameterRanges(i).max; }
float PluginHost::getParameter(uint32_t i) const { return impl->exporter.getParameterValue(i); }
void PluginHost::setParameter(uint32_t i, float v) { impl->exporter.setParameterValue(i, v); }

uint32_t PluginHost::stateCount() const { return impl->exporter.getStateCount(); }
std::string PluginHost::stateKey(uint32_t i) const { return impl->exporter.getStateKey(i).buffer(); }
std::string PluginHost::stateLabel(uint32_t i) const { return impl->exporter.getStateLabel(i).buffer(); }
uint32_t PluginHost::stateHints(uint32_t i) const { return impl->exporter.getStateHints(i); }
// State values are read and written by key, while the keys, labels and hints above go by index.
std::string PluginHost::getState(const char* key) const { return impl->exporter.getStateValue(key).buffer(); }
void PluginHost::setState(const char* key, const char* value) { impl->exporter.setState(key, value); }

void PluginHost::activate() { impl->exporter.activate(); }
void PluginHost::deactivate() { impl->exporter.deactivate(); }

void PluginHost::run(const float** inputs, float** outputs, uint32_t frames, const HostTimeStep& time)
{
    // A new position is built for each block, so nothing is left over from the previous one;
    // fields not set below keep the framework's defaults. The tempo and metre are copied even when
    // `valid` is false, which leaves it to the plug-in to ignore them.
    DISTRHO_NAMESPACE::TimePosition pos;
    pos.playing = time.playing;
    pos.bbt.valid = time.valid;
    pos.bbt.beatsPerMinute = time.bpm;
    pos.bbt.beatsPerBar = time.beatsPerBar;
    pos.bbt.beatType = time.beatType;
    // Must come before run, so that the block is processed with its own time and not the previous
    // block's.
    impl->exporter.setTimePosition(pos);
    impl->exporter.run(inputs, outputs, frames);
}

// The exporter keeps ownership; the caller casts the pointer back to the plug-in class and must
// not delete it.
void* PluginHost::instance() const { return impl->exporter.getInstancePointer(); }

} // namespace tandro_test

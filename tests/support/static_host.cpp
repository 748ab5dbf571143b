// Compiles the framework's plug-in entry for a static, in-process host.
#define DISTRHO_PLUGIN_TARGET_STATIC 1
#include "DistrhoPluginMain.cpp"

#include "static_host.hpp"

namespace tandro {

using DISTRHO_NAMESPACE::PluginExporter;

// Keeps the exporter out of static_host.hpp, so that its users need none of the framework's
// headers.
struct StaticPluginHost::Impl {
    PluginExporter exporter;
    Impl() : exporter(nullptr, nullptr, nullptr, nullptr) {}
};

// The plug-in takes its buffer size and sample rate from the framework's globals while the
// exporter constructs it, so both must be set before Impl is made. The globals belong to the whole
// process: two hosts must not be constructed on different threads at once.
StaticPluginHost::StaticPluginHost(uint32_t bufferSize, double sampleRate)
{
    DISTRHO_NAMESPACE::d_nextBufferSize = bufferSize;
    DISTRHO_NAMESPACE::d_nextSampleRate = sampleRate;
    impl.reset(new Impl());
    // Cleared again, so that the values serve this one construction.
    DISTRHO_NAMESPACE::d_nextBufferSize = 0;
    DISTRHO_NAMESPACE::d_nextSampleRate = 0.0;
}

// Deactivates a running plug-in before unique_ptr destroys the exporter, so a test may drop the
// host without calling deactivate(). It is defined here because Impl must be a complete type to be
// deleted.
StaticPluginHost::~StaticPluginHost()
{
    if (impl->exporter.isActive())
        impl->exporter.deactivate();
}

const char* StaticPluginHost::name() const { return impl->exporter.getName(); }
const char* StaticPluginHost::label() const { return impl->exporter.getLabel(); }
const char* StaticPluginHost::description() const { return impl->exporter.getDescription(); }
const char* StaticPluginHost::maker() const { return impl->exporter.getMaker(); }
const char* StaticPluginHost::homePage() const { return impl->exporter.getHomePage(); }
const char* StaticPluginHost::license() const { return impl->exporter.getLicense(); }
uint32_t StaticPluginHost::version() const { return impl->exporter.getVersion(); }
long StaticPluginHost::uniqueId() const { return impl->exporter.getUniqueId(); }

uint32_t StaticPluginHost::parameterCount() const { return impl->exporter.getParameterCount(); }
// Copies the text into a std::string, as the other text queries on parameters and states do, so
// the result does not lean on the framework's own String.
std::string StaticPluginHost::parameterName(uint32_t i) const { return impl->exporter.getParameterName(i).buffer(); }
std::string StaticPluginHost::parameterSymbol(uint32_t i) const { return impl->exporter.getParameterSymbol(i).buffer(); }
std::string StaticPluginHost::parameterUnit(uint32_t i) const { return impl->exporter.getParameterUnit(i).buffer(); }
uint32_t StaticPluginHost::parameterHints(uint32_t i) const { return impl->exporter.getParameterHints(i); }
float StaticPluginHost::parameterMin(uint32_t i) const { return impl->exporter.getParameterRanges(i).min; }
float StaticPluginHost::parameterDefault(uint32_t i) const { return impl->exporter.getParameterRanges(i).def; }
float StaticPluginHost::parameterMax(uint32_t i) const { return impl->exporter.getParameterRanges(i).max; }
float StaticPluginHost::getParameter(uint32_t i) const { return impl->exporter.getParameterValue(i); }
void StaticPluginHost::setParameter(uint32_t i, float v) { impl->exporter.setParameterValue(i, v); }

uint32_t StaticPluginHost::stateCount() const { return impl->exporter.getStateCount(); }
std::string StaticPluginHost::stateKey(uint32_t i) const { return impl->exporter.getStateKey(i).buffer(); }
std::string StaticPluginHost::stateLabel(uint32_t i) const { return impl->exporter.getStateLabel(i).buffer(); }
uint32_t StaticPluginHost::stateHints(uint32_t i) const { return impl->exporter.getStateHints(i); }
std::string StaticPluginHost::getState(const char* key) const { return impl->exporter.getStateValue(key).buffer(); }
void StaticPluginHost::setState(const char* key, const char* value) { impl->exporter.setState(key, value); }

// Neither call looks at isActive(), so the caller keeps them paired.
void StaticPluginHost::activate() { impl->exporter.activate(); }
void StaticPluginHost::deactivate() { impl->exporter.deactivate(); }

void StaticPluginHost::run(const float** inputs, float** outputs, uint32_t frames, const HostTimeStep& time)
{
    // Built anew for each block: nothing of the last step carries over.
    DISTRHO_NAMESPACE::TimePosition pos;
    pos.playing = time.playing;
    pos.bbt.valid = time.valid;
    pos.bbt.beatsPerMinute = time.bpm;
    pos.bbt.beatsPerBar = time.beatsPerBar;
    pos.bbt.beatType = time.beatType;
    pos.bbt.bar = time.bar;
    pos.bbt.beat = time.beat;
    pos.bbt.tick = time.tick;
    pos.bbt.ticksPerBeat = time.ticksPerBeat;
    // The framework's frame is unsigned, and a cast of -1 would give 2^64 - 1.
    if (time.frame >= 0)
        pos.frame = static_cast<uint64_t>(time.frame);
    // The position goes in first, so that this block is processed with it.
    impl->exporter.setTimePosition(pos);
    impl->exporter.run(inputs, outputs, frames);
}

// The exporter keeps ownership; the pointer is good only while this host lives.
void* StaticPluginHost::instance() const { return impl->exporter.getInstancePointer(); }

} // namespace tandro

/*
 * Connects the framework's callbacks to the engine: static tables describe the parameters and
 * states, and each audio block is passed through with the audition mixed on top. In run() the
 * input is copied first, the host's transport is then translated for the audition, and last the
 * host's tempo and metre go to the engine. On the UI thread, pollPlan() fetches the resulting
 * plan.
 */
#include "TandroLitePlugin.hpp"

#include "plugin/state_keys.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

START_NAMESPACE_DISTRHO

using namespace tandro;

TandroLitePlugin::TandroLitePlugin()
    : TandroBridge(paramCount, 0, tandro::stateCount),
      fTraceHostTempo(std::getenv("TANDRO_TRACE_HOST_TEMPO") != nullptr)
{
}

void TandroLitePlugin::pollPlan(tandro::SyncPlan* out)
{
    fEngine.pollPlan(out);
    // On the UI thread, never the audio thread: a diagnostic for checking a host's transport.
    if (fTraceHostTempo && out != nullptr && out->hostBpm != fTracedTempo) {
        // fTracedTempo starts at -1, so even a first tempo of 0 is printed; after that an
        // unchanged tempo prints nothing.
        fTracedTempo = out->hostBpm;
        std::fprintf(stderr, "host tempo %.2f BPM\n", static_cast<double>(out->hostBpm));
    }
}

void TandroLitePlugin::initParameter(uint32_t index, Parameter& parameter)
{
    if (index >= paramCount)
        return;
    const ParameterInfo& info = parameterTable[index];
    parameter.hints = kParameterIsAutomatable | (info.isBoolean ? kParameterIsBoolean : 0u)
                      | (info.isInteger ? kParameterIsInteger : 0u);
    parameter.name = info.name;
    parameter.symbol = info.symbol;
    parameter.unit = info.unit;
    parameter.ranges.min = info.minimum;
    parameter.ranges.def = info.defaultValue;
    parameter.ranges.max = info.maximum;
    if (info.valueNames != nullptr) {
        // The name list ends at a null pointer, and its length must fit the uint8_t count below.
        uint32_t count = 0;
        while (info.valueNames[count] != nullptr)
            ++count;
        parameter.hints |= kParameterIsInteger;
        parameter.enumValues.count = static_cast<uint8_t>(count);
        parameter.enumValues.restrictedMode = true;
        // The framework takes over this array and frees it. Values step by 1 from the minimum:
        // three names from 0 give 0, 1 and 2.
        parameter.enumValues.values = new ParameterEnumerationValue[count];
        for (uint32_t i = 0; i < count; ++i) {
            parameter.enumValues.values[i].value = info.minimum + static_cast<float>(i);
            parameter.enumValues.values[i].label = info.valueNames[i];
        }
    }
}

void TandroLitePlugin::activate()
{
    // bufferSizeChanged() does nothing, so a new block size reaches the engine through this call.
    fEngine.setAudioFormat(getSampleRate(), getBufferSize());
    fEngine.activate();
}

void TandroLitePlugin::initState(uint32_t index, State& state)
{
    // An index past the table falls back to the session entry instead of reading out of bounds.
    const StateInfo& info = stateTable[index < tandro::stateCount ? index : tandro::stateSession];
    state.key = info.key;
    state.label = info.label;
    state.hints = info.isFilePath ? kStateIsFilenamePath : 0u;
    state.defaultValue = "";
}

String TandroLitePlugin::getState(const char* key) const
{
    // String copies the characters, so the result does not depend on the engine's string staying
    // alive.
    return String(fEngine.getState(key).c_str());
}

void TandroLitePlugin::run(const float** inputs, float** outputs, uint32_t frames)
{
    // The outputs must hold the dry signal or silence before processAudition(), which adds to what
    // is there.
    if (inputs != nullptr && inputs[0] != nullptr) {
        // memmove: hosts may pass the same buffer for input and output.
        if (outputs[0] != inputs[0])
            std::memmove(outputs[0], inputs[0], sizeof(float) * frames);
        if (outputs[1] != inputs[1])
            std::memmove(outputs[1], inputs[1], sizeof(float) * frames);
    } else if (frames > 0) {
        std::memset(outputs[0], 0, sizeof(float) * frames);
        std::memset(outputs[1], 0, sizeof(float) * frames);
    }

    const TimePosition& pos = getTimePosition();
    HostBeatInput beat;
    beat.playing = pos.playing;
    beat.bbtValid = pos.bbt.valid;
    beat.bar = pos.bbt.bar;
    beat.beat = pos.bbt.beat;
    beat.tick = pos.bbt.tick;
    beat.ticksPerBeat = pos.bbt.ticksPerBeat;
    beat.beatsPerBar = pos.bbt.beatsPerBar;
    beat.beatsPerMinute = pos.bbt.beatsPerMinute;
    // A position too large for int64_t becomes -1 rather than wrapping to an arbitrary negative
    // frame.
    beat.frame = pos.frame <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(pos.frame) : -1;
    fEngine.processAudition(outputs[0], outputs[1], frames, beat);

    HostTimeInput in;
    in.playing = pos.playing;
    in.bbtValid = pos.bbt.valid;
    in.beatsPerMinute = pos.bbt.beatsPerMinute;
    in.beatsPerBar = pos.bbt.beatsPerBar;
    in.beatType = pos.bbt.beatType;
    fEngine.updateHostTime(in);
}

Plugin* createPlugin()
{
    return new TandroLitePlugin();
}

END_NAMESPACE_DISTRHO

// A JACK timebase master for the real-host tests: bar/beat/tick computed from the transport's
// frame alone, at a tempo and metre given on the command line and changed from standard input.
// Its output port "bars" carries a one-sample mark at the first frame of every bar, of height
// 0.1 * (1 + (bar - 1) % 8), so that a recording made alongside tells which host beat each of its
// samples fell on.
//
// It also records: its inputs in_1 and in_2 and its bar marks, cycle by cycle with the transport's
// frame, into memory it holds beforehand, so that a recording loses nothing however late a client
// is woken on a loaded machine. While it records the server runs freewheeling (every client
// finishes every cycle, as fast as they can), unless asked otherwise.
//
// Usage: tandro-timebase-master BPM BEATS-PER-BAR BEAT-TYPE
//   stdin lines:
//   "tempo BPM BEATS-PER-BAR BEAT-TYPE"  from the next cycle the bars count from 1 at the new
//                                        tempo and metre; prints "switched FRAME"
//   "record FILE SECONDS [realtime]"     a 16-bit WAV of in_1, in_2 and the marks from the next
//                                        rolling cycle; prints "recorded FILE peak P gaps G" (G:
//                                        frames the transport skipped within it)
//   "stop", "start"                      stops the transport, or starts it from frame 0
//   "quit" (or the end of input)         ends the program
// Prints "ready" once it is master and the transport rolls.
#include <jack/jack.h>
#include <jack/transport.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double ticksPerBeat = 1920.0;
constexpr int maxSegments = 64;

// From `fromFrame` on, beat 0 (bar 1 beat 1) lies at `fromFrame` and beats come at `bpm`.
struct Segment {
    jack_nframes_t fromFrame = 0;
    double bpm = 120.0;
    int beatsPerBar = 4;
    int beatType = 4;
};

struct Master {
    jack_client_t* client = nullptr;
    jack_port_t* bars = nullptr;
    jack_port_t* inputs[2] = {nullptr, nullptr};
    // The recording: frames * 3 interleaved values, filled by the audio thread while armed.
    std::vector<float> take;
    size_t takeFrames = 0;
    size_t taken = 0;
    long long nextTakeFrame = -1;
    long long gapFrames = 0;
    std::atomic<bool> recording{false};
    double rate = 48000.0;
    // Written only by the audio thread (both callbacks run there); the pending change is handed
    // over from the main thread.
    Segment segments[maxSegments];
    int segmentCount = 1;
    Segment pending;
    std::atomic<bool> hasPending{false};
    std::atomic<long long> lastSwitch{-1};
};

Master master;

const Segment& segmentAt(jack_nframes_t frame)
{
    int i = master.segmentCount - 1;
    while (i > 0 && master.segments[i].fromFrame > frame)
        --i;
    return master.segments[i];
}

// Beats since the segment's start at `frame`, exactly in frames: frame * bpm / (60 * rate).
long double beatsAt(const Segment& s, jack_nframes_t frame)
{
    const long double frames = static_cast<long double>(frame) - static_cast<long double>(s.fromFrame);
    return frames * static_cast<long double>(s.bpm) / (60.0L * static_cast<long double>(master.rate));
}

void timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* pos, int, void*)
{
    if (master.hasPending.load(std::memory_order_acquire) && master.segmentCount < maxSegments) {
        Segment s = master.pending;
        s.fromFrame = pos->frame;
        master.segments[master.segmentCount++] = s;
        master.hasPending.store(false, std::memory_order_release);
        master.lastSwitch.store(pos->frame);
    }
    const Segment& s = segmentAt(pos->frame);
    const long double beats = beatsAt(s, pos->frame);
    const long double whole = std::floor(beats);
    const long long beatIndex = static_cast<long long>(whole);
    pos->valid = JackPositionBBT;
    pos->bar = static_cast<int32_t>(beatIndex / s.beatsPerBar + 1);
    pos->beat = static_cast<int32_t>(beatIndex % s.beatsPerBar + 1);
    pos->tick = static_cast<int32_t>(std::floor((beats - whole) * static_cast<long double>(ticksPerBeat)));
    pos->bar_start_tick = static_cast<double>(pos->bar - 1) * s.beatsPerBar * ticksPerBeat;
    pos->beats_per_bar = static_cast<float>(s.beatsPerBar);
    pos->beat_type = static_cast<float>(s.beatType);
    pos->ticks_per_beat = ticksPerBeat;
    pos->beats_per_minute = s.bpm;
}

int process(jack_nframes_t nframes, void*)
{
    auto* out = static_cast<float*>(jack_port_get_buffer(master.bars, nframes));
    std::memset(out, 0, sizeof(float) * nframes);
    jack_position_t pos;
    if (jack_transport_query(master.client, &pos) != JackTransportRolling)
        return 0;
    for (jack_nframes_t i = 0; i < nframes; ++i) {
        const jack_nframes_t frame = pos.frame + i;
        const Segment& s = segmentAt(frame);
        // A bar starts at this frame when the beat count crosses a multiple of the bar from the
        // frame before (or the segment starts here).
        const long double now = beatsAt(s, frame);
        const long double bar = std::floor(now / s.beatsPerBar);
        const bool starts = frame == s.fromFrame
                            || (frame > s.fromFrame && std::floor(beatsAt(s, frame - 1) / s.beatsPerBar) < bar);
        if (starts)
            out[i] = static_cast<float>(0.1 * (1.0 + std::fmod(static_cast<double>(bar), 8.0)));
    }
    if (master.recording.load(std::memory_order_acquire)) {
        const float* in[2] = {static_cast<const float*>(jack_port_get_buffer(master.inputs[0], nframes)),
                              static_cast<const float*>(jack_port_get_buffer(master.inputs[1], nframes))};
        if (master.nextTakeFrame >= 0 && static_cast<long long>(pos.frame) != master.nextTakeFrame)
            master.gapFrames += static_cast<long long>(pos.frame) - master.nextTakeFrame;
        master.nextTakeFrame = static_cast<long long>(pos.frame) + nframes;
        const size_t n = std::min<size_t>(nframes, master.takeFrames - master.taken);
        float* to = master.take.data() + master.taken * 3;
        for (size_t i = 0; i < n; ++i) {
            to[3 * i] = in[0][i];
            to[3 * i + 1] = in[1][i];
            to[3 * i + 2] = out[i];
        }
        master.taken += n;
        if (master.taken == master.takeFrames)
            master.recording.store(false, std::memory_order_release);
    }
    return 0;
}

void putLe(FILE* f, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(static_cast<int>((v >> (8 * i)) & 0xff), f);
}

bool writeWav(const char* path, const std::vector<float>& data, size_t frames, uint32_t rate)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const uint32_t bytes = static_cast<uint32_t>(frames * 3 * 2);
    std::fputs("RIFF", f);
    putLe(f, 36 + bytes, 4);
    std::fputs("WAVEfmt ", f);
    putLe(f, 16, 4);
    putLe(f, 1, 2);
    putLe(f, 3, 2);
    putLe(f, rate, 4);
    putLe(f, rate * 3 * 2, 4);
    putLe(f, 3 * 2, 2);
    putLe(f, 16, 2);
    std::fputs("data", f);
    putLe(f, bytes, 4);
    for (size_t i = 0; i < frames * 3; ++i) {
        const float v = std::max(-1.0f, std::min(1.0f, data[i]));
        putLe(f, static_cast<uint32_t>(static_cast<int16_t>(std::lround(v * 32767.0f))) & 0xffffu, 2);
    }
    return std::fclose(f) == 0;
}

void record(const char* path, double seconds, bool realtime)
{
    master.takeFrames = static_cast<size_t>(seconds * master.rate);
    master.take.assign(master.takeFrames * 3, 0.0f);
    master.taken = 0;
    master.nextTakeFrame = -1;
    master.gapFrames = 0;
    if (!realtime)
        jack_set_freewheel(master.client, 1);
    master.recording.store(true, std::memory_order_release);
    while (master.recording.load(std::memory_order_acquire))
        usleep(realtime ? 10000 : 1000);
    if (!realtime)
        jack_set_freewheel(master.client, 0);
    float peak = 0.0f;
    for (size_t i = 0; i < master.takeFrames; ++i)
        peak = std::max({peak, std::fabs(master.take[3 * i]), std::fabs(master.take[3 * i + 1])});
    if (!writeWav(path, master.take, master.takeFrames, static_cast<uint32_t>(master.rate)))
        std::printf("could not write %s\n", path);
    else
        std::printf("recorded %s peak %.4f gaps %lld\n", path, peak, master.gapFrames);
}

bool parseSegment(const char* bpm, const char* perBar, const char* type, Segment* s)
{
    char* end = nullptr;
    s->bpm = std::strtod(bpm, &end);
    if (*end || !(s->bpm > 1.0 && s->bpm < 1000.0))
        return false;
    s->beatsPerBar = std::atoi(perBar);
    s->beatType = std::atoi(type);
    return s->beatsPerBar >= 1 && s->beatsPerBar <= 32 && s->beatType >= 1 && s->beatType <= 64;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || !parseSegment(argv[1], argv[2], argv[3], &master.segments[0])) {
        std::fprintf(stderr, "usage: %s BPM BEATS-PER-BAR BEAT-TYPE\n", argv[0]);
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    jack_status_t status;
    master.client = jack_client_open("tandro-timebase", JackNoStartServer, &status);
    if (!master.client) {
        std::fprintf(stderr, "no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    master.rate = jack_get_sample_rate(master.client);
    master.bars = jack_port_register(master.client, "bars", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    master.inputs[0] = jack_port_register(master.client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    master.inputs[1] = jack_port_register(master.client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!master.bars || !master.inputs[0] || !master.inputs[1] || jack_set_process_callback(master.client, process, nullptr) != 0
        || jack_set_timebase_callback(master.client, 0, timebase, nullptr) != 0 || jack_activate(master.client) != 0) {
        std::fprintf(stderr, "could not become the timebase master\n");
        jack_client_close(master.client);
        return 1;
    }
    jack_transport_locate(master.client, 0);
    jack_transport_start(master.client);
    std::printf("ready\n");

    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        char bpm[64], perBar[64], type[64], path[4096], mode[64] = "";
        double seconds = 0.0;
        Segment s;
        if (std::strncmp(line, "quit", 4) == 0)
            break;
        if (std::strncmp(line, "stop", 4) == 0 || std::strncmp(line, "start", 5) == 0) {
            jack_transport_stop(master.client);
            if (line[2] == 'a') {
                jack_transport_locate(master.client, 0);
                jack_transport_start(master.client);
            }
            std::printf("%s", line);
            continue;
        }
        if (std::sscanf(line, "record %4095s %lf %63s", path, &seconds, mode) >= 2) {
            if (seconds > 0.0 && seconds < 600.0)
                record(path, seconds, std::strcmp(mode, "realtime") == 0);
            else
                std::printf("could not record %s\n", path);
            continue;
        }
        if (std::sscanf(line, "tempo %63s %63s %63s", bpm, perBar, type) != 3 || !parseSegment(bpm, perBar, type, &s)) {
            std::fprintf(stderr, "not understood: %s", line);
            continue;
        }
        const long long before = master.lastSwitch.load();
        master.pending = s;
        master.hasPending.store(true, std::memory_order_release);
        while (master.hasPending.load(std::memory_order_acquire) || master.lastSwitch.load() == before)
            usleep(1000);
        std::printf("switched %lld\n", master.lastSwitch.load());
    }
    jack_transport_stop(master.client);
    jack_release_timebase(master.client);
    jack_client_close(master.client);
    return 0;
}

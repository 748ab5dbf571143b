// A small CLAP host: loads the built TandroLitePlugin.clap through its entry point and drives it
// the way a host does, against the CLAP headers the framework ships.
#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/plugin-factory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// This host offers no extensions and ignores the restart, process and callback requests, so the
// plug-in has to work without them. The struct is static because plug-in instances keep using it
// for as long as they live.
const clap_host_t host = {
    CLAP_VERSION, nullptr, "tandro-test-host", "Tandro", "", "1.0",
    [](const clap_host_t*, const char*) -> const void* { return nullptr; },
    [](const clap_host_t*) {},
    [](const clap_host_t*) {},
    [](const clap_host_t*) {},
};

const clap_input_events_t noEvents = {
    nullptr,
    [](const clap_input_events_t*) -> uint32_t { return 0; },
    [](const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; },
};

// Parameter changes handed to one process call.
struct ParamEvents {
    // The list hands out pointers into this vector, and adding can move its elements. Add the
    // events before the process call that reads them, not during it.
    std::vector<clap_event_param_value_t> events;
    // The context is the address of this object, so a copied or moved ParamEvents would still read
    // the events of the one it came from.
    clap_input_events_t list{this,
        [](const clap_input_events_t* l) { return static_cast<uint32_t>(static_cast<const ParamEvents*>(l->ctx)->events.size()); },
        [](const clap_input_events_t* l, uint32_t i) {
            return &static_cast<const ParamEvents*>(l->ctx)->events[i].header;
        }};
    void add(clap_id id, double value)
    {
        clap_event_param_value_t e{};
        // The time of 0 puts the change at the first frame of the block. Events in a list must be
        // in time order, which equal times satisfy.
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = -1;
        // In CLAP, -1 is the wildcard for note, port, channel and key, so the value applies to the
        // parameter as a whole.
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        events.push_back(e);
    }
};

// Returning true tells the plug-in that its event was taken, although it is thrown away.
const clap_output_events_t dropEvents = {
    nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};

// Opens the plug-in and initialises its entry, leaving `factory` null when a step fails, so tests
// assert the members before use. Declare it before any Instance: locals are destroyed in reverse
// order, and an instance's destroy function lies in the library that this destructor unloads.
struct Library {
    void* handle = dlopen(TANDRO_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    Library()
    {
        if (handle == nullptr)
            return;
        entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
        if (entry != nullptr && entry->init(TANDRO_CLAP_PATH))
            factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }
    ~Library()
    {
        // The entry must be shut down while its code is still mapped, so deinit comes before
        // dlclose.
        if (entry != nullptr)
            entry->deinit();
        if (handle != nullptr)
            dlclose(handle);
    }
};

// Owns one plug-in from creation to destroy. The constructor may leave `plugin` null, and
// extension() does not check for that, so tests assert the pointer first. The caller still has to
// call init, and must stop and deactivate the plug-in before this goes out of scope.
struct Instance {
    const clap_plugin_t* plugin;
    explicit Instance(const clap_plugin_factory_t* f) : plugin(f->create_plugin(f, &host, "tandro.lab-lite")) {}
    ~Instance()
    {
        if (plugin != nullptr)
            plugin->destroy(plugin);
    }
    template <class T> const T* extension(const char* id) { return static_cast<const T*>(plugin->get_extension(plugin, id)); }
};

// Returns the state as raw bytes, which may contain NULs, so the length comes from the string and
// not from a terminator. An empty result stands for a missing extension or a failed save.
std::string save(Instance& instance)
{
    std::string bytes;
    // The stream accepts each write whole and reports its full size, so the plug-in never has to
    // retry a partial write.
    const clap_ostream_t out{&bytes, [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
        static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(data), size);
        return static_cast<int64_t>(size);
    }};
    const auto* state = instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (state == nullptr || !state->save(instance.plugin, &out))
        return {};
    return bytes;
}

struct Reader {
    std::string bytes;
    size_t at = 0;
};

bool load(Instance& instance, const std::string& bytes)
{
    Reader reader{bytes};
    // Hands over as much as asked, as a host reading from memory does. (The framework's loader
    // needs that: a short read in the middle of the state ends its current string early.)
    const clap_istream_t in{&reader, [](const clap_istream_t* s, void* data, uint64_t size) -> int64_t {
        Reader& r = *static_cast<Reader*>(s->ctx);
        // At the end of the bytes n becomes 0, and returning 0 is how a CLAP stream reports its
        // end.
        const size_t n = std::min<size_t>(size, r.bytes.size() - r.at);
        std::memcpy(data, r.bytes.data() + r.at, n);
        r.at += n;
        return static_cast<int64_t>(n);
    }};
    return instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE)->load(instance.plugin, &in);
}

// Reads the parameters in index order, looking up the id of each because values are asked for by
// id and not by index. The expected lists in the test follow the same order.
std::vector<double> values(Instance& instance)
{
    const auto* params = instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    std::vector<double> v(params->count(instance.plugin));
    for (uint32_t i = 0; i < v.size(); ++i) {
        clap_param_info_t info{};
        params->get_info(instance.plugin, i, &info);
        params->get_value(instance.plugin, info.id, &v[i]);
    }
    return v;
}

// One block of a stereo signal with the transport playing at 100 BPM in 4/4.
clap_process_status processBlock(Instance& instance, uint32_t frames, int64_t steady, const clap_input_events_t* events,
                                 std::vector<float> (&in)[2], std::vector<float> (&out)[2])
{
    // The input is a ramp from -1.00 to 0.99 that climbs by 3 hundredths a frame on the left and 4
    // on the right, so swapped channels would show. At frame 1 the values are -0.97 and -0.96.
    // Counting from `steady` carries the ramp across blocks.
    for (int c = 0; c < 2; ++c) {
        in[c].resize(frames);
        // The output starts at 9.0, which the input never reaches, so a frame the plug-in leaves
        // unwritten fails the comparison.
        out[c].assign(frames, 9.0f);
        for (uint32_t i = 0; i < frames; ++i)
            in[c][i] = static_cast<float>(((steady + i) * (c + 3)) % 200) / 100.0f - 1.0f;
    }
    // These pointers are taken after the vectors have been resized, since resizing may move their
    // storage.
    float* inData[2] = {in[0].data(), in[1].data()};
    float* outData[2] = {out[0].data(), out[1].data()};
    clap_audio_buffer_t inBuffer{inData, nullptr, 2, 0, 0};
    clap_audio_buffer_t outBuffer{outData, nullptr, 2, 0, 0};

    // The divisor is fixed at 48000 whatever rate the plug-in was activated at. The instance
    // running at 44100 gets a single block at position 0, where the rate makes no difference.
    const double seconds = static_cast<double>(steady) / 48000.0;
    clap_event_transport_t transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                      | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    // CLAP positions are fixed-point integers, hence the factors. The block at frame 512 starts at
    // 0.01067 s, which at 100 BPM is 0.01778 beats.
    transport.song_pos_seconds = static_cast<clap_sectime>(seconds * CLAP_SECTIME_FACTOR);
    transport.song_pos_beats = static_cast<clap_beattime>(seconds * 100.0 / 60.0 * CLAP_BEATTIME_FACTOR);
    transport.tempo = 100.0;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;

    clap_process_t process{};
    process.steady_time = steady;
    process.frames_count = frames;
    process.transport = &transport;
    process.audio_inputs = &inBuffer;
    process.audio_outputs = &outBuffer;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = events;
    process.out_events = &dropEvents;
    return instance.plugin->process(instance.plugin, &process);
}

} // namespace

TEST(ClapHost, LoadsProcessesAndRestoresState)
{
    Library library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    ASSERT_NE(library.entry, nullptr);
    ASSERT_NE(library.factory, nullptr);
    ASSERT_EQ(library.factory->get_plugin_count(library.factory), 1u);
    const clap_plugin_descriptor_t* desc = library.factory->get_plugin_descriptor(library.factory, 0);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->id, "tandro.lab-lite");
    EXPECT_STREQ(desc->name, "TANDRO LAB LITE");
    std::vector<std::string> features;
    // The feature list ends with a null pointer. The comparison below also fixes the order of the
    // features.
    for (const char* const* f = desc->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "utility", "stereo"}));

    Instance first(library.factory);
    ASSERT_NE(first.plugin, nullptr);
    ASSERT_TRUE(first.plugin->init(first.plugin));

    const auto* ports = first.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    for (bool isInput : {true, false}) {
        ASSERT_EQ(ports->count(first.plugin, isInput), 1u);
        clap_audio_port_info_t info{};
        ASSERT_TRUE(ports->get(first.plugin, 0, isInput, &info));
        EXPECT_EQ(info.channel_count, 2u);
    }

    const auto* params = first.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->count(first.plugin), 7u);
    struct Row { const char* name; double min, def, max; bool stepped; };
    const Row rows[] = {
        {"Project BPM", 50, 120, 220, false}, {"Shift A", -6, 0, 6, true},       {"Shift B", -6, 0, 6, true},
        {"Follow Project", 0, 1, 1, true},    {"Audition", 0, 0, 1, true},       {"Audition Level", -60, -6, 0, false},
        {"Audition Engine", 0, 0, 1, true},
    };
    // Rows are matched by index, so reordering the plug-in's parameters fails here even if their
    // ids stay the same.
    for (uint32_t i = 0; i < 7; ++i) {
        clap_param_info_t info{};
        ASSERT_TRUE(params->get_info(first.plugin, i, &info));
        SCOPED_TRACE(info.name);
        EXPECT_STREQ(info.name, rows[i].name);
        EXPECT_EQ(info.min_value, rows[i].min);
        EXPECT_EQ(info.default_value, rows[i].def);
        EXPECT_EQ(info.max_value, rows[i].max);
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, rows[i].stepped);
        EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE);
    }

    // Audition off: the plug-in passes its input through, block sizes varying up to the maximum.
    ASSERT_TRUE(first.plugin->activate(first.plugin, 48000.0, 1, 512));
    ASSERT_TRUE(first.plugin->start_processing(first.plugin));
    ParamEvents changes;
    // Each changed value differs from its default, so the restore check further down cannot pass
    // on defaults alone. Audition, id 4, is left out and stays off, which the pass-through check
    // relies on.
    changes.add(0, 133.5);
    changes.add(2, 3.0);
    changes.add(3, 0.0);
    changes.add(5, -12.0);
    std::vector<float> in[2], out[2];
    int64_t steady = 0;
    // The sizes include the activated minimum of 1 and maximum of 512. The blocks start at frames
    // 0, 512, 576, 577 and 877.
    for (uint32_t frames : {512u, 64u, 1u, 300u, 512u}) {
        // The changes go in with the first block alone; the later blocks show that they persist
        // without being sent again.
        const clap_process_status status =
            processBlock(first, frames, steady, steady == 0 ? &changes.list : &noEvents, in, out);
        EXPECT_NE(status, CLAP_PROCESS_ERROR);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(out[c], in[c]) << "channel " << c << " of the block at " << steady;
        steady += frames;
    }
    // Processing has to stop before the plug-in is deactivated, the reverse of how it was started.
    first.plugin->stop_processing(first.plugin);
    first.plugin->deactivate(first.plugin);

    const std::vector<double> changed = values(first);
    // The changes sent as ids 0, 2, 3 and 5 are expected at the same indices, so this also ties
    // each id to its position.
    EXPECT_EQ(changed, (std::vector<double>{133.5, 0, 3, 0, 0, -12, 0}));

    const std::string saved = save(first);
    ASSERT_FALSE(saved.empty());

    Instance second(library.factory);
    ASSERT_NE(second.plugin, nullptr);
    ASSERT_TRUE(second.plugin->init(second.plugin));
    // The first instance is still alive with its changed values. Seeing defaults here shows that
    // the two do not share parameters, and that what load brings in comes from the saved bytes.
    EXPECT_EQ(values(second), (std::vector<double>{120, 0, 0, 1, 0, -6, 0}));
    ASSERT_TRUE(load(second, saved));
    EXPECT_EQ(values(second), changed);
    // Saving again must give identical bytes, which catches state that is lost on loading or
    // written differently from one save to the next.
    EXPECT_EQ(save(second), saved);

    // The restored instance processes too.
    ASSERT_TRUE(second.plugin->activate(second.plugin, 44100.0, 32, 256));
    ASSERT_TRUE(second.plugin->start_processing(second.plugin));
    // This instance runs at another rate and block limit than the first. The buffers still hold
    // the last 512-frame block, and processBlock resizes them to 256.
    EXPECT_NE(processBlock(second, 256, 0, &noEvents, in, out), CLAP_PROCESS_ERROR);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(out[c], in[c]);
    second.plugin->stop_processing(second.plugin);
    second.plugin->deactivate(second.plugin);
}

namespace {

// A 16-bit stereo WAV at 44.1 kHz: clicks at 128 BPM over a quiet A minor chord, 12 s.
std::string writeClickClip()
{
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
    char dir[] = "/tmp/tandro_clap_XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return {};
    // The caller removes both the file and its folder. An empty return means that one of them
    // could not be created.
    const std::string path = std::string(dir) + "/clicks 128bpm.wav";
    constexpr int rate = 44100;
    constexpr int frames = rate * 12;
    std::vector<int16_t> samples(size_t(frames) * 2);
    // One beat is 0.46875 s, the spacing the audition must not show once it follows the host.
    const double beat = 60.0 / 128.0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double sinceBeat = std::fmod(t, beat);
        // The three sines together stay within 0.3 and the click adds at most 0.6. With the final
        // factor of 0.9 the peak is at most 0.81 of full scale, so the 16-bit conversion cannot
        // overflow.
        double v = 0.1 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 261.63 * t) + std::sin(2 * M_PI * 329.63 * t));
        // Each click is a 30 ms burst at 1800 Hz that fades linearly, down to half its strength
        // after 15 ms. Its pitch is well above the chord's, which lets clickSpacing tell them
        // apart.
        if (sinceBeat < 0.03)
            v += 0.6 * std::sin(2 * M_PI * 1800 * sinceBeat) * (1.0 - sinceBeat / 0.03);
        samples[size_t(2 * i)] = samples[size_t(2 * i + 1)] = static_cast<int16_t>(std::lround(v * 32767 * 0.9));
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return {};
    // Writes the low byte first, as WAV requires: 44100 is 0xAC44 and goes out in four bytes as 44
    // AC 00 00.
    const auto le = [f](uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b)
            std::fputc(int((v >> (8 * b)) & 0xFF), f);
    };
    // For 529200 stereo frames of 16 bits this is 2116800 bytes.
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::fputs("RIFF", f);
    // The RIFF size leaves out its own 8-byte header. The 36 is 4 for "WAVE", 24 for the format
    // chunk with its header, and 8 for the data chunk's header.
    le(36 + dataBytes, 4);
    std::fputs("WAVEfmt ", f);
    // The format fields follow in fixed order: chunk size 16, format 1 for PCM, 2 channels, the
    // rate, 176400 bytes a second, 4 bytes a frame and 16 bits a sample.
    le(16, 4);
    le(1, 2);
    le(2, 2);
    le(rate, 4);
    le(rate * 4, 4);
    le(4, 2);
    le(16, 2);
    std::fputs("data", f);
    le(dataBytes, 4);
    std::fwrite(samples.data(), 2, samples.size(), f);
    std::fclose(f);
    return path;
}

// The host's transport for one block: rolling at `tempo` from `beats`, 4/4.
clap_event_transport_t rollingAt(double tempo, double beats, double seconds)
{
    // Beats and seconds are passed in separately because, after a tempo change, the beat position
    // no longer follows from the time and the current tempo.
    clap_event_transport_t t{};
    t.header = {sizeof t, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
              | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    t.song_pos_seconds = static_cast<clap_sectime>(seconds * CLAP_SECTIME_FACTOR);
    t.song_pos_beats = static_cast<clap_beattime>(beats * CLAP_BEATTIME_FACTOR);
    t.tempo = tempo;
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}

// A host that plays the plug-in's output into a recording: silence in, the transport rolling
// at the tempo it is told, 48 kHz, 480-frame blocks.
struct Rolling {
    Instance& instance;
    // At 48 kHz a block lasts 10 ms, so 100 blocks make one second.
    static constexpr uint32_t block = 480;
    static constexpr double rate = 48000.0;
    int64_t steady = 0;
    // The beat position is summed block by block so that it stays continuous when the tempo
    // changes. Computed from the time alone, 12 s at 100 BPM would be beat 20 and would jump back
    // to 18 on switching to 90.
    double beats = 0.0;
    std::vector<float> recorded;

    // One block at `tempo`; true when it carried sound.
    bool play(double tempo, const clap_input_events_t* events)
    {
        std::vector<float> in(block, 0.0f), right(block, 0.0f), left(block, 0.0f);
        // Both input channels share one silent buffer, while the outputs need a buffer each
        // because the plug-in writes to them.
        float* inData[2] = {in.data(), in.data()};
        float* outData[2] = {left.data(), right.data()};
        clap_audio_buffer_t inBuffer{inData, nullptr, 2, 0, 0};
        clap_audio_buffer_t outBuffer{outData, nullptr, 2, 0, 0};
        // The transport describes the start of the block, so it is built before `steady` and
        // `beats` move on.
        clap_event_transport_t transport = rollingAt(tempo, beats, double(steady) / rate);
        clap_process_t process{};
        process.steady_time = steady;
        process.frames_count = block;
        process.transport = &transport;
        process.audio_inputs = &inBuffer;
        process.audio_outputs = &outBuffer;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = events;
        process.out_events = &dropEvents;
        instance.plugin->process(instance.plugin, &process);
        steady += block;
        // One block adds 0.01667 beats at 100 BPM and 0.015 at 90.
        beats += block / rate * tempo / 60.0;
        recorded.insert(recorded.end(), left.begin(), left.end());
        // The input is exact zeros, so any other value on the left channel is taken as sound from
        // the audition.
        return std::any_of(left.begin(), left.end(), [](float v) { return v != 0.0f; });
    }
};

// The clicks' spacing in seconds over recorded[from, to): the median gap between the onsets of
// the high-passed signal's energy in 5 ms windows, onsets at least 0.4 s apart (a stretched
// click may leave an echo between beats; the clip's own beat is 0.47 s).
double clickSpacing(const std::vector<float>& recorded, size_t from, size_t to)
{
    // 240 samples are 5 ms at 48 kHz, the unit in which the onsets are counted.
    constexpr size_t window = 240;
    std::vector<double> energy;
    // Starting one sample late gives the difference below a previous sample inside the range, even
    // when `from` is 0. A last window that does not fit is dropped.
    for (size_t w = from + 1; w + window <= to; w += window) {
        double e = 0.0;
        for (size_t i = w; i < w + window; ++i) {
            // The difference of neighbouring samples grows with frequency, so it weakens the low
            // chord against the 1800 Hz click.
            const double d = double(recorded[i]) - double(recorded[i - 1]);
            e += d * d;
        }
        energy.push_back(e);
    }
    // A click fills about one window in ten: the level the loudest 2 % reach is a click's,
    // whatever a single glitch may reach.
    std::vector<double> sorted = energy;
    // nth_element puts just this one position in order, hence the copy, since the onset search
    // needs `energy` in time order. For 1599 windows the index is 1567, which leaves 31 windows at
    // or above the level.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() * 98 / 100, sorted.end());
    const double peak = sorted[sorted.size() * 98 / 100];
    std::vector<size_t> onsets;
    // An onset is a window above the threshold whose predecessor was not, so a click spanning
    // several windows counts once. The 80 windows are the 0.4 s minimum, measured from the last
    // accepted onset.
    for (size_t i = 1; i < energy.size(); ++i)
        if (energy[i] > 0.3 * peak && energy[i - 1] <= 0.3 * peak && (onsets.empty() || i - onsets.back() >= 80))
            onsets.push_back(i);
    std::vector<double> gaps;
    // Turns window counts into seconds: 120 windows of 240 samples at 48 kHz are 0.6 s.
    for (size_t i = 1; i < onsets.size(); ++i)
        gaps.push_back(double(onsets[i] - onsets[i - 1]) * window / Rolling::rate);
    // A median needs some gaps to mean anything, so fewer than six onsets is a failure. The 0.0
    // returned is also far from both expected spacings.
    if (gaps.size() < 5) {
        ADD_FAILURE() << onsets.size() << " onsets";
        return 0.0;
    }
    // The median ignores a few odd gaps, such as the double gap a missed click leaves, where a
    // mean would shift.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps[gaps.size() / 2];
}

} // namespace

// The plug-in reads the host's transport: with a clip loaded from the state and audition on,
// what it plays keeps the host's tempo, 100 BPM and then 90, not the clip's own 128.
TEST(ClapHost, AuditionFollowsTheHostsTempo)
{
    const std::string clip = writeClickClip();
    ASSERT_FALSE(clip.empty());
    Library library;
    ASSERT_NE(library.factory, nullptr);
    Instance instance(library.factory);
    ASSERT_NE(instance.plugin, nullptr);
    ASSERT_TRUE(instance.plugin->init(instance.plugin));

    // The state a host would hand back with clip A in it.
    std::string state = save(instance);
    // Keys and values each end in a NUL.
    const std::string emptyA("file_a\0\0", 8);
    // The search matches the key together with its empty value, so a slot that already held a path
    // would not be found.
    const size_t at = state.find(emptyA);
    ASSERT_NE(at, std::string::npos) << "no empty clip A in the saved state";
    // The 7 keeps the key and its NUL; the path and a new NUL then replace the empty value. The
    // explicit length is needed because a plain C string would end at the first NUL.
    state.replace(at, emptyA.size(), std::string("file_a\0", 7) + clip + std::string(1, '\0'));
    ASSERT_TRUE(load(instance, state));

    ASSERT_TRUE(instance.plugin->activate(instance.plugin, Rolling::rate, 1, Rolling::block));
    ASSERT_TRUE(instance.plugin->start_processing(instance.plugin));
    ParamEvents auditionOn;
    auditionOn.add(4, 1.0);  // audition
    auditionOn.add(5, 0.0);  // at full level
    auditionOn.add(3, 1.0);  // the plan follows the project
    Rolling host{instance, 0, 0.0, {}};
    // These changes travel with the first block alone. Its result is not looked at, as the loop
    // below does the waiting.
    host.play(100.0, &auditionOn.list);
    // The clip is analysed and its voice built on the plug-in's threads: the host plays on
    // until it is heard (a minute at most).
    bool heard = false;
    // The limit is 6000 tries with a 10 ms pause after each silent one. As a block also covers 10
    // ms, the transport moves at roughly real time while the other threads work.
    for (int tries = 0; tries < 6000 && !heard; ++tries) {
        heard = host.play(100.0, &noEvents);
        if (!heard)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(heard) << "audition never sounded";
    // Measuring starts after the wait, so the silence before the first sound does not count.
    const size_t start = host.recorded.size();
    const size_t blocksPerSecond = size_t(Rolling::rate) / Rolling::block;
    // 12 s at each tempo are 1200 blocks, or 576000 recorded samples. The loops do not sleep, so
    // this part may run faster than real time.
    for (size_t b = 0; b < 12 * blocksPerSecond; ++b)
        host.play(100.0, &noEvents);
    // Marks the first sample played at 90 BPM, which ends one measured range and begins the other.
    const size_t change = host.recorded.size();
    for (size_t b = 0; b < 12 * blocksPerSecond; ++b)
        host.play(90.0, &noEvents);
    instance.plugin->stop_processing(instance.plugin);
    instance.plugin->deactivate(instance.plugin);

    const size_t second = size_t(Rolling::rate);
    // The first 4 s at each tempo are left out to let the playback settle. The remaining 8 s hold
    // about 13 beats at 100 BPM and 12 at 90, well above the five gaps clickSpacing asks for.
    const double at100 = clickSpacing(host.recorded, start + 4 * second, change);
    const double at90 = clickSpacing(host.recorded, change + 4 * second, host.recorded.size());
    // The expected spacings are 0.600 s and 0.667 s, against 0.469 s for the clip's own tempo. A
    // tolerance of 0.02 s is narrow enough to keep the three apart.
    EXPECT_NEAR(at100, 60.0 / 100.0, 0.02);
    EXPECT_NEAR(at90, 60.0 / 90.0, 0.02);

    ::unlink(clip.c_str());
    ::rmdir(clip.substr(0, clip.rfind('/')).c_str());
}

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
#include <cstring>
#include <string>
#include <vector>

namespace {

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
    std::vector<clap_event_param_value_t> events;
    clap_input_events_t list{this,
        [](const clap_input_events_t* l) { return static_cast<uint32_t>(static_cast<const ParamEvents*>(l->ctx)->events.size()); },
        [](const clap_input_events_t* l, uint32_t i) {
            return &static_cast<const ParamEvents*>(l->ctx)->events[i].header;
        }};
    void add(clap_id id, double value)
    {
        clap_event_param_value_t e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        events.push_back(e);
    }
};

const clap_output_events_t dropEvents = {
    nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};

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
        if (entry != nullptr)
            entry->deinit();
        if (handle != nullptr)
            dlclose(handle);
    }
};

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

std::string save(Instance& instance)
{
    std::string bytes;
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
        const size_t n = std::min<size_t>(size, r.bytes.size() - r.at);
        std::memcpy(data, r.bytes.data() + r.at, n);
        r.at += n;
        return static_cast<int64_t>(n);
    }};
    return instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE)->load(instance.plugin, &in);
}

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
    for (int c = 0; c < 2; ++c) {
        in[c].resize(frames);
        out[c].assign(frames, 9.0f);
        for (uint32_t i = 0; i < frames; ++i)
            in[c][i] = static_cast<float>(((steady + i) * (c + 3)) % 200) / 100.0f - 1.0f;
    }
    float* inData[2] = {in[0].data(), in[1].data()};
    float* outData[2] = {out[0].data(), out[1].data()};
    clap_audio_buffer_t inBuffer{inData, nullptr, 2, 0, 0};
    clap_audio_buffer_t outBuffer{outData, nullptr, 2, 0, 0};

    const double seconds = static_cast<double>(steady) / 48000.0;
    clap_event_transport_t transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                      | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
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
    changes.add(0, 133.5);
    changes.add(2, 3.0);
    changes.add(3, 0.0);
    changes.add(5, -12.0);
    std::vector<float> in[2], out[2];
    int64_t steady = 0;
    for (uint32_t frames : {512u, 64u, 1u, 300u, 512u}) {
        const clap_process_status status =
            processBlock(first, frames, steady, steady == 0 ? &changes.list : &noEvents, in, out);
        EXPECT_NE(status, CLAP_PROCESS_ERROR);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(out[c], in[c]) << "channel " << c << " of the block at " << steady;
        steady += frames;
    }
    first.plugin->stop_processing(first.plugin);
    first.plugin->deactivate(first.plugin);

    const std::vector<double> changed = values(first);
    EXPECT_EQ(changed, (std::vector<double>{133.5, 0, 3, 0, 0, -12, 0}));

    const std::string saved = save(first);
    ASSERT_FALSE(saved.empty());

    Instance second(library.factory);
    ASSERT_NE(second.plugin, nullptr);
    ASSERT_TRUE(second.plugin->init(second.plugin));
    EXPECT_EQ(values(second), (std::vector<double>{120, 0, 0, 1, 0, -6, 0}));
    ASSERT_TRUE(load(second, saved));
    EXPECT_EQ(values(second), changed);
    EXPECT_EQ(save(second), saved);

    // The restored instance processes too.
    ASSERT_TRUE(second.plugin->activate(second.plugin, 44100.0, 32, 256));
    ASSERT_TRUE(second.plugin->start_processing(second.plugin));
    EXPECT_NE(processBlock(second, 256, 0, &noEvents, in, out), CLAP_PROCESS_ERROR);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(out[c], in[c]);
    second.plugin->stop_processing(second.plugin);
    second.plugin->deactivate(second.plugin);
}

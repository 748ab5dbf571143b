// Audition through the framework's LV2 wrapper, fed the way jalv feeds it: one time:Position
// message when the transport starts and none while it just rolls on, so the wrapper's own estimate
// of the position between messages is what the plug-in sees.
#include "click_track.hpp"
#include "clip_files.hpp"

#include "TandroLitePlugin.hpp"
#include "plugin/parameters.hpp"

#include "src/lv2/atom-forge.h"
#include "src/lv2/buf-size.h"
#include "src/lv2/options.h"
#include "src/lv2/time.h"
#include "src/lv2/urid.h"
#include "src/lv2/worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

// The plug-in's LV2 entry point is linked into the test and called directly, so no bundle has to
// be found or opened.
extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

constexpr int32_t hostRate = 48000;
// At 48 kHz and 100 BPM a beat is 28800 frames, or 112.5 blocks, so odd beats fall in the middle
// of a block, while a bar of four beats is exactly 450 blocks.
constexpr int32_t block = 256;
constexpr double hostBpm = 100.0;
const auto patience = std::chrono::seconds(60);

// The wrapper's port order: audio in, audio out, events in, events out, then the parameters.
constexpr uint32_t eventsInPort = 4;
constexpr uint32_t eventsOutPort = 5;
constexpr uint32_t firstParameterPort = 6;

// A minimal LV2 host around one plug-in instance. The plug-in is handed the addresses of this
// object's members (map, options, buffers, controls), so the object must stay where it was built
// until its destructor has run.
class Lv2Host {
public:
    // Follows the order LV2 asks for: features, instantiate, connect every port, activate. When
    // instantiation fails it returns early with `plugin` still null, which ready() reports.
    Lv2Host()
    {
        map.handle = this;
        // A lambda without captures converts to the C function pointer wanted here; the object
        // comes back through the handle set just above.
        map.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Lv2Host*>(h)->urid(uri); };
        schedule.handle = this;
        // Nothing this test sends asks the wrapper for its worker.
        schedule.schedule_work = [](LV2_Worker_Schedule_Handle, uint32_t, const void*) { return LV2_WORKER_ERR_UNKNOWN; };
        const LV2_URID intType = urid(LV2_ATOM__Int);
        // An option carries a pointer to its value, not the value, hence the member `blockLength`.
        // Maximum and nominal length are equal because run() processes `block` frames on every
        // call.
        options[0] = {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &blockLength};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
                      &blockLength};
        // An entry with a zero key and a null value ends the option array.
        options[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature = {LV2_URID__map, &map};
        optionsFeature = {LV2_OPTIONS__options, options};
        scheduleFeature = {LV2_WORKER__schedule, &schedule};
        // This null-terminated array is local to the constructor, but the feature structs it
        // points to are members and live as long as the instance.
        const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &scheduleFeature, nullptr};

        descriptor = lv2_descriptor(0);
        handle = descriptor->instantiate(descriptor, hostRate, "/nonexistent", features);
        if (handle == nullptr)
            return;
        // Restates the layout of the struct the extension returns, a single function pointer. It
        // must match the wrapper's own declaration, since the cast from a void pointer checks
        // nothing.
        struct DirectAccess {
            void* (*get_instance_pointer)(LV2_Handle);
        };
        const auto* direct = static_cast<const DirectAccess*>(descriptor->extension_data("urn:distrho:direct-access"));
        plugin = static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(direct->get_instance_pointer(handle));

        inL.assign(block, 0.0f);
        inR.assign(block, 0.0f);
        outL.assign(block, 0.0f);
        outR.assign(block, 0.0f);
        // 4096 bytes for each event port, counted in 64-bit words.
        eventsIn.assign(4096 / sizeof(uint64_t), 0);
        eventsOut.assign(4096 / sizeof(uint64_t), 0);
        // The control ports start from the engine's current values, so the first block presents no
        // parameter change beyond those a test makes with setParameter().
        for (uint32_t i = 0; i < tandro::paramCount; ++i)
            controls[i] = plugin->engine().getParameterValue(i);
        descriptor->connect_port(handle, 0, inL.data());
        descriptor->connect_port(handle, 1, inR.data());
        descriptor->connect_port(handle, 2, outL.data());
        descriptor->connect_port(handle, 3, outR.data());
        descriptor->connect_port(handle, eventsInPort, eventsIn.data());
        descriptor->connect_port(handle, eventsOutPort, eventsOut.data());
        // Each port is tied to its own array element, so a later write to the array needs no
        // reconnecting.
        for (uint32_t i = 0; i < tandro::paramCount; ++i)
            descriptor->connect_port(handle, firstParameterPort + i, &controls[i]);
        descriptor->activate(handle);
    }

    // A non-null handle means the constructor also got as far as activate(), so deactivate and
    // cleanup are both due, in that order.
    ~Lv2Host()
    {
        if (handle != nullptr) {
            descriptor->deactivate(handle);
            descriptor->cleanup(handle);
        }
    }

    // Must be checked before engine(), which dereferences `plugin`.
    bool ready() const { return plugin != nullptr; }
    tandro::SyncEngine& engine() { return plugin->engine(); }
    // Only stores the value in the port's memory; the plug-in can see it from the next run() on.
    void setParameter(uint32_t index, float value) { controls[index] = value; }

    // The message a JACK host sends when its transport changes: frame, speed and the bar/beat
    // position of the block's first frame.
    struct Position {
        int64_t frame = 0;
        bool rolling = true;
        double beat = 0.0; // from bar 1 beat 1
        double bpm = hostBpm;
        double beatsPerBar = 4.0;
    };

    // One block; appends its left output to `out`.
    void run(const Position* position, std::vector<float>& out)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map);
        // Points the forge back at the start of the connected input buffer, so each block
        // overwrites the last one's events. With no position the sequence stays empty, which is
        // how a host that just rolls on looks to the wrapper.
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(eventsIn.data()), eventsIn.size() * sizeof(uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        if (position != nullptr) {
            // Bars count from 0 here: beat 146.5 in four gives bar 36 and a bar beat of 2.5, which
            // a musician calls bar 37, beat 3 and a half.
            const double bar = std::floor(position->beat / position->beatsPerBar);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &object, 0, urid(LV2_TIME__Position));
            lv2_atom_forge_key(&forge, urid(LV2_TIME__frame));
            lv2_atom_forge_long(&forge, position->frame);
            lv2_atom_forge_key(&forge, urid(LV2_TIME__speed));
            lv2_atom_forge_float(&forge, position->rolling ? 1.0f : 0.0f);
            lv2_atom_forge_key(&forge, urid(LV2_TIME__barBeat));
            lv2_atom_forge_float(&forge, static_cast<float>(position->beat - bar * position->beatsPerBar));
            lv2_atom_forge_key(&forge, urid(LV2_TIME__bar));
            lv2_atom_forge_long(&forge, static_cast<int64_t>(bar));
            lv2_atom_forge_key(&forge, urid(LV2_TIME__beatUnit));
            lv2_atom_forge_int(&forge, 4);
            lv2_atom_forge_key(&forge, urid(LV2_TIME__beatsPerBar));
            lv2_atom_forge_float(&forge, static_cast<float>(position->beatsPerBar));
            lv2_atom_forge_key(&forge, urid(LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float(&forge, static_cast<float>(position->bpm));
            // Forge frames nest like a stack: the object is closed before the sequence that holds
            // it.
            lv2_atom_forge_pop(&forge, &object);
        }
        lv2_atom_forge_pop(&forge, &sequence);
        auto* outSeq = reinterpret_cast<LV2_Atom_Sequence*>(eventsOut.data());
        // Before each run the host states the room in the output port, here 4096 less the 8-byte
        // atom header, 4088 bytes. It is set again every block because the plug-in replaces the
        // header with what it wrote.
        outSeq->atom.size = static_cast<uint32_t>(eventsOut.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
        outSeq->atom.type = urid(LV2_ATOM__Chunk);
        descriptor->run(handle, block);
        out.insert(out.end(), outL.begin(), outL.end());
    }

private:
    // Gives each new URI the next number and repeats it on later calls. Numbering starts at 1
    // because 0 is no valid URID, and as nothing is erased, size plus one is never taken. Plug-in
    // and host both map through here, so their ids agree.
    LV2_URID urid(const char* uri)
    {
        auto it = urids.find(uri);
        if (it != urids.end())
            return it->second;
        const LV2_URID id = static_cast<LV2_URID>(urids.size() + 1);
        urids.emplace(uri, id);
        return id;
    }

    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map map{};
    LV2_Worker_Schedule schedule{};
    int32_t blockLength = block;
    LV2_Options_Option options[3]{};
    LV2_Feature mapFeature{}, optionsFeature{}, scheduleFeature{};
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    DISTRHO_NAMESPACE::TandroLitePlugin* plugin = nullptr;
    std::vector<float> inL, inR, outL, outR;
    std::vector<uint64_t> eventsIn, eventsOut; // 64-bit aligned, as atoms want
    float controls[tandro::paramCount] = {};
};

// A sustained pad: 110, 220 and 330 Hz at 44.1 kHz, each beat of 100 BPM (0.6 s) a whole number
// of their periods, so the clip loops without a seam of its own.
std::vector<float> padClip(double seconds)
{
    const int32_t rate = 44100;
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> stereo(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // In one beat of 0.6 s the three partials complete 66, 132 and 198 periods. The amplitudes
        // add up to 0.65, so the sum cannot clip.
        const double v = 0.3 * std::sin(2 * M_PI * 110 * t) + 0.2 * std::sin(2 * M_PI * 220 * t + 1.0)
                         + 0.15 * std::sin(2 * M_PI * 330 * t + 2.0);
        stereo[2 * i] = stereo[2 * i + 1] = static_cast<float>(v);
    }
    return stereo;
}

// The largest |second difference| within a few blocks of each host beat.
std::vector<double> roughnessAtBeats(const std::vector<float>& x, int64_t firstFrame, double framesPerBeat, int beats)
{
    std::vector<double> r;
    // 768 frames, 16 ms to each side: room for a click that comes some blocks early or late, yet
    // far less than a beat, so the windows do not overlap.
    const int64_t reach = 3 * block;
    for (int b = 0; b < beats; ++b) {
        const int64_t at = firstFrame + std::llround(b * framesPerBeat);
        double worst = 0.0;
        // The bounds keep both neighbours, i - 1 and i + 1, inside the signal. For the pad as
        // written, sampled at 48 kHz, the second difference stays near 0.0005 at most, while a
        // jump of 0.01 between two samples gives about 0.01.
        for (int64_t i = std::max<int64_t>(1, at - reach); i < std::min<int64_t>(at + reach, x.size() - 1); ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(x[i + 1]) - 2.0 * x[i] + x[i - 1]));
        r.push_back(worst);
    }
    return r;
}

// Sorts its own copy, so the caller's order survives. An even count gives the upper of the middle
// two: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

// The other beats of the same output serve as the yardstick, so no absolute limit for roughness is
// needed.
TEST(AuditionLv2, ASustainedPadHasNoClickAtBarLinesBetweenPositionMessages)
{
    tandro_test::TempDir dir;
    const std::string path = dir.file("pad.wav");
    // 19.2 s is 32 beats at 100 BPM, eight whole bars.
    ASSERT_TRUE(tandro_test::writeFloatWav(path, padClip(19.2), 44100));
    Lv2Host host;
    ASSERT_TRUE(host.ready());
    host.engine().requestLoad(0, path.c_str());
    ASSERT_TRUE(host.engine().waitForLoads(patience));
    // The clip's tempo equals the host's, so a difference in tempo cannot account for a rough bar
    // line.
    host.engine().setSlotBpm(0, static_cast<float>(hostBpm));
    host.setParameter(tandro::paramAudition, 1.0f);
    host.setParameter(tandro::paramAuditionLevel, 0.0f);
    std::vector<float> out;
    host.run(nullptr, out); // the audio thread sees audition on
    ASSERT_TRUE(host.engine().waitForAudition(patience));

    // Rolling from bar 1 at 100 BPM, one message, then 60 s of blocks without one.
    Lv2Host::Position start;
    // Drops the block rendered before the transport started, so that index 0 of `out` is bar 1,
    // beat 1.
    out.clear();
    host.run(&start, out);
    const int64_t blocks = 60 * hostRate / block;
    for (int64_t b = 1; b < blocks; ++b)
        host.run(nullptr, out);

    // From the third bar on (the voice has settled); the last beat's window must fit.
    const double framesPerBeat = 60.0 / hostBpm * hostRate;
    // 11250 blocks hold 2880000 frames; less four blocks that is 99 whole beats, and 91 after
    // skipping the first eight. Four blocks of margin cover the three-block reach of the last
    // window.
    const int beats = static_cast<int>((out.size() - 4 * block) / framesPerBeat) - 8;
    const std::vector<double> rough = roughnessAtBeats(out, std::llround(8 * framesPerBeat), framesPerBeat, beats);
    std::vector<double> barLines, others;
    // Measuring starts on beat 8, itself a bar line, so every fourth entry from 0 is one.
    for (int b = 0; b < beats; ++b)
        (b % 4 == 0 ? barLines : others).push_back(rough[b]);
    const double othersMedian = median(others);
    const double othersWorst = *std::max_element(others.begin(), others.end());
    const double barWorst = *std::max_element(barLines.begin(), barLines.end());
    std::printf("max |second difference|: bar lines median %.4f worst %.4f, other beats median %.4f worst %.4f\n",
                median(barLines), barWorst, othersMedian, othersWorst);
    // Silence has no roughness at all and would pass both comparisons below.
    ASSERT_GT(othersMedian, 0.0) << "the pad must sound";
    // The median catches a click at most bar lines, the worst case below a single one.
    EXPECT_LE(median(barLines), 2.0 * othersMedian);
    EXPECT_LE(barWorst, 1.5 * othersWorst) << "a bar line no rougher than the roughest other beat";
}

TEST(AuditionLv2, SwitchedOnMidSongItPlaysAtTheHostsTempoFromTheFirstBeat)
{
    // Clicks at 100 BPM, the host rolling at 124 BPM (neither the clip's tempo nor the project's
    // 120), its one message sent long before audition is switched on; or audition on (on its own
    // clock at the project's tempo) when the host starts rolling mid-song.
    tandro_test::TempDir dir;
    const std::string path = dir.file("clicks.wav");
    const tandro::DecodedClip clicks = tandro_test::clickTrack(44100, 100.0, 0.61, 16);
    ASSERT_TRUE(tandro_test::writeFloatWav(path, clicks.samples, clicks.sampleRate));
    struct Case {
        const char* name;
        bool onBeforeTheHostRolls;
    };
    const Case cases[] = {{"switched on while the host rolls", false}, {"the host starts rolling mid-song", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lv2Host host;
        ASSERT_TRUE(host.ready());
        host.engine().requestLoad(0, path.c_str());
        ASSERT_TRUE(host.engine().waitForLoads(patience));
        host.engine().setSlotBpm(0, 100.0f);
        host.setParameter(tandro::paramAuditionLevel, 0.0f);

        Lv2Host::Position midSong;
        midSong.bpm = 124.0;
        // Starting on a half beat exposes a voice that takes the message's arrival for a beat: it
        // would be 242 ms off at 124 BPM.
        midSong.beat = 146.5; // bar 37, beat 3 and a half
        midSong.frame = 3400000;
        std::vector<float> out;
        size_t from = 0; // the frame where the host's beat 146.5 falls
        if (c.onBeforeTheHostRolls) {
            host.setParameter(tandro::paramAudition, 1.0f);
            host.run(nullptr, out);
            ASSERT_TRUE(host.engine().waitForAudition(patience));
            while (out.size() < static_cast<size_t>(hostRate))
                host.run(nullptr, out); // playing on its own clock
            // Taken before the run, since the block about to be appended begins at beat 146.5. In
            // the other branch that block is the very first, so `from` stays 0.
            from = out.size();
            host.run(&midSong, out);
        } else {
            host.run(&midSong, out);
            while (out.size() < static_cast<size_t>(hostRate))
                host.run(nullptr, out);
            // About a second has passed since the only message, so the position must come from the
            // wrapper's own running estimate.
            host.setParameter(tandro::paramAudition, 1.0f);
            host.run(nullptr, out);
            ASSERT_TRUE(host.engine().waitForAudition(patience));
        }
        const size_t heardFrom = out.size();
        while (out.size() < heardFrom + static_cast<size_t>(6 * hostRate))
            host.run(nullptr, out);

        const std::vector<float> heard(out.begin() + static_cast<std::ptrdiff_t>(heardFrom), out.end());
        const std::vector<int64_t> onsets = tandro_test::clickOnsets(heard, hostRate);
        // Six seconds at 124 BPM hold 12.4 beats. Ten clicks would also fit 100 BPM, so the count
        // only shows that clicks sound; the offsets below check the tempo.
        ASSERT_GE(onsets.size(), 10u) << "a click per host beat";
        const double framesPerBeat = 60.0 / 124.0 * hostRate;
        for (int64_t onset : onsets) {
            // Turns an onset into a host beat. When switched on while rolling, `heardFrom` is
            // 48384 and lies at beat 148.583, so the first click is due about 9681 frames later,
            // on beat 149.
            const double beat = midSong.beat + static_cast<double>(static_cast<int64_t>(heardFrom - from) + onset) / framesPerBeat;
            const double offBeatMs = std::fabs(beat - std::round(beat)) * framesPerBeat * 1000.0 / hostRate;
            // 5 ms is 240 frames, a little under one block. Clicks left at 100 BPM would slip 116
            // ms per beat and soon fail.
            EXPECT_LE(offBeatMs, 5.0) << "click at frame " << onset;
        }
    }
}

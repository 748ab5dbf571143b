// Audition through the plug-in object as a host drives it: off it changes nothing, on it plays
// what the slots hold on the host's beat, and its audio callback stays real-time safe.
#include "plugin_host.hpp"
#include "allocation_counter.hpp"
#include "click_track.hpp"
#include "clip_files.hpp"

#include "TandroLitePlugin.hpp"
#include "plugin/parameters.hpp"

#include <gtest/gtest.h>

// Not under the thread sanitizer, whose run-time does not follow a filtered fork.
#if defined(__linux__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstddef>
#define TANDRO_SYSCALL_FILTER 1
#endif

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using tandro_test::HostTimeStep;
using tandro_test::PluginHost;

namespace {

constexpr int32_t hostRate = 48000;
constexpr uint32_t block = 256;
const auto patience = std::chrono::seconds(60);

tandro::SyncEngine& engineOf(PluginHost& host)
{
    return static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance())->engine();
}

// The host rolling at 120 BPM, `frame` frames after bar 1 beat 1.
HostTimeStep rollingAt(int64_t frame)
{
    const double beat = static_cast<double>(frame) * 2.0 / hostRate;
    const double whole = std::floor(beat);
    HostTimeStep t;
    t.playing = true;
    t.valid = true;
    t.bpm = 120.0;
    t.bar = static_cast<int32_t>(whole / 4.0) + 1;
    t.beat = static_cast<int32_t>(whole) % 4 + 1;
    t.tick = (beat - whole) * 1920.0;
    t.ticksPerBeat = 1920.0;
    return t;
}

struct Output {
    std::vector<float> left, right;
};

// Runs `seconds` of blocks from `startFrame` with `input` (or silence) on both channels.
Output runFor(PluginHost& host, double seconds, int64_t startFrame = 0, const std::vector<float>* input = nullptr)
{
    const size_t total = static_cast<size_t>(seconds * hostRate);
    Output out;
    out.left.assign(total, 0.0f);
    out.right.assign(total, 0.0f);
    std::vector<float> inL(block, 0.0f), inR(block, 0.0f);
    for (size_t at = 0; at < total; at += block) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, total - at));
        if (input != nullptr)
            for (uint32_t i = 0; i < n; ++i)
                inL[i] = inR[i] = (*input)[(at + i) % input->size()];
        const float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {out.left.data() + at, out.right.data() + at};
        host.run(ins, outs, n, rollingAt(startFrame + static_cast<int64_t>(at)));
    }
    return out;
}

class AuditionPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        clickPath = dir.file("clicks 100.wav");
        const tandro::DecodedClip clicks = tandro_test::clickTrack(44100, 100.0, 0.61, 16);
        ASSERT_TRUE(tandro_test::writeFloatWav(clickPath, clicks.samples, clicks.sampleRate));
        host.activate();
    }

    void loadA()
    {
        host.setState("file_a", clickPath.c_str());
        ASSERT_TRUE(engineOf(host).waitForLoads(patience));
        // The user's tempo, so that the test is about playing, not about detection.
        engineOf(host).setSlotBpm(0, 100.0f);
    }

    void switchOn()
    {
        host.setParameter(tandro::paramAudition, 1.0f);
        runFor(host, 0.01); // the audio thread sees it on
        ASSERT_TRUE(engineOf(host).waitForAudition(patience));
    }

    tandro_test::TempDir dir;
    std::string clickPath;
    PluginHost host{block, hostRate};
};

} // namespace

TEST_F(AuditionPlugin, OffLeavesTheInputUntouched)
{
    loadA();
    std::vector<float> input(hostRate);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    EXPECT_EQ(host.getParameter(tandro::paramAudition), 0.0f) << "off by default";
    const Output out = runFor(host, 1.0, 0, &input);
    bool same = true;
    for (size_t i = 0; i < out.left.size(); ++i)
        same = same && out.left[i] == input[i % input.size()] && out.right[i] == input[i % input.size()];
    EXPECT_TRUE(same) << "bit for bit";
    EXPECT_LT(engineOf(host).slotPlayheadSec(0), 0.0f);
}

TEST_F(AuditionPlugin, OneClipPlaysOnTheHostsBeatsWithTheOtherSlotEmpty)
{
    loadA();
    switchOn();
    const Output out = runFor(host, 6.0, hostRate / 100);
    const std::vector<int64_t> onsets = tandro_test::clickOnsets(out.left, hostRate);
    ASSERT_GE(onsets.size(), 10u) << "a click per host beat";
    for (int64_t onset : onsets) {
        // Beats every 24000 frames from bar 1 beat 1, which lies 480 frames before this output.
        const int64_t fromBeat = (onset + hostRate / 100) % 24000;
        const int64_t distance = std::min(fromBeat, 24000 - fromBeat);
        EXPECT_LE(distance, hostRate * 5 / 1000) << "click at frame " << onset;
    }
    EXPECT_GE(engineOf(host).slotPlayheadSec(0), 0.61f);
    EXPECT_LT(engineOf(host).slotPlayheadSec(1), 0.0f);

    // Level: -60 dB is a thousandth of 0 dB. The host plays on without a jump: a relocation's
    // restart sounds the clip unstretched for a moment, whose peaks are not the stretched ones.
    int64_t at = 6 * hostRate + hostRate / 100;
    const auto playOn = [&](double seconds) {
        Output out = runFor(host, seconds, at);
        at += static_cast<int64_t>(out.left.size());
        return out;
    };
    host.setParameter(tandro::paramAuditionLevel, 0.0f);
    playOn(0.5);
    float loud = 0.0f;
    for (float v : playOn(2.0).left)
        loud = std::max(loud, std::fabs(v));
    host.setParameter(tandro::paramAuditionLevel, -60.0f);
    playOn(0.5);
    float quiet = 0.0f;
    for (float v : playOn(2.0).left)
        quiet = std::max(quiet, std::fabs(v));
    EXPECT_GT(loud, 0.1f);
    EXPECT_NEAR(quiet / loud, 0.001f, 0.0005f);
}

TEST_F(AuditionPlugin, RunAllocatesNothingWhilePlaying)
{
    loadA();
    switchOn();
    runFor(host, 1.0);
    std::vector<float> l(block), r(block);
    const float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {l.data(), r.data()};
    // Counted on this thread, the audio thread here, and only while it runs blocks: the worker
    // builds voices meanwhile, and the test's own calls between blocks may allocate.
    long allocations = 0, mallocs = 0;
    auto play = [&](double seconds, int64_t from) {
        const long a = tandro_test::threadAllocationCount();
        const long m = tandro_test::threadMallocCount();
        for (int64_t at = 0; at < static_cast<int64_t>(seconds * hostRate); at += block)
            host.run(ins, outs, block, rollingAt(from + at));
        allocations += tandro_test::threadAllocationCount() - a;
        mallocs += tandro_test::threadMallocCount() - m;
    };

    play(2.0, hostRate);
    play(1.0, 40 * hostRate); // a relocation: the voice starts again
    host.setParameter(tandro::paramShiftA, 3.0f);
    play(0.2, 41 * hostRate);
    ASSERT_TRUE(engineOf(host).waitForAudition(patience));
    play(1.0, 42 * hostRate); // a new voice for the new transposition, cross-faded in
    host.setParameter(tandro::paramAudition, 0.0f);
    play(0.5, 43 * hostRate); // fading out
    EXPECT_EQ(allocations, 0);
    if (tandro_test::threadMallocCount() >= 0) {
        EXPECT_EQ(mallocs, 0) << "malloc from a C library or the stretcher";
    }
}

#ifdef TANDRO_SYSCALL_FILTER
namespace {
int g_reportFd = -1;

// A system call the filter caught: its number goes to the parent, and the child ends.
void onCaughtSystemCall(int, siginfo_t* info, void*)
{
    const int number = info->si_syscall;
    if (write(g_reportFd, &number, sizeof number) < 0)
        _exit(4);
    _exit(3);
}

// From here on this process may only write (its report), handle the signal and exit; any other
// system call raises SIGSYS.
bool forbidSystemCalls()
{
    struct sigaction action = {};
    action.sa_sigaction = onCaughtSystemCall;
    action.sa_flags = SA_SIGINFO;
    if (sigaction(SIGSYS, &action, nullptr) != 0)
        return false;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // The sanitizers' signal handling sets up its own stack before calling ours.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sigaltstack, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
} // namespace

// The audio callback with audition playing, in a child process under a filter that stops it at
// its first system call (a lock that waits is one too).
TEST_F(AuditionPlugin, RunMakesNoSystemCallWhilePlaying)
{
    loadA();
    switchOn();
    runFor(host, 1.0);
    std::vector<float> l(block), r(block);
    const float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {l.data(), r.data()};
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        g_reportFd = report[1];
        if (!forbidSystemCalls())
            _exit(5);
        for (int64_t at = 0; at < 2 * hostRate; at += block)
            host.run(ins, outs, block, rollingAt(hostRate + at));
        for (int64_t at = 0; at < hostRate / 2; at += block) // a relocation: a restart
            host.run(ins, outs, block, rollingAt(30 * hostRate + at));
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    int number = -1;
    const bool caught = read(report[0], &number, sizeof number) == static_cast<ssize_t>(sizeof number);
    close(report[0]);
    EXPECT_FALSE(caught) << "system call number " << number << " on the audio thread";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}
#endif

// The hand-over of voices while the audio thread plays: clips loaded one after the other into
// both slots as an audio thread runs, for ThreadSanitizer to watch.
TEST_F(AuditionPlugin, NewClipsArriveWhilePlaying)
{
    const std::string second = dir.file("clicks 128.wav");
    const tandro::DecodedClip clicks = tandro_test::clickTrack(48000, 128.0, 0.1, 8, 330.0);
    ASSERT_TRUE(tandro_test::writeFloatWav(second, clicks.samples, clicks.sampleRate));
    loadA();
    switchOn();

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::vector<float> l(block), r(block);
        int64_t frame = 0;
        while (!stop.load()) {
            const float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {l.data(), r.data()};
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            host.run(ins, outs, block, rollingAt(frame));
            frame += block;
            blocks.fetch_add(1);
        }
    });
    for (int round = 0; round < 6; ++round) {
        const std::string& path = round % 2 == 0 ? second : clickPath;
        engineOf(host).requestLoad(round % 2, path.c_str());
        EXPECT_TRUE(engineOf(host).waitForLoads(patience));
        EXPECT_TRUE(engineOf(host).waitForAudition(patience));
    }
    engineOf(host).clearSlot(0);
    EXPECT_TRUE(engineOf(host).waitForAudition(patience));
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
}

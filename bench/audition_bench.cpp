// Audition's cost in the audio callback: the plug-in object driven as a host does, with two
// clips playing, 256-frame blocks at 48 kHz, the host rolling at 120 BPM. Prints the callback's
// CPU share of one core and its worst block against the block's duration, for audition off and
// for each engine, then the memory the voices hold.
// Usage: audition_bench CLIP-A CLIP-B [SECONDS]
#include "static_host.hpp"

#include "TandroLitePlugin.hpp"
#include "plugin/parameters.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t block = 256;
constexpr double rate = 48000.0;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

tandro::HostTimeStep rollingAt(int64_t frame)
{
    const double beat = static_cast<double>(frame) * 2.0 / rate;
    const double whole = std::floor(beat);
    tandro::HostTimeStep t;
    t.playing = true;
    t.valid = true;
    t.bpm = 120.0;
    t.bar = static_cast<int32_t>(whole / 4.0) + 1;
    t.beat = static_cast<int32_t>(whole) % 4 + 1;
    t.tick = (beat - whole) * 1920.0;
    t.ticksPerBeat = 1920.0;
    t.frame = frame;
    return t;
}

tandro::SyncEngine& engineOf(tandro::StaticPluginHost& host)
{
    return static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance())->engine();
}

struct Cost {
    double cpuShare;
    double worstBlockShare;
    double worstBlockCpuShare; // the same by the thread's own CPU time: what the block cost,
                               // without the time a busy machine kept the thread waiting
    double rareBlockCpuShare;  // the block one in a thousand costs more than, by CPU time: on a
                               // shared machine a few blocks pay for another's interruptions
    double worstCalmCpuShare;  // the worst block, by CPU time, among those the thread ran through
                               // without being switched out
};

long contextSwitches()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

// Plays `seconds` from `startFrame` (a frame that does not follow on from the last block is a
// relocation), advancing `startFrame` past what it played.
Cost measure(tandro::StaticPluginHost& host, double seconds, int64_t& startFrame)
{
    std::vector<float> l(block), r(block);
    const int64_t blocks = static_cast<int64_t>(seconds * rate / block);
    double worst = 0.0;
    double worstCalm = 0.0;
    std::vector<double> cpuOfBlock;
    cpuOfBlock.reserve(static_cast<size_t>(blocks));
    const double cpuStart = threadCpuSeconds();
    for (int64_t b = 0; b < blocks; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        const float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {l.data(), r.data()};
        const long switches = contextSwitches();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuSeconds();
        host.run(ins, outs, block, rollingAt(startFrame + b * block));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpuTook = threadCpuSeconds() - c0;
        worst = std::max(worst, took);
        cpuOfBlock.push_back(cpuTook);
        if (contextSwitches() == switches)
            worstCalm = std::max(worstCalm, cpuTook);
    }
    const double cpu = threadCpuSeconds() - cpuStart;
    const double audio = static_cast<double>(blocks * block) / rate;
    startFrame += blocks * block;
    std::sort(cpuOfBlock.begin(), cpuOfBlock.end());
    const double worstCpu = cpuOfBlock.empty() ? 0.0 : cpuOfBlock.back();
    const double rareCpu = cpuOfBlock.empty() ? 0.0 : cpuOfBlock[cpuOfBlock.size() * 999 / 1000];
    return Cost{cpu / audio, worst / (block / rate), worstCpu / (block / rate), rareCpu / (block / rate),
                worstCalm / (block / rate)};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CLIP-A CLIP-B [SECONDS]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 60.0;
    const auto patience = std::chrono::minutes(5);

    tandro::StaticPluginHost host(block, rate);
    host.activate();
    host.setState("file_a", argv[1]);
    host.setState("file_b", argv[2]);
    if (!engineOf(host).waitForLoads(patience)) {
        std::fprintf(stderr, "the clips did not load\n");
        return 1;
    }
    tandro::SyncPlan plan{};
    engineOf(host).pollPlan(&plan);
    const long beforeKb = residentKb();

    int64_t frame = 0;
    const Cost off = measure(host, seconds, frame);
    std::printf("audition off:    %6.2f %% of a core, worst block %6.2f %% of its duration (%.2f %% by CPU time)\n",
                100.0 * off.cpuShare, 100.0 * off.worstBlockShare, 100.0 * off.worstBlockCpuShare);

    const char* names[2] = {"faster", "finer"};
    long voicesKb = 0;
    for (int engine = 0; engine < 2; ++engine) {
        host.setParameter(tandro::paramAuditionEngine, static_cast<float>(engine));
        host.setParameter(tandro::paramAudition, 1.0f);
        measure(host, 0.1, frame);
        const auto t0 = std::chrono::steady_clock::now();
        if (!engineOf(host).waitForAudition(patience)) {
            std::fprintf(stderr, "audition never got ready\n");
            return 1;
        }
        const double ready = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        measure(host, 0.5, frame); // the new voices fade in and settle
        if (engine == 0)
            voicesKb = residentKb() - beforeKb;
        const Cost on = measure(host, seconds, frame);
        // Relocations: each restarts both voices on their armed stretchers. 150 ms of audio apart,
        // and as long a wait in real time (the bench plays faster than that), so that the worker
        // has armed them again as it would have in a host.
        double worstJump = 0.0;
        double worstJumpCpu = 0.0;
        std::vector<double> jumpCpu; // each relocation's worst block
        double worstJumpCalm = 0.0;
        for (int jump = 0; jump < 20; ++jump) {
            frame += static_cast<int64_t>(rate) * 7 + 1234;
            const auto began = std::chrono::steady_clock::now();
            const Cost jumped = measure(host, 0.15, frame);
            std::this_thread::sleep_until(began + std::chrono::milliseconds(150));
            worstJump = std::max(worstJump, jumped.worstBlockShare);
            worstJumpCpu = std::max(worstJumpCpu, jumped.worstBlockCpuShare);
            jumpCpu.push_back(jumped.worstBlockCpuShare);
            worstJumpCalm = std::max(worstJumpCalm, jumped.worstCalmCpuShare);
        }
        std::sort(jumpCpu.begin(), jumpCpu.end());
        std::printf("audition %-7s %6.2f %% of a core, worst block %6.2f %% of its duration (%.2f %% by CPU time, "
                    "%.2f %% not switched out, one in a thousand over %.2f %%); worst block at a relocation %6.2f %% "
                    "(%.2f %% by CPU time, %.2f %% not switched out, median of the relocations' worst %.2f %%) "
                    "(voices ready in %.2f s)\n",
                    names[engine], 100.0 * on.cpuShare, 100.0 * on.worstBlockShare, 100.0 * on.worstBlockCpuShare,
                    100.0 * on.worstCalmCpuShare, 100.0 * on.rareBlockCpuShare, 100.0 * worstJump,
                    100.0 * worstJumpCpu, 100.0 * worstJumpCalm, 100.0 * jumpCpu[jumpCpu.size() / 2], ready);
        host.setParameter(tandro::paramAudition, 0.0f);
        measure(host, 0.1, frame);
    }
    std::printf("memory held by audition: %.1f MB\n", static_cast<double>(voicesKb) / 1024.0);
    return 0;
}

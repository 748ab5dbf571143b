// Audition's cost in the audio callback: the plug-in object driven as a host does, with two
// clips playing, 256-frame blocks at 48 kHz, the host rolling at 120 BPM. Prints, for audition off
// and for each engine, the callback's CPU share of one core, its worst steady block and its worst
// block at a relocation against the block's duration, then the memory the voices hold.
//
// On a shared machine a block's own CPU time also holds what the machine took from the thread (a
// virtual machine's host counts the time it kept the thread waiting as the thread's). So each
// worst block is given twice: raw, and as the code's, where each block is measured more than once
// in the same state and the median taken: the same stretch is played three times from the same
// relocation for the steady figure, and every relocation's blocks are lined up by their place
// after it. A fixed piece of arithmetic timed after every block shows how much the machine itself
// spread meanwhile.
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
constexpr double blockSec = block / rate;
// The steady stretch is played this many times from the same relocation.
constexpr int passes = 3;
// After a relocation the voices restart and fade across; later blocks are steady.
constexpr double settleSec = 0.5;
constexpr int relocations = 20;
constexpr double relocationSec = 0.15;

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

long contextSwitches()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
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

// The same arithmetic every time, about a tenth of a millisecond: what it costs beyond its
// median is the machine's, not ours.
double probeCpu()
{
    const double c0 = threadCpuSeconds();
    volatile double x = 1.0;
    for (int i = 0; i < 100000; ++i)
        x = x * 1.0000001 + 1e-9;
    return threadCpuSeconds() - c0;
}

// Each block played: its CPU time, its time by the clock, whether the thread ran through it
// without being switched out, and the probe's CPU time right after it.
struct Blocks {
    std::vector<double> cpu, wall, probe;
    std::vector<char> calm;
};

// Plays `seconds` from `startFrame` (a frame that does not follow on from the last block is a
// relocation), advancing `startFrame` past what it played.
Blocks play(tandro::StaticPluginHost& host, double seconds, int64_t& startFrame, bool probe = false)
{
    std::vector<float> l(block), r(block);
    const int64_t count = static_cast<int64_t>(seconds * rate / block);
    Blocks b;
    b.cpu.reserve(static_cast<size_t>(count));
    b.wall.reserve(static_cast<size_t>(count));
    b.calm.reserve(static_cast<size_t>(count));
    b.probe.reserve(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        const float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {l.data(), r.data()};
        const long switches = contextSwitches();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuSeconds();
        host.run(ins, outs, block, rollingAt(startFrame + k * block));
        const double cpu = threadCpuSeconds() - c0;
        b.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        b.cpu.push_back(cpu);
        b.calm.push_back(contextSwitches() == switches);
        if (probe)
            b.probe.push_back(probeCpu());
    }
    startFrame += count * block;
    return b;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Worst blocks of a set of runs lined up block by block (as shares of a block's duration).
struct Worst {
    double code = 0.0;   // the worst over block places of the median over runs, by CPU time
    double cpu = 0.0;    // the worst single block by CPU time
    double calm = 0.0;   // the same among blocks the thread ran through without being switched out
    double clock = 0.0;  // the worst single block by the clock
};

Worst worstOf(const std::vector<Blocks>& runs, size_t from)
{
    Worst w;
    size_t places = SIZE_MAX;
    for (const Blocks& b : runs)
        places = std::min(places, b.cpu.size());
    for (size_t i = from; i < places; ++i) {
        std::vector<double> atPlace;
        for (const Blocks& b : runs) {
            atPlace.push_back(b.cpu[i]);
            w.cpu = std::max(w.cpu, b.cpu[i]);
            w.clock = std::max(w.clock, b.wall[i]);
            if (b.calm[i])
                w.calm = std::max(w.calm, b.cpu[i]);
        }
        w.code = std::max(w.code, median(atPlace));
    }
    w.code /= blockSec;
    w.cpu /= blockSec;
    w.calm /= blockSec;
    w.clock /= blockSec;
    return w;
}

// The steady stretch `passes` times from the same relocation: the CPU share of its steady blocks,
// their worst, and the machine's spread meanwhile (the probe's worst over its median).
struct Steady {
    double share = 0.0;
    Worst worst;
    double machineSpread = 0.0;
};

Steady steady(tandro::StaticPluginHost& host, double seconds, int64_t& frame)
{
    const int64_t from = frame + static_cast<int64_t>(rate) * 3 + 777;
    std::vector<Blocks> runs;
    for (int pass = 0; pass < passes; ++pass) {
        int64_t at = from;
        runs.push_back(play(host, settleSec + seconds, at, true));
        frame = std::max(frame, at);
        // The worker arms the stretchers the relocation used, as it would in a host.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const size_t settled = static_cast<size_t>(settleSec / blockSec);
    Steady s;
    double cpu = 0.0;
    size_t count = 0;
    std::vector<double> probes;
    for (const Blocks& b : runs) {
        for (size_t i = settled; i < b.cpu.size(); ++i) {
            cpu += b.cpu[i];
            ++count;
        }
        probes.insert(probes.end(), b.probe.begin(), b.probe.end());
    }
    s.share = count ? cpu / (static_cast<double>(count) * blockSec) : 0.0;
    s.worst = worstOf(runs, settled);
    s.machineSpread = *std::max_element(probes.begin(), probes.end()) / median(probes);
    return s;
}

// Relocations, each restarting both voices on their armed stretchers; `relocationSec` of audio
// apart, and as long a wait in real time (the bench plays faster than that), so that the worker
// has armed them again as it would have in a host.
Worst relocated(tandro::StaticPluginHost& host, int64_t& frame)
{
    std::vector<Blocks> runs;
    for (int jump = 0; jump < relocations; ++jump) {
        frame += static_cast<int64_t>(rate) * 7 + 1234;
        const auto began = std::chrono::steady_clock::now();
        runs.push_back(play(host, relocationSec, frame));
        std::this_thread::sleep_until(began + std::chrono::milliseconds(static_cast<int>(relocationSec * 1000)));
    }
    return worstOf(runs, 0);
}

void printWorst(const char* what, const Worst& w, const char* median)
{
    std::printf("  %s %6.2f %% of its duration (%s); raw: %.2f %% by CPU time, %.2f %% among blocks not "
                "switched out, %.2f %% by the clock\n",
                what, 100.0 * w.code, median, 100.0 * w.cpu, 100.0 * w.calm, 100.0 * w.clock);
}

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CLIP-A CLIP-B [SECONDS]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 60.0;
    const double passSec = seconds / passes;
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

    char passes_[128];
    std::snprintf(passes_, sizeof passes_, "each block the median of %d passes over the same %.0f s", passes, passSec);
    char jumps[128];
    std::snprintf(jumps, sizeof jumps, "each block after a relocation the median over %d relocations", relocations);

    int64_t frame = 0;
    const Steady off = steady(host, passSec, frame);
    std::printf("audition off:    %6.2f %% of a core\n", 100.0 * off.share);
    printWorst("worst steady block", off.worst, passes_);

    const char* names[2] = {"faster", "finer"};
    long voicesKb = 0;
    Steady on[2];
    Worst jumped[2];
    for (int engine = 0; engine < 2; ++engine) {
        host.setParameter(tandro::paramAuditionEngine, static_cast<float>(engine));
        host.setParameter(tandro::paramAudition, 1.0f);
        play(host, 0.1, frame);
        const auto t0 = std::chrono::steady_clock::now();
        if (!engineOf(host).waitForAudition(patience)) {
            std::fprintf(stderr, "audition never got ready\n");
            return 1;
        }
        const double ready = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        play(host, 0.5, frame); // the new voices fade in and settle
        if (engine == 0)
            voicesKb = residentKb() - beforeKb;
        on[engine] = steady(host, passSec, frame);
        jumped[engine] = relocated(host, frame);
        std::printf("audition %-7s %6.2f %% of a core (voices ready in %.2f s)\n", names[engine],
                    100.0 * on[engine].share, ready);
        printWorst("worst steady block        ", on[engine].worst, passes_);
        printWorst("worst block at relocation ", jumped[engine], jumps);
        std::printf("  the machine meanwhile: a fixed piece of arithmetic after each block took up to %.1f times "
                    "its median CPU time\n",
                    on[engine].machineSpread);
        host.setParameter(tandro::paramAudition, 0.0f);
        play(host, 0.1, frame);
    }
    std::printf("memory held by audition: %.1f MB\n", static_cast<double>(voicesKb) / 1024.0);
    std::printf("goals (the code's figures): faster <= 10 %% of a core %s, worst steady block <= 25 %% %s, "
                "worst block at a relocation <= 50 %% %s; finer <= 30 %% of a core %s\n",
                verdict(on[0].share <= 0.10), verdict(on[0].worst.code <= 0.25), verdict(jumped[0].code <= 0.50),
                verdict(on[1].share <= 0.30));
    return 0;
}

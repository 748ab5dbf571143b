// Figures for a busy user and hostile files, driven by bench/flood_bench.sh:
//   flood CLIP...      one load of the last clip against one request per clip in a row for the
//                      same slot: wall time until the last one lands (median of 5), and the ratio
//   unload CLIP...     the engine destroyed while each clip is decoding (5 times, at 10 % to
//                      50 % of a whole load's time): time for the destructor to return
//   junk FILE          one non-audio file through the analysis job: wall time to its refusal
//                      and the extra peak memory (run it in a fresh process per file)
// Waits are on the engine's own events (its idle wait); the only poll is the one that sees a
// job reach its decoding step, which is what the unload figure starts from.
#include "pipeline/analysis_pipeline.hpp"
#include "plugin/sync_engine.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Peak resident memory of this process so far, in kB, from the kernel's high-water mark.
long peakKb()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kb;
}

std::string baseName(const std::string& path)
{
    const auto cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Requests every path for slot 0 in a row and waits for the last to land; the time in ms, or
// a negative value when the landed clip is not the last one asked for.
double loadInARow(const std::vector<std::string>& paths)
{
    tandro::SyncEngine engine;
    const auto start = Clock::now();
    for (const std::string& p : paths)
        engine.requestLoad(0, p.c_str());
    if (!engine.waitForLoads(std::chrono::minutes(10))) {
        std::fprintf(stderr, "loads did not end within 10 minutes\n");
        return -1;
    }
    const double ms = msSince(start);
    tandro::SlotSnapshot landed;
    engine.pollSlot(0, &landed);
    if (landed.state != tandro::SlotState::ready || baseName(paths.back()) != landed.fileName) {
        std::fprintf(stderr, "slot holds '%s' (state %d), expected %s: %s\n", landed.fileName,
                     static_cast<int>(landed.state), baseName(paths.back()).c_str(), engine.statusMessage());
        return -1;
    }
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median of `runs` of each, alternating the two so that both see the same machine load.
int flood(const std::vector<std::string>& clips, int runs)
{
    std::vector<double> ones, manys;
    for (int i = 0; i < runs; ++i) {
        ones.push_back(loadInARow({clips.back()}));
        manys.push_back(loadInARow(clips));
        if (ones.back() < 0 || manys.back() < 0)
            return 1;
    }
    const double one = median(ones), many = median(manys);
    std::printf("%-34s %10s %10s %7s %7s\n", "case (median of runs)", "one_ms", "many_ms", "ratio", "target");
    std::printf("%-34s %10.0f %10.0f %7.2f %7s\n",
                (std::to_string(clips.size()) + " requests for one slot").c_str(), one, many,
                many / one, "<=1.30");
    return 0;
}

// Each clip `runs` times, destroyed at a different point of its decode each time: after 10 %,
// 20 %, ... of the time a whole load of it takes, measured first.
int unload(const std::vector<std::string>& clips, int runs)
{
    std::printf("%-34s %10s %10s %10s %7s\n", "destroyed mid-decode", "load_ms", "median_ms", "max_ms",
                "target");
    for (const std::string& clip : clips) {
        const double whole = loadInARow({clip});
        if (whole < 0)
            return 1;
        std::vector<double> times;
        double fraction = 0.1;
        for (int tries = 0; int(times.size()) < runs && tries < 4 * runs; ++tries) {
            auto engine = std::make_unique<tandro::SyncEngine>();
            const auto start = Clock::now();
            engine->requestLoad(0, clip.c_str());
            // Decoding (with the analysis alongside) runs while progress is 10.
            tandro::SlotSnapshot slot;
            for (engine->pollSlot(0, &slot);
                 slot.progressPercent < tandro::progressStarted && slot.state == tandro::SlotState::loading;
                 engine->pollSlot(0, &slot))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto at = start + std::chrono::microseconds(int64_t(whole * fraction * 1000.0));
            std::this_thread::sleep_until(at);
            engine->pollSlot(0, &slot);
            const bool decoding =
                slot.state == tandro::SlotState::loading && slot.progressPercent == tandro::progressStarted;
            const auto t0 = Clock::now();
            engine.reset();
            const double ms = msSince(t0);
            if (decoding) {
                times.push_back(ms);
                fraction += 0.1;
            } else {
                fraction /= 2; // the machine ran it faster this time: destroy it sooner
            }
        }
        if (int(times.size()) < runs) {
            std::fprintf(stderr, "%s: could not catch it decoding\n", clip.c_str());
            return 1;
        }
        std::printf("%-34s %10.0f %10.1f %10.1f %7s\n", baseName(clip).c_str(), whole, median(times),
                    *std::max_element(times.begin(), times.end()), "<=100");
    }
    return 0;
}

int junk(const std::string& file)
{
    const long before = peakKb();
    const auto start = Clock::now();
    const tandro::ClipResult r = tandro::analyzeClipFile(file, nullptr, nullptr);
    const double ms = msSince(start);
    const long extra = peakKb() - before;
    std::printf("%-34s %10.1f %10.1f %7s  %s\n", baseName(file).c_str(), ms, extra / 1024.0,
                r.outcome.isFailed() ? "refused" : "TAKEN",
                r.outcome.isFailed() ? tandro::loadFailureText(r.outcome.failure) : "");
    return r.outcome.isFailed() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s flood|unload CLIP... | junk FILE\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::vector<std::string> files(argv + 2, argv + argc);
    if (mode == "flood")
        return flood(files, 5);
    if (mode == "unload")
        return unload(files, 5);
    if (mode == "junk" && files.size() == 1)
        return junk(files.front());
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}

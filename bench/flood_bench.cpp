// Figures for a busy user and hostile files, driven by bench/flood_bench.sh:
//   flood CLIP...      one load of the last clip, then one request per clip in a row for the
//                      same slot: wall time until the last one lands, and their ratio
//   unload CLIP...     the engine destroyed while each clip is decoding: time for the
//                      destructor to return
//   junk FILE          one non-audio file through the analysis job: wall time to its refusal
//                      and the extra peak memory (run it in a fresh process per file)
// Waits are on the engine's own events (its idle wait); the only poll is the one that sees a
// job reach its decoding step, which is what the unload figure starts from.
#include "analysis/analysis_pipeline.hpp"
#include "plugin/sync_engine.hpp"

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
    tandro::ClipAnalysis landed{};
    engine.pollSlot(0, &landed);
    if (landed.status != tandro::statusReady || baseName(paths.back()) != landed.fileName) {
        std::fprintf(stderr, "slot holds '%s' (status %d), expected %s: %s\n", landed.fileName,
                     landed.status, baseName(paths.back()).c_str(), engine.statusMessage());
        return -1;
    }
    return ms;
}

int flood(const std::vector<std::string>& clips)
{
    const double one = loadInARow({clips.back()});
    const double many = loadInARow(clips);
    if (one < 0 || many < 0)
        return 1;
    std::printf("%-34s %10s %10s %7s %7s\n", "case", "one_ms", "many_ms", "ratio", "target");
    std::printf("%-34s %10.0f %10.0f %7.2f %7s\n",
                (std::to_string(clips.size()) + " requests for one slot").c_str(), one, many,
                many / one, "<=1.30");
    return 0;
}

int unload(const std::vector<std::string>& clips)
{
    std::printf("%-34s %10s %10s %7s\n", "destroyed mid-decode", "at_ms", "dtor_ms", "target");
    for (const std::string& clip : clips) {
        auto engine = std::make_unique<tandro::SyncEngine>();
        const auto start = Clock::now();
        engine->requestLoad(0, clip.c_str());
        // Decoding runs between progress 10 and 55; give it a moment inside that step so the
        // decoder is mid-stream, not at its first block.
        int32_t progress = -1;
        while ((progress = engine->slotProgress(0)) < 10 && progress != tandro::statusReady)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        progress = engine->slotProgress(0);
        if (progress != 10) {
            std::fprintf(stderr, "%s: not decoding any more (progress %d)\n", clip.c_str(), progress);
            return 1;
        }
        const double at = msSince(start);
        const auto t0 = Clock::now();
        engine.reset();
        std::printf("%-34s %10.0f %10.1f %7s\n", baseName(clip).c_str(), at, msSince(t0), "<=100");
    }
    return 0;
}

int junk(const std::string& file)
{
    const long before = peakKb();
    const auto start = Clock::now();
    const tandro::PipelineResult r = tandro::analyzeClipFile(file, nullptr, nullptr);
    const double ms = msSince(start);
    const long extra = peakKb() - before;
    std::printf("%-34s %10.1f %10.1f %7s  %s\n", baseName(file).c_str(), ms, extra / 1024.0,
                r.outcome == tandro::PipelineOutcome::decodeFailed ? "refused" : "TAKEN",
                r.message.c_str());
    return r.outcome == tandro::PipelineOutcome::decodeFailed ? 0 : 1;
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
        return flood(files);
    if (mode == "unload")
        return unload(files);
    if (mode == "junk" && files.size() == 1)
        return junk(files.front());
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}

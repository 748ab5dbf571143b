// tandro-lab-lite-cli: tempo, beat phase and key of clip files from the command line, and the
// one-button sync of two clips.
#include "cli/analyze_command.hpp"
#include "cli/render_command.hpp"
#include "cli/sync_command.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

const char* const usageText =
    "usage: tandro-lab-lite-cli analyze [--json] [-j N] FILE...\n"
    "       tandro-lab-lite-cli sync [--json] FILE_A FILE_B\n"
    "       tandro-lab-lite-cli render [OPTIONS] FILE_A FILE_B   (render --help for its options)\n"
    "\n"
    "analyze  prints, per file in the order given, its tempo, whether the tempo is reliable,\n"
    "         the beat phase in seconds, the key and the key confidence:\n"
    "           FILE<TAB>BPM<TAB>reliable|unreliable<TAB>PHASE<TAB>KEY MODE<TAB>KEYCONF\n"
    "         or FILE<TAB>error: MESSAGE. -j N analyses N files at a time (default: one per\n"
    "         core). --json prints one JSON object per line instead.\n"
    "sync     analyses both clips, applies the sync (clip B into clip A's key when both keys are\n"
    "         confident, the project tempo to the clips' average) and prints the plan.\n"
    "render   syncs as above, then writes both clips stretched and shifted to the plan.\n"
    "\n"
    "Exit status: 0 when every file was analysed, 1 when one failed, 2 on a usage error.\n";

int usage(const char* problem)
{
    if (problem != nullptr)
        std::fprintf(stderr, "tandro-lab-lite-cli: %s\n", problem);
    std::fputs(usageText, stderr);
    return 2;
}

bool parseJobs(const char* text, unsigned& jobs)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 1024)
        return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage(nullptr);
    const std::string command = argv[1];
    if (command == "-h" || command == "--help") {
        std::fputs(usageText, stdout);
        return 0;
    }

    if (command == "render")
        return tandro::cli::runRender(argc - 2, argv + 2);

    bool json = false;
    unsigned jobs = std::thread::hardware_concurrency();
    if (jobs == 0)
        jobs = 1;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsEnded && std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (!optionsEnded && std::strcmp(arg, "--json") == 0) {
            json = true;
        } else if (!optionsEnded && command == "analyze" && std::strcmp(arg, "-j") == 0) {
            if (i + 1 >= argc || !parseJobs(argv[i + 1], jobs))
                return usage("-j needs a number of files from 1 to 1024");
            ++i;
        } else if (!optionsEnded && command == "analyze" && std::strncmp(arg, "-j", 2) == 0) {
            if (!parseJobs(arg + 2, jobs))
                return usage("-j needs a number of files from 1 to 1024");
        } else if (!optionsEnded && arg[0] == '-' && arg[1] != '\0') {
            return usage((std::string("unknown option ") + arg).c_str());
        } else {
            files.emplace_back(arg);
        }
    }

    const bool progress = ::isatty(STDERR_FILENO) != 0;
    if (command == "analyze") {
        if (files.empty())
            return usage("analyze needs at least one file");
        tandro::cli::AnalyzeOptions options;
        options.json = json;
        options.jobs = jobs;
        options.progress = progress;
        return tandro::cli::runAnalyze(files, options);
    }
    if (command == "sync") {
        if (files.size() != 2)
            return usage("sync needs exactly two files");
        return tandro::cli::runSync(files[0], files[1], json, progress);
    }
    return usage(("unknown command " + command).c_str());
}

// The stand-alone program's own start: its command line, the JACK library's banner, and what the
// window does once the audio client runs (clips from the command line, port connections).
// Built into that executable alone: inside a host's process these choices are the host's.
// The framework's main is compiled under the name frameworkMain (see standalone/CMakeLists.txt), so
// this file's main runs first and hands over to it.
#include "ui/standalone_start.hpp"
#include "ui/x11_connection.hpp"

#include "jackbridge/JackBridge.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#undef main
int frameworkMain(int argc, char* argv[]);

namespace {

#if !defined(_WIN32) && !defined(__APPLE__)
[[maybe_unused]] const bool endsOnX11ConnectionLoss = (tandro::ui::quitOnX11ConnectionLoss(), true);
#endif

const char* const programName = "tandro-lab-lite";
// A setting for desktops whose session manager or patchbay makes the connections itself.
const char* const noConnectVariable = "TANDRO_LAB_LITE_NO_CONNECT";

struct Options {
    std::vector<std::string> clips; // at most two: clip A, clip B
    bool connectOutputs = true;
    bool connectInputs = false;
};

// What connectToSystem does, from the command line.
bool connectOutputsToo = true;
bool connectInputsToo = false;

void printHelp(std::FILE* out)
{
    std::fprintf(out,
                 "usage: %s [--no-connect] [--connect-inputs] [CLIP-A [CLIP-B]]\n"
                 "       %s --version | --help\n"
                 "\n"
                 "The TANDRO LAB LITE window on its own audio client (JACK, otherwise the sound card).\n"
                 "CLIP-A and CLIP-B load into the panels as if chosen in the window.\n"
                 "\n"
                 "Options:\n"
                 "  --no-connect      leave the outputs unconnected (also when %s=1);\n"
                 "                    by default they go to the first two system:playback ports\n"
                 "  --connect-inputs  connect the inputs to the first two system:capture ports\n"
                 "  --version         print the version and exit\n"
                 "  --help            print this help and exit\n",
                 programName, programName, noConnectVariable);
}

// Returns -1 to go on, otherwise the exit status.
int parseArguments(int argc, char* argv[], Options& options)
{
    if (const char* v = std::getenv(noConnectVariable); v != nullptr && std::strcmp(v, "1") == 0)
        options.connectOutputs = false;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!onlyFiles && arg == "--") {
            onlyFiles = true;
        } else if (!onlyFiles && (arg == "-h" || arg == "--help")) {
            printHelp(stdout);
            return 0;
        } else if (!onlyFiles && (arg == "-V" || arg == "--version")) {
            std::printf("%s %s\n", programName, TANDRO_VERSION);
            return 0;
        } else if (!onlyFiles && arg == "--no-connect") {
            options.connectOutputs = false;
        } else if (!onlyFiles && arg == "--connect-inputs") {
            options.connectInputs = true;
        } else if (!onlyFiles && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n", programName, arg.c_str());
            printHelp(stderr);
            return 2;
        } else if (options.clips.size() == 2) {
            std::fprintf(stderr, "%s: at most two clips (A and B), got a third: %s\n", programName, arg.c_str());
            return 2;
        } else {
            options.clips.push_back(arg);
        }
    }
    return -1;
}

// The path as the plug-in keeps it in its state: absolute, so a saved session does not depend on
// the directory the program started in. A path that does not resolve stays as given; the panel
// then shows why it cannot be loaded.
std::string absolutePath(const std::string& path)
{
#if !defined(_WIN32)
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr)
        return resolved;
#endif
    return path;
}

std::vector<std::string> portsOf(jack_client_t* client, const char* clientName, uint64_t direction)
{
    std::vector<std::string> names;
    const std::string prefix = std::string(clientName) + ":";
    if (const char** ports = jackbridge_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, direction)) {
        for (const char** p = ports; *p != nullptr; ++p) {
            if (std::strncmp(*p, prefix.c_str(), prefix.size()) == 0)
                names.emplace_back(*p);
        }
        jackbridge_free(ports);
    }
    return names;
}

std::vector<std::string> systemPorts(jack_client_t* client, uint64_t direction)
{
    std::vector<std::string> names;
    if (const char** ports = jackbridge_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | direction)) {
        for (const char** p = ports; *p != nullptr && names.size() < 2; ++p)
            names.emplace_back(*p);
        jackbridge_free(ports);
    }
    return names;
}

// Connects the first two sources to the first two sinks in order; a side with a single port
// (a mono sound card) takes both of the other side's.
void connectInOrder(jack_client_t* client, const std::vector<std::string>& sources, const std::vector<std::string>& sinks)
{
    if (sources.empty() || sinks.empty())
        return;
    const size_t pairs = std::min<size_t>(2, std::max(sources.size(), sinks.size()));
    for (size_t i = 0; i < pairs; ++i) {
        const std::string& from = sources[std::min(i, sources.size() - 1)];
        const std::string& to = sinks[std::min(i, sinks.size() - 1)];
        if (!jackbridge_connect(client, from.c_str(), to.c_str()))
            std::fprintf(stderr, "%s: could not connect %s to %s\n", programName, from.c_str(), to.c_str());
    }
}

// The framework's audio client is out of reach from here, but any client of the same server may
// connect other clients' ports: a short-lived one does it.
void connectToSystem(const char* clientName)
{
    // The version is only known while the framework's client is on JACK; on the native audio
    // back end, which plays to the sound card by itself, opening a client here would open a
    // second device.
    if (clientName == nullptr || jackbridge_get_version_string() == nullptr)
        return;
    jack_status_t status = jack_status_t(0);
    jack_client_t* helper = jackbridge_client_open("tandro-lab-lite-connect", JackNoStartServer, &status);
    if (helper == nullptr)
        return; // no JACK server: the program runs on the native back end
    if (jackbridge_activate(helper)) {
        // The system's playback ports are sinks (inputs), its capture ports sources (outputs).
        if (connectOutputsToo)
            connectInOrder(helper, portsOf(helper, clientName, JackPortIsOutput), systemPorts(helper, JackPortIsInput));
        if (connectInputsToo)
            connectInOrder(helper, systemPorts(helper, JackPortIsOutput), portsOf(helper, clientName, JackPortIsInput));
    }
    jackbridge_client_close(helper);
}

// The JACK library's loader prints "libjack.so.0 loaded successfully!" on standard output; that
// is for whoever debugs the program, not for its users. Loading it here (asking its version
// does), with standard output closed for the moment, leaves nothing for the framework to print.
void loadJackLibraryQuietly()
{
#if !defined(NDEBUG) || defined(_WIN32)
    jackbridge_get_version_string();
#else
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || devNull < 0) {
        jackbridge_get_version_string();
    } else {
        dup2(devNull, STDOUT_FILENO);
        jackbridge_get_version_string();
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
    }
    if (saved >= 0)
        close(saved);
    if (devNull >= 0)
        close(devNull);
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    // The framework's own invocations ("embed WINDOW-ID", "selftest") go to it unchanged.
    if (argc >= 2 && (std::strcmp(argv[1], "embed") == 0 || std::strcmp(argv[1], "selftest") == 0))
        return frameworkMain(argc, argv);

    Options options;
    if (const int status = parseArguments(argc, argv, options); status >= 0)
        return status;

    static std::string clipPaths[2];
    tandro::ui::StandaloneStart start;
    for (size_t i = 0; i < options.clips.size(); ++i) {
        clipPaths[i] = absolutePath(options.clips[i]);
        start.clipPaths[i] = clipPaths[i].c_str();
    }
    // With --no-connect and --connect-inputs together, only the inputs are connected.
    connectOutputsToo = options.connectOutputs;
    connectInputsToo = options.connectInputs;
    if (options.connectOutputs || options.connectInputs)
        start.connectPorts = connectToSystem;
    tandro::ui::setStandaloneStart(start);

    loadJackLibraryQuietly();
    char* frameworkArgs[] = {argv[0], nullptr};
    return frameworkMain(1, frameworkArgs);
}

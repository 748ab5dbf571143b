// What the stand-alone program asks of its window once the audio client runs: load the clips
// named on its command line and connect its audio ports. The program sets it before the
// framework starts; a host's process never does, so the plug-in in a host does neither.
#pragma once

namespace tandro::ui {

struct StandaloneStart {
    const char* clipPaths[2] = {nullptr, nullptr}; // clip A, clip B; nullptr leaves the panel alone
    // Called once with the audio client's name; the framework's stand-alone names its window
    // after the client, and the window's first idle tick comes after the client is active.
    void (*connectPorts)(const char* clientName) = nullptr;
};

// Process-wide, set once on the main thread before the window exists; the strings must outlive
// the window.
void setStandaloneStart(const StandaloneStart& start);

// nullptr unless the stand-alone program set it.
const StandaloneStart* standaloneStart();

} // namespace tandro::ui

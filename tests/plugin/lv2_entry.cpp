// The framework's LV2 wrapper compiled into a test program, so that a test hosts the plug-in as an
// LV2 host does: time:Position messages go through the wrapper's own bookkeeping.
#define DISTRHO_PLUGIN_TARGET_LV2 1
#include "src/DistrhoPlugin.cpp"
#include "src/DistrhoPluginLV2.cpp"

// Build-time description of the plug-in for the framework.
#ifndef DISTRHO_PLUGIN_INFO_H_INCLUDED
#define DISTRHO_PLUGIN_INFO_H_INCLUDED

#include "plugin/window_size.hpp"

#define DISTRHO_PLUGIN_BRAND "Tandro"
#define DISTRHO_PLUGIN_NAME  "TANDRO LAB LITE"
#define DISTRHO_PLUGIN_URI   "urn:tandro:lab-lite"
#define DISTRHO_PLUGIN_CLAP_ID "tandro.lab-lite"
// Both IDs are bare four-character tokens, not quoted strings; the framework turns them into text
// itself. getUniqueId() spells the same four characters.
#define DISTRHO_PLUGIN_BRAND_ID Tndr
#define DISTRHO_PLUGIN_UNIQUE_ID Tndr

#define DISTRHO_PLUGIN_HAS_UI          1
#define DISTRHO_PLUGIN_IS_RT_SAFE      1
#define DISTRHO_PLUGIN_NUM_INPUTS      2
#define DISTRHO_PLUGIN_NUM_OUTPUTS     2
// run() depends on getTimePosition(), which the framework provides only with this set to 1.
#define DISTRHO_PLUGIN_WANT_TIMEPOS    1
#define DISTRHO_PLUGIN_WANT_PROGRAMS   0
#define DISTRHO_PLUGIN_WANT_STATE      1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1
#define DISTRHO_PLUGIN_WANT_DIRECT_ACCESS 1
#define DISTRHO_PLUGIN_LV2_CATEGORY    "lv2:UtilityPlugin"
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Tools"
// Expands to several comma-separated string literals, so it belongs inside an array initialiser.
#define DISTRHO_PLUGIN_CLAP_FEATURES   "audio-effect", "utility", "stereo"

#define DISTRHO_UI_USE_NANOVG     1
#define DISTRHO_UI_USER_RESIZABLE 1
#define DISTRHO_UI_FILE_BROWSER   1
// The leading :: lets the name resolve from inside the framework's own namespace.
#define DISTRHO_UI_DEFAULT_WIDTH  ::tandro::defaultWindowWidth
#define DISTRHO_UI_DEFAULT_HEIGHT ::tandro::defaultWindowHeight

#endif

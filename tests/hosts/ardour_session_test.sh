#!/usr/bin/env bash
# A real host, headless: Ardour's Lua session tool on its dummy audio back end. A session holding
# the plug-in is saved with two clips in the plug-in's state, then reopened and saved again twice
# with no window; both clip paths must still be in the saved state, and a second instance saved
# with empty slots must still have empty slots.
# Usage: ardour_session_test.sh lv2|vst3 PLUGIN-DIR   (the folder holding the .lv2 or .vst3 bundle)
set -u
format=$1
plugin_dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
command -v ardour7-lua >/dev/null || { echo "ardour7-lua missing (scripts/install-deps.sh)"; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# A private home: Ardour's settings and plug-in caches stay out of the user's, and its dummy
# back end (hidden by default) is shown.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_CACHE_HOME=$WORK/home/.cache
mkdir -p "$XDG_CONFIG_HOME/ardour7"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-path-vst3" value="$plugin_dir"/>
  </Config>
</Ardour>
XML
export LV2_PATH=$plugin_dir
if [ "$format" = vst3 ]; then
    # The host finds VST3 plug-ins through its scanner's cache; scan the bundle into the private one.
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "$plugin_dir"/*.vst3 ||
        { echo "FAIL: the host's VST3 scanner refused the bundle"; exit 1; }
fi

# shellcheck source=../standalone/make_fixture_clips.sh
. "$here/../standalone/make_fixture_clips.sh"
make_fixture_clip "$WORK/alpha.wav" 120 220 261.63 329.63
make_fixture_clip "$WORK/beta.wav" 100 261.63 329.63 392

session=$WORK/session
case $format in
lv2) add_plugin='ARDOUR.LuaAPI.new_plugin(s, "urn:tandro:lab-lite", ARDOUR.PluginType.LV2, "")' ;;
vst3) add_plugin='ARDOUR.LuaAPI.new_plugin(s, "TANDRO LAB LITE", ARDOUR.PluginType.VST3, "")' ;;
*) echo "unknown format $format"; exit 1 ;;
esac

run_lua() { # NAME: runs $WORK/NAME.lua, output in $WORK/NAME.log
    if ! timeout 120 ardour7-lua "$WORK/$1.lua" >"$WORK/$1.log" 2>&1 || ! grep -q "^done$" "$WORK/$1.log"; then
        echo "FAIL: ardour7-lua $1"
        tail -n 30 "$WORK/$1.log"
        exit 1
    fi
}

cat >"$WORK/create.lua" <<LUA
assert(AudioEngine:set_backend("None (Dummy)", "", ""))
local s = create_session("$session", "session", 48000)
assert(s, "cannot create the session")
local track = s:new_audio_track(2, 2, nil, 1, "clips", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
-- Two instances: the first gets the clips, the second stays empty.
for i = 0, 1 do
    local p = $add_plugin
    assert(not p:isnil(), "plug-in not found")
    assert(track:front():add_processor_by_index(p, i, nil, true) == 0, "cannot add the plug-in")
end
s:save_state("", false, false, false, false, false)
close_session()
print("done")
LUA

cat >"$WORK/resave.lua" <<LUA
assert(AudioEngine:set_backend("None (Dummy)", "", ""))
local s = load_session("$session", "session")
assert(s, "cannot open the session")
s:save_state("", false, false, false, false, false)
close_session()
print("done")
LUA

run_lua create
python3 "$here/plugin_state.py" "$format" "$session" set "$WORK/alpha.wav" "$WORK/beta.wav" || exit 1
for pass in 1 2; do
    run_lua resave
    cp "$WORK/resave.log" "$WORK/resave$pass.log"
    if ! python3 "$here/plugin_state.py" "$format" "$session" check "$WORK/alpha.wav" "$WORK/beta.wav"; then
        echo "FAIL: the clip paths did not survive reopen and save number $pass"
        exit 1
    fi
done
echo "PASS: $format session keeps both clip paths through reopen and save"

#!/usr/bin/env bash
# A real host, headless: Ardour's Lua session tool on its dummy audio back end. A session holding
# the plug-in is saved with two clips in the plug-in's state, then reopened and saved again twice
# with no window; both clip paths must still be in the saved state with the clips' analysed tempos,
# and a second instance saved with empty slots must still have empty slots, which the plug-in
# must not try to read anything for (a trace of the host lists the files the plug-in's threads
# open). Then clip A's file goes away: three more reopens and saves keep its path, tempo and phase;
# once a file is back at that path, the next reopen loads it, and the tempo the user corrected
# stays the one saved.
# Usage: ardour_session_test.sh lv2|vst3 PLUGIN-DIR   (the folder holding the .lv2 or .vst3 bundle)
set -u
format=$1
plugin_dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
command -v ardour7-lua >/dev/null || { echo "ardour7-lua missing (scripts/install-deps.sh)"; exit 1; }
command -v strace >/dev/null || { echo "strace missing (scripts/install-deps.sh)"; exit 1; }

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

run_lua() { # NAME [TRACE]: runs $WORK/NAME.lua, output in $WORK/NAME.log; with TRACE, under strace
    local tracer=()
    [ $# -ge 2 ] && tracer=(strace -f -qq -e trace=openat,open,prctl,clone,clone3 -o "$2")
    if ! timeout 120 "${tracer[@]}" ardour7-lua "$WORK/$1.lua" >"$WORK/$1.log" 2>&1 || ! grep -q "^done$" "$WORK/$1.log"; then
        echo "FAIL: ardour7-lua $1"
        tail -n 30 "$WORK/$1.log"
        exit 1
    fi
}

check_paths() { # PATH-A PATH-B WHEN: the first instance holds both paths, the second none
    if ! python3 "$here/plugin_state.py" "$format" "$session" check "$1" "$2"; then
        echo "FAIL: the saved clip paths are wrong $3"
        exit 1
    fi
}

session_field() { # N: field N (1-based) of the first instance's saved session text
    python3 "$here/plugin_state.py" "$format" "$session" session | cut -d'|' -f"$1"
}

expect_tempo_quiet() { # FIELD BPM: whether the saved tempo is within 1.5 BPM of BPM
    awk -v g="$(session_field "$1")" -v w="$2" 'BEGIN { d = g - w; exit !(g != "" && d <= 1.5 && d >= -1.5) }'
}

expect_tempo() { # FIELD BPM WHAT: the saved tempo is within 1.5 BPM of BPM
    local got
    got=$(session_field "$1")
    if ! expect_tempo_quiet "$1" "$2"; then
        echo "FAIL: $3: saved tempo '$got', expected about $2 BPM"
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

write_resave() { # MICROSECONDS: resave.lua waits that long between reopening and saving
    cat >"$WORK/resave.lua" <<LUA
assert(AudioEngine:set_backend("None (Dummy)", "", ""))
local s = load_session("$session", "session")
assert(s, "cannot open the session")
ARDOUR.LuaAPI.usleep($1)
s:save_state("", false, false, false, false, false)
close_session()
print("done")
LUA
}
write_resave 0

# Reopens and saves until clip FIELD's saved tempo is about BPM. The host saves whenever it is
# told to, not when the plug-in's analysis has landed, and nothing tells the host the analysis is
# done; so a slow machine gets more time before the save on each of at most five tries.
resave_until_tempo() { # WHAT FIELD BPM [FIELD BPM]: every FIELD's tempo about its BPM
    local what=$1 wait=0
    shift
    for try in 1 2 3 4 5; do
        write_resave "$wait"
        run_lua resave
        cp "$WORK/resave.log" "$WORK/resave-tempo$try.log"
        local all=1
        local args=("$@")
        for ((i = 0; i < ${#args[@]}; i += 2)); do
            expect_tempo_quiet "${args[i]}" "${args[i + 1]}" || all=0
        done
        if [ $all = 1 ]; then
            write_resave 0
            return 0
        fi
        wait=$(( wait == 0 ? 500000 : wait * 2 ))
    done
    local args=("$@")
    for ((i = 0; i < ${#args[@]}; i += 2)); do
        expect_tempo "${args[i]}" "${args[i + 1]}" "$what"
    done
}

run_lua create
python3 "$here/plugin_state.py" "$format" "$session" set "$WORK/alpha.wav" "$WORK/beta.wav" || exit 1

# The first reopen runs under a trace. The plug-in's own threads, picked out of it by their name,
# read both clips (so the trace does show them) and none of the host's files in the session,
# least of all its state file, which is what an LV2 host hands back for an empty slot saved as
# "<>".
run_lua resave "$WORK/trace.log"
cp "$WORK/resave.log" "$WORK/resave1.log"
python3 "$here/plugin_file_opens.py" "$WORK/trace.log" >"$WORK/opens.txt" || exit 1
sed 's/^/the plug-in opened: /' "$WORK/opens.txt"
for clip in alpha beta; do
    grep -qx "$WORK/$clip.wav" "$WORK/opens.txt" ||
        { echo "FAIL: the trace shows no open of $clip.wav by the plug-in"; exit 1; }
done
if grep -e "^$session/" -e '\.ttl$' "$WORK/opens.txt"; then
    echo "FAIL: the plug-in opened the host's files above on reopen (an empty slot must read nothing)"
    exit 1
fi
check_paths "$WORK/alpha.wav" "$WORK/beta.wav" "after reopen and save number 1"
resave_until_tempo "both clips analysed" 4 120 5 100
check_paths "$WORK/alpha.wav" "$WORK/beta.wav" "after reopen and save number 2"

# Clip A's drive is unmounted: its path, tempo and phase stay through reopen and save.
kept=$(session_field 4,6)
mv "$WORK/alpha.wav" "$WORK/alpha.away"
for pass in 1 2 3; do
    run_lua resave
    cp "$WORK/resave.log" "$WORK/missing$pass.log"
    check_paths "$WORK/alpha.wav" "$WORK/beta.wav" "after reopen and save number $pass with clip A missing"
    if [ "$(session_field 4,6)" != "$kept" ]; then
        echo "FAIL: clip A's tempo and phase went from $kept to $(session_field 4,6) (pass $pass)"
        exit 1
    fi
    expect_tempo 5 100 "clip B with clip A missing"
done

# A file is back at that path, a take at 110 BPM whose tempo the user had corrected to 220 (x2)
# before the last save. Clip B's file became a take at 90 BPM, saved while it was still loading
# (no tempo of its own in the session text). Once clip B's analysis shows in a save, clip A's has
# landed too (one worker takes the slots in order), and clip A's saved tempo must still be the
# user's, through two more reopens and saves.
make_fixture_clip "$WORK/alpha.wav" 110 220 261.63 329.63
make_fixture_clip "$WORK/beta.wav" 90 261.63 329.63 392
python3 "$here/plugin_state.py" "$format" "$session" session-fields 4 220.000 5 0.000 || exit 1
resave_until_tempo "clip B analysed after its file changed" 5 90
for pass in 1 2; do
    [ $pass = 1 ] || run_lua resave
    expect_tempo 4 220 "clip A's corrected tempo once its clip landed (pass $pass)"
    expect_tempo 5 90 "clip B's analysed tempo (pass $pass)"
done
check_paths "$WORK/alpha.wav" "$WORK/beta.wav" "after the file came back"
echo "PASS: $format session keeps both clip paths through reopen and save, a missing clip's too, and a corrected tempo"

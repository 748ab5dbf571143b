#!/usr/bin/env bash
# CPU share of the stand-alone program under a private virtual display with Mesa's software OpenGL
# and a JACK dummy server, as a user would see it in a process monitor, in four states:
#   empty      no clip loaded, window open, pointer outside, nothing happening (20 s);
#   pulsing    both clips analysed, the sync button pulsing, nothing else happening (20 s);
#   listening  the same with audition switched on by the window's ESCUCHAR toggle: the pair plays,
#              the playheads move (20 s);
#   loading    10-minute clips loading into both panels, one after the other (20 s, or until
#              both analyses are over when that comes first; the time is printed).
# For each state: the whole process, and the window's part of it (the main thread, which runs the
# window and its idle tick, plus Mesa's rasteriser threads); the rest is the audio thread (with
# audition's stretching while listening) and, while loading, the analysis.
# Usage: bench/ui_cpu_share.sh [PROGRAM...]   (default: build/release/bin/tandro-lab-lite)
# Several programs (say a copy of an older build and the current one) are measured one after the
# other in the same session and printed side by side.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$root/build/release/bin/tandro-lab-lite"
programs=()
for p in "$@"; do
    [ -x "$p" ] || { echo "not a program: $p" >&2; exit 1; }
    programs+=("$(readlink -f "$p")")
done
SECONDS_PER_STATE=${TANDRO_SHARE_SECONDS:-20}

. "$root/tests/standalone/session_env.sh"
. "$root/tests/standalone/window_clicks.sh"
. "$root/tests/standalone/make_fixture_clips.sh"
start_session_env || exit 1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tandro-bench-bus # the built-in file dialog
export LIBGL_ALWAYS_SOFTWARE=1
fail() { echo "FAIL: $*" >&2; [ -n "${APP_PID:-}" ] && tail -20 "$WORK/app.log" >&2; exit 1; }

CLIPS="$WORK/clips"
mkdir -p "$CLIPS"
make_fixture_clips "$CLIPS" || fail "could not write the fixtures"
# Long clips with a pulse, so that every stage of the analysis has work to do.
sox -n -r 44100 -c 2 -b 16 "$CLIPS/lenta.wav" synth 590 sine 220 sine 277 tremolo 2 90 vol 0.4 || fail "sox"
sox -n -r 44100 -c 2 -b 16 "$CLIPS/morosa.wav" synth 590 sine 196 sine 247 tremolo 1.7 90 vol 0.4 || fail "sox"

hz=$(getconf CLK_TCK)
# Ticks of user + system time of one thread or process (/proc/ID/stat, fields 14 and 15).
ticks_of() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "$1" 2>/dev/null || echo 0; }
# "PROCESS WINDOW": CPU ticks so far of the whole process and of its window threads.
sample() {
    local all window=0 t
    all=$(ticks_of "/proc/$APP_PID/stat")
    for t in /proc/"$APP_PID"/task/*; do
        if [ "${t##*/}" = "$APP_PID" ] || grep -q '^llvmpipe' "$t/comm" 2>/dev/null; then
            window=$((window + $(ticks_of "$t/stat")))
        fi
    done
    echo "$all $window"
}
# measure [UNTIL-COMMAND]: shares over SECONDS_PER_STATE (or until the command succeeds) as
# "PROCESS% WINDOW% SECONDS".
measure() {
    local a0 w0 a1 w1 t0 t1
    read -r a0 w0 < <(sample)
    t0=$(date +%s.%N)
    local deadline=$(($(date +%s) + SECONDS_PER_STATE))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        sleep 0.2
        [ -n "${1:-}" ] && eval "$1" && break
    done
    read -r a1 w1 < <(sample)
    t1=$(date +%s.%N)
    awk -v a="$((a1 - a0))" -v w="$((w1 - w0))" -v t0="$t0" -v t1="$t1" -v hz="$hz" \
        'BEGIN { s = t1 - t0; printf "%.1f %.1f %.1f", 100 * a / hz / s, 100 * w / hz / s, s }'
}

pointer_away() { xdotool mousemove 1270 1015; }
# Both panels show an analysis: bright tempo figures in both (as the end-to-end test checks).
analysed() {
    import -window "$WID" "$WORK/now.png" 2>/dev/null || return 1
    local a b c d e f
    read -r a b < <(px 32 132)
    read -r c d < <(px 122 156)
    read -r e f < <(px 296 132)
    local ga gb
    ga=$(convert "$WORK/now.png" -crop "$((c - a))x$((d - b))+$a+$b" +repage -colorspace gray -threshold 75% -format "%[fx:mean]" info:)
    gb=$(convert "$WORK/now.png" -crop "$((c - a))x$((d - b))+$e+$f" +repage -colorspace gray -threshold 75% -format "%[fx:mean]" info:)
    awk -v a="$ga" -v b="$gb" 'BEGIN { exit !(a > 0.02 && b > 0.02) }'
}
busy_worker() { # a thread besides the window's running or reading the disk right now
    local t n
    for t in /proc/"$APP_PID"/task/*; do
        [ "${t##*/}" = "$APP_PID" ] && continue
        grep -q '^llvmpipe' "$t/comm" 2>/dev/null && continue
        n=$(awk '{ sub(/.*\) /, ""); print $1 }' "$t/stat" 2>/dev/null)
        [ "$n" = "R" ] || [ "$n" = "D" ] && return 0
    done
    return 1
}

declare -A result
for i in "${!programs[@]}"; do
    (cd "$CLIPS" && exec "${programs[$i]}") >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    wait_for "xdotool search --onlyvisible --name '^TANDRO LAB LITE$'" || fail "window did not map"
    WID=$(xdotool search --onlyvisible --name '^TANDRO LAB LITE$' | head -n1)
    pointer_away
    sleep 3 # start-up done: fonts, first frames, JACK connections

    result[empty,$i]=$(measure)

    load_into_panel 144 "PISTA A" a
    load_into_panel 408 "PISTA B" b
    wait_for analysed 600 || fail "the panels do not show both analyses"
    pointer_away
    sleep 4 # the outcome message fades and the hover glow settles
    result[pulsing,$i]=$(measure)

    click_canvas 506 46 # ESCUCHAR
    pointer_away
    sleep 3 # audition decodes the clips and builds its voices
    result[listening,$i]=$(measure)
    click_canvas 506 46
    pointer_away

    load_into_panel 144 "PISTA A" l
    load_into_panel 408 "PISTA B" m
    pointer_away
    # Over once the panels are steady again: no running thread besides window and audio for 1 s.
    result[loading,$i]=$(measure "! busy_worker && sleep 1 && ! busy_worker")

    stop_app_with_sigint || fail "$STOP_PROBLEM"
done

printf '%-10s' "state"
for p in "${programs[@]}"; do printf ' | %-34s' "${p/#$root\//}"; done
printf '\n%-10s' ""
for _ in "${programs[@]}"; do printf ' | %-34s' "process  window   over"; done
echo
for s in empty pulsing listening loading; do
    printf '%-10s' "$s"
    for i in "${!programs[@]}"; do
        read -r a w t <<<"${result[$s,$i]}"
        printf ' | %6s%%  %6s%%  %5ss          ' "$a" "$w" "$t"
    done
    echo
done

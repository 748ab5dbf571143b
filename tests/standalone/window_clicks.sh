# Pointer actions on the program's window, for scripts that drive it under Xvfb. Source it after
# session_env.sh; the caller sets WID (the window id) and defines fail.

# Screen position in the window of canvas point X Y at the default window size.
px() { awk -v x="$1" -v y="$2" 'BEGIN { m = 507 * 0.001970055; if (756 * 0.0013227513 < m) m = 756 * 0.0013227513;
    k = 1.35 * m; printf "%d %d", (756 - 560 * k) / 2 + x * k, (507 - 376 * k) / 2 + y * k }'; }
click_canvas() { local x y; read -r x y < <(px "$1" "$2"); xdotool mousemove --window "$WID" "$x" "$y" click 1; }

# Clicks a clip panel and picks, in the framework's file dialog, the first file starting with LETTER.
load_into_panel() { # CANVAS-X TITLE LETTER
    click_canvas "$1" 150
    wait_for "xdotool search --onlyvisible --name '^$2\$'" 50 || fail "file dialog '$2' did not open"
    local dlg
    dlg=$(xdotool search --onlyvisible --name "^$2\$" | head -n1)
    xdotool windowfocus --sync "$dlg" 2>/dev/null || xdotool windowfocus "$dlg"
    sleep 0.3
    xdotool key "$3"
    sleep 0.2
    xdotool key Return
    wait_for "! xdotool search --onlyvisible --name '^$2\$'" 50 || fail "file dialog '$2' did not close"
}

shot() { import -window "$WID" "$1" 2>/dev/null; }
# Fraction of near-white pixels in a canvas rectangle X Y W H of a screenshot.
bright() {
    local a b c d
    read -r a b < <(px "$2" "$3")
    read -r c d < <(px "$(awk -v x="$2" -v w="$4" 'BEGIN { print x + w }')" "$(awk -v y="$3" -v h="$5" 'BEGIN { print y + h }')")
    convert "$1" -crop "$((c - a))x$((d - b))+$a+$b" +repage -colorspace gray -threshold 75% -format "%[fx:mean]" info:
}
# Whether both panels show a tempo (white digits where an empty panel has none).
both_analysed() {
    shot "$WORK/now.png"
    awk -v a="$(bright "$WORK/now.png" 32 132 90 24)" -v b="$(bright "$WORK/now.png" 296 132 90 24)" \
        'BEGIN { exit !(a > 0.02 && b > 0.02) }'
}

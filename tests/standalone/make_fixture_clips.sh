# Writes the end-to-end fixtures with sox into a directory: 6-second click tracks over a
# sustained triad, each with a clear tempo and key. Source it, then: make_fixture_clips DIR
make_fixture_clip() { # FILE BPM ROOT-HZ THIRD-HZ FIFTH-HZ
    local out=$1 bpm=$2 tmp
    tmp=$(mktemp -d)
    local beat repeats
    beat=$(awk -v b="$bpm" 'BEGIN { printf "%.6f", 60 / b - 0.03 }')
    repeats=$(awk -v b="$bpm" 'BEGIN { printf "%d", 6 * b / 60 - 1 }')
    sox -n -r 22050 -c 1 "$tmp/click.wav" synth 0.03 sine 1800 fade 0 0.03 0.025 pad 0 "$beat" repeat "$repeats"
    sox -n -r 22050 -c 1 "$tmp/chord.wav" synth 6 sine "$3" sine "$4" sine "$5" channels 1
    sox -m -v 0.8 "$tmp/click.wav" -v 0.3 "$tmp/chord.wav" -c 2 "$out"
    rm -rf "$tmp"
}

make_fixture_clips() {
    make_fixture_clip "$1/alpha.wav" 120 220 261.63 329.63 # A minor, 120 BPM
    make_fixture_clip "$1/beta.wav" 100 261.63 329.63 392  # C major, 100 BPM
}

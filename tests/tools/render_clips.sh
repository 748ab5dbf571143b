# Sourced by the render tests: clip fixtures made with sox.

# clip OUT BPM FIRST-BEAT-SEC SECONDS RATE ROOT-HZ THIRD-HZ FIFTH-HZ: clicks over a chord of
# harmonic-rich tones with the root an octave lower too, so the key survives a formant-kept shift.
clip() {
    local out=$1 bpm=$2 first=$3 secs=$4 rate=$5 beat repeats
    beat=$(awk -v b="$bpm" 'BEGIN { printf "%.6f", 60 / b - 0.03 }')
    repeats=$(awk -v b="$bpm" -v s="$secs" 'BEGIN { printf "%d", s * b / 60 }')
    sox -n -r "$rate" -c 1 click0.wav synth 0.03 sine 1800 fade 0 0.03 0.025 pad 0 "$beat" repeat "$repeats"
    sox click0.wav click.wav pad "$first" 0
    sox -n -r "$rate" -c 1 chord.wav synth "$secs" triangle "$(awk -v f="$6" 'BEGIN { print f / 2 }')" \
        triangle "$6" triangle "$7" triangle "$8" channels 1
    sox -m -v 0.8 click.wav -v 0.3 chord.wav -c 2 "$out" trim 0 "$secs"
    rm -f click0.wav click.wav chord.wav
}

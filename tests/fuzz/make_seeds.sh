#!/bin/sh
# Remakes the small seed corpus of the fuzz targets (a few hundred bytes to
# a few KB each). Needs: sox, flac, lame, vorbis-tools, and the fixtures.
set -eu
cd "$(dirname "$0")"
fixtures=../fixtures
# Inputs that once crashed (regression_*) are kept.
mkdir -p corpus/wav_reader corpus/aiff_reader corpus/load_clip
find corpus -type f ! -name "regression_*" -delete
s() { sox -D -n -r 8000 "$@" synth 0.01 sine 300 sine 500; }
s -c 1 -b 8 corpus/wav_reader/u8.wav
s -c 2 -b 16 corpus/wav_reader/s16.wav
s -c 2 -b 24 corpus/wav_reader/s24.wav
s -c 1 -e floating-point -b 32 corpus/wav_reader/f32.wav
s -c 1 -e floating-point -b 64 corpus/wav_reader/f64.wav
s -c 3 -b 16 corpus/wav_reader/extensible.wav
s -c 1 -b 16 corpus/aiff_reader/s16.aiff
s -c 2 -b 24 corpus/aiff_reader/s24.aiff
s -c 1 -b 8 corpus/aiff_reader/s8.aiff
s -c 1 -e floating-point -b 32 corpus/aiff_reader/f32.aifc
s -c 2 -b 16 -L -t aifc corpus/aiff_reader/sowt.aifc
cp corpus/wav_reader/s16.wav corpus/wav_reader/extensible.wav corpus/aiff_reader/s16.aiff corpus/aiff_reader/f32.aifc corpus/load_clip/
s -c 1 -b 16 -t wav - | flac -s --no-seektable --no-padding -o corpus/load_clip/mono.flac -
s -c 1 -b 16 -t wav - | flac -s --ogg --no-padding -o corpus/load_clip/mono.oga -
# Over 600 s at 10 Hz: the limit path without decoding millions of frames per run.
sox -D -r 10 -c 1 -n -b 16 -e signed -t raw - trim 0s 6001s \
    | flac -s --lax -b 4096 --force-raw-format --endian=little --sign=signed --channels=1 --bps=16 \
        --sample-rate=10 --no-seektable --no-padding -f -o corpus/load_clip/over_600s_10hz.flac -
cp "$fixtures/no_total_22k.flac" "$fixtures/mono_22k.mp3" \
   "$fixtures/left_only_22k.mp3" "$fixtures/mono_22k.ogg" corpus/load_clip/
ls -l corpus/*

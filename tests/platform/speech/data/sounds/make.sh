#!/bin/sh
# Remakes the sound fixtures and SoX's conversions of them (SoX 14.4.2).
set -e
cd "$(dirname "$0")"
sox -n -r 8000 -b 8 -c 1 -e unsigned-integer tone-u8-mono-8000.wav synth 0.1 sine 440 vol 0.5
sox -n -r 22050 -b 8 -c 2 -e unsigned-integer tone-u8-stereo-22050.wav synth 0.1 sine 440 sine 660 vol 0.5
sox -n -r 44100 -b 16 -c 2 tone-s16-stereo-44100.wav synth 0.1 sine 440 sine 660 vol 0.5
sox -n -r 48000 -b 16 -c 1 tone-s16-mono-48000.wav synth 0.1 sine 523 vol 0.5
for f in *.wav; do
  sox -D "$f" -t raw -e signed-integer -b 16 -r 48000 "${f%.wav}.48000.raw"
done

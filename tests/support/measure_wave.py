#!/usr/bin/env python3
"""Measures wave files for the speech tests (with "--raw RATE" first: raw 16-bit mono samples at
that rate): for each file, "key value" lines for rate, channels, bits, frames, seconds, rms (of
the first channel, 0..1) and f0 (median of the voiced frames' fundamental frequency, 60 to
400 Hz), then a line "end"."""
import sys
import wave

import numpy as np


def read(path, raw_rate):
    if raw_rate:
        data = np.fromfile(path, dtype='<i2').astype(np.float64) / 32768.0
        return raw_rate, 1, 16, data
    with wave.open(path, 'rb') as w:
        rate, channels, width, frames = w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()
        raw = w.readframes(frames)
    if width == 1:
        data = (np.frombuffer(raw, dtype=np.uint8).astype(np.float64) - 128.0) / 128.0
    else:
        data = np.frombuffer(raw, dtype='<i2').astype(np.float64) / 32768.0
    return rate, channels, width * 8, data[::channels]


def f0(data, rate):
    frame = int(rate * 0.04)
    lo, hi = int(rate / 400), int(rate / 60)
    loudness = np.sqrt(np.mean(data ** 2)) if len(data) else 0.0
    found = []
    for start in range(0, len(data) - frame, frame):
        x = data[start:start + frame]
        x = x - x.mean()
        energy = np.dot(x, x)
        if energy <= 0 or np.sqrt(energy / frame) < loudness * 0.5:
            continue
        ac = np.correlate(x, x, 'full')[frame - 1:]
        lag = lo + int(np.argmax(ac[lo:hi]))
        if ac[lag] > 0.5 * ac[0]:
            found.append(rate / lag)
    return float(np.median(found)) if found else 0.0


def main():
    args = sys.argv[1:]
    raw_rate = 0
    if args[:1] == ['--raw']:
        raw_rate = int(args[1])
        args = args[2:]
    for path in args:
        rate, channels, bits, data = read(path, raw_rate)
        print('rate', rate)
        print('channels', channels)
        print('bits', bits)
        print('frames', len(data))
        print('seconds', len(data) / rate)
        print('rms', float(np.sqrt(np.mean(data ** 2))) if len(data) else 0.0)
        print('f0', f0(data, rate))
        print('end')


main()

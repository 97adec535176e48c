#!/usr/bin/env python3
"""Writes the hand-made wave fixtures of the QivWav tests (python3 make_wav_fixtures.py, in this
folder). The sox-made ones are listed in SOURCES.md."""
import struct


def fmt(tag=1, channels=1, rate=22050, bits=16, align=None):
    align = channels * bits // 8 if align is None else align
    return b'fmt ' + struct.pack('<IHHIIHH', 16, tag, channels, rate, rate * align, align, bits)


def chunk(tag, body, pad=True):
    out = tag + struct.pack('<I', len(body)) + body
    return out + (b'\0' if pad and len(body) % 2 else b'')


def riff(body, extra=0):
    return b'RIFF' + struct.pack('<I', 4 + len(body) + extra) + b'WAVE' + body


SAMPLES = struct.pack('<4h', 0, 1000, -1000, 32767)
files = {
    'empty_data.wav': riff(fmt() + chunk(b'data', b'')),
    'list_between.wav': riff(fmt() + chunk(b'LIST', b'INFOISFT' + struct.pack('<I', 4) + b'sox\0')
                             + chunk(b'data', SAMPLES)),
    # An odd LIST chunk (5 bytes) and its pad byte: the data chunk starts after the pad.
    'odd_list.wav': riff(fmt() + chunk(b'LIST', b'INFOx') + chunk(b'data', SAMPLES)),
    'data_before_fmt.wav': riff(chunk(b'data', SAMPLES) + fmt()),
    'fmt_no_data.wav': riff(fmt() + chunk(b'junk', b'\0' * 8)),
    'data_no_fmt.wav': riff(chunk(b'junk', b'\0' * 16) + chunk(b'data', SAMPLES)),
    'align_mismatch.wav': riff(fmt(align=4) + chunk(b'data', SAMPLES)),
    'three_channels.wav': riff(fmt(channels=3) + chunk(b'data', b'\0' * 6)),
    'rate_96000.wav': riff(fmt(rate=96000) + chunk(b'data', SAMPLES)),
    'float.wav': riff(fmt(tag=3, bits=32) + chunk(b'data', b'\0' * 8)),
    'eight_bit.wav': riff(fmt(bits=8) + chunk(b'data', bytes([0x80, 0x00, 0xFF]))),
    'data_past_end.wav': riff(fmt()) + b'data' + struct.pack('<I', 100) + SAMPLES,
    'riff_past_end.wav': riff(fmt() + chunk(b'data', SAMPLES), extra=100),
}
files['short_43.wav'] = files['empty_data.wav'][:43]
files['one_byte_longer.wav'] = files['list_between.wav'] + b'\0'
for name, data in files.items():
    with open(name, 'wb') as f:
        f.write(data)

#!/usr/bin/env python3
"""Reference values for scrambler_test.cpp, computed without the machine's extended type.

The seeded generator is emulated in exact rational arithmetic, each operation rounded to a
64-bit significand (round half to even), as the x87 unit does in extended precision; the
product of the shuffle is then rounded to a 53-bit significand. Prints the values that the
test pins. Run: python3 tests/common/data/scramble_reference.py
"""
from fractions import Fraction
import math


def ext(mantissa, sign_exponent):
    exp = (sign_exponent & 0x7FFF) - 16383 - 63
    v = Fraction(mantissa) * (Fraction(2) ** exp)
    return -v if sign_exponent & 0x8000 else v


def round_bits(q, bits):
    if q == 0:
        return Fraction(0)
    sign = -1 if q < 0 else 1
    q = abs(q)
    e = q.numerator.bit_length() - q.denominator.bit_length()
    # find e with 2^(bits-1) <= q / 2^e' < 2^bits
    e -= bits
    while q / Fraction(2) ** e >= 2 ** bits:
        e += 1
    while q / Fraction(2) ** e < 2 ** (bits - 1):
        e -= 1
    m = q / Fraction(2) ** e
    lo = math.floor(m)
    rest = m - lo
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and lo % 2 == 1):
        lo += 1
    return sign * Fraction(lo) * Fraction(2) ** e


def r64(q):
    return round_bits(q, 64)


START = ext(0xf7af7ae1395966ce, 0x3FFB)
STEP = ext(0x83a4ab388b10ce85, 0x3FDA)


def seeded_uniforms(seed, count):
    x, y = seed, START
    out = []
    for _ in range(count):
        while True:
            x = r64(x / y)
            x = r64(y + x)
            x = r64(x - math.floor(x))
            y = r64(y + STEP)
            if x >= Fraction(1, 2):
                break
        out.append(r64(2 * x - 1))
    return out


def build(uniforms):
    fwd = [(v + 1) % 65536 for v in range(65536)]
    inv = [(v - 1) % 65536 for v in range(65536)]
    for i, u in enumerate(uniforms):
        p = round_bits(r64(Fraction(65536 - i) * u), 53)
        c = min(i + math.floor(p), 65535)
        exchange(fwd, inv, i, c)
    return fwd, inv


def exchange(f, r, a, b):
    if a == b:
        return
    if f[b] == a:
        a, b = b, a
    if f[a] == b:
        p, n = r[a], f[b]
        f[p], r[b], f[b], r[a], f[a], r[n] = b, p, a, b, n, a
        return
    pa, na, pb, nb = r[a], f[a], r[b], f[b]
    f[pa] = b; r[na] = b; f[pb] = a; r[nb] = a
    r[b], f[b], r[a], f[a] = pa, na, pb, nb


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for byte in data:
        h ^= byte
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def table_bytes(fwd, inv):
    out = bytearray()
    for v in range(65536):
        out += fwd[v].to_bytes(2, 'little') + inv[v].to_bytes(2, 'little')
    return bytes(out)


def forward_pass(fwd, data):
    n = len(data)
    d = 1
    while d < n:
        for s in range(0, n, 2 * d):
            for i in range(s, min(s + d, n)):
                j = (i + d) % n
                r = fwd[data[i] + 256 * data[j]]
                data[i], data[j] = r & 0xFF, r >> 8
        d *= 2


def inverse_pass(inv, data):
    n = len(data)
    top = 1
    while top < n:
        top *= 2
    d = top // 2
    while d >= 1:
        for g in range((n - 1) // (2 * d) * (2 * d), -1, -2 * d):
            for i in range(min(g + d, n) - 1, g - 1, -1):
                j = (i + d) % n
                r = inv[data[i] + 256 * data[j]]
                data[i], data[j] = r & 0xFF, r >> 8
        d //= 2


def digest(fwd, a, b, whole, data):
    state = bytearray(a * (b + 1))
    block = a * b
    for start in range(0, len(data), block):
        chunk = data[start:start + block]
        state[a:] = chunk + bytes(block - len(chunk))
        if whole:
            forward_pass(fwd, state)
        elif b == 1:
            blk = state[a:]
            forward_pass(fwd, blk)
            for k in range(a):
                state[k] = (state[k] + blk[k]) & 0xFF
        else:
            h = len(state) // 2
            while h >= a:
                for k in range(h):
                    state[k] = fwd[state[k] + 256 * state[k + h]] & 0xFF
                h //= 2
            head = state[:a]
            forward_pass(fwd, head)
            state[:a] = head
    return bytes(state[:a])


if __name__ == '__main__':
    seed = ext(0xD1B54A32D192ED03, 0x3FFE)  # the test's fresh seed
    fwd, inv = build(seeded_uniforms(seed, 65535))
    print('table fnv1a64 0x%016x' % fnv1a64(table_bytes(fwd, inv)))
    print('forward[0..7]', fwd[:8])
    sample = bytes(range(37)) + b'sealed option file'
    print('sum a16 b1   ', digest(fwd, 16, 1, False, sample).hex())
    print('whole a32 b1 ', digest(fwd, 32, 1, True, sample).hex())
    print('fold a16 b3  ', digest(fwd, 16, 3, False, sample).hex())
    print('sum a8 b1    ', digest(fwd, 8, 1, False, sample).hex())
    for n in (8, 256):
        block = bytearray(v & 0xFF for v in range(n))
        forward_pass(fwd, block)
        print('forward %3d   0x%016x' % (n, fnv1a64(block)))
        block = bytearray(v & 0xFF for v in range(n))
        inverse_pass(inv, block)
        print('inverse %3d   0x%016x' % (n, fnv1a64(block)))

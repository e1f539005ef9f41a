#!/usr/bin/env python3
"""WAV files for the plugin's tests, and their comparison bit for bit.

  wav_tool.py make OUT.wav CHANNELS RATE FRAMES SEED
      32-bit float noise and tones with loud and quiet stretches and a
      silent tail (so that filter states decay through the subnormal range).
  wav_tool.py delayed PLUGIN.wav RENDER.wav LATENCY
      The plugin's output is LATENCY frames of exact zeros, then the render's
      output bit for bit, for as many frames as the plugin's file holds.
  wav_tool.py same A.wav B.wav
      Both files hold the same samples bit for bit.
  wav_tool.py padded IN.wav OUT.wav FRAMES
      IN.wav after FRAMES frames of silence.
  wav_tool.py aligned RECORDED.wav RENDER.wav SKIP
      A recording that started at an unknown moment: from its first sample
      that is not zero on, it is the render's output after the first SKIP
      frames, from that output's first sample that is not zero on, bit for
      bit, to the render's end.
"""
import math
import random
import struct
import sys


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            code, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if code == 0xFFFE:
                code = struct.unpack_from("<H", body, 24)[0]
            fmt = (code, channels, rate, bits)
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise SystemExit(f"{path}: no fmt or data chunk")
    code, channels, rate, bits = fmt
    if code != 3 or bits != 32:
        raise SystemExit(f"{path}: not 32-bit float (format {code}, {bits} bits)")
    count = len(samples) // 4
    # The bit patterns, so that comparisons are exact (NaN and -0.0 included).
    words = struct.unpack(f"<{count}I", samples[:count * 4])
    return channels, rate, words


def write_wav(path, channels, rate, values):
    payload = struct.pack(f"<{len(values)}f", *values)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(payload), b"WAVE", b"fmt ", 16, 3,
                         channels, rate, rate * channels * 4, channels * 4, 32, b"data", len(payload))
    with open(path, "wb") as f:
        f.write(header + payload)


def make(path, channels, rate, frames, seed):
    rng = random.Random(seed)
    values = []
    silent_from = frames - min(frames // 4, 3 * rate // 10)
    for i in range(frames):
        t = i / rate
        # Loudness sweeps from quiet to beyond full scale and back.
        level = 0.02 + 1.3 * (0.5 - 0.5 * math.cos(2 * math.pi * t * 1.7))
        for c in range(channels):
            tone = math.sin(2 * math.pi * (55 + 20 * c) * t) + 0.5 * math.sin(2 * math.pi * 3100 * t + c)
            x = level * (0.6 * tone + 0.4 * rng.uniform(-1, 1))
            values.append(0.0 if i >= silent_from else x)
    write_wav(path, channels, rate, values)


def delayed(plugin_path, render_path, latency):
    pc, pr, p = read_wav(plugin_path)
    rc, rr, r = read_wav(render_path)
    if (pc, pr) != (rc, rr):
        raise SystemExit(f"format differs: {pc} ch {pr} Hz against {rc} ch {rr} Hz")
    shift = latency * pc
    if len(p) <= shift or len(p) > len(r):
        raise SystemExit(f"{plugin_path}: {len(p) // pc} frames for a latency of {latency}"
                         f" and {len(r) // rc} rendered frames")
    if any(w != 0 for w in p[:shift]):
        first = next(i for i, w in enumerate(p[:shift]) if w != 0)
        raise SystemExit(f"{plugin_path}: frame {first // pc} of the first {latency} is not silent")
    for i in range(shift, len(p)):
        if p[i] != r[i - shift]:
            frame = (i - shift) // pc
            raise SystemExit(f"{plugin_path}: rendered frame {frame} channel {(i - shift) % pc} differs:"
                             f" {p[i]:08x} against {r[i - shift]:08x}")
    print(f"{plugin_path}: {len(p) // pc - latency} frames after {latency} equal the render")


def same(a_path, b_path):
    a, b = read_wav(a_path), read_wav(b_path)
    if a != b:
        raise SystemExit(f"{a_path} and {b_path} differ")
    print(f"{a_path}: the same as {b_path}")


def padded(in_path, out_path, frames):
    channels, rate, words = read_wav(in_path)
    values = struct.unpack(f"<{len(words)}f", struct.pack(f"<{len(words)}I", *words))
    write_wav(out_path, channels, rate, [0.0] * (frames * channels) + list(values))


def first_sound(words, channels):
    """The first frame with a sample that is not +0.0 or -0.0."""
    for i, w in enumerate(words):
        if w & 0x7FFFFFFF:
            return i // channels
    raise SystemExit("nothing but silence")


def aligned(recorded_path, render_path, skip):
    qc, qr, q = read_wav(recorded_path)
    rc, rr, r = read_wav(render_path)
    if (qc, qr) != (rc, rr):
        raise SystemExit(f"format differs: {qc} ch {qr} Hz against {rc} ch {rr} Hz")
    r = r[skip * rc:]
    q0, r0 = first_sound(q, qc) * qc, first_sound(r, rc) * rc
    want = len(r) - r0
    if len(q) - q0 < want:
        raise SystemExit(f"{recorded_path}: {(len(q) - q0) // qc} frames from the first sound,"
                         f" {want // rc} wanted")
    for i in range(want):
        if q[q0 + i] != r[r0 + i]:
            raise SystemExit(f"{recorded_path}: frame {i // qc} from the first sound, channel {i % qc},"
                             f" differs: {q[q0 + i]:08x} against {r[r0 + i]:08x}")
    print(f"{recorded_path}: {want // rc} frames from the first sound equal the render")


def main(argv):
    if len(argv) == 7 and argv[1] == "make":
        make(argv[2], int(argv[3]), int(argv[4]), int(argv[5]), int(argv[6]))
    elif len(argv) == 5 and argv[1] == "delayed":
        delayed(argv[2], argv[3], int(argv[4]))
    elif len(argv) == 4 and argv[1] == "same":
        same(argv[2], argv[3])
    elif len(argv) == 5 and argv[1] == "padded":
        padded(argv[2], argv[3], int(argv[4]))
    elif len(argv) == 5 and argv[1] == "aligned":
        aligned(argv[2], argv[3], int(argv[4]))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)

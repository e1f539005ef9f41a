#!/usr/bin/env python3
"""The table and the targets of scripts/bench, from the files it collects.

  bench_report.py BENCHMARK_JSON COUNTS_JSON JVM_OUTPUT

BENCHMARK_JSON is Google Benchmark's JSON output (repetitions allowed: the
least disturbed, i.e. smallest, figure of each case is used); COUNTS_JSON maps
"mode channels signal" to instructions per frame; JVM_OUTPUT holds the
"name value" lines of the JVM benchmarks (processAudio, one fit, one sweep
analysis and the whole analyse command).
"""
import json
import re
import sys
from collections import defaultdict

SIGNALS = {0: "music", 1: "clipped", 2: "silence"}
EFFECTS = ["bass", "treble", "spatial", "clarity", "volume", "compressor", "equalizer"]


def best_figures(path):
    best = defaultdict(lambda: float("inf"))
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("run_type") == "iteration" and "error_occurred" not in b:
                best[b["run_name"]] = min(best[b["run_name"]], b["ns_per_frame"])
    return best


def chain_key(kind, ch, rate, frames, sig):
    return f"BM_{kind}/ch:{ch}/rate:{rate}/frames:{frames}/signal:{sig}"


def main(bench_json, counts_json, jvm_output):
    best = best_figures(bench_json)
    with open(counts_json) as f:
        counts = json.load(f)
    with open(jvm_output) as f:
        jvm = dict(line.split() for line in f if line.strip())
    nan = float("nan")

    print("Full chain through AudioProcessor (ns per frame; x = times faster than the literal"
          " transcription / the plain loops; rt = times faster than real time)")
    print(f"{'ch':>2} {'rate':>6} {'frames':>6} {'signal':>8} {'library':>8} {'literal':>8}"
          f" {'plain':>8} {'x lit':>6} {'x plain':>7} {'rt':>6}")
    cases = sorted({tuple(int(v) for v in re.findall(r":(-?\d+)", name))
                    for name in best if name.startswith("BM_Library/")})
    for ch, rate, frames, sig in cases:
        lib = best[chain_key("Library", ch, rate, frames, sig)]
        lit = best.get(chain_key("Literal", ch, rate, frames, sig), nan)
        plain = best.get(chain_key("Plain", ch, rate, frames, sig), nan)
        print(f"{ch:>2} {rate:>6} {frames:>6} {SIGNALS[sig]:>8} {lib:>8.1f} {lit:>8.1f}"
              f" {plain:>8.1f} {lit / lib:>6.1f} {plain / lib:>7.1f} {1e9 / lib / rate:>6.0f}")

    print()
    print("Each effect alone, 480 frames at 48 kHz (ns per frame)")
    print(f"{'effect':>10} " + " ".join(f"{f'{c}ch {s}':>13}" for c in (1, 2) for s in SIGNALS.values()))
    for e, name in enumerate(EFFECTS):
        row = [best.get(f"BM_Effect/effect:{e}/ch:{c}/signal:{s}", nan) for c in (1, 2) for s in SIGNALS]
        print(f"{name:>10} " + " ".join(f"{v:>13.2f}" for v in row))

    print()
    print("Instructions per frame (valgrind --tool=callgrind), 480-frame blocks at 48 kHz, music")
    for ch in (2, 1):
        print(f"  {ch} ch: library {counts[f'library {ch} music']}, plain {counts[f'plain {ch} music']},"
              f" literal {counts[f'literal {ch} music']}, silence after loud input"
              f" {counts[f'library {ch} silence']}")

    print()
    stereo = chain_key("Library", 2, 48000, 480, 0)
    mono = chain_key("Library", 1, 48000, 480, 0)
    native_block = best[stereo] * 480
    jvm_block = float(jvm["java_process_stereo_480"])
    copy_only = float(jvm["java_round_trip_480"])
    # The copy-only call still runs the volume stage (the one effect that
    # ignores the channel count); its native cost comes off to leave the trip.
    volume_block = best["BM_Effect/effect:4/ch:2/signal:0"] * 480
    trip = copy_only - volume_block
    print(f"JVM: processAudio on a 480-frame stereo block {jvm_block:.0f} ns (the native chain alone"
          f" {native_block:.0f} ns); a call that only copies and clips {copy_only:.0f} ns, of which"
          f" the clip is {volume_block:.0f} ns")

    print()
    print("Targets")
    results = []

    def check(ok, text):
        results.append(ok)
        print(f"  [{'ok' if ok else 'MISSED'}] {text}")

    for ch, name, goal in ((2, "stereo", 25), (1, "mono", 18)):
        key = mono if ch == 1 else stereo
        x = best[chain_key("Literal", ch, 48000, 480, 0)] / best[key]
        xp = best[chain_key("Plain", ch, 48000, 480, 0)] / best[key]
        check(x >= goal, f"{name} 48 kHz 480 frames: {x:.1f}x faster than the literal transcription"
              f" (>= {goal}x); {xp:.1f}x faster than the plain loops")
    slowest = min(((best[chain_key("Literal", *case)] / best[chain_key("Library", *case)], case)
                   for case in cases if case[2] >= 256
                   and chain_key("Literal", *case) in best), default=None)
    if slowest:
        x, (ch, rate, frames, sig) = slowest
        check(x >= 15, f"every case with blocks of 256 frames or more at least 15x: the least is"
              f" {x:.1f}x ({ch} ch, {rate} Hz, {frames} frames, {SIGNALS[sig]})")
    instructions = counts["library 2 music"]
    check(instructions < 226, f"stereo: {instructions} instructions per frame (< 226)")
    for ch in (2, 1):
        r = best[chain_key("Library", ch, 48000, 480, 2)] / best[chain_key("Library", ch, 48000, 480, 0)]
        check(r <= 1.5, f"{ch} ch: silence after loud input costs {r:.2f}x music (<= 1.5x)")
    share = trip / jvm_block
    check(share < 0.05, f"JVM round trip (array copies in and out): {trip:.0f} ns,"
          f" {100 * share:.1f} % of the call (< 5 %)")
    fit = float(jvm["fit_seconds"])
    check(fit < 5, f"one fit (examples/phone-speaker.txt, ten bands and volume, 48 kHz): {fit:.2f} s (< 5 s)")
    analysis = float(jvm["measure_seconds"])
    command = float(jvm["measure_command_seconds"])
    check(analysis < 1, f"one analysis of a recorded 10 s sweep at 48 kHz (with the harmonics): {analysis:.2f} s"
          f" (< 1 s); the whole corvassa-measure analyse command {command:.2f} s")
    return 0 if all(results) else 1


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))

#!/usr/bin/env python3
"""scripts/bench capi: runs the C API benchmark (pinned to one core when
taskset is there; BM_Processor and BM_CApi interleaved, the least of nine
repetitions) and the Python one, and prints the overhead per call.
  bench_capi.py BUILD_DIR"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

build = sys.argv[1]
pin = ["taskset", "-c", str(os.cpu_count() - 1)] if shutil.which("taskset") else []
with tempfile.TemporaryDirectory() as tmp:
    out = os.path.join(tmp, "capi.json")
    subprocess.run(pin + [os.path.join(build, "bench", "corvassa_chain_bench"), "--benchmark_min_time=0.2",
                          "--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                          "--benchmark_format=json", f"--benchmark_out={out}", "--benchmark_out_format=json"],
                   check=True, stdout=subprocess.DEVNULL)
    runs = json.load(open(out))["benchmarks"]
best = {}
for run in runs:
    if run.get("run_type") != "iteration":
        continue
    name = run["run_name"]
    best[name] = min(best.get(name, float("inf")), run["ns_per_call"])
print("C API against the processor called directly (ns per call, least of 9):")
print(f"{'case':<16}{'processor':>12}{'C API':>12}{'overhead':>12}")
for channels in (2, 1):
    for frames in (64, 480):
        case = f"ch:{channels}/frames:{frames}"
        direct, api = best[f"BM_Processor/{case}"], best[f"BM_CApi/{case}"]
        print(f"{case:<16}{direct:>12.1f}{api:>12.1f}{100 * (api - direct) / direct:>+11.2f}%")

env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
python = subprocess.run(pin + ["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "..", "bench",
                                                                "python_process_bench.py")],
                        check=True, capture_output=True, text=True, env=env)
p = json.loads(python.stdout)
print(f"Python Chain.process, 480 frames stereo: {p['python_us']:.2f} us per block "
      f"(the same call through ctypes alone {p['ctypes_us']:.2f} us, "
      f"the block copy {p['copy_us']:.2f} us; Python's own cost {p['python_overhead_us']:.2f} us)")

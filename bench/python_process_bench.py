"""Python's Chain.process per 480-frame stereo block against the C call it
makes, in microseconds per call (the least of several rounds).

  PYTHONPATH=build/python python3 bench/python_process_bench.py
"""
import ctypes
import json
import sys
import timeit

import numpy as np

import corvassa

FRAMES, CHANNELS, RATE = 480, 2, 48000


def main():
    rounds, calls = 7, 4000
    rng = np.random.default_rng(1)
    block = (rng.uniform(-0.5, 0.5, (FRAMES, CHANNELS))).astype(np.float32)
    chain = corvassa.Chain()
    chain.prepare(CHANNELS, FRAMES)
    work = block.copy()

    def python_call():
        work[:] = block
        chain.process(work, RATE)

    lib = corvassa._lib
    handle = chain._handle
    address = work.ctypes.data

    def c_call():
        work[:] = block
        lib.corvassa_chain_process(handle, address, FRAMES, CHANNELS, RATE)

    def copy_only():
        work[:] = block

    def best(fn):
        return min(timeit.repeat(fn, number=calls, repeat=rounds)) / calls * 1e6

    result = {"python_us": best(python_call), "ctypes_us": best(c_call), "copy_us": best(copy_only)}
    result["python_overhead_us"] = result["python_us"] - result["ctypes_us"]
    json.dump(result, sys.stdout)
    print()


if __name__ == "__main__":
    main()

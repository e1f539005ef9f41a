"""The Python package against corvassa-render, bit for bit, and its refusals.

Run by ctest (tests/capi/CMakeLists.txt) as /usr/bin/python3 -m pytest with
build/python on PYTHONPATH and CORVASSA_RENDER naming build/bin/corvassa-render.
"""
import os
import subprocess
import sys

import numpy as np
import pytest

import corvassa

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "lv2"))
import wav_tool  # noqa: E402  (the WAV reading and signals of the plugin's tests)

RENDER = os.environ.get("CORVASSA_RENDER")
WARM = os.path.join(ROOT, "examples", "warm.conf")
WARM_PAD = os.path.join(ROOT, "examples", "warm-pad.conf")


def signal(channels, frames, seed, rate=48000, tmp=None):
    """The plugin tests' signal (tones, noise, a silent tail) as (frames, channels)."""
    path = os.path.join(tmp, f"in-{channels}-{frames}-{seed}.wav")
    wav_tool.make(path, channels, rate, frames, seed)
    _, _, words = wav_tool.read_wav(path)
    return path, np.array(words, dtype=np.uint32).view(np.float32).reshape(frames, channels)


def render_tool(tmp, wav, config, device, block):
    out = os.path.join(tmp, "out.wav")
    command = [RENDER, "-q", "--block", str(block), "--device", device]
    if config:
        command += ["--config", config]
    subprocess.run(command + [wav, out], check=True, stderr=subprocess.DEVNULL)
    channels, _, words = wav_tool.read_wav(out)
    return np.array(words, dtype=np.uint32).reshape(-1, channels)


def bits(samples):
    return np.ascontiguousarray(samples).view(np.uint32)


@pytest.mark.skipif(not RENDER, reason="CORVASSA_RENDER names no corvassa-render")
@pytest.mark.parametrize("channels, rate, config, device, block", [
    (2, 48000, WARM, "", 480),
    (1, 44100, WARM_PAD, "MiPad 6", 256),
    (2, 32000, None, "", 333),
    (3, 48000, WARM, "", 64),
])
def test_render_gives_corvassa_renders_bits(tmp_path, channels, rate, config, device, block):
    wav, x = signal(channels, 30000, channels + block, rate, str(tmp_path))
    expected = render_tool(str(tmp_path), wav, config, device, block)
    got = corvassa.render(x, rate, config=config, device=device, block=block)
    assert got is not x and got.shape == x.shape and got.dtype == np.float32
    assert np.array_equal(bits(got), expected)
    # Chain.process block by block on a 1-D array gives the same for mono.
    if channels == 1:
        chain = corvassa.Chain(device, config)
        mono = x[:, 0].copy()
        for start in range(0, len(mono), block):
            chain.process(mono[start:start + block], rate)
        assert np.array_equal(bits(mono), expected[:, 0])


def test_process_runs_in_place_and_returns_the_array():
    x = np.full((480, 2), 0.25, dtype=np.float32)
    before = x.copy()
    assert corvassa.Chain().process(x, 48000) is x
    assert not np.array_equal(x, before)
    flat = before[:, 0].copy()
    column = before[:, :1].copy()
    corvassa.Chain().process(flat, 48000)
    corvassa.Chain().process(column, 48000)
    assert np.array_equal(bits(flat), bits(column[:, 0]))


@pytest.mark.parametrize("make, error, words", [
    (lambda: np.zeros((64, 2), dtype=np.float64), TypeError, "float32"),
    (lambda: np.zeros((64, 2), dtype=np.int16), TypeError, "float32"),
    (lambda: np.zeros((64, 2), dtype=">f4"), TypeError, "native"),
    (lambda: [0.0] * 64, TypeError, "numpy array"),
    (lambda: np.zeros((2, 64), dtype=np.float32).T, ValueError, "C-contiguous"),
    (lambda: np.zeros(128, dtype=np.float32)[::2], ValueError, "C-contiguous"),
    (lambda: np.zeros((4, 4, 2), dtype=np.float32), ValueError, "shape"),
    (lambda: np.zeros((64, 0), dtype=np.float32), ValueError, "channel"),
])
def test_process_refuses_what_it_cannot_run_in_place(make, error, words):
    chain = corvassa.Chain()
    samples = make()
    with pytest.raises(error, match=words):
        chain.process(samples, 48000)


def test_process_refuses_read_only_arrays_and_bad_rates():
    chain = corvassa.Chain()
    frozen = np.zeros(64, dtype=np.float32)
    frozen.flags.writeable = False
    with pytest.raises(ValueError, match="writeable"):
        chain.process(frozen, 48000)
    x = np.full(64, 0.5, dtype=np.float32)
    for rate, error in ((0, ValueError), (-1, ValueError), (2**31, ValueError), (48000.0, TypeError),
                        (True, TypeError)):
        with pytest.raises(error):
            chain.process(x, rate)
    assert np.all(x == 0.5), "a refused call changed the samples"


def test_values_by_key():
    chain = corvassa.Chain()
    assert list(chain.values) == list(corvassa.VALUE_KEYS)
    assert set(chain.values.values()) == {2.0}
    chain.set_values({"clarity": 0.75, "eq4": 1.25})
    values = chain.values
    assert values["clarity"] == 0.75 and values["eq4"] == 1.25 and values["bass_boost"] == 2.0
    with pytest.raises(KeyError, match="Bass_boost"):
        chain.set_values({"Bass_boost": 1.0})
    assert chain.values == values


def test_set_values_is_update_audio_params_and_config_files_are_load_config(tmp_path):
    # The file's values set one by one give the file's bits.
    x = signal(2, 6000, 9, tmp=str(tmp_path))[1]
    by_file = corvassa.render(x, 48000, config=WARM)
    chain = corvassa.Chain()
    chain.set_values(corvassa.Chain(config=WARM).values)
    by_values = x.copy()
    for start in range(0, len(x), 480):
        chain.process(by_values[start:start + 480], 48000)
    assert np.array_equal(bits(by_values), bits(by_file))


def test_unreadable_configuration_files(tmp_path):
    chain = corvassa.Chain()
    assert chain.load_config(tmp_path / "missing.conf") is False
    assert chain.load_config(str(tmp_path)) is False
    assert set(chain.values.values()) == {2.0}
    assert chain.load_config(WARM) is True
    with pytest.raises(OSError, match="missing.conf"):
        corvassa.Chain(config=tmp_path / "missing.conf")


def test_two_chains_keep_their_own_states(tmp_path):
    x = signal(2, 9600, 11, tmp=str(tmp_path))[1]
    alone = [corvassa.render(x, 48000, config=WARM), corvassa.render(x, 48000, device="Pad")]
    chains = [corvassa.Chain(config=WARM), corvassa.Chain(device="Pad")]
    outs = [x.copy(), x.copy()]
    for start in range(0, len(x), 480):
        for chain, out in zip(chains, outs):
            chain.process(out[start:start + 480], 48000)
    assert np.array_equal(bits(outs[0]), bits(alone[0]))
    assert np.array_equal(bits(outs[1]), bits(alone[1]))


def test_prepare_bounds_and_a_closed_chain():
    chain = corvassa.Chain()
    chain.prepare(2, 64)
    chain.process(np.zeros((64, 2), dtype=np.float32), 48000)
    with pytest.raises(ValueError, match="invalid argument"):
        chain.process(np.zeros((65, 2), dtype=np.float32), 48000)
    chain.close()
    with pytest.raises(ValueError, match="closed"):
        chain.process(np.zeros(4, dtype=np.float32), 48000)
    assert corvassa.version().count(".") == 2

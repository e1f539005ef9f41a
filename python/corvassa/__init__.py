"""The Corvassa chain from Python: ctypes over libcorvassa_chain.so, numpy only.

    import corvassa
    chain = corvassa.Chain(device="", config="examples/warm.conf")
    chain.process(block, 48000)          # float32, (frames,) or (frames, channels), in place
    out = corvassa.render(samples, 48000, config="examples/warm.conf", block=480)

Each Chain owns its values and filter states; use one from one thread at a
time. The output is the library's to the bit: corvassa.render gives what
corvassa-render --block N writes.
"""

import ctypes
import os

import numpy as np

from ._library import load as _load

__all__ = ["Chain", "render", "VALUE_KEYS", "version"]

_lib = _load()

_lib.corvassa_chain_create.argtypes = [ctypes.c_char_p]
_lib.corvassa_chain_create.restype = ctypes.c_void_p
_lib.corvassa_chain_destroy.argtypes = [ctypes.c_void_p]
_lib.corvassa_chain_destroy.restype = None
_lib.corvassa_chain_load_config.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
_lib.corvassa_chain_load_config.restype = ctypes.c_int
_Values = ctypes.c_float * 16
_lib.corvassa_chain_set_values.argtypes = [ctypes.c_void_p, _Values]
_lib.corvassa_chain_set_values.restype = ctypes.c_int
_lib.corvassa_chain_get_values.argtypes = [ctypes.c_void_p, _Values]
_lib.corvassa_chain_get_values.restype = ctypes.c_int
_lib.corvassa_chain_prepare.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32]
_lib.corvassa_chain_prepare.restype = ctypes.c_int
_lib.corvassa_chain_process.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32,
                                        ctypes.c_int32, ctypes.c_int32]
_lib.corvassa_chain_process.restype = ctypes.c_int
_lib.corvassa_value_key.argtypes = [ctypes.c_int]
_lib.corvassa_value_key.restype = ctypes.c_char_p
_lib.corvassa_status_text.argtypes = [ctypes.c_int]
_lib.corvassa_status_text.restype = ctypes.c_char_p
_lib.corvassa_version.argtypes = []
_lib.corvassa_version.restype = ctypes.c_char_p

_OK, _ERROR_ARGUMENT, _ERROR_MEMORY, _ERROR_FILE = 0, -1, -2, -3
_INT32_MAX = 2**31 - 1

#: The sixteen value keys, in the library's order (bass_boost .. eq10).
VALUE_KEYS = tuple(_lib.corvassa_value_key(i).decode() for i in range(16))


def version():
    """The library's version, "MAJOR.MINOR.PATCH"."""
    return _lib.corvassa_version().decode()


def _check(status, what):
    if status == _OK:
        return
    text = _lib.corvassa_status_text(status).decode()
    if status == _ERROR_MEMORY:
        raise MemoryError(f"{what}: {text}")
    raise ValueError(f"{what}: {text}")


def _path_bytes(path):
    return os.fsencode(os.fspath(path))


def _block_shape(samples):
    """(frames, channels) of an array process can run in place, or raises."""
    if not isinstance(samples, np.ndarray):
        raise TypeError(f"samples must be a numpy array, not {type(samples).__name__}")
    if samples.dtype != np.float32 or not samples.dtype.isnative:
        raise TypeError(f"samples must be native float32, not {samples.dtype}")
    if samples.ndim not in (1, 2):
        raise ValueError(f"samples must have shape (frames,) or (frames, channels), not {samples.shape}")
    if not samples.flags.c_contiguous:
        raise ValueError("samples must be C-contiguous (interleaved frames)")
    if not samples.flags.writeable:
        raise ValueError("samples must be writeable: they are processed in place")
    frames = samples.shape[0]
    channels = 1 if samples.ndim == 1 else samples.shape[1]
    if channels < 1:
        raise ValueError("samples must have at least one channel")
    if frames * channels > _INT32_MAX:
        raise ValueError(f"a block of {frames * channels} samples is more than one call takes")
    return frames, channels


def _sample_rate(sample_rate):
    if isinstance(sample_rate, bool) or not isinstance(sample_rate, (int, np.integer)):
        raise TypeError(f"sample_rate must be an integer, not {type(sample_rate).__name__}")
    if not 1 <= sample_rate <= _INT32_MAX:
        raise ValueError(f"sample_rate must be 1 .. {_INT32_MAX}, not {sample_rate}")
    return int(sample_rate)


class Chain:
    """One chain with its own values and states.

    Built with the raw defaults (every value 2.0, unmapped), as a processor
    whose configuration file did not open; with config, that file is then
    read as loadConfig reads it (OSError if it cannot be). "Pad" in device
    selects the tablet factors.
    """

    def __init__(self, device="", config=None):
        if not isinstance(device, str):
            raise TypeError(f"device must be a str, not {type(device).__name__}")
        self._handle = _lib.corvassa_chain_create(device.encode("utf-8", "surrogateescape"))
        if not self._handle:
            raise MemoryError("corvassa_chain_create: out of memory")
        if config is not None and not self.load_config(config):
            self.close()
            raise OSError(f"cannot read the configuration file {os.fspath(config)!r}")

    def close(self):
        """Frees the chain now; it cannot be used afterwards."""
        handle, self._handle = getattr(self, "_handle", None), None
        if handle:
            _lib.corvassa_chain_destroy(handle)

    def __del__(self):
        self.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _live(self):
        if not self._handle:
            raise ValueError("the chain is closed")
        return self._handle

    def load_config(self, path):
        """Reads a configuration file (keys it does not name keep their
        values); False, with the library's log line and nothing applied,
        when it cannot be read."""
        status = _lib.corvassa_chain_load_config(self._live(), _path_bytes(path))
        if status == _ERROR_FILE:
            return False
        _check(status, "load_config")
        return True

    @property
    def values(self):
        """The sixteen values by key, as set or read (before mapping)."""
        raw = _Values()
        _check(_lib.corvassa_chain_get_values(self._live(), raw), "get_values")
        return dict(zip(VALUE_KEYS, (float(v) for v in raw)))

    def set_values(self, mapping):
        """Sets values by key (the others keep theirs) and passes all
        sixteen through the mappings, as updateAudioParams does."""
        unknown = [k for k in mapping if k not in VALUE_KEYS]
        if unknown:
            raise KeyError(f"unknown value keys {unknown}; known: {', '.join(VALUE_KEYS)}")
        merged = self.values
        merged.update({k: float(v) for k, v in mapping.items()})
        raw = _Values(*(merged[k] for k in VALUE_KEYS))
        _check(_lib.corvassa_chain_set_values(self._live(), raw), "set_values")

    def prepare(self, channels, max_frames):
        """Reserves what blocks up to this size need; larger ones are then
        refused (the output does not depend on it)."""
        _check(_lib.corvassa_chain_prepare(self._live(), int(channels), int(max_frames)), "prepare")

    def process(self, samples, sample_rate):
        """Runs samples (float32, (frames,) or (frames, channels),
        C-contiguous, writeable) through the chain in place as one block and
        returns them."""
        frames, channels = _block_shape(samples)
        rate = _sample_rate(sample_rate)
        status = _lib.corvassa_chain_process(self._live(), samples.ctypes.data, frames, channels, rate)
        _check(status, "process")
        return samples


def render(samples, sample_rate, config=None, device="", block=480):
    """A new array: samples (float32, (frames,) or (frames, channels)) run
    through a fresh chain in blocks of block frames, the last one shorter,
    as corvassa-render --config CONFIG --device DEVICE --block BLOCK does."""
    if not isinstance(samples, np.ndarray):
        raise TypeError(f"samples must be a numpy array, not {type(samples).__name__}")
    if samples.dtype != np.float32:
        raise TypeError(f"samples must be float32, not {samples.dtype}")
    if isinstance(block, bool) or not isinstance(block, (int, np.integer)) or block < 1:
        raise ValueError(f"block must be a positive integer, not {block!r}")
    out = np.array(samples, dtype=np.float32, order="C", copy=True)
    frames, channels = _block_shape(out)
    rate = _sample_rate(sample_rate)
    block = int(min(block, max(frames, 1)))
    with Chain(device, config) as chain:
        chain.prepare(channels, block)
        flat = out.reshape(frames, channels)
        for start in range(0, frames, block):
            chain.process(flat[start:start + block], rate)
    return out

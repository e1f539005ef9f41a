"""Finds libcorvassa_chain.so.1: $CORVASSA_CHAIN_LIBRARY if set, else where
the build or `cmake --install` put it (written beside this file as
_location.py), else wherever the dynamic loader finds it."""

import ctypes
import os

SONAME = "libcorvassa_chain.so.1"


def load():
    path = os.environ.get("CORVASSA_CHAIN_LIBRARY")
    if not path:
        try:
            from ._location import LIBRARY
        except ImportError:
            LIBRARY = None
        if LIBRARY:
            path = os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY)
    return ctypes.CDLL(path or SONAME)

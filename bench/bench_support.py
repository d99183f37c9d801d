"""Helpers shared by the Python benchmark scripts: data, machine, memory."""

import os
import platform

MODELS = ("fuzzy", "default", "ic", "distrib")


def circle(n_rows, seed):
    """The circle problem: points uniform in the unit square, class 1 inside the centred circle of area 1/2."""
    import numpy as np

    rng = np.random.RandomState(seed)
    X = rng.uniform(0.0, 1.0, size=(n_rows, 2))
    y = (((X - 0.5) ** 2).sum(axis=1) < 0.5 / np.pi).astype(int)
    return X, y


def machine():
    """One line naming the processor, its cores and the Python stack."""
    import numpy as np
    import sklearn

    cpu = platform.processor() or "unknown processor"
    try:
        with open("/proc/cpuinfo") as info:
            cpu = next(line.split(":", 1)[1].strip() for line in info if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return (f"{cpu}, {os.cpu_count()} logical cores; Python {platform.python_version()}, "
            f"NumPy {np.__version__}, scikit-learn {sklearn.__version__}")


def _status_mb(key):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def resident_mb():
    """Current resident set size of this process in MB (Linux)."""
    return _status_mb("VmRSS")


def peak_resident_mb():
    """Peak resident set size in MB since the start or the last reset_peak_resident (Linux)."""
    return _status_mb("VmHWM")


def reset_peak_resident():
    """Sets the peak resident size to the current one; False when the system refuses."""
    try:
        with open("/proc/self/clear_refs", "w") as clear:
            clear.write("5\n")
        return True
    except OSError:
        return False

"""Peak resident memory of ArtmapClassifier with 5 voters fit on 1000 rows of 784 features.

Run with the package on the path, e.g.
    PYTHONPATH=build/default/python/package python3 bench/python_memory.py
"""

import numpy as np

from artmap import ArtmapClassifier
from bench_support import machine, peak_resident_mb, reset_peak_resident, resident_mb

N_ROWS, N_FEATURES, N_CLASSES, N_VOTERS = 1000, 784, 10, 5


def main():
    rng = np.random.RandomState(0)
    X = rng.uniform(0.0, 1.0, size=(N_ROWS, N_FEATURES)).astype(np.float32)
    y = rng.randint(0, N_CLASSES, size=N_ROWS)
    clf = ArtmapClassifier(n_voters=N_VOTERS, random_state=0)
    before = resident_mb()
    reset = reset_peak_resident()
    clf.fit(X, y)
    peak = peak_resident_mb()
    after = resident_mb()
    print(machine())
    print(f"ArtmapClassifier(n_voters={N_VOTERS}) fit on {N_ROWS} x {N_FEATURES} "
          f"(nodes per voter: {clf.n_nodes_.tolist()})")
    print(f"resident before fit {before:.1f} MB; peak during fit {peak:.1f} MB "
          f"(+{peak - before:.1f}); after fit {after:.1f} MB (+{after - before:.1f})"
          + ("" if reset else "; the peak counts from the process start (clear_refs refused)"))


if __name__ == "__main__":
    main()

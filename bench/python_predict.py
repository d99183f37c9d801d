"""Prediction speed of ArtmapClassifier beside scikit-learn's SVC and 1-nearest-neighbour, in one run.

Not a test: run it by hand on the package of a build tree, for instance
    PYTHONPATH=build/default/python/package python3 bench/python_predict.py
The problem is the circle: points of the unit square, labelled by whether they lie within a
radius of its centre. Figures are medians of repeated calls.
"""
import argparse
import statistics
import time

import numpy as np
from sklearn.neighbors import KNeighborsClassifier
from sklearn.svm import SVC

from artmap import ArtmapClassifier


def circle(rows, rng):
    X = rng.random((rows, 2))
    return X, ((X - 0.5) ** 2).sum(axis=1) < 0.1


def median_seconds(call, repeats):
    call()
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--train", type=int, default=10_000, help="training rows (default 10000)")
    parser.add_argument("--rows", type=int, default=100_000, help="rows of the large predict (default 100000)")
    parser.add_argument("--voters", type=int, default=1, help="ArtmapClassifier n_voters (default 1)")
    args = parser.parse_args()
    rng = np.random.default_rng(0)
    X, y = circle(args.train, rng)
    big, _ = circle(args.rows, rng)
    one = big[:1]
    svc = SVC().fit(X, y)
    knn = KNeighborsClassifier(1).fit(X, y)
    clf = ArtmapClassifier(n_voters=args.voters, random_state=0).fit(X, y)

    svc_one = median_seconds(lambda: svc.predict(one), 2000)
    knn_big = median_seconds(lambda: knn.predict(big), 3)
    print(f"one-row predict: SVC {svc_one * 1e6:.1f} us")
    print(f"{args.rows}-row predict: KNeighborsClassifier(1) {knn_big:.3f} s")
    for n_jobs in (1, -1):
        clf.set_params(n_jobs=n_jobs)
        artmap_one = median_seconds(lambda: clf.predict(one), 2000)
        artmap_big = median_seconds(lambda: clf.predict(big), 5)
        print(f"n_jobs={n_jobs}: one-row predict {artmap_one * 1e6:.1f} us ({artmap_one / svc_one:.2f}x SVC); "
              f"{args.rows}-row predict {artmap_big:.4f} s ({knn_big / artmap_big:.0f}x faster than kNN)")


if __name__ == "__main__":
    main()

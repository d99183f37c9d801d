"""Prediction speed of ArtmapClassifier against scikit-learn peers on the circle problem, in one run.

- One-row predict: the median time of a predict call on a single row (input
  validation included), for ArtmapClassifier and SVC(rbf), both fit on the same rows.
- Large predict: one predict over many rows, for ArtmapClassifier and
  KNeighborsClassifier(1), both fit on the same rows.
ArtmapClassifier runs as constructed and, where the installed package has the
n_jobs parameter, again with n_jobs=-1 (all cores).

Run with the package on the path, e.g.
    PYTHONPATH=build/default/python/package python3 bench/predict_speed.py
"""

import argparse
import time

import numpy as np
from sklearn.neighbors import KNeighborsClassifier
from sklearn.svm import SVC

from artmap import ArtmapClassifier
from bench_support import MODELS, circle, machine



def one_row_seconds(estimator, X, calls):
    """Median seconds of predict on one row, over `calls` calls on successive rows."""
    times = np.empty(calls)
    for call in range(calls):
        row = X[call % len(X)][np.newaxis, :]
        start = time.perf_counter()
        estimator.predict(row)
        times[call] = time.perf_counter() - start
    return float(np.median(times))


def batch_seconds(estimator, X, repeats):
    """Best of `repeats` timings of one predict over all of X."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        estimator.predict(X)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--fit-rows", type=int, default=10000, help="rows every classifier is fit on (default 10000)")
    parser.add_argument("--predict-rows", type=int, default=100000, help="rows of the large predict (default 100000)")
    parser.add_argument("--calls", type=int, default=2000, help="one-row predict calls timed (default 2000)")
    parser.add_argument("--repeats", type=int, default=3, help="timings of the large predict, best kept (default 3)")
    args = parser.parse_args()

    X_fit, y_fit = circle(args.fit_rows, seed=1)
    X_new, _ = circle(args.predict_rows, seed=2)
    svc = SVC(kernel="rbf").fit(X_fit, y_fit)
    knn = KNeighborsClassifier(1).fit(X_fit, y_fit)
    svc_one = one_row_seconds(svc, X_new, args.calls)
    knn_batch = batch_seconds(knn, X_new, args.repeats)

    print(machine())
    print(f"circle problem: every classifier fit on {args.fit_rows} rows; one-row predict: median of {args.calls} "
          f"calls; large predict: {args.predict_rows} rows, best of {args.repeats}")
    print(f"{'classifier':<26} {'one row (us)':>12} {'x SVC':>7} {'large (ms)':>11} {'kNN / this':>11}")
    print(f"{'SVC(rbf)':<26} {1e6 * svc_one:12.1f} {1.0:7.2f} {'':>11} {'':>11}")
    print(f"{'kNN(1)':<26} {'':>12} {'':>7} {1e3 * knn_batch:11.1f} {1.0:11.1f}")
    job_settings = [{}]
    if "n_jobs" in ArtmapClassifier().get_params():
        job_settings.append({"n_jobs": -1})
    for model in MODELS:
        for jobs in job_settings:
            clf = ArtmapClassifier(model=model, random_state=0, **jobs).fit(X_fit, y_fit)
            one = one_row_seconds(clf, X_new, args.calls)
            batch = batch_seconds(clf, X_new, args.repeats)
            name = " ".join(["artmap", model] + [f"{key}={value}" for key, value in jobs.items()])
            print(f"{name:<26} {1e6 * one:12.1f} {one / svc_one:7.2f} {1e3 * batch:11.1f} {knn_batch / batch:11.1f}")
    if len(job_settings) == 1:
        print("(this ArtmapClassifier has no n_jobs parameter: all-core figures skipped)")


if __name__ == "__main__":
    main()

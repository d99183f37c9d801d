"""Rows per second of artmap.dask's fit and predict on local clusters of 1, 2, 3 and 4 workers, beside the
local estimator, in one run, on the circle problem.

- local: ArtmapClassifier.fit and predict on the whole array, with n_jobs=1 and with n_jobs=-1.
- dask, W workers: a LocalCluster of W worker processes of one thread each; X and y as Dask arrays in
  partitions of --partition rows, persisted on the workers before the timings; artmap.dask.fit (its
  voters' chains side by side) and artmap.dask.predict(...).compute() over the same rows.
Each timing is the median of --repeats. The run checks that every cluster's model is byte for byte the
local fit in artmap.dask's order (artmap.dask.local_fit) and its predictions the local ones.

Run with the package on the path, e.g.
    PYTHONPATH=build/default/python/package python3 bench/dask_speed.py
"""

import argparse
import os
import tempfile
import time
import warnings

import dask.array as da
import numpy as np
from distributed import Client, LocalCluster

import artmap.dask
from artmap import ArtmapClassifier
from bench_support import circle, machine


def median_seconds(run, repeats):
    """Median wall time of run() over repeats calls, and the last call's result."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - start)
    return float(np.median(times)), result


def model_bytes(estimator):
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "model")
        estimator.save_model(path)
        with open(path, "rb") as model:
            return model.read()


def row(name, n_rows, fit_seconds, predict_seconds, same):
    print(f"{name:<22} {fit_seconds:8.2f} {n_rows / fit_seconds:12,.0f} {predict_seconds:10.3f} "
          f"{n_rows / predict_seconds:14,.0f}  {same}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rows", type=int, default=300_000, help="rows fit and predicted (default 300000)")
    parser.add_argument("--partition", type=int, default=10_000, help="rows per partition (default 10000)")
    parser.add_argument("--voters", type=int, default=4, help="n_voters (default 4)")
    parser.add_argument("--rho-bar", type=float, default=0.95, help="rho_bar (default 0.95)")
    parser.add_argument("--workers", default="1,2,3,4", help="cluster sizes, a comma list (default 1,2,3,4)")
    parser.add_argument("--repeats", type=int, default=3, help="timings per cell, median kept (default 3)")
    args = parser.parse_args()
    warnings.filterwarnings("ignore", category=DeprecationWarning)

    X, y = circle(args.rows, seed=1)
    params = dict(n_voters=args.voters, rho_bar=args.rho_bar, random_state=0)
    lengths = [len(part) for part in np.array_split(np.arange(args.rows), range(args.partition, args.rows,
                                                                                 args.partition))]
    print(machine())
    print(f"circle problem, {args.rows} rows in {len(lengths)} partitions of {args.partition}; "
          f"ArtmapClassifier({', '.join(f'{k}={v!r}' for k, v in params.items())}); median of {args.repeats}")
    print(f"{'':<22} {'fit s':>8} {'fit rows/s':>12} {'predict s':>10} {'predict rows/s':>14}  same as local")
    for n_jobs in (1, -1):
        estimator = ArtmapClassifier(**params, n_jobs=n_jobs)
        fit_seconds, _ = median_seconds(lambda: estimator.fit(X, y), args.repeats)
        predict_seconds, _ = median_seconds(lambda: estimator.predict(X), args.repeats)
        row(f"local, n_jobs={n_jobs}", args.rows, fit_seconds, predict_seconds, "-")

    reference = artmap.dask.local_fit(ArtmapClassifier(**params), X, y, lengths)
    expected_model, expected_labels = model_bytes(reference), reference.predict(X)
    for workers in (int(count) for count in args.workers.split(",")):
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)
        with cluster, Client(cluster) as client:
            X_parts = da.from_array(X, chunks=(tuple(lengths), 2))
            y_parts = da.from_array(y, chunks=(tuple(lengths),))
            X_parts, y_parts = client.persist([X_parts, y_parts])
            client.wait_for_workers(workers)
            fit_seconds, fitted = median_seconds(
                lambda: artmap.dask.fit(ArtmapClassifier(**params), X_parts, y_parts), args.repeats)
            predict_seconds, labels = median_seconds(
                lambda: artmap.dask.predict(fitted, X_parts).compute(), args.repeats)
            same = model_bytes(fitted) == expected_model and np.array_equal(labels, expected_labels)
        row(f"dask, {workers} worker{'s' if workers > 1 else ''}", args.rows, fit_seconds, predict_seconds, same)


if __name__ == "__main__":
    main()

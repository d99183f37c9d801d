"""Scores a large array chunk by chunk with Dask, with one trained ARTMAP classifier.

A trained network is small, so batch scoring scales out: artmap.dask.predict sends
the estimator to every worker once and lets each score its own chunks of rows.

    python3 dask_scoring.py                                # threads of this process
    python3 dask_scoring.py --local-cluster 4              # 4 worker processes on this machine
    python3 dask_scoring.py --scheduler tcp://HOST:8786    # a running dask.distributed cluster
"""
import argparse
import time

import dask.array as da
from sklearn.datasets import make_classification

import artmap.dask
from artmap import ArtmapClassifier

FEATURES = 8


def train_classifier(seed=0):
    """An ARTMAP classifier trained on 2000 rows of a synthetic three-class problem."""
    X, y = make_classification(
        n_samples=2000, n_features=FEATURES, n_informative=6, n_classes=3, random_state=seed
    )
    return ArtmapClassifier(n_voters=3, random_state=seed).fit(X, y)


def rows_to_score(n_rows, chunk_rows, seed=1):
    """A dask array of n_rows rows in chunks of chunk_rows, never held in memory at once."""
    return da.random.RandomState(seed).normal(size=(n_rows, FEATURES), chunks=(chunk_rows, FEATURES))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rows", type=int, default=2_000_000, help="rows to score (default 2000000)")
    parser.add_argument("--chunk", type=int, default=100_000, help="rows per chunk (default 100000)")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="address of a dask.distributed scheduler")
    where.add_argument("--local-cluster", type=int, metavar="WORKERS", help="start a cluster on this machine")
    args = parser.parse_args()

    client = None
    if args.scheduler or args.local_cluster:
        from dask.distributed import Client, LocalCluster

        if args.scheduler:
            client = Client(args.scheduler)
        else:
            client = Client(LocalCluster(n_workers=args.local_cluster, threads_per_worker=1, dashboard_address=None))
        print(f"cluster: {len(client.scheduler_info()['workers'])} workers")

    estimator = train_classifier()
    X = rows_to_score(args.rows, args.chunk)
    start = time.perf_counter()
    labels = artmap.dask.predict(estimator, X).compute()
    seconds = time.perf_counter() - start
    print(f"scored {args.rows} rows in {X.numblocks[0]} chunks in {seconds:.2f} s "
          f"({args.rows / seconds:,.0f} rows/s)")

    # The first chunk again, in one call here: the same labels.
    first = X.blocks[0].compute()
    same = (estimator.predict(first) == labels[: len(first)]).all()
    print(f"first chunk equals one local call: {same}")
    if client is not None:
        client.close()


if __name__ == "__main__":
    main()

"""Chunked scoring with Dask (examples/dask_scoring.py) gives the labels of one call."""
import sys
from pathlib import Path

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "examples"))
import dask_scoring  # noqa: E402


@pytest.fixture(scope="module")
def estimator():
    return dask_scoring.train_classifier()


@pytest.fixture(scope="module")
def rows():
    # Uneven chunks: the last one is shorter.
    return dask_scoring.rows_to_score(60_000, 7_000)


def test_threads_score_chunks_as_one_call_does(estimator, rows):
    labels = dask_scoring.predict_in_chunks(estimator, rows)
    assert labels.numblocks == (9,)
    np.testing.assert_array_equal(labels.compute(scheduler="threads"), estimator.predict(rows.compute()))


@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_a_distributed_cluster_scores_chunks_as_one_call_does(estimator, rows):
    distributed = pytest.importorskip("dask.distributed")
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=2, processes=True, dashboard_address=None, host="127.0.0.1"
    )
    with cluster, distributed.Client(cluster) as client:
        labels = dask_scoring.predict_in_chunks(estimator, rows, client).compute()
        estimator_arrived = client.run(lambda: "artmap" in sys.modules)
    assert list(estimator_arrived.values()) == [True, True]
    np.testing.assert_array_equal(labels, estimator.predict(rows.compute()))

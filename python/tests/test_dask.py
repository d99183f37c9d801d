"""artmap.dask on a local cluster of worker processes: the fit, scores and searches of one machine."""
import collections
import os
import signal
import threading
import time

import numpy as np
import pytest
from sklearn.model_selection import GridSearchCV, StratifiedKFold

from artmap import ArtmapClassifier

da = pytest.importorskip("dask.array")
dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed", reason="dask.distributed (python3-distributed) is not installed")
import artmap.dask as artmap_dask  # noqa: E402

pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


@pytest.fixture(scope="module")
def client():
    # Without the scheduler's memory manager, which drops copies of results that no task waits for
    # (the scattered model's among them) at times of its own.
    import dask

    with dask.config.set({"distributed.scheduler.active-memory-manager.start": False}):
        cluster = distributed.LocalCluster(
            n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None, host="127.0.0.1"
        )
    with cluster, distributed.Client(cluster) as client:
        yield client


def model_bytes(estimator, tmp_path, name="model"):
    path = tmp_path / name
    estimator.save_model(path)
    return path.read_bytes()


def chunked(X, y, lengths):
    return da.from_array(X, chunks=(tuple(lengths), X.shape[1])), da.from_array(y, chunks=(tuple(lengths),))


@pytest.fixture(scope="module")
def tied_rows(tied):
    """The tied parts over and over: fuzzy and distrib networks then learn by their draws."""
    X1, y1, X2, y2 = tied
    return np.vstack([X1, X2] * 4), np.concatenate([y1, y2] * 4)


# (parameters, partition lengths, data): the data's tied rows make the draws matter.
FIT_CASES = [
    (dict(shuffle=False), (150, 150, 100), "blobs"),
    (dict(shuffle=False, model="fuzzy", rho_bar=0.5), (6, 13, 5, 0, 24), "tied"),
    (dict(shuffle=False, model="distrib", rho_bar=0.5, epochs=2), (12, 12, 12, 12), "tied"),
    (dict(shuffle=False, scale=False, model="ic"), (20, 28), "tied"),
    (dict(n_voters=3, epochs=2, rho_bar=0.5, model="fuzzy", random_state=4), (10, 7, 15, 16), "tied"),
    (dict(n_voters=4, random_state=0), (50, 50, 200, 100), "blobs"),
]


@pytest.mark.parametrize("params, lengths, data", FIT_CASES)
def test_a_distributed_fit_is_the_local_fit_in_its_order(client, params, lengths, data, blobs, tied_rows, tmp_path):
    X, y = tied_rows if data == "tied" else blobs[:2]
    fitted = artmap_dask.fit(ArtmapClassifier(**params), *chunked(X, y, lengths))
    reference = artmap_dask.local_fit(ArtmapClassifier(**params), X, y, lengths)
    assert model_bytes(fitted, tmp_path, "fitted") == model_bytes(reference, tmp_path, "reference")
    np.testing.assert_array_equal(fitted.n_nodes_, reference.n_nodes_)
    np.testing.assert_array_equal(fitted.predict(X), reference.predict(X))
    if not params.get("shuffle", True):
        plain = ArtmapClassifier(**params).fit(X, y)
        assert model_bytes(fitted, tmp_path, "fitted") == model_bytes(plain, tmp_path, "plain")


def test_a_local_scheduler_fits_and_scores_as_the_cluster_does(client, tied_rows, tmp_path):
    dask = pytest.importorskip("dask")
    X, y = tied_rows
    params = dict(n_voters=2, model="fuzzy", rho_bar=0.5, random_state=1)
    lengths = (20, 28)
    with dask.config.set(scheduler="threads"):
        fitted = artmap_dask.fit(ArtmapClassifier(**params), *chunked(X, y, lengths))
        labels = artmap_dask.predict(fitted, chunked(X, y, lengths)[0])
        assert not any(isinstance(arg, distributed.Future)
                       for task in labels.__dask_graph__().values() if isinstance(task, tuple) for arg in task)
        labels = labels.compute()
    on_cluster = artmap_dask.fit(ArtmapClassifier(**params), *chunked(X, y, lengths))
    assert model_bytes(fitted, tmp_path, "threads") == model_bytes(on_cluster, tmp_path, "cluster")
    # Fuzzy test rows whose best nodes tie depend on the rows tested before them in the same call:
    # each block is one call.
    np.testing.assert_array_equal(labels, np.concatenate([on_cluster.predict(X[:20]), on_cluster.predict(X[20:])]))


def test_local_fit_trains_each_voter_on_its_rows_in_order(blobs, tmp_path):
    X, y = blobs[:2]
    params = dict(n_voters=3, epochs=2, rho_bar=0.7, random_state=8)
    lengths = (100, 0, 120, 180)
    fitted = artmap_dask.local_fit(ArtmapClassifier(**params), X, y, lengths)
    one = dict(params, n_voters=1, shuffle=False, epochs=1)
    orders = artmap_dask.training_orders(ArtmapClassifier(**params), lengths)
    for network, rows in zip(fitted.networks_, orders):
        alone = ArtmapClassifier(**one).fit(X[rows], y[rows])
        assert network.fwrite() == alone.networks_[0].fwrite()
        assert network.getDraws() == alone.networks_[0].getDraws()
    whole = ArtmapClassifier(**params).fit(X, y)
    for name in ("classes_", "data_min_", "data_max_", "n_features_in_"):
        np.testing.assert_array_equal(getattr(fitted, name), getattr(whole, name))


def test_training_orders_visit_the_partitions_as_documented():
    lengths = [3, 0, 5, 4]
    starts = np.cumsum([0] + lengths)
    estimator = ArtmapClassifier(n_voters=3, epochs=2, shuffle=True, random_state=9)
    orders = artmap_dask.training_orders(estimator, lengths)
    assert all(len(order) == 2 * 12 for order in orders)
    for voter, order in enumerate(orders):
        for epoch in (order[:12], order[12:]):
            np.testing.assert_array_equal(np.sort(epoch), np.arange(12))
            parts = np.searchsorted(starts, epoch, side="right") - 1
            visited = [part for i, part in enumerate(parts) if i == 0 or part != parts[i - 1]]
            assert sorted(visited) == [0, 2, 3]  # each partition once, its rows together
            if voter == 0:
                assert visited == [0, 2, 3]
    assert len({tuple(order) for order in orders}) == 3
    for again, order in zip(artmap_dask.training_orders(estimator, lengths), orders):
        np.testing.assert_array_equal(again, order)
    [in_place] = artmap_dask.training_orders(ArtmapClassifier(shuffle=False, epochs=2), lengths)
    np.testing.assert_array_equal(in_place, np.tile(np.arange(12), 2))


def test_a_dataframe_fits_with_its_feature_names_and_labels(client, blobs, tmp_path):
    pd = pytest.importorskip("pandas")
    X, y = blobs[:2]
    frame = pd.DataFrame(X, columns=["a", "b", "c", "d"])
    labels = pd.Series(np.array(["low", "mid", "high"])[y])
    local = ArtmapClassifier(shuffle=False, rho_bar=0.6).fit(frame, labels)
    fitted = artmap_dask.fit(
        ArtmapClassifier(shuffle=False, rho_bar=0.6), dd.from_pandas(frame, npartitions=4),
        dd.from_pandas(labels, npartitions=4)
    )
    assert model_bytes(fitted, tmp_path, "fitted") == model_bytes(local, tmp_path, "local")
    np.testing.assert_array_equal(fitted.feature_names_in_, local.feature_names_in_)
    np.testing.assert_array_equal(fitted.classes_, local.classes_)


def one_partition_wrong(X, y, index, change):
    """X, y in partitions of 100 rows, partition index changed by change (a function of its rows)."""
    blocks = []
    for start in range(0, len(X), 100):
        rows = X[start : start + 100]
        if start // 100 == index:
            rows = da.from_delayed(delayed_change(change, rows), shape=(len(rows), X.shape[1]), dtype=X.dtype)
        else:
            rows = da.from_array(rows)
        blocks.append(rows)
    return da.concatenate(blocks), da.from_array(y, chunks=100)


def delayed_change(change, rows):
    import dask

    return dask.delayed(change)(rows)


def with_nan(rows):
    rows = rows.copy()
    rows[7, 2] = np.nan
    return rows


def with_more_features(rows):
    return np.hstack([rows, rows[:, :1]])


def out_of_unit_interval(rows):
    return np.clip(rows, 0, 1) + (np.arange(len(rows)) == 3)[:, None] * 0.5


@pytest.mark.parametrize("index, change, params, message", [
    (2, with_nan, {}, r"^partition 2: Input X contains NaN"),
    (1, with_more_features, {}, r"^partition 1: X has 5 features, partition 0 4$"),
    (3, out_of_unit_interval, {"scale": False}, r"^partition 3: with scale=False every feature value"),
    (0, lambda part: part, {"scale": "quantile"}, r"^artmap.dask fits scale='minmax' or scale=False: quantiles"),
])
def test_a_bad_partition_fails_the_fit_by_its_index(client, blobs, tmp_path, index, change, params, message):
    X, y = blobs[:2]
    if not params.get("scale", True):
        X = np.clip(X, 0, 1)
    estimator = ArtmapClassifier(shuffle=False, **params).fit(X[:50], y[:50])
    before = model_bytes(estimator, tmp_path, "before")
    with pytest.raises(ValueError, match=message):
        artmap_dask.fit(estimator, *one_partition_wrong(X, y, index, change))
    assert model_bytes(estimator, tmp_path, "after") == before


def test_predictions_equal_the_local_ones_with_the_model_on_every_worker_once(client, blobs):
    pd = pytest.importorskip("pandas")
    X, y, X_test, _ = blobs
    estimator = ArtmapClassifier(n_voters=3, random_state=0, no_answer_label=-1).fit(X, y)
    rows = da.from_array(np.vstack([X_test] * 5), chunks=(130, 2))
    labels = artmap_dask.predict(estimator, rows)
    np.testing.assert_array_equal(labels.compute(), estimator.predict(rows.compute()))
    np.testing.assert_array_equal(artmap_dask.predict_proba(estimator, rows).compute(),
                                  estimator.predict_proba(rows.compute()))
    # Every block's task refers to one scattered copy, which every worker holds.
    tasks = [task for key, task in labels.__dask_graph__().items() if key[0] == labels.name]
    assert len(tasks) == labels.numblocks[0] == 8
    [model] = {arg for task in tasks for arg in task if isinstance(arg, distributed.Future)}
    assert len(client.who_has([model])[model.key]) == 3

    frame = dd.from_pandas(pd.DataFrame(np.vstack([X_test] * 3), index=np.arange(600) * 2), npartitions=4)
    series = artmap_dask.predict(estimator, frame).compute()
    np.testing.assert_array_equal(series.index, np.arange(600) * 2)
    np.testing.assert_array_equal(series.to_numpy(), estimator.predict(frame.compute()))
    np.testing.assert_array_equal(np.asarray(artmap_dask.predict_proba(estimator, frame).compute()),
                                  estimator.predict_proba(frame.compute()))


def test_grid_search_under_the_dask_backend_is_the_local_search(client, blobs, tmp_path):
    joblib = pytest.importorskip("joblib")
    X, y = blobs[:2]
    grid = {"model": ["fuzzy", "default"], "rho_bar": [0.0, 0.8]}
    search = GridSearchCV(ArtmapClassifier(n_voters=3, random_state=0), grid, cv=3)
    local = search.fit(X, y)
    with joblib.parallel_backend("dask"):
        on_cluster = GridSearchCV(ArtmapClassifier(n_voters=3, random_state=0), grid, cv=3, n_jobs=-1).fit(X, y)
    for key in ("params", "mean_test_score", "rank_test_score", *(f"split{k}_test_score" for k in range(3))):
        np.testing.assert_array_equal(on_cluster.cv_results_[key], local.cv_results_[key])
    assert on_cluster.best_params_ == local.best_params_
    assert model_bytes(on_cluster.best_estimator_, tmp_path, "a") == model_bytes(local.best_estimator_, tmp_path, "b")


def test_tune_scores_the_grid_as_a_local_search_does(client, blobs):
    X, y = blobs[:2]
    X = (X - X.min(axis=0)) / (X.max(axis=0) - X.min(axis=0))  # in [0, 1], for scale=False
    grid = {"model": ["fuzzy", "ic"], "rho_bar": [0.0, 0.7], "scale": [True, False]}
    folds = StratifiedKFold(3)
    results = artmap_dask.tune(*chunked(X, y, (90, 160, 150)), grid, cv=folds,
                               estimator=ArtmapClassifier(shuffle=False))
    local = GridSearchCV(ArtmapClassifier(shuffle=False), grid, cv=folds).fit(X, y).cv_results_
    assert results["params"] == local["params"]
    for key in ("mean_test_score", "std_test_score", "rank_test_score", *(f"split{k}_test_score" for k in range(3))):
        np.testing.assert_array_equal(results[key], local[key])
    assert results["best_params"] == local["params"][int(np.argmin(local["rank_test_score"]))]
    assert len(set(results["mean_test_score"])) > 1


def test_tune_fits_voters_on_each_fold_as_fit_does(client, blobs):
    X, y = blobs[:2]
    lengths = (90, 160, 150)
    params = dict(n_voters=3, epochs=2, rho_bar=0.6, random_state=5)
    results = artmap_dask.tune(*chunked(X, y, lengths), {"model": ["default", "distrib"]}, cv=2,
                               estimator=ArtmapClassifier(**params))
    starts = np.cumsum((0,) + lengths)
    for k, (train, test) in enumerate(StratifiedKFold(2).split(X, y)):
        fold_lengths = [np.count_nonzero((train >= a) & (train < b)) for a, b in zip(starts[:-1], starts[1:])]
        for cell, model in enumerate(["default", "distrib"]):
            estimator = ArtmapClassifier(**params, model=model)
            fitted = artmap_dask.fit(estimator, *chunked(X[train], y[train], fold_lengths))
            assert results[f"split{k}_test_score"][cell] == fitted.score(X[test], y[test])


def steps_held(dask_scheduler):
    """(training steps finished and held, {worker: the steps' networks it holds})."""
    finished = sum(1 for key, task in dask_scheduler.tasks.items()
                   if str(key).startswith("train_step") and task.state == "memory")
    return finished, {address: sum(1 for task in worker.has_what if str(task.key).startswith("train_step"))
                      for address, worker in dask_scheduler.workers.items()}


def steps_run(dask_scheduler):
    """How often each training step's result has reached memory."""
    return collections.Counter(entry[0] for entry in dask_scheduler.transition_log
                               if str(entry[0]).startswith("train_step") and entry[2] == "memory")


# Killed: the worker's networks are lost. Retired (last: the cluster keeps two workers): they move on.
@pytest.mark.parametrize("leaving", ["killed", "retired"])
def test_a_worker_that_leaves_mid_chain_costs_at_most_the_networks_it_held(client, tmp_path, leaving):
    rng = np.random.default_rng(3)
    X = rng.normal(size=(24_000, 6))
    y = (X[:, 0] * X[:, 1] > 0).astype(int)
    lengths = (400,) * 60
    params = dict(n_voters=2, rho_bar=0.8, random_state=2)
    reference = artmap_dask.local_fit(ArtmapClassifier(**params), X, y, lengths)
    X_parts, y_parts = client.persist(list(chunked(X, y, lengths)))
    distributed.wait([X_parts, y_parts])
    earlier = client.run_on_scheduler(steps_run)

    result = {}
    fitting = threading.Thread(target=lambda: result.update(
        fitted=artmap_dask.fit(ArtmapClassifier(**params), X_parts, y_parts)))
    fitting.start()
    deadline = time.monotonic() + 120
    while client.run_on_scheduler(steps_held)[0] < 40 and time.monotonic() < deadline:
        time.sleep(0.005)
    if leaving == "killed":
        # On the scheduler, so that no step finishes between the count and the kill.
        pids = client.run(os.getpid)

        def count_and_kill(dask_scheduler):
            done, held = steps_held(dask_scheduler)
            victim = max(held, key=held.get)
            os.kill(pids[victim], signal.SIGKILL)
            return done, held[victim]

        done, lost = client.run_on_scheduler(count_and_kill)
    else:
        done, held = client.run_on_scheduler(steps_held)
        client.retire_workers([max(held, key=held.get)])
    fitting.join(timeout=300)
    assert 40 <= done < 120, "the worker is to leave while the chains run"
    assert model_bytes(result["fitted"], tmp_path, "fitted") == model_bytes(reference, tmp_path, "reference")
    runs = client.run_on_scheduler(steps_run)
    again = sum(count - 1 for key, count in runs.items() if key not in earlier)
    if leaving == "killed":
        # At most the networks the worker held ran again, each from the one before it on another
        # worker; no chain started over. (A step that finished there as it died counts too.)
        assert again <= lost + 1 and again < done
        client.wait_for_workers(3, timeout=60)
    else:
        assert again == 0

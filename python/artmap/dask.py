"""ArtmapClassifier over Dask collections: training where the partitions lie, scoring and tuning as tasks.

X is a Dask array (rows split along the first axis) or DataFrame, y a Dask array or Series with as
many partitions; partition i of y labels the rows of partition i of X. Every function runs where
Dask computes at the time: on the ``dask.distributed`` client, or on a local scheduler.

- ``fit(estimator, X, y)`` trains each voter as a chain of tasks, one ``partial_fit`` per partition on
  the worker that holds it, the small network handed from task to task; the voters' chains run side
  by side. The model is exactly (byte for byte as ``save_model`` writes it) ``local_fit``'s, the local
  fit over the same rows in the order ``training_orders`` gives.
- ``predict(estimator, X)`` and ``predict_proba(estimator, X)`` score lazily, block by block, with the
  estimator sent to every worker once.
- ``tune(X, y, grid)`` cross-validates every cell of a parameter grid, all folds and cells as tasks.

Faults: a partition with a missing value, a non-number, a feature count or feature names other than
the first partition's, or labels that are not classes fails the fit before any network trains, with
the partition's index in the message; a fit that fails leaves the estimator as it was. Every step's
network is a task result held until the fit ends: a worker that leaves in an orderly way (retired)
hands its results on and the chains go on; one that dies takes its results with it, and the
scheduler runs again only the steps whose networks were lost, from the latest one still held (each
step copies the network it is given, so a step that runs twice gives the same network).
"""

from types import SimpleNamespace

import dask
import dask.array as da
import numpy as np
from dask import delayed
from dask.base import get_scheduler
from sklearn.base import clone
from sklearn.model_selection import ParameterGrid, check_cv
from sklearn.utils import check_random_state
from sklearn.utils.validation import check_is_fitted

from . import _dask_tasks as tasks
from ._estimator import ArtmapClassifier, _label_name
from ._labels import fitted_columns, label_type
from ._validation import check_params

__all__ = ["fit", "local_fit", "predict", "predict_proba", "training_orders", "tune"]

# Seeds of the voters' and the steps' generators are drawn below this bound.
_SEED_BOUND = 2**31 - 1


def fit(estimator, X, y):
    """Fits estimator (an ``ArtmapClassifier``) on the Dask collections X, y and returns it.

    A first pass over the partitions validates them and takes the classes (every label of y, sorted)
    and the scaling range of the whole collection; then every voter trains on the partitions in its
    order (see ``training_orders``), each step continuing the network's tie-breaking draws. The
    result is byte for byte (in ``save_model``'s file) ``local_fit(estimator, X, y, lengths)`` with
    the collections' rows in memory and lengths the partitions' row counts: each voter's network is
    that of ``ArtmapClassifier(**params, n_voters=1, shuffle=False, epochs=1).fit(X[rows], y[rows])``
    over its ``rows`` of ``training_orders(estimator, lengths)``. With ``shuffle=False`` (one voter)
    that is ``ArtmapClassifier(**params).fit(X, y)`` itself. The fit reads X and y twice (their
    ranges, then the training): persist them first when they are costly to compute.
    """
    check_params(estimator)
    x_parts, y_parts = _partitions(X, y)
    selections = [None] * len(x_parts)
    [summaries] = _summaries(x_parts, y_parts, [selections])
    plan = _plan(estimator, summaries, _series_name(y))
    chains = _chains(estimator, plan, x_parts, y_parts, selections)
    return _fitted(estimator, plan, _computed(chains, [chain[-1] for chain in chains]))


def training_orders(estimator, lengths):
    """The rows each voter of ``fit`` trains on, in order: one array of row indices per voter.

    lengths are the partitions' row counts; row indices count across partitions (the first row of
    partition 1 is lengths[0]). The orders come from ``random_state`` (an int gives the same orders
    every time): a generator ``check_random_state(random_state)`` draws one seed per voter,
    ``randint(2**31 - 1, size=n_voters)``; voter v's generator ``RandomState(seed_v)`` then, in each
    epoch, orders the partitions (voter 0: as they are; the others: ``permutation(n_partitions)``)
    and draws, for each partition in that order, the seed s of its row order
    (``randint(2**31 - 1)``) when ``shuffle``: its rows are presented as
    ``RandomState(s).permutation(length)`` orders them, or as they lie without ``shuffle``.
    """
    schedules, _ = _schedules(estimator, len(lengths))
    return _row_orders(schedules, lengths)


def local_fit(estimator, X, y, lengths):
    """Fits estimator on the in-memory rows X, y (arrays, or pandas) as ``fit`` fits a collection of them in partitions of
    these row counts, and returns it; it needs no Dask.

    Each voter's network is that of a one-network, unshuffled ``fit`` on its rows of
    ``training_orders``; the classes, feature count and names and the scaling range are all the rows'.
    """
    check_params(estimator)
    schedules, rng = _schedules(estimator, len(lengths))
    one = clone(estimator).set_params(n_voters=1, shuffle=False, epochs=1)
    voters = [clone(one).fit(tasks.selected(X, order), tasks.selected(y, order))
              for order in _row_orders(schedules, lengths)]
    fitted = SimpleNamespace(**{name: value for name, value in vars(voters[0]).items() if name.endswith("_")})
    fitted.networks_ = [voter.networks_[0] for voter in voters]
    fitted.n_nodes_ = np.array([network.getC() for network in fitted.networks_])
    fitted._rng = rng
    estimator._adopt(fitted, voters[0])
    return estimator


def predict(estimator, X):
    """The labels ``estimator.predict`` gives the rows of X: a Dask array, or a Series for a DataFrame.

    Each block's labels are those of one ``predict`` call on the block, and so of one call on all the
    rows, but for ``model="fuzzy"`` test rows whose best nodes tie: those depend on the rows tested
    before them in the same call (see ``ArtmapClassifier``).
    """
    check_is_fitted(estimator, "networks_")
    labels = estimator.no_answer_label
    dtype = estimator.classes_.dtype if labels is None else label_type(estimator.classes_, labels)
    return _scored(estimator, X, "predict", dtype)


def predict_proba(estimator, X):
    """The class probabilities ``estimator.predict_proba`` gives the rows of X, as a Dask array (block by
    block, as ``predict``)."""
    return _scored(estimator, X, "predict_proba", np.float64)


def tune(X, y, grid, cv=5, estimator=None):
    """Cross-validates estimator (default ``ArtmapClassifier()``) at every cell of grid on the Dask
    collections X, y; a dict in the form of ``GridSearchCV.cv_results_``.

    grid is a parameter grid as ``GridSearchCV`` takes it, for instance the tool's grid of
    ``{"model": [...], "rho_bar": [...], "scale": [True, False], "n_voters": [...]}``. cv is as there
    (an int: stratified folds); the folds are taken over all of y, which is read to the client. Each
    cell is fitted on each fold's training rows as ``fit`` fits a collection (the rows in the
    collection's order, ranges and classes of those rows) and scored by its accuracy on the test rows;
    all cells and folds run as tasks at once. The result holds ``params``, ``split<k>_test_score``,
    ``mean_test_score``, ``std_test_score`` and ``rank_test_score`` as ``GridSearchCV`` computes them,
    ``mean_n_nodes`` (committed nodes per network, averaged over the folds) and ``best_params`` (the
    first cell of rank 1). For cells with one voter and ``shuffle=False`` the scores are those of
    ``GridSearchCV`` on the collection's rows with the same folds.
    """
    base = ArtmapClassifier() if estimator is None else estimator
    params = list(ParameterGrid(grid))
    cells = [clone(base).set_params(**cell) for cell in params]
    for cell in cells:
        check_params(cell)
    x_parts, y_parts = _partitions(X, y)
    labels = dask.compute(*y_parts)
    offsets = np.cumsum([0] + [len(part) for part in labels])
    y_all = np.concatenate([np.asarray(part) for part in labels])
    folds = list(check_cv(cv, y_all, classifier=True).split(np.zeros((len(y_all), 1)), y_all))

    def per_partition(rows):
        rows = np.sort(rows)
        return [rows[(rows >= start) & (rows < end)] - start for start, end in zip(offsets[:-1], offsets[1:])]

    chains, scores = [], []
    train_sets = [per_partition(train) for train, _ in folds]
    for (_, test), train_rows, summaries in zip(folds, train_sets, _summaries(x_parts, y_parts, train_sets)):
        test_rows = per_partition(test)
        for cell in cells:
            plan = _plan(cell, summaries, _series_name(y))
            cell_chains = _chains(cell, plan, x_parts, y_parts, train_rows)
            chains += cell_chains
            fitted = delayed(_fitted)(clone(cell), plan, [chain[-1] for chain in cell_chains])
            counts = [delayed(tasks.count_correct)(fitted, x, part, rows)
                      for x, part, rows in zip(x_parts, y_parts, test_rows) if len(rows)]
            scores.append(delayed(_fold_score)(fitted, counts))
    fold_scores = np.array(_computed(chains, scores)).reshape(len(folds), len(cells), 2).transpose(1, 0, 2)
    return _results(params, fold_scores)


def _fitted(target, plan, states):
    """target (an ArtmapClassifier) fitted with the networks of the chains' last one-network states."""
    networks = [state.networks_[0] for state in states]
    fitted = SimpleNamespace(
        classes_=plan.classes,
        networks_=networks,
        n_nodes_=np.array([network.getC() for network in networks]),
        _rng=plan.rng,
        **plan.scaling,
    )
    if plan.columns is not None:
        fitted._model_columns_ = plan.columns
    target._adopt(fitted, plan.features)
    return target


def _fold_score(fitted, counts):
    """(accuracy over the test rows, committed nodes per network) of one cell on one fold."""
    correct = sum(right for right, _ in counts)
    total = sum(rows for _, rows in counts)
    return correct / total, np.mean(fitted.n_nodes_)


def _results(params, fold_scores):
    """cv_results_ of tune from (cells, folds, (accuracy, nodes)) as GridSearchCV computes them."""
    from scipy.stats import rankdata

    accuracies = fold_scores[:, :, 0]
    means = np.average(accuracies, axis=1)
    results = {"params": params}
    for fold in range(accuracies.shape[1]):
        results[f"split{fold}_test_score"] = accuracies[:, fold]
    results["mean_test_score"] = means
    results["std_test_score"] = np.sqrt(np.average((accuracies - means[:, np.newaxis]) ** 2, axis=1))
    results["rank_test_score"] = np.asarray(rankdata(-means, method="min"), dtype=np.int32)
    results["mean_n_nodes"] = np.average(fold_scores[:, :, 1], axis=1)
    results["best_params"] = results["params"][int(np.argmin(results["rank_test_score"]))]
    return results


def _partitions(X, y):
    """The delayed partitions of X and of y, partition i of y labelling partition i of X."""
    if isinstance(X, da.Array) and X.ndim == 2:
        X = X.rechunk({1: -1})
    if isinstance(X, da.Array) and isinstance(y, da.Array) and y.chunks[0] != X.chunks[0]:
        if np.isnan(X.shape[0]) or np.isnan(y.shape[0]):
            raise ValueError("X and y are Dask arrays of unknown, different chunks: they must have the same partitions")
        y = y.rechunk({0: X.chunks[0]})
    x_parts, y_parts = _blocks(X, "X"), _blocks(y, "y")
    if len(x_parts) != len(y_parts):
        raise ValueError(f"X has {len(x_parts)} partitions and y {len(y_parts)}: they must have as many")
    return x_parts, y_parts


def _blocks(collection, name):
    if not hasattr(collection, "to_delayed"):
        raise TypeError(f"{name} must be a Dask array, DataFrame or Series, not {type(collection).__name__}")
    return list(np.ravel(collection.to_delayed()))


def _summaries(x_parts, y_parts, selection_sets):
    """Every partition's summary (tasks.summary) for each set of selections, computed together."""
    summaries = dask.compute(*[
        delayed(tasks.summary)(index, x, y, rows)
        for selections in selection_sets
        for index, (x, y, rows) in enumerate(zip(x_parts, y_parts, selections))
    ])
    return [summaries[start : start + len(x_parts)] for start in range(0, len(summaries), len(x_parts))]


def _series_name(y):
    """The label column's name of a Dask Series y (a Dask array's name is its task key, no column's)."""
    return _label_name(y) if hasattr(y, "to_frame") else None


def _plan(estimator, summaries, label_name):
    """What a fit of estimator takes from the partitions' summaries: its classes, scaling, feature count
    and names (as the estimator validates them), the columns a model file records, row counts and the
    generator of its orders."""
    present = [(index, part) for index, part in enumerate(summaries) if part.rows]
    if not present:
        raise ValueError("X and y have no rows")
    first_index, first = present[0]
    for index, part in enumerate(summaries):
        if part.n_features is not None and part.n_features != first.n_features:
            raise ValueError(f"partition {index}: X has {part.n_features} features, "
                             f"partition {first_index} {first.n_features}")
        if part.rows and not np.array_equal(part.names, first.names):
            raise ValueError(f"partition {index}: X has other feature names than partition {first_index}")
    features = SimpleNamespace(n_features_in_=first.n_features)
    if first.names is not None:
        features.feature_names_in_ = first.names
    lengths = [part.rows for part in summaries]
    schedules, rng = _schedules(estimator, len(lengths))
    columns = None
    if first.names is not None or label_name is not None:
        columns = fitted_columns(first.n_features, first.names, label_name)
    return SimpleNamespace(
        classes=np.unique(np.concatenate([part.labels for _, part in present])),
        scaling=tasks.collection_scaling(estimator, [part.range for part in summaries]),
        features=features,
        columns=columns,
        lengths=lengths,
        schedules=schedules,
        rng=rng,
    )


def _schedules(estimator, n_partitions):
    """Each voter's steps, (partition index, seed of the row order or None), and the generator that
    drew the voters' seeds; see training_orders."""
    rng = check_random_state(estimator.random_state)
    schedules = []
    for voter, seed in enumerate(rng.randint(_SEED_BOUND, size=estimator.n_voters)):
        draws = np.random.RandomState(seed)
        steps = []
        for _ in range(estimator.epochs):
            order = range(n_partitions) if voter == 0 else draws.permutation(n_partitions)
            steps += [(int(index), int(draws.randint(_SEED_BOUND)) if estimator.shuffle else None) for index in order]
        schedules.append(steps)
    return schedules, rng


def _row_orders(schedules, lengths):
    """Each voter's schedule as the indices of the rows it trains on, in order."""
    offsets = np.cumsum([0] + list(lengths))
    return [
        np.concatenate([offsets[index] + tasks.row_order(seed, lengths[index]) for index, seed in steps])
        for steps in schedules
    ]


def _chains(estimator, plan, x_parts, y_parts, selections):
    """Each voter's chain of delayed training steps over its partitions (empty ones skipped)."""
    start = clone(estimator).set_params(n_voters=1, shuffle=False, epochs=1)
    start._adopt(
        SimpleNamespace(
            classes_=plan.classes,
            networks_=[start._new_network(plan.features.n_features_in_, len(plan.classes))],
            **plan.scaling,
        ),
        plan.features,
    )
    chains = []
    for steps in plan.schedules:
        state, chain = start, []
        for index, seed in steps:
            if plan.lengths[index]:
                state = delayed(tasks.train_step)(state, x_parts[index], y_parts[index], selections[index],
                                                  seed, index)
                chain.append(state)
        chains.append(chain)
    return chains


def _computed(chains, outputs):
    """The computed outputs, with every step of the chains held as a task result until they are done."""
    client = _client()
    if client is None:
        return list(dask.compute(*outputs))
    held = client.compute([step for chain in chains for step in chain])
    wanted = client.compute(list(outputs))
    try:
        return client.gather(wanted)
    except BaseException:
        # The other chains stop too; on success the futures are simply released.
        client.cancel(held + wanted)
        raise


def _scored(estimator, X, method, dtype):
    check_is_fitted(estimator, "networks_")
    shared = estimator
    client = _client()
    if client is not None:
        [shared] = client.scatter([estimator], broadcast=True, hash=False)
    if isinstance(X, da.Array):
        X = X.rechunk({1: -1})
        if method == "predict":
            return X.map_blocks(tasks.answer, shared, method, dtype=dtype, drop_axis=1)
        return X.map_blocks(tasks.answer, shared, method, dtype=dtype,
                            chunks=(X.chunks[0], (len(estimator.classes_),)))
    if not hasattr(X, "map_partitions"):
        raise TypeError(f"X must be a Dask array or DataFrame, not {type(X).__name__}")
    if method == "predict":
        import pandas as pd

        return X.map_partitions(tasks.answer, shared, method, meta=pd.Series([], dtype=dtype))
    return X.map_partitions(tasks.answer, shared, method, meta=np.empty((0, len(estimator.classes_)), dtype))


def _client():
    """The dask.distributed client that Dask computes on now (``dask.config``'s scheduler), or None."""
    try:
        from distributed import Client
    except ImportError:
        return None
    client = getattr(get_scheduler(), "__self__", None)
    return client if isinstance(client, Client) else None

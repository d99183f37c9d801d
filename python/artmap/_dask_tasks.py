"""What artmap.dask runs on the workers, partition by partition, and the scaling of a whole collection.

A partition is a block of rows (NumPy array, pandas DataFrame or Series); a selection is None (every
row) or the indices of the rows that take part, in the partition's order.
"""

import copy
from collections import namedtuple

import numpy as np
from sklearn.utils.multiclass import check_classification_targets

from ._estimator import ArtmapClassifier, _input
from ._rows import check_unit_interval, feature_range
from ._validation import validate_data

# What a fit needs to know of one partition before any network trains. An empty partition has
# rows 0 and None for everything but n_features.
PartitionSummary = namedtuple("PartitionSummary", "rows n_features names labels range")


def summary(index, X, y, selection):
    """The summary of the selected rows of partition index, validated as ``fit`` validates its input."""
    X, y = selected(X, selection), selected(y, selection)
    if len(y) == 0 and len(X) == 0:
        return PartitionSummary(0, X.shape[1] if np.ndim(X) == 2 else None, None, None, None)
    scratch = ArtmapClassifier()
    try:
        values, labels = validate_data(scratch, X, y, **_input(True))
        check_classification_targets(labels)
    except ValueError as error:
        raise ValueError(f"partition {index}: {error}") from error
    names = getattr(scratch, "feature_names_in_", None)
    return PartitionSummary(len(labels), scratch.n_features_in_, names, np.unique(labels), partition_range(values))


# The scaling of a whole collection, in two parts: partition_range on every partition's validated
# values in the first pass, collection_scaling over all of them on the client. Another scaling
# replaces the pair.
def partition_range(values):
    """The smallest and largest value of each feature of one partition's values (float64, or float32 as given)."""
    return feature_range(values)


def collection_scaling(estimator, ranges):
    """The scaling attributes of estimator fitted on a collection whose partitions have these feature ranges.

    ranges holds (smallest, largest value of each feature) of each partition, None for an empty one;
    the whole collection's range is theirs combined, as ``fit`` would take it from all the rows. With
    ``scale=False`` the values must lie in [0, 1]; an error names the first partition where they do not.
    """
    present = [(index, bounds) for index, bounds in enumerate(ranges) if bounds is not None]
    if estimator.scale == "quantile":
        raise ValueError("artmap.dask fits scale='minmax' or scale=False: quantiles need every row in one place")
    if not estimator.scale:
        for index, bounds in present:
            try:
                # As the networks take unscaled values: float32.
                check_unit_interval(np.stack(bounds).astype(np.float32))
            except ValueError as error:
                raise ValueError(f"partition {index}: {error}") from error
        return {"scaled_": False}
    return {
        "scaled_": True,
        "data_min_": np.min([low for _, (low, _) in present], axis=0),
        "data_max_": np.max([high for _, (_, high) in present], axis=0),
    }


def row_order(seed, n_rows):
    """The order in which a step presents the n_rows selected rows of its partition: as they lie
    (seed None), or the permutation ``numpy.random.RandomState(seed).permutation(n_rows)``."""
    return np.arange(n_rows) if seed is None else np.random.RandomState(seed).permutation(n_rows)


def train_step(state, X, y, selection, seed, index):
    """A copy of the one-network estimator state after ``partial_fit`` on the selected rows of partition
    index, in row_order(seed).

    The state given is left as it was, so that a step that runs again (its result lost with a worker)
    starts from the same network.
    """
    X, y = selected(X, selection), selected(y, selection)
    if seed is not None:
        order = row_order(seed, len(y))
        X, y = selected(X, order), selected(y, order)
    state = copy.deepcopy(state)
    try:
        state.partial_fit(X, y, classes=state.classes_)
    except ValueError as error:
        raise ValueError(f"partition {index}: {error}") from error
    return state


def answer(block, estimator, method):
    """estimator.method (predict or predict_proba) of the rows of block; for a DataFrame's labels, a
    Series with the block's index."""
    result = getattr(estimator, method)(block)
    if method == "predict" and hasattr(block, "index"):
        import pandas as pd

        return pd.Series(result, index=block.index)
    return result


def count_correct(estimator, X, y, selection):
    """(rows of the selection that estimator predicts right, rows of the selection)."""
    X, y = selected(X, selection), selected(y, selection)
    if len(y) == 0:
        return 0, 0
    return int(np.count_nonzero(estimator.predict(X) == np.asarray(y))), len(y)


def selected(rows, selection):
    """The rows (array or pandas) at the indices of selection, in its order; all of them for None."""
    if selection is None:
        return rows
    return rows.iloc[selection] if hasattr(rows, "iloc") else rows[selection]

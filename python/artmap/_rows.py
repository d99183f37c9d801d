"""Rows of features as the networks take them: float32 in [0, 1], C-contiguous.

A sparse X is densified a batch of rows at a time, so that no dense copy of the whole
matrix is made; dense input is converted once.
"""

import numpy as np
import scipy.sparse as sp

from . import _core

# Features per densified batch of a sparse X: 16 MB as float32, 32 MB as float64.
BATCH_VALUES = 1 << 22


def batch_length(n_features):
    """The number of rows in one densified batch of a sparse X with n_features columns."""
    return max(1, BATCH_VALUES // max(1, n_features))


def feature_range(X):
    """The smallest and largest value of each feature of X (float64; sparse zeros count)."""
    if sp.issparse(X):
        low, high = X.min(axis=0).toarray().ravel(), X.max(axis=0).toarray().ravel()
    else:
        low, high = X.min(axis=0), X.max(axis=0)
    return low.astype(np.float64), high.astype(np.float64)


def feature_quantiles(X):
    """The quantiles (n_quantiles, n_features) of each feature of X as the tool keeps them (float64;
    sparse zeros count). A sparse X is densified a block of columns at a time."""
    if not sp.issparse(X):
        return _core.fit_quantiles(X)
    X = X.tocsc()
    step = batch_length(X.shape[0])
    return np.hstack([_core.fit_quantiles(X[:, start : start + step].toarray()) for start in range(0, X.shape[1], step)])


def check_unit_interval(X):
    """Raises ValueError unless every value of X lies in [0, 1], as unscaled networks take them."""
    values = X.data if sp.issparse(X) else X
    if values.size and (values.min() < 0 or values.max() > 1):
        raise ValueError("with scale=False every feature value must lie in [0, 1]")


def cells_outside(X, fitted):
    """The cells of X (dense or sparse) beyond the training range that fitted scales by, which
    scaling clips to it; 0 for a fit that does not scale."""
    if not fitted.scaled_:
        return 0
    quantiles = getattr(fitted, "quantiles_", None)
    low, high = (quantiles[0], quantiles[-1]) if quantiles is not None else (fitted.data_min_, fitted.data_max_)
    if sp.issparse(X):
        X = X.tocsc()
        count = 0
        for i in range(X.shape[1]):
            column = X.data[X.indptr[i] : X.indptr[i + 1]]
            count += int(np.count_nonzero((column < low[i]) | (column > high[i])))
            if X.indptr[i + 1] - X.indptr[i] < X.shape[0] and not low[i] <= 0 <= high[i]:
                count += X.shape[0] - (X.indptr[i + 1] - X.indptr[i])
        return count
    return int(np.count_nonzero((X < low) | (X > high)))


def network_rows(X, fitted):
    """Dense X as the networks take it (float32), converted once.

    fitted is the estimator or a new fit. Scaling is the command-line tool's own (min-max with
    the training ranges, or quantile with the training quantiles, in float64, clipped to [0, 1],
    cast to float32), so that both train the same networks.
    """
    if not fitted.scaled_:
        return np.ascontiguousarray(X, dtype=np.float32)
    if getattr(fitted, "quantiles_", None) is not None:
        return _core.quantile_rows(X, fitted.quantiles_)
    return _core.scale_rows(X, fitted.data_min_, fitted.data_max_)


def sparse_batches(X, fitted, indices):
    """(indices of the batch, its network rows) for the rows of sparse X at indices, in batches."""
    step = batch_length(X.shape[1])
    for start in range(0, len(indices), step):
        batch = indices[start : start + step]
        yield batch, network_rows(X[batch].toarray(), fitted)

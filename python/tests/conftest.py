"""Shared data and helpers for the artmap package tests."""
import copy
import pickle

import numpy as np
import pytest

MODELS = ("fuzzy", "default", "ic", "distrib")

# Every way of copying: each pickle protocol, and copy.deepcopy.
COPIES = (*range(pickle.HIGHEST_PROTOCOL + 1), "deepcopy")


def copied(value, how):
    """value through pickle with protocol how, or through copy.deepcopy."""
    return copy.deepcopy(value) if how == "deepcopy" else pickle.loads(pickle.dumps(value, protocol=how))


@pytest.fixture(scope="session")
def blobs():
    """Three overlapping Gaussian classes in four features: (X_train, y_train, X_test, y_test)."""
    rng = np.random.default_rng(7)
    centres = rng.uniform(-3, 3, size=(3, 4))
    y = rng.integers(0, 3, size=600)
    X = centres[y] + rng.normal(scale=1.0, size=(600, 4))
    return X[:400], y[:400], X[400:], y[400:]


@pytest.fixture(scope="session")
def tied():
    """Two parts of points of a 3 x 3 grid, some with both labels, in [0, 1]: (X1, y1, X2, y2).

    At rho_bar 0.5 boxes tie for them in both parts, and which box wins changes what a fuzzy
    or distrib network learns, so training on the second part depends on the draws of the first.
    """
    first = [(0, 0, "b"), (0.5, 0, "a"), (0.5, 1, "b"), (0, 0.5, "b"), (0.5, 0.5, "a"), (0.5, 1, "a")]
    second = [(0.5, 1, "a"), (0, 0, "a"), (0, 1, "b"), (1, 1, "a"), (1, 0.5, "a"), (1, 0.5, "b")]
    parts = []
    for rows in (first, second):
        parts += [np.array([row[:2] for row in rows], dtype=float), np.array([row[2] for row in rows])]
    return tuple(parts)

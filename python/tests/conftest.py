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

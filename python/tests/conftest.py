"""Shared data for the artmap package tests."""
import numpy as np
import pytest

MODELS = ("fuzzy", "default", "ic", "distrib")


@pytest.fixture(scope="session")
def blobs():
    """Three overlapping Gaussian classes in four features: (X_train, y_train, X_test, y_test)."""
    rng = np.random.default_rng(7)
    centres = rng.uniform(-3, 3, size=(3, 4))
    y = rng.integers(0, 3, size=600)
    X = centres[y] + rng.normal(scale=1.0, size=(600, 4))
    return X[:400], y[:400], X[400:], y[400:]

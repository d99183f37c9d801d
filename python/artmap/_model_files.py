"""Model files of the artmap command-line tool, read and written by the tool's own code."""

import os

import numpy as np
from sklearn.utils.validation import check_is_fitted

from . import _core
from ._estimator import ArtmapClassifier
from ._labels import ENCODING, column_names, encoded


def load_model(path, **params):
    """An ``ArtmapClassifier`` from a model file written by ``artmap train`` or ``save_model``.

    It predicts as ``artmap test`` does with that file. Its parameters are the file's
    (network model and parameters, ``n_voters``, ``scale``), with ``params`` set on top of
    them (``voting``, ``no_answer_label``, ``random_state``, ...; a network parameter set
    here applies only to networks that a later ``fit`` builds). ``classes_`` are the file's
    labels in the file's class order; they are integers when every label is an integer
    written plainly (``"7"``, not ``"07"``), floats when every one is a float written as
    Python writes it, and strings otherwise. ``feature_names_in_`` holds the feature names
    the file records (those of its training data's header row, or of a DataFrame fit), so a
    DataFrame is checked by its column names as scikit-learn checks them. A file that cannot
    be used is a ``ValueError`` naming its line.
    """
    path = os.fspath(path)
    os.stat(path)  # a missing or unreachable file as the usual OSError
    parts = _core.read_model(os.fsencode(path))
    networks = parts["networks"]
    first = networks[0]
    estimator = ArtmapClassifier(
        model=first.getNetworkType().name.lower(),
        rho_bar=first.getRhoBar(),
        rho_bar_test=first.getRhoBarTest(),
        alpha=first.getAlpha(),
        beta=first.getBeta(),
        eps=first.getEps(),
        p=first.getP(),
        n_voters=len(networks),
        scale="quantile" if parts["scaling"] == "quantile" else bool(parts["scaled"]),
    ).set_params(**params)
    vars(estimator).update(
        classes_=_labels_from_text([label.decode(*ENCODING) for label in parts["labels"]]),
        networks_=networks,
        scaled_=bool(parts["scaled"]),
        n_features_in_=first.getM(),
        n_nodes_=np.array([network.getC() for network in networks]),
    )
    if parts["scaling"] == "quantile":
        estimator.quantiles_ = parts["quantiles"]
    elif estimator.scaled_:
        estimator.data_min_, estimator.data_max_ = parts["data_min"], parts["data_max"]
    if parts["columns"] is not None:
        # Where the file's training data held the features and the label, written back by
        # save_model so that the tool finds them again; the next fit records its own.
        estimator._model_columns_ = parts["columns"]
    names = column_names(parts["columns"])
    if names is not None:
        estimator.feature_names_in_ = names
    return estimator


def save_model(estimator, path):
    """Writes a fitted estimator as a model file of the artmap tool."""
    check_is_fitted(estimator, "networks_")
    texts = [str(label) for label in estimator.classes_]
    if "" in texts:
        raise ValueError("a model file cannot hold an empty class label")
    quantiles = getattr(estimator, "quantiles_", None)
    minmax = estimator.scaled_ and quantiles is None
    ranges = (estimator.data_min_, estimator.data_max_) if minmax else (None, None)
    _core.write_model(
        os.fsencode(os.fspath(path)),
        encoded(texts),
        estimator.networks_,
        *ranges,
        getattr(estimator, "_model_columns_", None),
        quantiles,
    )


def _labels_from_text(texts):
    """Labels as numbers when all of them are numbers written as Python writes them; else as text."""
    for kind in (int, float):
        try:
            values = [kind(text) for text in texts]
        except ValueError:
            continue
        if all(str(value) == text for value, text in zip(values, texts)):
            return np.array(values)
    return np.array(texts)

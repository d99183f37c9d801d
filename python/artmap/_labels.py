"""Class labels and column names as model files hold them (each label as its ``str``, in bytes),
and the classes that new labels widen, ordered as the artmap tool orders them."""

import numpy as np

from . import _core

# Labels are bytes in the file; text that is not UTF-8 survives the round trip.
ENCODING = ("utf-8", "surrogateescape")


def widened_classes(classes, networks, labels):
    """classes with those of labels not among them added, and copies of the networks widened to them.

    The labels are ordered as ``artmap train --init`` orders those of a model file of these
    classes (each label as its ``str``): all sorted as the tool sorts labels when classes are
    so sorted, otherwise the new ones, so sorted, after them. None when every label is among
    classes.
    """
    own = [str(label) for label in classes]
    seen = {str(label): label for label in labels}
    texts = [text.decode(*ENCODING) for text in _core.widened_labels(encoded(own), encoded(seen))]
    if len(texts) == len(own):
        return None
    values = dict(zip(own, classes))
    added = [seen[text] for text in texts if text not in values]
    values.update(zip(map(str, added), added))
    widened = np.array([values[text] for text in texts], dtype=label_type(classes, np.asarray(added)))
    return widened, _core.add_classes(networks, encoded(own), encoded(texts))


def fitted_columns(n_features, feature_names, label_name):
    """The columns a model file records for a fit on X with feature_names (or None) and a label
    named label_name (or None): as the tool's training data of the features in their order
    with the label column last."""
    return {
        "source": "csv",
        "count": n_features + 1,
        "label": n_features + 1,
        "label_name": b"" if label_name is None else label_name.encode(*ENCODING),
        "features": list(range(1, n_features + 1)),
        "names": [] if feature_names is None else encoded(feature_names),
    }


def column_names(columns):
    """The feature names of a model file's columns (read_model's dict), or None when it names none."""
    if columns is None or not columns["names"]:
        return None
    return np.array([name.decode(*ENCODING) for name in columns["names"]], dtype=object)


def encoded(texts):
    """The texts as a model file holds them."""
    return [text.encode(*ENCODING) for text in texts]


def label_type(classes, label):
    """The dtype of an array that mixes classes with label (one, or an array of them)."""
    extra = np.asarray(label).dtype
    numeric = "biuf"
    if (classes.dtype.kind in numeric and extra.kind in numeric) or classes.dtype.kind == extra.kind == "U":
        return np.result_type(classes.dtype, extra)
    return object

"""A scikit-learn classifier over the artmap library."""

from numbers import Integral

import numpy as np
from sklearn.base import BaseEstimator, ClassifierMixin
from sklearn.utils import check_random_state
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import check_is_fitted

from ._core import artmap


class ArtmapClassifier(ClassifierMixin, BaseEstimator):
    """ARTMAP neural-network classifier.

    Each network commits category nodes as training needs them, so nothing is
    sized beyond the number of features and classes. Several networks
    (``n_voters``) trained on different sample orders predict together by
    averaging their normalised class outputs.

    Parameters
    ----------
    model : {"fuzzy", "default", "ic", "distrib"}, default="default"
        Network model: fuzzy ARTMAP (winner-take-all throughout), the default
        ARTMAP (distributed prediction), instance counting, or distributed
        learning.
    rho_bar : float in [0, 1], default=0.0
        Baseline vigilance in training.
    rho_bar_test : float in [0, 1], default=0.0
        Vigilance in prediction.
    alpha : float, default=0.01
        Choice signal parameter.
    beta : float, default=1.0
        Learning rate (1 is fast learning).
    eps : float, default=-0.001
        Match tracking offset.
    p : float, default=1.0
        Power of the distributed activation.
    n_voters : int, default=1
        Number of networks, each trained on its own random sample order.
        More than one needs ``shuffle=True``.
    epochs : int, default=1
        Passes over the training data in ``fit`` (``partial_fit`` makes one).
    shuffle : bool, default=True
        Present the samples in a new random order in each pass; otherwise in
        the order given.
    random_state : int, RandomState instance or None, default=None
        Seeds the sample orders.
    scale : bool, default=True
        Min-max scale each feature to [0, 1] by the range seen in ``fit`` (in
        ``partial_fit``: its first call) and clip later data to that range. A
        constant feature keeps its distance from its one value (its range is
        taken as 1, as in ``MinMaxScaler``). With ``False`` every value must
        already lie in [0, 1].

    Attributes
    ----------
    classes_ : ndarray of shape (n_classes,)
        Class labels, sorted; class index k of the networks is ``classes_[k]``.
    n_features_in_ : int
        Number of features seen in ``fit``.
    feature_names_in_ : ndarray of shape (n_features_in_,)
        Feature names, when ``X`` had string column names.
    n_nodes_ : ndarray of shape (n_voters,)
        Committed nodes of each network.
    networks_ : list of artmap.artmap
        The trained networks.
    data_min_, data_max_ : ndarray of shape (n_features_in_,)
        The scaling range of each feature (with ``scale=True``).

    Notes
    -----
    Every batch of rows is trained or tested on a thread of its own, so that
    the library's tie-breaking generator (one per thread) starts afresh: ``fit``
    gives the same networks for the same data, parameters and ``random_state``
    whatever ran before it in the process. With ``model="fuzzy"`` a test row
    whose best nodes tie is still decided by that generator, so such a row's
    prediction can depend on the rows tested before it in the same call.

    Pickling and ``copy.deepcopy`` carry each network's weight file, which
    stores every value exactly, so a reloaded estimator predicts identically.
    """

    def __init__(
        self,
        model="default",
        rho_bar=0.0,
        rho_bar_test=0.0,
        alpha=0.01,
        beta=1.0,
        eps=-0.001,
        p=1.0,
        n_voters=1,
        epochs=1,
        shuffle=True,
        random_state=None,
        scale=True,
    ):
        self.model = model
        self.rho_bar = rho_bar
        self.rho_bar_test = rho_bar_test
        self.alpha = alpha
        self.beta = beta
        self.eps = eps
        self.p = p
        self.n_voters = n_voters
        self.epochs = epochs
        self.shuffle = shuffle
        self.random_state = random_state
        self.scale = scale

    def fit(self, X, y):
        """Trains fresh networks on X (n_samples, n_features) with labels y."""
        self._check_counts()
        X, y = self._validate_data(X, y, dtype=self._input_dtype())
        check_classification_targets(y)
        classes, y_index = np.unique(y, return_inverse=True)
        self._start(X, classes)
        self._train(X, y_index, self.epochs)
        return self

    def partial_fit(self, X, y, classes=None):
        """Trains on one batch, in one pass; the first call needs ``classes``.

        The first call (when the estimator is not fitted yet) builds the
        networks for ``classes`` and takes the scaling range from this batch.
        """
        first_call = not hasattr(self, "networks_")
        if first_call and classes is None:
            raise ValueError("classes must be passed on the first call to partial_fit")
        if classes is not None:
            classes = np.unique(classes)
            if not first_call and not np.array_equal(classes, self.classes_):
                raise ValueError(f"classes={classes!r} differs from the classes of earlier calls, {self.classes_!r}")
        self._check_counts()
        X, y = self._validate_data(X, y, reset=first_call, dtype=self._input_dtype())
        check_classification_targets(y)
        if first_call:
            self._start(X, classes)
        y_index = np.searchsorted(self.classes_, y)
        unknown = (y_index >= len(self.classes_)) | (self.classes_[np.minimum(y_index, len(self.classes_) - 1)] != y)
        if unknown.any():
            raise ValueError(f"y holds labels that are not among classes_: {np.unique(y[unknown])!r}")
        self._train(X, y_index, 1)
        return self

    def predict_proba(self, X):
        """Class outputs of each row normalised to sum 1, averaged over the voters.

        A row that no node answers (every class output equal) gets a uniform row.
        """
        check_is_fitted(self, "networks_")
        X = self._validate_data(X, reset=False, dtype=self._input_dtype())
        rows = self._network_rows(X)
        total = np.zeros((rows.shape[0], len(self.classes_)))
        for network in self.networks_:
            outputs, _ = network.testBatch(rows)
            total += _normalised(outputs)
        return total / len(self.networks_)

    def predict(self, X):
        """The class with the largest ``predict_proba``, the lowest index on a tie."""
        best = np.argmax(self.predict_proba(X), axis=1)
        return self.classes_[best]

    def _input_dtype(self):
        return np.float64 if self.scale else np.float32

    def _check_counts(self):
        for name in ("n_voters", "epochs"):
            value = getattr(self, name)
            if not isinstance(value, Integral) or isinstance(value, bool) or value < 1:
                raise ValueError(f"{name} must be an integer of at least 1, got {value!r}")
        if self.n_voters > 1 and not self.shuffle:
            raise ValueError("n_voters > 1 needs shuffle=True: the voters differ only by their sample order")

    def _start(self, X, classes):
        """Builds the networks for classes and takes the scaling range from X.

        Nothing is replaced unless every network accepts the parameters.
        """
        networks = [self._new_network(X.shape[1], len(classes)) for _ in range(self.n_voters)]
        self.classes_ = classes
        self.networks_ = networks
        if self.scale:
            self.data_min_ = X.min(axis=0)
            self.data_max_ = X.max(axis=0)
        self._rng = check_random_state(self.random_state)

    def _new_network(self, n_features, n_classes):
        network = artmap(n_features, n_classes)
        # Through setParam, so that the library parses and range-checks the values as it
        # does for every other host, with its own messages.
        network.setParam("Model", str(self.model))
        for name, value in (
            ("RhoBar", self.rho_bar),
            ("RhoBarTest", self.rho_bar_test),
            ("Alpha", self.alpha),
            ("Beta", self.beta),
            ("Eps", self.eps),
            ("P", self.p),
        ):
            network.setParam(name, repr(float(value)))
        return network

    def _train(self, X, y_index, epochs):
        rows = self._network_rows(X)
        n = rows.shape[0]
        for network in self.networks_:
            if self.shuffle:
                order = np.concatenate([self._rng.permutation(n) for _ in range(epochs)])
            else:
                order = np.tile(np.arange(n), epochs)
            network.trainBatch(rows, y_index, order)
        self.n_nodes_ = np.array([network.getC() for network in self.networks_])

    def _network_rows(self, X):
        """X as the networks take it: float32 in [0, 1], C-contiguous."""
        if not self.scale:
            if X.size and (X.min() < 0 or X.max() > 1):
                raise ValueError("with scale=False every feature value must lie in [0, 1]")
            return np.ascontiguousarray(X, dtype=np.float32)
        span = self.data_max_ - self.data_min_
        # A constant feature has no range: its values keep their distance from the minimum.
        span[span == 0] = 1.0
        scaled = (X - self.data_min_) / span
        np.clip(scaled, 0.0, 1.0, out=scaled)
        return scaled.astype(np.float32)


def _normalised(outputs):
    """Rows of class outputs divided by their sums; uniform where a sum is not positive."""
    outputs = outputs.astype(np.float64)
    sums = outputs.sum(axis=1, keepdims=True)
    answered = np.isfinite(sums) & (sums > 0)
    uniform = 1.0 / outputs.shape[1] if outputs.shape[1] else 0.0
    return np.where(answered, outputs / np.where(answered, sums, 1.0), uniform)

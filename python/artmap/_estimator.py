"""A scikit-learn classifier over the artmap library."""

from numbers import Integral
from types import SimpleNamespace

import numpy as np
from sklearn.base import BaseEstimator, ClassifierMixin
from sklearn.utils import check_random_state
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import check_is_fitted, check_X_y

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
        already lie in [0, 1]. Features are taken as float32 and scaled as the
        command-line tool scales them, so both train the same networks.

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
    scaled_ : bool
        Whether the fit scaled the features (``scale`` at fit time); predictions
        scale their rows likewise.
    data_min_, data_max_ : ndarray of shape (n_features_in_,), float32
        The scaling range of each feature (when ``scaled_``).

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

    Threads that share one estimator are serialised: each network has one
    working state, so one thread at a time tests on it. To score in parallel
    within one process, give each thread its own ``copy.deepcopy`` of the
    estimator, or use processes (Dask workers, for instance).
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
        """Trains fresh networks on X (n_samples, n_features) with labels y.

        A fit that fails leaves the estimator as it was.
        """
        self._check_counts()
        values, y = check_X_y(X, y, dtype=np.float32, estimator=self)
        check_classification_targets(y)
        classes, y_index = np.unique(y, return_inverse=True)
        fitted = self._untrained(values, classes)
        self._train(fitted, values, y_index, self.epochs)
        self._adopt(fitted, X, values)
        return self

    def partial_fit(self, X, y, classes=None):
        """Trains on one batch, in one pass; the first call needs ``classes``.

        The first call (when the estimator is not fitted yet) builds the
        networks for ``classes`` and takes the scaling range from this batch;
        if it fails, the estimator stays unfitted.
        """
        first_call = not hasattr(self, "networks_")
        if first_call and classes is None:
            raise ValueError("classes must be passed on the first call to partial_fit")
        if classes is not None:
            classes = np.unique(classes)
            if not first_call and not np.array_equal(classes, self.classes_):
                raise ValueError(f"classes={classes!r} differs from the classes of earlier calls, {self.classes_!r}")
        self._check_counts()
        if not first_call:
            values, y = self._validate_data(X, y, reset=False, dtype=np.float32)
            check_classification_targets(y)
            self._train(self, values, _class_indices(y, self.classes_), 1)
            return self
        values, y = check_X_y(X, y, dtype=np.float32, estimator=self)
        check_classification_targets(y)
        y_index = _class_indices(y, classes)
        fitted = self._untrained(values, classes)
        self._train(fitted, values, y_index, 1)
        self._adopt(fitted, X, values)
        return self

    def predict_proba(self, X):
        """Class outputs of each row normalised to sum 1, averaged over the voters.

        A row that no node answers (every class output equal) gets a uniform row.
        """
        check_is_fitted(self, "networks_")
        X = self._validate_data(X, reset=False, dtype=np.float32)
        rows = _network_rows(X, self)
        total = np.zeros((rows.shape[0], len(self.classes_)))
        for network in self.networks_:
            outputs, _ = network.testBatch(rows)
            total += _normalised(outputs)
        return total / len(self.networks_)

    def predict(self, X):
        """The class with the largest ``predict_proba``, the lowest index on a tie."""
        best = np.argmax(self.predict_proba(X), axis=1)
        return self.classes_[best]

    def _check_counts(self):
        for name in ("n_voters", "epochs"):
            value = getattr(self, name)
            if not isinstance(value, Integral) or isinstance(value, bool) or value < 1:
                raise ValueError(f"{name} must be an integer of at least 1, got {value!r}")
        if self.n_voters > 1 and not self.shuffle:
            raise ValueError("n_voters > 1 needs shuffle=True: the voters differ only by their sample order")

    def _untrained(self, X, classes):
        """The fitted attributes of a new fit: untrained networks for classes, scaled by the range of X.

        Nothing is returned unless every network accepts the parameters.
        """
        fitted = SimpleNamespace(
            classes_=classes,
            networks_=[self._new_network(X.shape[1], len(classes)) for _ in range(self.n_voters)],
            scaled_=bool(self.scale),
            _rng=check_random_state(self.random_state),
        )
        if fitted.scaled_:
            fitted.data_min_ = X.min(axis=0)
            fitted.data_max_ = X.max(axis=0)
        return fitted

    def _adopt(self, fitted, X, values):
        """Makes a finished fit the estimator's state, with the feature count and names of X."""
        for name in ("data_min_", "data_max_"):
            vars(self).pop(name, None)
        vars(self).update(vars(fitted))
        self._check_feature_names(X, reset=True)
        self._check_n_features(values, reset=True)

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

    def _train(self, fitted, X, y_index, epochs):
        """Trains the networks of fitted (the estimator, or a new fit) on X in epochs passes."""
        rows = _network_rows(X, fitted)
        n = rows.shape[0]
        for network in fitted.networks_:
            if self.shuffle:
                order = np.concatenate([fitted._rng.permutation(n) for _ in range(epochs)])
            else:
                order = np.tile(np.arange(n), epochs)
            network.trainBatch(rows, y_index, order)
        fitted.n_nodes_ = np.array([network.getC() for network in fitted.networks_])


def _class_indices(y, classes):
    """The index in classes (sorted) of each label of y; an error names the labels not among them."""
    labels = np.unique(y)
    # As objects, labels and classes compare by Python's ==: a string never equals a number,
    # and NumPy has no elementwise comparison of the two to fail (with a warning) in between.
    unknown = labels[~np.isin(labels.astype(object), classes.astype(object))]
    if unknown.size:
        raise ValueError(f"y holds labels that are not among classes_: {unknown!r}")
    return np.searchsorted(classes, y)


def _network_rows(X, fitted):
    """X (float32) as the networks take it: float32 in [0, 1], C-contiguous, converted once.

    fitted is the estimator or a new fit. Scaling does what the command-line tool does, so
    that both train the same networks: the range is taken between the float32 extremes, the
    arithmetic is done in float64 and the result is clipped to [0, 1] before the cast back.
    """
    if not fitted.scaled_:
        if X.size and (X.min() < 0 or X.max() > 1):
            raise ValueError("with scale=False every feature value must lie in [0, 1]")
        return np.ascontiguousarray(X, dtype=np.float32)
    low = fitted.data_min_.astype(np.float64)
    span = fitted.data_max_.astype(np.float64) - low
    # A constant feature has no range: its values keep their distance from the minimum.
    span[span == 0] = 1.0
    unit = (X.astype(np.float64) - low) / span
    np.clip(unit, 0.0, 1.0, out=unit)
    return np.ascontiguousarray(unit, dtype=np.float32)


def _normalised(outputs):
    """Rows of class outputs divided by their sums; uniform where a sum is not positive."""
    outputs = outputs.astype(np.float64)
    sums = outputs.sum(axis=1, keepdims=True)
    answered = np.isfinite(sums) & (sums > 0)
    uniform = 1.0 / outputs.shape[1] if outputs.shape[1] else 0.0
    return np.where(answered, outputs / np.where(answered, sums, 1.0), uniform)

"""A scikit-learn classifier over the artmap library."""

import contextlib
import functools
import warnings
from numbers import Integral
from types import SimpleNamespace

import numpy as np
import scipy.sparse as sp
from joblib import cpu_count, effective_n_jobs
from sklearn.base import BaseEstimator, ClassifierMixin, clone
from sklearn.utils import check_random_state
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import check_is_fitted

from . import _core
from ._core import NodeCapError, artmap
from ._labels import fitted_columns, label_type, widened_classes
from ._rows import cells_outside, check_unit_interval, feature_quantiles, feature_range, network_rows, sparse_batches
from ._validation import PREDICTION_PARAMS, check_params, validate_data

# The seeds of shuffling, as the tool's --shuffle takes them.
_SEEDS = 1 << 32


def _input(scaled):
    """Input conversion: features that are scaled as float64 (float32 kept as it is), scaled in
    float64 and only then made float32, as the networks take them; unscaled features as float32;
    sparse matrices as CSR, whose row batches are densified in turn."""
    return {"dtype": [np.float64, np.float32] if scaled else np.float32, "accept_sparse": "csr"}


class ArtmapClassifier(ClassifierMixin, BaseEstimator):
    """ARTMAP neural-network classifier.

    Each network commits category nodes as training needs them, so nothing is
    sized beyond the number of features and classes. Several networks
    (``n_voters``) trained on different sample orders predict together by the
    voting rule of the artmap tool.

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
    alpha : float > 0, default=0.01
        Choice signal parameter.
    beta : float in (0, 1], default=1.0
        Learning rate (1 is fast learning).
    eps : finite float, default=-0.001
        Match tracking offset.
    p : float > 0, default=1.0
        Power of the distributed activation.
    n_voters : int, default=1
        Number of networks, each trained on its own sample order (see
        ``shuffle``).
    voting : {"hard", "soft"}, default="hard"
        How the networks decide a row together, as ``artmap test --voting``
        does. "hard": the class that most networks name (each its class of
        largest output); between classes named equally often, the one whose
        output summed over the networks is largest. "soft": the class of
        largest ``predict_proba``. With either rule a row is undecided when the
        leading values tie (within 1e-7) or no network names a class; one
        network decides by its own largest output alone.
    no_answer_label : label or None, default=None
        What ``predict`` returns for an undecided row (the tool leaves its line
        empty). None: the class of largest ``predict_proba``, the first of
        equal ones (``classes_[0]`` when every class is equal).
    epochs : int, default=1
        Passes over the training data in ``fit`` (``partial_fit`` makes one).
    shuffle : bool, default=False
        Shuffle the samples before each pass, network v with the seed
        ``random_state + v``, as ``artmap train --shuffle SEED`` does with the
        same seed. Without, as ``artmap train`` without ``--shuffle``: the first
        network takes the samples in the order given and network v (from 1)
        shuffles with the seed v, so the default ``fit`` is reproducible and
        trains the networks of the tool's default ``train`` on the same rows.
    random_state : int in [0, 2**32 - 1], RandomState instance or None, default=None
        The seed of shuffling (``shuffle=True``). None or a RandomState draws
        the seed from that generator in each ``fit`` or ``partial_fit``.
    scale : {"minmax", "quantile"} or bool, default=True
        How each feature is scaled to [0, 1], fitted in ``fit`` (in
        ``partial_fit``: its first call); later data beyond the training
        range is clipped. "minmax" (or True): by the range seen; a constant
        feature keeps its distance from its one value (its range is taken as
        1, as in ``MinMaxScaler``). "quantile": through the feature's
        empirical distribution, as ``artmap train --scale quantile`` does:
        ``min(1000, n_samples)`` quantiles kept (at least 2), linear between
        them, a value equal to a run of equal quantiles at the middle of the
        run, so that outliers and skew do not squeeze the other values
        together. ``False``: every value must already lie in [0, 1]. Features are scaled in float64 (float32 input as
        it is) and only then taken as float32, as the command-line tool scales
        them, so both train the same networks.
    n_jobs : int or None, default=None
        Threads that train and test: the networks side by side, and in
        prediction the threads left over share each network's rows. None
        means 1 unless in a ``joblib.parallel_backend`` context, -1 all cores.
        Every value gives the same networks and predictions.
    max_nodes : int or None, default=None
        The most nodes each network may commit. None: no cap (a network has
        room for one node per training row and pass). Training that needs a
        node past the cap raises ``artmap.NodeCapError`` (a ``ValueError``)
        naming the row, and a fit that fails leaves the estimator as it was.

    Attributes
    ----------
    classes_ : ndarray of shape (n_classes,)
        Class labels, sorted; class index k of the networks is ``classes_[k]``.
        A model file keeps the order it was written with (see ``load_model``),
        and ``partial_fit`` may add labels (see there).
    n_features_in_ : int
        Number of features seen in ``fit``.
    feature_names_in_ : ndarray of shape (n_features_in_,)
        Feature names, when ``X`` had string column names or the model file of
        ``load_model`` names the features.
    n_nodes_ : ndarray of shape (n_voters,)
        Committed nodes of each network.
    networks_ : list of artmap.artmap
        The trained networks.
    scaled_ : bool
        Whether the fit scaled the features (``scale`` at fit time); predictions
        scale their rows likewise.
    data_min_, data_max_ : ndarray of shape (n_features_in_,), float64
        The scaling range of each feature (min-max scaling).
    quantiles_ : ndarray of shape (n_quantiles, n_features_in_), float64
        The quantiles of each feature (``scale="quantile"``).

    Notes
    -----
    ``X`` may be a SciPy sparse matrix. Scaling makes its zeros nonzero, so it
    is densified in batches of rows (4 Mi values each), never whole. A
    sparse ``fit`` trains each network one batch after another, each batch
    continuing the tie-breaking draws of those before (see below), so it
    equals the dense fit of the same values.

    Each network breaks the ties of its training with draws that continue
    from those of its earlier training, as ``artmap train --init`` continues
    them: the training is one sequence of every row it has been given, in a
    fresh thread, whatever ran before in the process and whichever thread
    runs it. So the first network's ``partial_fit`` on one part and then
    another equals its ``fit`` on both in order (without ``shuffle``), ``fit``
    gives the same networks for the same data, parameters and
    ``random_state``, and every ``n_jobs`` gives the same
    networks and predictions. A batch of test rows draws afresh (the
    library's generator as a fresh thread has it); with ``model="fuzzy"`` a
    test row whose best nodes tie is decided by those draws, so such a row's
    prediction can depend on the rows tested before it in the same call.

    Pickling and ``copy.deepcopy`` carry each network's weight file, which
    stores every value exactly, and its draws, so a reloaded estimator
    predicts identically and trains on as the original would.
    ``save_model`` writes a model file of the artmap tool, draws included,
    and ``load_model`` reads one: ``partial_fit`` on a loaded model writes
    the file that ``artmap train DATA --init MODEL`` writes for the same rows
    (with ``shuffle=True, random_state=SEED``: that ``--shuffle SEED``
    writes).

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
        voting="hard",
        no_answer_label=None,
        epochs=1,
        shuffle=False,
        random_state=None,
        scale=True,
        n_jobs=None,
        max_nodes=None,
    ):
        self.model = model
        self.rho_bar = rho_bar
        self.rho_bar_test = rho_bar_test
        self.alpha = alpha
        self.beta = beta
        self.eps = eps
        self.p = p
        self.n_voters = n_voters
        self.voting = voting
        self.no_answer_label = no_answer_label
        self.epochs = epochs
        self.shuffle = shuffle
        self.random_state = random_state
        self.scale = scale
        self.n_jobs = n_jobs
        self.max_nodes = max_nodes

    def fit(self, X, y):
        """Trains fresh networks on X (n_samples, n_features) with labels y.

        A fit that fails leaves the estimator as it was.
        """
        check_params(self)
        # The feature count and names are taken on a scratch copy, and become the
        # estimator's only once the fit has succeeded.
        scratch = clone(self)
        label_name = _label_name(y)
        values, y = validate_data(scratch, X, y, **_input(self.scale))
        check_classification_targets(y)
        classes, y_index = np.unique(y, return_inverse=True)
        fitted = self._untrained(values, classes, scratch, label_name)
        self._train(fitted, values, y_index, self.epochs)
        self._adopt(fitted, scratch)
        return self

    def partial_fit(self, X, y, classes=None):
        """Trains on one batch, in one pass; the first call needs ``classes``.

        The first call (when the estimator is not fitted yet) builds the
        networks for ``classes`` and takes the scaling range from this batch;
        if it fails, the estimator stays unfitted. Each later call continues
        the networks' training, tie-breaking draws included. Given ``classes``,
        it must name the classes of the earlier calls, and every label of
        ``y`` must be among them; without, the labels of ``y`` not among
        ``classes_`` become new classes as ``artmap train --init`` adds them:
        the nodes keep their weights and ``classes_`` takes the order the
        model file of ``save_model`` would get from the tool (sorted when
        ``classes_`` is, otherwise the new labels, sorted, after the others).
        """
        first_call = not hasattr(self, "networks_")
        if first_call and classes is None:
            raise ValueError("classes must be passed on the first call to partial_fit")
        if classes is not None:
            classes = np.unique(classes)
            if not first_call and not np.array_equal(classes, np.unique(self.classes_)):
                raise ValueError(f"classes={classes!r} differs from the classes of earlier calls, {self.classes_!r}")
        check_params(self)
        if not first_call:
            values, y = validate_data(self, X, y, reset=False, **_input(self.scaled_))
            check_classification_targets(y)
            # New labels are trained on copies of the networks, which become the estimator's
            # once the training has succeeded.
            fitted = self
            widened = None if classes is not None else widened_classes(self.classes_, self.networks_, np.unique(y))
            if widened is not None:
                fitted = SimpleNamespace(**vars(self))
                fitted.classes_, fitted.networks_ = widened
            self._train(fitted, values, _class_indices(y, fitted.classes_), 1)
            if fitted is not self:
                vars(self).update(vars(fitted))
            clipped = cells_outside(values, self)
            if clipped:
                warnings.warn(
                    f"{clipped} cells of X lie outside the ranges of the first training data and were clipped to "
                    "them; to scale by the new ranges, fit anew on all the rows",
                    UserWarning,
                    stacklevel=2,
                )
            return self
        scratch = clone(self)
        label_name = _label_name(y)
        values, y = validate_data(scratch, X, y, **_input(self.scale))
        check_classification_targets(y)
        y_index = _class_indices(y, classes)
        fitted = self._untrained(values, classes, scratch, label_name)
        self._train(fitted, values, y_index, 1)
        self._adopt(fitted, scratch)
        return self

    def predict_proba(self, X):
        """Class outputs of each row normalised to sum 1, averaged over the voters.

        A network that no node answers (every class output equal) counts as a uniform row.
        """
        outputs, _ = self._voter_outputs(X)
        return _core.mean_normalised(outputs)

    def predict_log_proba(self, X):
        """The logarithm of ``predict_proba``: -inf for a class of probability 0."""
        with np.errstate(divide="ignore"):
            return np.log(self.predict_proba(X))

    def predict(self, X):
        """The class the voters decide on by ``voting``; ``no_answer_label`` where they decide none."""
        outputs, codes = self._voter_outputs(X)
        decided = _core.vote(outputs, codes, self.voting)
        undecided = decided == _core.NO_ANSWER
        if self.no_answer_label is not None:
            labels = self.classes_.astype(label_type(self.classes_, self.no_answer_label))[decided]
            labels[undecided] = self.no_answer_label
            return labels
        if undecided.any():
            decided[undecided] = np.argmax(_core.mean_normalised(outputs[:, undecided]), axis=1)
        return self.classes_[decided]

    def save_model(self, path):
        """Writes the estimator as a model file of the artmap tool (``artmap test`` reads it).

        Each class label is written as its ``str``; ``load_model`` reads integer and
        float labels back as numbers. The feature names of the fit (``feature_names_in_``)
        and the label's name (of a pandas Series ``y``) are recorded as the columns of
        training data with the label last, so that ``artmap test`` finds the features by
        name in any order, and the label column by its name.
        """
        from ._model_files import save_model

        save_model(self, path)

    def _voter_outputs(self, X):
        """Every network's outputs (voters, rows, classes) and getMaxOutputIndex() codes (voters, rows) for X."""
        check_is_fitted(self, "networks_")
        check_params(self, PREDICTION_PARAMS)
        X = validate_data(self, X, reset=False, **_input(self.scaled_))
        if not self.scaled_:
            check_unit_interval(X)
        threads = self._threads()
        if not sp.issparse(X):
            return _core.test_networks(self.networks_, network_rows(X, self), threads)
        n = X.shape[0]
        outputs = np.empty((len(self.networks_), n, len(self.classes_)), dtype=np.float32)
        codes = np.empty((len(self.networks_), n), dtype=np.int32)
        for batch, rows in sparse_batches(X, self, np.arange(n)):
            outputs[:, batch], codes[:, batch] = _core.test_networks(self.networks_, rows, threads)
        return outputs, codes

    def _seed(self):
        """The seed of this call's shuffling: random_state itself, or one drawn from its generator."""
        if not self.shuffle:
            return 0
        if isinstance(self.random_state, Integral):
            return int(self.random_state)
        return int(check_random_state(self.random_state).randint(_SEEDS, dtype=np.uint64))

    def _threads(self):
        """The number of threads of a call: n_jobs resolved as joblib resolves it."""
        n_jobs = effective_n_jobs(None) if self.n_jobs is None else self.n_jobs
        return max(1, n_jobs if n_jobs > 0 else _cores() + 1 + n_jobs)

    def _untrained(self, X, classes, validated, label_name):
        """The fitted attributes of a new fit: untrained networks for classes, scaled by the range of X.

        The feature names that validated took and the label's name, when known, become the
        columns a model file records. Nothing is returned unless every network accepts the
        parameters.
        """
        networks = [self._new_network(X.shape[1], len(classes)) for _ in range(self.n_voters)]
        fitted = SimpleNamespace(classes_=classes, networks_=networks, scaled_=bool(self.scale))
        if self.scale == "quantile":
            fitted.quantiles_ = feature_quantiles(X)
        elif fitted.scaled_:
            fitted.data_min_, fitted.data_max_ = feature_range(X)
        names = getattr(validated, "feature_names_in_", None)
        if names is not None or label_name is not None:
            fitted._model_columns_ = fitted_columns(X.shape[1], names, label_name)
        return fitted

    def _adopt(self, fitted, validated):
        """Makes a finished fit the estimator's state, with the feature count and names validated took."""
        for name in [name for name in vars(self) if name.endswith("_") and not name.startswith("__")]:
            del vars(self)[name]
        vars(self).update(vars(fitted))
        for name in ("n_features_in_", "feature_names_in_"):
            if hasattr(validated, name):
                setattr(self, name, getattr(validated, name))

    def _new_network(self, n_features, n_classes):
        network = artmap(n_features, n_classes)
        # Through setParam, so that the library parses the values as it does for every
        # other host, with its own messages.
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
        """Trains the networks of fitted (the estimator, or a new fit) on X in epochs passes.

        Every value is checked before any network trains.
        """
        if not fitted.scaled_:
            check_unit_interval(X)
        n = X.shape[0]
        seed = self._seed()
        orders = [_core.voter_order(n, v, epochs, bool(self.shuffle), seed) for v in range(len(fitted.networks_))]
        threads = self._threads()
        cap = self.max_nodes or 0
        if sp.issparse(X):
            # Batch by batch, each network on its own rows of the batch: the networks'
            # batches stacked, each network picking its own block out of them.
            for blocks in zip(*(sparse_batches(X, fitted, order) for order in orders)):
                starts = np.cumsum([0] + [len(batch) for batch, _ in blocks])
                with _rows_named(np.concatenate([batch for batch, _ in blocks]), cap):
                    _core.train_networks(
                        fitted.networks_,
                        np.vstack([rows for _, rows in blocks]),
                        np.concatenate([y_index[batch] for batch, _ in blocks]),
                        [np.arange(start, end) for start, end in zip(starts[:-1], starts[1:])],
                        threads,
                        cap,
                    )
        else:
            with _rows_named(np.arange(n), cap):
                _core.train_networks(fitted.networks_, network_rows(X, fitted), y_index, orders, threads, cap)
        fitted.n_nodes_ = np.array([network.getC() for network in fitted.networks_])


@contextlib.contextmanager
def _rows_named(rows, cap):
    """Words a stop at the node cap as the estimator's: rows[i] is the row of X that position i trains."""
    try:
        yield
    except NodeCapError as stop:
        row = int(rows[stop.row])
        limit = f"max_nodes={cap}" if cap else "all its slots"
        error = NodeCapError(
            f"training stopped at row {row} of X (network {stop.network}), which needs a new node: the network "
            f"has committed {stop.nodes} nodes ({limit}); raise max_nodes or lower rho_bar"
        )
        error.row, error.network, error.nodes = row, stop.network, stop.nodes
        raise error from None


@functools.lru_cache(maxsize=None)
def _cores():
    """The cores this process may use, counted once: counting costs more than a small predict."""
    return cpu_count()


def _label_name(y):
    """The name of y's column (a pandas Series' name), when it is a string."""
    name = getattr(y, "name", None)
    return name if isinstance(name, str) else None


def _class_indices(y, classes):
    """The index in classes of each label of y; an error names the labels not among them."""
    labels = np.unique(y)
    # As objects, labels and classes compare by Python's ==: a string never equals a number,
    # and NumPy has no elementwise comparison of the two to fail (with a warning) in between.
    unknown = labels[~np.isin(labels.astype(object), classes.astype(object))]
    if unknown.size:
        raise ValueError(f"y holds labels that are not among classes_: {unknown!r}")
    # classes read from a model file need not be sorted.
    order = np.argsort(classes, kind="stable")
    return order[np.searchsorted(classes, y, sorter=order)]

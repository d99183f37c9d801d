"""ArtmapClassifier: learning, labels, scaling, voting, partial_fit, pickling, threads and sparse input."""
import re
import warnings
from pathlib import Path

import joblib
import numpy as np
import pytest
import scipy.sparse as sp
from sklearn.base import clone

import artmap
import artmap._rows
from artmap import ArtmapClassifier
from artmap._rows import network_rows
from conftest import COPIES, MODELS, copied


def weight_files(estimator):
    return [network.fwrite() for network in estimator.networks_]


def fitted_state(estimator):
    """Every fitted attribute, the networks as their weight files and arrays as lists."""
    return {
        name: weight_files(estimator) if name == "networks_" else np.asarray(value).tolist()
        for name, value in vars(estimator).items()
        if name.endswith("_")
    }


@pytest.mark.parametrize("model", MODELS)
def test_each_model_learns_overlapping_blobs(model, blobs):
    X_train, y_train, X_test, y_test = blobs
    single = ArtmapClassifier(model=model, random_state=0).fit(X_train, y_train)
    voters = ArtmapClassifier(model=model, n_voters=5, epochs=2, random_state=0).fit(X_train, y_train)
    # Measured: 0.91 to 0.975 for one network, 0.96 to 0.975 for five voters.
    assert single.score(X_test, y_test) > 0.88
    assert voters.score(X_test, y_test) > 0.93
    assert single.n_nodes_.shape == (1,) and voters.n_nodes_.shape == (5,)
    assert len(set(weight_files(voters))) == 5, "voters trained on different orders should differ"


def test_labels_of_any_kind_come_back_as_given(blobs):
    X_train, y_train, X_test, _ = blobs
    names = np.array(["setosa", "versicolor", "virginica"], dtype=object)
    by_index = ArtmapClassifier(random_state=0).fit(X_train, y_train)
    by_name = ArtmapClassifier(random_state=0).fit(X_train, names[y_train])
    np.testing.assert_array_equal(by_name.classes_, names)
    np.testing.assert_array_equal(by_name.predict(X_test), names[by_index.predict(X_test)])


def test_probabilities_sum_to_1_and_a_row_without_answer_is_uniform(blobs):
    X_train, y_train, X_test, _ = blobs
    # Full vigilance: every training row gets a node of its own, and only rows that
    # a node matches exactly get an answer.
    clf = ArtmapClassifier(model="fuzzy", rho_bar=1.0, rho_bar_test=1.0, random_state=0).fit(X_train, y_train)
    proba = clf.predict_proba(np.vstack([X_train[:1], X_test[:1]]))
    np.testing.assert_allclose(proba.sum(axis=1), 1.0)
    assert proba[0].max() == 1.0
    np.testing.assert_array_equal(proba[1], [1 / 3] * 3)


def test_test_rows_are_clipped_to_the_training_range():
    rng = np.random.default_rng(0)
    X = rng.uniform(-2, 5, size=(200, 3))
    y = (X[:, 0] > 1).astype(int)
    clf = ArtmapClassifier(model="distrib", random_state=0).fit(X, y)
    far = rng.uniform(-20, 30, size=(100, 3))
    clipped = np.clip(far, X.min(axis=0), X.max(axis=0))
    np.testing.assert_array_equal(clf.predict_proba(far), clf.predict_proba(clipped))


def test_scaled_rows_are_the_float64_min_max_arithmetic_bit_for_bit():
    rng = np.random.default_rng(3)
    X = rng.uniform(-3, 3, size=(400, 5)).astype(np.float32)
    X[:, 2] = 7.0  # constant: keeps its distance from the minimum
    X[:5, 0] = [-0.0, 0.0, 1e-40, -1e-40, 3.0]
    clf = ArtmapClassifier(shuffle=False).fit(X[:200], (X[:200, 1] > 0).astype(int))
    probe = np.vstack([X, rng.uniform(-30, 30, size=(50, 5)).astype(np.float32)])
    low = clf.data_min_.astype(np.float64)
    span = clf.data_max_.astype(np.float64) - low
    span[span == 0] = 1.0
    expected = np.clip((probe.astype(np.float64) - low) / span, 0.0, 1.0).astype(np.float32)
    got = network_rows(probe, clf)
    assert got.dtype == np.float32 and got.flags.c_contiguous
    np.testing.assert_array_equal(got.view(np.uint32), expected.view(np.uint32))


def test_a_constant_feature_keeps_its_distance_from_its_value():
    X = np.column_stack([np.linspace(0, 1, 50), np.full(50, 7.0)])
    y = (X[:, 0] > 0.5).astype(int)
    clf = ArtmapClassifier(shuffle=False).fit(X, y)
    raw = ArtmapClassifier(scale=False, shuffle=False).fit(np.column_stack([X[:, 0], np.zeros(50)]), y)
    assert weight_files(clf) == weight_files(raw)
    # Predictions scale as the fit did, whatever scale says now.
    clf.set_params(scale=False)
    raw.set_params(scale=True)
    probe = np.column_stack([np.linspace(0, 1, 9), np.linspace(6.5, 8.5, 9)])
    as_raw = np.column_stack([probe[:, 0], np.clip(probe[:, 1] - 7.0, 0, 1)])
    np.testing.assert_array_equal(clf.predict_proba(probe), raw.predict_proba(as_raw))


def test_input_reaches_the_networks_converted_once_into_their_layout(blobs):
    X_train, y_train, X_test, _ = blobs
    # Fortran order is what a DataFrame hands over.
    for scale, prepared in ((True, np.asarray), (False, lambda X: np.clip(X, 0, 1))):
        clf = ArtmapClassifier(scale=scale, random_state=0).fit(prepared(X_train), y_train)
        X = np.asfortranarray(prepared(X_test), dtype=np.float32)
        rows = network_rows(X, clf)
        assert rows.flags.c_contiguous and rows.dtype == np.float32
        np.testing.assert_array_equal(clf.predict_proba(X), clf.predict_proba(np.ascontiguousarray(X)))


def test_unscaled_input_must_lie_in_the_unit_interval():
    with pytest.raises(ValueError, match=r"scale=False every feature value must lie in \[0, 1\]"):
        ArtmapClassifier(scale=False).fit([[0.5, 1.5], [0.2, 0.1]], [0, 1])


def out_of_range(name, value, accepted):
    return ({name: value}, None, ValueError,
            rf"The '{name}' parameter of ArtmapClassifier must be {accepted}\. Got {value!r} instead\.")


UNIT, POSITIVE = r"a float in the range \[0, 1\]", r"a float in the range \(0, inf\)"


@pytest.mark.parametrize(
    "params, X, error, message",
    [
        ({"model": "fuzzzy"}, None, ValueError, r"^model must be one of fuzzy, default, ic, distrib \(got 'fuzzzy'\)$"),
        out_of_range("rho_bar", 1.5, UNIT),
        out_of_range("rho_bar_test", -0.1, UNIT),
        out_of_range("alpha", 0.0, POSITIVE),
        out_of_range("alpha", float("nan"), POSITIVE),
        out_of_range("beta", 0.0, r"a float in the range \(0, 1\]"),
        out_of_range("beta", 1.5, r"a float in the range \(0, 1\]"),
        out_of_range("p", -1.0, POSITIVE),
        out_of_range("p", float("inf"), POSITIVE),
        out_of_range("eps", float("inf"), "a finite float"),
        out_of_range("rho_bar", "0.5", UNIT),
        out_of_range("n_voters", 0, r"an int in the range \[1, inf\)"),
        out_of_range("epochs", 1.5, r"an int in the range \[1, inf\)"),
        out_of_range("voting", "majority", r"a str among \{'hard', 'soft'\}"),
        out_of_range("n_jobs", 0, "None or an int other than 0"),
        out_of_range("random_state", -1, r"None, a RandomState or an int in the range \[0, 2\*\*32 - 1\]"),
        out_of_range("scale", "robust", r"a bool or a str among \{'minmax', 'quantile'\}"),
        # Refused only once the networks are built and the data is scaled.
        ({"scale": False, "n_voters": 2}, None, ValueError, r"scale=False every feature value must lie in \[0, 1\]"),
        ({}, [[1e308], [-1e308], [0.0]], ValueError, r"X holds a value beyond the float range at row 0, feature 0"),
    ],
)
def test_a_failed_fit_changes_nothing(params, X, error, message, blobs):
    X_train, y_train, X_test, _ = blobs
    clf = ArtmapClassifier(random_state=0).fit(X_train, y_train.astype(str))
    before = fitted_state(clf)
    expected = clf.predict_proba(X_test)
    X = X_train[:, :3] if X is None else X  # a new feature count as well
    with pytest.raises(error, match=message):
        clf.set_params(**params).fit(X, y_train[: len(X)])
    assert fitted_state(clf) == before
    clf.set_params(**ArtmapClassifier(random_state=0).get_params())
    np.testing.assert_array_equal(clf.predict_proba(X_test), expected)


def test_fit_is_reproducible_by_default_and_with_a_seed_and_follows_the_seed(blobs):
    X_train, y_train, _, _ = blobs
    fits = {
        name: [weight_files(ArtmapClassifier(model="ic", n_voters=3, **params).fit(X_train, y_train)) for _ in "12"]
        for name, params in (
            ("default", {}),
            ("seed 5", {"shuffle": True, "random_state": 5}),
            ("seed 6", {"shuffle": True, "random_state": 6}),
            ("unseeded", {"shuffle": True}),
        )
    }
    for name in ("default", "seed 5", "seed 6"):
        assert fits[name][0] == fits[name][1], name
    assert fits["unseeded"][0] != fits["unseeded"][1]
    assert len({str(fits[name][0]) for name in fits}) == 4


def test_fit_without_shuffle_trains_in_the_given_order_each_epoch(blobs):
    X_train, y_train, _, _ = blobs
    twice = ArtmapClassifier(shuffle=False, epochs=2).fit(X_train, y_train)
    doubled = ArtmapClassifier(shuffle=False).fit(np.vstack([X_train, X_train]), np.concatenate([y_train, y_train]))
    assert weight_files(twice) == weight_files(doubled)


def test_partial_fit_in_one_batch_equals_fit(blobs):
    X_train, y_train, X_test, _ = blobs
    fitted = ArtmapClassifier(model="distrib", shuffle=False).fit(X_train, y_train)
    streamed = ArtmapClassifier(model="distrib", shuffle=False).partial_fit(X_train, y_train, classes=[0, 1, 2])
    assert weight_files(streamed) == weight_files(fitted)
    np.testing.assert_array_equal(streamed.predict_proba(X_test), fitted.predict_proba(X_test))


@pytest.mark.filterwarnings("error")
def test_partial_fit_keeps_learning_and_checks_its_classes(blobs):
    X_train, y_train, _, _ = blobs
    clf = ArtmapClassifier(random_state=0)
    # A failed first call leaves the estimator unfitted.
    with pytest.raises(ValueError, match=r"labels that are not among classes_: array\(\[7\]\)"):
        clf.partial_fit(X_train[:2], [0, 7], classes=[2, 1, 0, 1])
    assert fitted_state(clf) == {}
    with pytest.raises(ValueError, match="classes must be passed on the first call"):
        clf.partial_fit(X_train, y_train)
    first = y_train != 2
    clf.partial_fit(X_train[first], y_train[first], classes=[0, 1, 2])
    nodes = clf.n_nodes_[0]
    with pytest.warns(UserWarning, match="outside the ranges of the first training data"):
        clf.partial_fit(X_train[~first], y_train[~first])
    assert clf.n_nodes_[0] > nodes
    assert set(clf.predict(X_train)) == {0, 1, 2}
    with pytest.raises(ValueError, match="differs from the classes of earlier calls"):
        clf.partial_fit(X_train, y_train, classes=[0, 1])
    # Given classes, every label must be among them.
    for labels, unknown in (([0, 7], r"\[7\]"), (["0", "a"], r"\['0', 'a'\]")):
        with pytest.raises(ValueError, match=r"labels that are not among classes_: array\(" + unknown):
            clf.partial_fit(X_train[:2], labels, classes=[0, 1, 2])
    with pytest.raises(ValueError, match="X has 3 features, but ArtmapClassifier is expecting 4"):
        clf.partial_fit(X_train[:, :3], y_train)


def test_partial_fit_adds_the_labels_it_has_not_seen_as_classes(blobs):
    X_train, y_train, _, _ = blobs
    clf = ArtmapClassifier(model="fuzzy", shuffle=False, scale=False)
    first = y_train < 2
    X = np.clip(X_train / 8 + 0.5, 0, 1)
    clf.partial_fit(X[first], y_train[first], classes=[0, 1])
    before = clf.networks_[0]
    old_classes = [clf.classes_[before.getNodeClass(j)] for j in range(before.getC())]
    # A failed call leaves the estimator as it was, its classes too.
    state = fitted_state(clf)
    with pytest.raises(ValueError, match=r"scale=False every feature value must lie in \[0, 1\]"):
        clf.partial_fit(X[~first] + 1, y_train[~first] * 3)
    assert fitted_state(clf) == state
    # Labels 6 and -3 join 0 and 1, sorted as numbers; the nodes keep their weights and labels.
    labels = np.where(np.arange((~first).sum()) % 2 == 0, 6, -3)
    clf.partial_fit(X[~first], labels)
    assert clf.classes_.tolist() == [-3, 0, 1, 6] and clf.classes_.dtype.kind == "i"
    after = clf.networks_[0]
    assert after.getC() > before.getC()
    assert [clf.classes_[after.getNodeClass(j)] for j in range(before.getC())] == old_classes
    assert {-3, 6} <= set(clf.predict(X[~first]))


@pytest.mark.parametrize("model", MODELS)
@pytest.mark.parametrize("how", COPIES)
def test_a_copied_estimator_predicts_identically_and_trains_on_alike(model, how, blobs):
    X_train, y_train, X_test, y_test = blobs
    clf = ArtmapClassifier(model=model, alpha=0.1, beta=0.75, rho_bar=0.3, n_voters=3, shuffle=True,
                           random_state=np.random.RandomState(0))
    clf.fit(X_train, y_train)
    twin = copied(clf, how)
    assert weight_files(twin) == weight_files(clf)
    np.testing.assert_array_equal(twin.predict_proba(X_test), clf.predict_proba(X_test))
    # The copy carries the parameters and the generator of sample orders as well.
    clf.partial_fit(X_test, y_test)
    twin.partial_fit(X_test, y_test)
    assert weight_files(twin) == weight_files(clf)


def test_clone_is_unfitted_with_the_same_parameters():
    clf = ArtmapClassifier(model="ic", n_voters=2, epochs=3)
    twin = clone(clf)
    assert twin.get_params() == clf.get_params()
    assert not hasattr(twin, "networks_")


@pytest.mark.parametrize("model", MODELS)
def test_every_n_jobs_gives_the_same_networks_and_predictions(model, blobs):
    X_train, y_train, X_test, _ = blobs
    results = []
    for n_jobs in (None, 1, 2, 3, -1, "context"):
        params = {"n_jobs": -1} if n_jobs == "context" else {"n_jobs": n_jobs}
        clf = ArtmapClassifier(model=model, n_voters=4, epochs=2, shuffle=True, random_state=1, **params)
        if n_jobs == "context":
            # n_jobs=None takes the thread count of a joblib context.
            with joblib.parallel_backend("threading", n_jobs=3):
                clf.set_params(n_jobs=None).fit(X_train, y_train)
        else:
            clf.fit(X_train, y_train)
        results.append((weight_files(clf), clf.predict_proba(X_test).tolist(), clf.predict(X_test).tolist()))
    assert all(result == results[0] for result in results[1:])


@pytest.mark.parametrize("model, scale", [("fuzzy", True), ("distrib", True), ("fuzzy", "quantile")])
def test_sparse_input_trains_and_predicts_as_its_dense_values(model, scale, blobs, monkeypatch):
    X_train, y_train, X_test, _ = blobs
    # Zeros that scaling makes nonzero, in sparse matrices of every common format.
    X_train, X_test = np.where(X_train < 0, 0, X_train), np.where(X_test < 0, 0, X_test)
    dense = ArtmapClassifier(model=model, n_voters=3, random_state=0, scale=scale).fit(X_train, y_train)
    expected = dense.predict_proba(X_test)
    for to_sparse in (sp.csr_matrix, sp.csc_matrix, sp.coo_matrix):
        sparse = ArtmapClassifier(model=model, n_voters=3, random_state=0, scale=scale).fit(to_sparse(X_train), y_train)
        assert weight_files(sparse) == weight_files(dense)
        np.testing.assert_array_equal(sparse.predict_proba(to_sparse(X_test)), expected)
    # Prediction in batches of 7 rows (28 values each) gives the rows of one batch; quantiles
    # fitted a column at a time are those of the whole matrix.
    monkeypatch.setattr(artmap._rows, "BATCH_VALUES", 28)
    assert artmap._rows.batch_length(4) == 7
    refit = ArtmapClassifier(model=model, n_voters=3, random_state=0, scale=scale).fit(sp.csr_matrix(X_train), y_train)
    assert weight_files(refit) == weight_files(dense)
    np.testing.assert_array_equal(dense.predict_proba(sp.csr_matrix(X_test)), expected)
    np.testing.assert_array_equal(dense.predict(sp.csr_matrix(X_test)), dense.predict(X_test))


def test_sparse_fit_trains_batch_after_batch_on_every_row(blobs, monkeypatch):
    X_train, y_train, _, _ = blobs
    X = sp.csr_matrix(np.where(X_train < 0, 0, X_train))
    monkeypatch.setattr(artmap._rows, "BATCH_VALUES", 40)
    # Without shuffling, batches of 10 rows make the sequence of the dense rows.
    batched = ArtmapClassifier(shuffle=False, epochs=2).fit(X, y_train)
    whole = ArtmapClassifier(shuffle=False, epochs=2).fit(X.toarray(), y_train)
    assert weight_files(batched) == weight_files(whole)


@pytest.mark.parametrize("model", ["fuzzy", "distrib"])
def test_a_sparse_fit_in_batches_continues_the_draws_as_the_dense_fit(model, tied, monkeypatch):
    X1, y1, X2, y2 = tied
    X, y = np.vstack([X1, X2]), np.concatenate([y1, y2])
    params = {"model": model, "rho_bar": 0.5, "scale": False, "shuffle": False, "epochs": 2}
    dense = ArtmapClassifier(**params).fit(X, y)
    # Batches of 2 rows: the ties of the later batches are broken by the draws that continue
    # those of the batches before.
    monkeypatch.setattr(artmap._rows, "BATCH_VALUES", 4)
    assert artmap._rows.batch_length(2) == 2
    sparse = ArtmapClassifier(**params).fit(sp.csr_matrix(X), y)
    assert weight_files(sparse) == weight_files(dense)
    assert sparse.networks_[0].getDraws() == dense.networks_[0].getDraws() > 0


@pytest.mark.parametrize("model", ["fuzzy", "distrib"])
@pytest.mark.parametrize("how", [None, *COPIES])
def test_two_partial_fits_equal_one_fit_on_both_parts_in_order(model, how, tied):
    X1, y1, X2, y2 = tied
    params = {"model": model, "rho_bar": 0.5, "scale": False, "shuffle": False}
    whole = ArtmapClassifier(**params).fit(np.vstack([X1, X2]), np.concatenate([y1, y2]))
    streamed = ArtmapClassifier(**params).partial_fit(X1, y1, classes=["a", "b"])
    draws = streamed.networks_[0].getDraws()
    assert draws > 0
    # A pickled or deep-copied estimator carries the draws and trains on as the original.
    if how is not None:
        streamed = copied(streamed, how)
        assert streamed.networks_[0].getDraws() == draws
    streamed.partial_fit(X2, y2)
    assert weight_files(streamed) == weight_files(whole)
    assert streamed.networks_[0].getDraws() == whole.networks_[0].getDraws()
    # The second part's ties need those draws: a network that forgot them learns otherwise.
    restarted = ArtmapClassifier(**params).partial_fit(X1, y1, classes=["a", "b"])
    for network in restarted.networks_:
        network.fread(network.fwrite())
        assert network.getDraws() == 0
    assert weight_files(restarted.partial_fit(X2, y2)) != weight_files(whole)


def test_unscaled_sparse_input_must_lie_in_the_unit_interval():
    clf = ArtmapClassifier(scale=False)
    with pytest.raises(ValueError, match=r"scale=False every feature value must lie in \[0, 1\]"):
        clf.fit(sp.csr_matrix([[0.0, 1.5], [0.2, 0.0]]), [0, 1])
    clf.fit(sp.csr_matrix([[0.0, 1.0], [0.2, 0.0]]), [0, 1])
    with pytest.raises(ValueError, match=r"scale=False every feature value must lie in \[0, 1\]"):
        clf.predict(sp.csr_matrix([[0.0, -0.5]]))


def test_log_probabilities_are_the_logarithms_of_the_probabilities(blobs):
    X_train, y_train, X_test, _ = blobs
    # Fuzzy outputs are 0 or 1: the probabilities of a single network hold zeros.
    clf = ArtmapClassifier(model="fuzzy", random_state=0).fit(X_train, y_train)
    proba = clf.predict_proba(X_test)
    assert (proba == 0).any()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        log_proba = clf.predict_log_proba(X_test)
    np.testing.assert_array_equal(log_proba, np.log(proba, where=proba > 0, out=np.full(proba.shape, -np.inf)))


@pytest.mark.parametrize("voting", ["hard", "soft"])
def test_undecided_rows_take_the_no_answer_label_or_the_most_probable_class(voting):
    # One node per training row and a test vigilance that only exact matches pass: a row
    # far from every node gets no answer from any voter.
    X = np.array([[0.0, 0.0], [1.0, 1.0], [0.0, 1.0]])
    clf = ArtmapClassifier(model="fuzzy", rho_bar=1.0, rho_bar_test=1.0, n_voters=2, voting=voting, scale=False)
    clf.fit(X, ["a", "b", "c"])
    probe = np.array([[0.0, 0.0], [0.6, 0.4]])
    np.testing.assert_array_equal(clf.predict(probe), ["a", "a"])
    np.testing.assert_array_equal(clf.set_params(no_answer_label="?").predict(probe), ["a", "?"])
    assert clf.set_params(no_answer_label=-1).predict(probe).tolist() == ["a", -1]


def test_the_version_is_the_projects():
    project = (Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
    version = re.search(r"project\(artmap VERSION (\S+)", project).group(1)
    assert artmap.__version__ == version


def test_max_nodes_stops_a_fit_naming_the_row_and_keeps_the_estimator():
    rng = np.random.default_rng(0)
    X, y = rng.random((200, 2)), rng.integers(0, 4, 200)
    clf = ArtmapClassifier(rho_bar=1.0, shuffle=False).fit(X[:20], y[:20])
    before = clf.networks_[0].fwrite()
    capped = clf.set_params(max_nodes=50)
    with pytest.raises(artmap.NodeCapError, match=r"training stopped at row 50 of X \(network 0\).*"
                       r"committed 50 nodes \(max_nodes=50\); raise max_nodes or lower rho_bar"):
        capped.fit(X, y)
    assert clf.networks_[0].fwrite() == before
    assert ArtmapClassifier(rho_bar=1.0, shuffle=False).fit(X, y).n_nodes_[0] == 200
    with pytest.raises(ValueError, match="max_nodes"):
        ArtmapClassifier(max_nodes=0).fit(X, y)


@pytest.mark.parametrize("scale", ["minmax", "quantile"])
@pytest.mark.parametrize("sparse", [False, True])
def test_partial_fit_warns_once_of_the_cells_it_clips(scale, sparse):
    X = np.array([[0.0, 1.0], [1.0, 2.0], [0.5, 1.5]])
    later = np.array([[2.0, 1.5], [-1.0, 5.0], [0.5, 0.0]])  # four cells beyond the first ranges
    clf = ArtmapClassifier(scale=scale).partial_fit(X, [0, 1, 0], classes=[0, 1])
    with pytest.warns(UserWarning, match=r"^4 cells of X lie outside the ranges") as caught:
        clf.partial_fit(sp.csr_matrix(later) if sparse else later, [1, 0, 1])
    assert len([w for w in caught if "outside the ranges" in str(w.message)]) == 1
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        clf.partial_fit(X, [0, 1, 0])

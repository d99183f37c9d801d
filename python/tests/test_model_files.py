"""Model files move between the estimator and the artmap tool, and both decide every row alike.

The tool is found through the environment variable ARTMAP_CLI, which CTest sets to the tool
built in the same tree.
"""
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import artmap
from artmap import ArtmapClassifier

CLI = os.environ.get("ARTMAP_CLI")
pytestmark = pytest.mark.skipif(
    not CLI or not os.access(CLI, os.X_OK),
    reason="the artmap command-line tool is not built (CTest passes its path in ARTMAP_CLI)",
)


def run_tool(*args):
    finished = subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, timeout=120)
    assert finished.returncode == 0, f"artmap {' '.join(map(str, args))}:\n{finished.stderr}"
    return finished.stdout


def tool_predictions(model_file, data_file, tmp_path, voting=None):
    """The tool's label for each row of data_file ("" for a row it leaves undecided), by its
    default rule or the one given."""
    predictions = tmp_path / "predictions"
    options = [] if voting is None else ["--voting", voting]
    run_tool("test", model_file, data_file, "--predictions", predictions, "--no-answer-label", "", "-q", *options)
    return np.array(predictions.read_text().splitlines())


@pytest.fixture(scope="module")
def overlapping(tmp_path_factory):
    """(training file, test file, X_test, y_test) of three overlapping classes whose labels first
    appear in the order 2, 0, 1, on a coarse grid, so that voters often tie."""
    rng = np.random.default_rng(3)
    centres = np.array([[0.3, 0.3], [0.6, 0.5], [0.45, 0.7]])
    y = rng.integers(0, 3, size=400)
    y[:3] = [2, 0, 1]
    X = np.round((centres[y] + rng.normal(scale=0.15, size=(400, 2))) * 16) / 16
    folder = tmp_path_factory.mktemp("overlapping")
    files = []
    for name, rows in (("train", slice(0, 250)), ("test", slice(250, 400))):
        lines = ["x1,x2,label"] + [f"{a:g},{b:g},{label}" for (a, b), label in zip(X[rows], y[rows])]
        (folder / f"{name}.csv").write_text("\n".join(lines) + "\n")
        files.append(folder / f"{name}.csv")
    return files[0], files[1], X[250:], y[250:]


@pytest.mark.parametrize("voting", [None, "hard", "soft"])
@pytest.mark.parametrize("voters", [1, 2, 3, 4, 5])
@pytest.mark.parametrize("model", ["fuzzy", "default", "distrib"])
def test_a_loaded_tool_model_decides_every_row_as_the_tool_does(model, voters, voting, overlapping, tmp_path):
    train_file, test_file, X_test, _ = overlapping
    model_file = tmp_path / "model"
    run_tool("train", train_file, "-o", model_file, "--model", model, "--voters", voters, "--shuffle", 4, "-q")
    expected = tool_predictions(model_file, test_file, tmp_path, voting)
    # No voting given: the defaults of both.
    clf = artmap.load_model(model_file, no_answer_label="", **({} if voting is None else {"voting": voting}))
    np.testing.assert_array_equal(clf.predict(X_test).astype(str), expected)
    assert clf.n_voters == voters and len(clf.networks_) == voters
    if (model, voters) == ("default", 2):
        assert (expected == "").sum() > 0  # rows the tie rule decides (7 when measured)


def test_the_rules_differ_and_soft_voting_follows_the_probabilities(overlapping, tmp_path):
    train_file, _, X_test, _ = overlapping
    model_file = tmp_path / "model"
    run_tool("train", train_file, "-o", model_file, "--voters", 5, "--shuffle", 1, "-q")
    hard = artmap.load_model(model_file, voting="hard", no_answer_label=-1).predict(X_test)
    soft = artmap.load_model(model_file, voting="soft", no_answer_label=-1)
    proba = soft.predict_proba(X_test)
    decided = soft.predict(X_test)
    assert (hard != decided).any()
    top = np.sort(proba, axis=1)
    undecided = decided == -1
    np.testing.assert_array_equal(undecided, top[:, -1] - top[:, -2] < 1e-7)
    np.testing.assert_array_equal(decided[~undecided], soft.classes_[np.argmax(proba[~undecided], axis=1)])
    # Without no_answer_label, an undecided row takes the class of largest probability.
    fallback = artmap.load_model(model_file, voting="soft").predict(X_test)
    np.testing.assert_array_equal(fallback, soft.classes_[np.argmax(proba, axis=1)])


@pytest.mark.parametrize("scale", ["minmax", "quantile"])
def test_a_loaded_model_keeps_the_file_and_writes_it_back_unchanged(scale, overlapping, tmp_path):
    train_file, _, _, _ = overlapping
    model_file = tmp_path / "model"
    run_tool("train", train_file, "-o", model_file, "--model", "ic", "--voters", 3, "--shuffle", 2, "--alpha", 0.2,
             "--beta", 0.6, "--rhobar", 0.1, "--epochs", 2, "--scale", scale, "-q")
    clf = artmap.load_model(model_file)
    lines = model_file.read_text().splitlines()
    header = lines[: lines.index("weights")]
    assert [str(label) for label in clf.classes_] == [line[len("label "):] for line in header if line[:6] == "label "]
    assert f"model {clf.model}" in header and f"features {clf.n_features_in_}" in header
    # The voters' training broke ties, so the file's draws are ones the copy must keep.
    assert len([line for line in header if line.startswith("draws ") and line != "draws 0"]) == 3
    assert (clf.alpha, clf.beta, clf.rho_bar, clf.n_voters) == (np.float32(0.2), np.float32(0.6), np.float32(0.1), 3)
    copy_file = tmp_path / "copy"
    clf.save_model(copy_file)
    assert copy_file.read_bytes() == model_file.read_bytes()


IRIS = Path(__file__).resolve().parents[2] / "data" / "iris.csv"
TRAINED = ["sepal_length", "sepal_width", "petal_length", "petal_width", "species"]
FEATURES, LABEL = TRAINED[:4], TRAINED[4]
# Column orders of the data a model answers: its training data's, the label first beside an id
# column, and the features reversed around a notes column.
ORDERS = {
    "as trained": TRAINED,
    "label first, id": [LABEL, "id", *FEATURES],
    "reversed, notes": ["petal_width", "petal_length", "notes", "sepal_width", "sepal_length", LABEL],
}


@pytest.mark.parametrize("order", ORDERS)
@pytest.mark.parametrize("written_by", ["tool", "python"])
def test_the_front_ends_find_the_features_of_each_others_models_by_name(written_by, order, tmp_path):
    pd = pytest.importorskip("pandas")
    frame = pd.read_csv(IRIS).assign(id=lambda f: np.arange(len(f)), notes="seen")
    model_file = tmp_path / "model"
    if written_by == "tool":
        (tmp_path / "train.csv").write_text(frame[TRAINED].to_csv(index=False))
        run_tool("train", tmp_path / "train.csv", "-o", model_file, "--model", "fuzzy", "--rhobar", 0.7, "-q")
        writer = artmap.load_model(model_file, no_answer_label="")
    else:
        writer = ArtmapClassifier(model="fuzzy", rho_bar=0.7, no_answer_label="").fit(frame[FEATURES], frame[LABEL])
        writer.save_model(model_file)
    expected = writer.predict(frame[FEATURES]).astype(str)
    columns = ORDERS[order]

    # The tool: the features by name in any order, the label by its name, one note on the rest.
    data, predictions = tmp_path / "data.csv", tmp_path / "predictions"
    data.write_text(frame[columns].to_csv(index=False))
    tested = subprocess.run([CLI, "test", model_file, data, "--predictions", predictions, "--format", "json", "-q"],
                            capture_output=True, text=True, timeout=120)
    assert tested.returncode == 0, tested.stderr
    np.testing.assert_array_equal(predictions.read_text().splitlines(), expected)
    assert '"labelled":true' in tested.stdout
    extra = "".join(name for name in columns if name not in TRAINED)
    note = f"artmap: note: {data}: ignored the column {extra}, which is not a feature of {model_file}\n"
    assert tested.stderr == (note if extra else "")

    # Python: the file's feature names, and a DataFrame of the features in this order answered
    # in the fit's order, or refused as scikit-learn refuses another order.
    reader = artmap.load_model(model_file, no_answer_label="")
    assert reader.feature_names_in_.tolist() == FEATURES
    X = frame[[name for name in columns if name in FEATURES]]
    if X.columns.tolist() == FEATURES:
        np.testing.assert_array_equal(reader.predict(X).astype(str), expected)
    else:
        with pytest.raises(ValueError, match="Feature names must be in the same order as they were in fit"):
            reader.predict(X)


def test_a_refit_model_drops_the_columns_of_the_file_it_was_loaded_from(overlapping, tmp_path):
    train_file, _, _, _ = overlapping
    model_file = tmp_path / "model"
    run_tool("train", train_file, "-o", model_file, "--features", "x2", "-q")
    clf = artmap.load_model(model_file)
    kept = tmp_path / "kept"
    clf.save_model(kept)
    assert kept.read_text().splitlines()[:1] == ["artmap-model 3"]
    assert "feature 2 x2" in kept.read_text().splitlines()
    X = np.array([[0.1, 0.2, 0.3], [0.9, 0.8, 0.7]])
    refit = tmp_path / "refit"
    clf.fit(X, [0, 1]).save_model(refit)
    header = refit.read_text().splitlines()
    header = header[: header.index("weights")]
    assert header[0] == "artmap-model 3" and "features 3" in header
    assert not [line for line in header if line.split(" ")[0] in ("columns", "indices", "labelcolumn", "feature")]
    assert [line for line in header if line.startswith("draws ")] == ["draws 0"]
    data = tmp_path / "three.csv"
    data.write_text("0.1,0.2,0.3\n0.9,0.8,0.7\n")
    np.testing.assert_array_equal(tool_predictions(refit, data, tmp_path), clf.predict(X).astype(str))


@pytest.mark.parametrize("labels", [[3, 1, 2], ["b", "a c", "x\\y"], [1.0, 2.0, -1.0]], ids=["int", "str", "float"])
@pytest.mark.parametrize("scale", [True, False, "quantile"])
def test_the_tool_predicts_from_a_saved_estimator_as_it_does(labels, scale, tmp_path):
    rng = np.random.default_rng(0)
    span = 3 if scale else 1
    X, X_test = rng.random((200, 2)) * span, rng.random((150, 2)) * span
    y = np.array(labels)[(X.sum(axis=1) > span).astype(int) + (X[:, 0] > X[:, 1])]
    test_file = tmp_path / "test.csv"
    test_file.write_text("x1,x2\n" + "".join(f"{a!r},{b!r}\n" for a, b in X_test))
    clf = ArtmapClassifier(n_voters=3, random_state=0, scale=scale, no_answer_label="").fit(X, y)
    model_file = tmp_path / "model"
    clf.save_model(model_file)
    np.testing.assert_array_equal(tool_predictions(model_file, test_file, tmp_path), clf.predict(X_test).astype(str))
    loaded = artmap.load_model(model_file, no_answer_label="")
    assert loaded.scale == ("quantile" if scale == "quantile" else bool(scale))
    np.testing.assert_array_equal(loaded.classes_, clf.classes_)
    np.testing.assert_array_equal(loaded.predict(X_test), clf.predict(X_test))


def test_a_loaded_model_with_unsorted_classes_trains_on(overlapping, tmp_path):
    train_file, test_file, X_test, y_test = overlapping
    model_file = tmp_path / "model"
    run_tool("train", train_file, "-o", model_file, "-q")
    # The tool numbers classes in sorted order; a file may list them in any other.
    text = model_file.read_text()
    assert "\nlabel 0\nlabel 1\nlabel 2\n" in text
    model_file.write_text(text.replace("\nlabel 0\nlabel 1\nlabel 2\n", "\nlabel 2\nlabel 0\nlabel 1\n"))
    clf = artmap.load_model(model_file, no_answer_label="")
    order = list(clf.classes_)
    assert order == [2, 0, 1]
    before = clf.n_nodes_[0]
    clf.partial_fit(X_test, y_test)
    assert list(clf.classes_) == order and clf.n_nodes_[0] > before
    trained_on = tmp_path / "trained-on"
    clf.save_model(trained_on)
    np.testing.assert_array_equal(tool_predictions(trained_on, test_file, tmp_path), clf.predict(X_test).astype(str))


def test_files_that_cannot_be_used_are_refused(tmp_path):
    with pytest.raises(FileNotFoundError):
        artmap.load_model(tmp_path / "missing")
    bad = tmp_path / "bad"
    bad.write_text("artmap-model 1\nfeatures 2\nclasses 1\nlabel a\nmodel nonesuch\n")
    with pytest.raises(ValueError, match=r"bad:\d+"):
        artmap.load_model(bad)
    clf = ArtmapClassifier().fit([[0, 1], [1, 0]], ["", "b"])
    with pytest.raises(ValueError, match="empty class label"):
        clf.save_model(tmp_path / "empty-label")
    with pytest.raises(OSError):
        clf.fit([[0, 1], [1, 0]], [0, 1]).save_model(tmp_path / "no-such-folder" / "model")

"""The estimator and the artmap command-line tool train the same networks and predict alike
for the same data and parameters.

The tool is found through the environment variable ARTMAP_CLI, which CTest sets
to the tool built in the same tree.
"""
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import artmap
from artmap import ArtmapClassifier
from artmap._rows import network_rows

CLI = os.environ.get("ARTMAP_CLI")
pytestmark = pytest.mark.skipif(
    not CLI or not os.access(CLI, os.X_OK),
    reason="the artmap command-line tool is not built (CTest passes its path in ARTMAP_CLI)",
)

IRIS = Path(__file__).resolve().parents[2] / "data" / "iris.csv"

# The grid's features are multiples of 1/64 and its test values run beyond the training
# range, which both clip.
STEP = 64


def make_rows(rng, rows, low, high, first_labels=()):
    X = rng.integers(low, high + 1, size=(rows, 3)) / STEP
    y = (X.sum(axis=1) * 1.2).astype(int) % 3
    flips = rng.random(rows) < 0.15
    y[flips] = rng.integers(0, 3, flips.sum())
    y[: len(first_labels)] = first_labels
    return X, y


@pytest.fixture(scope="module")
def grid(tmp_path_factory):
    """(training file, test file, X_train, y_train, X_test) of the grid."""
    rng = np.random.default_rng(11)
    X_train, y_train = make_rows(rng, 150, 0, STEP, first_labels=(0, 1, 2))
    # The tool numbers labels in order of first appearance, the estimator in sorted
    # order: the first rows make both the same. Rows 0 and 1 span the scaling range.
    X_train[0], X_train[1] = 0.0, 1.0
    X_test, y_test = make_rows(rng, 300, -16, STEP + 16)
    folder = tmp_path_factory.mktemp("grid")
    for name, X, y in (("train", X_train, y_train), ("test", X_test, y_test)):
        lines = ["f1,f2,f3,label"] + [",".join(f"{v:g}" for v in row) + f",{label}" for row, label in zip(X, y)]
        (folder / f"{name}.csv").write_text("\n".join(lines) + "\n")
    return folder / "train.csv", folder / "test.csv", X_train, y_train, X_test


@pytest.fixture(scope="module")
def iris():
    """Real measurements, scaled with rounding, trained on and tested as they are. The species
    appear in sorted order, so the tool numbers them as the estimator does."""
    X = np.loadtxt(IRIS, delimiter=",", skiprows=1, usecols=range(4))
    y = np.loadtxt(IRIS, delimiter=",", skiprows=1, usecols=4, dtype=str)
    return IRIS, IRIS, X, y, X


@pytest.fixture(scope="module")
def offset(grid, tmp_path_factory):
    """The grid moved by 1.7e9, where floats are 128 apart: both read and scale it in float64,
    which holds every value exactly."""
    _, _, X_train, y_train, X_test = grid
    folder = tmp_path_factory.mktemp("offset")
    moved = []
    for name, X, y in (("train", X_train, y_train), ("test", X_test, np.zeros(len(X_test), dtype=int))):
        X = X + 1.7e9
        lines = ["f1,f2,f3,label"] + [",".join(f"{v:.6f}" for v in row) + f",{label}" for row, label in zip(X, y)]
        (folder / f"{name}.csv").write_text("\n".join(lines) + "\n")
        moved.append(X)
    return folder / "train.csv", folder / "test.csv", moved[0], y_train, moved[1]


def run_tool(*args):
    finished = subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, timeout=120)
    assert finished.returncode == 0, f"artmap {' '.join(map(str, args))}:\n{finished.stderr}"
    return finished.stdout


@pytest.mark.parametrize("data", ["grid", "iris", "offset"])
@pytest.mark.parametrize(
    "params",
    [
        {"model": "fuzzy", "rho_bar": 0.5, "rho_bar_test": 0.5},
        {"model": "default", "rho_bar": 0.5, "beta": 0.8},
        {"model": "ic", "alpha": 0.1, "epochs": 2},
        {"model": "distrib", "p": 2.0, "beta": 0.7, "rho_bar": 0.3, "eps": 0.001},
        {"model": "fuzzy", "rho_bar": 0.7, "scale": "quantile"},
    ],
    ids=lambda params: params["model"] + ("-" + params["scale"] if "scale" in params else ""),
)
def test_tool_and_estimator_train_the_same_networks_and_predict_the_same_labels(params, data, request, tmp_path):
    train_file, test_file, X_train, y_train, X_test = request.getfixturevalue(data)
    options = {
        "rho_bar": "--rhobar", "rho_bar_test": "--rhobar-test", "alpha": "--alpha", "beta": "--beta", "eps": "--eps",
        "p": "--p",
    }
    arguments = ["--model", params["model"], "--epochs", params.get("epochs", 1), "--scale", params.get("scale", "minmax")]
    for name, flag in options.items():
        if name in params:
            arguments += [flag, repr(float(params[name]))]
    model_file = tmp_path / "model"
    predictions_file = tmp_path / "predictions"
    run_tool("train", train_file, "-o", model_file, *arguments)
    run_tool("test", model_file, test_file, "--predictions", predictions_file)
    tool_labels = predictions_file.read_text().splitlines()

    clf = ArtmapClassifier(shuffle=False, **params).fit(X_train, y_train)
    # The tool's model file ends with the library's weight file, unchanged: the same nodes.
    assert model_file.read_text().endswith(clf.networks_[0].fwrite())
    # The tool writes NA for a row when no class stands out (a tie, or every output 0);
    # the estimator then names the lowest of the tied classes.
    _, codes = clf.networks_[0].testBatch(network_rows(X_test, clf))
    answered = codes >= 0
    assert len(tool_labels) == len(X_test)
    assert answered.mean() > 0.5  # most rows have an answer to compare
    assert [label == "NA" for label in tool_labels] == list(~answered)
    np.testing.assert_array_equal(np.array(tool_labels)[answered], clf.predict(X_test)[answered].astype(str))
    np.testing.assert_array_equal(clf.classes_[codes[answered]], clf.predict(X_test)[answered])


@pytest.mark.parametrize(
    "params, options",
    [
        ({}, []),
        ({"n_voters": 3, "epochs": 2}, ["--voters", 3, "--epochs", 2]),
        ({"n_voters": 3, "epochs": 2, "shuffle": True, "random_state": 7}, ["--voters", 3, "--epochs", 2, "--shuffle", 7]),
    ],
    ids=["defaults", "voters", "shuffled"],
)
def test_fit_trains_the_networks_of_train_with_the_same_plan(params, options, iris, tmp_path):
    train_file, _, X_train, y_train, _ = iris
    model_file = tmp_path / "model"
    run_tool("train", train_file, "-o", model_file, "--model", "fuzzy", "--rhobar", 0.6, "-q", *options)
    clf = ArtmapClassifier(model="fuzzy", rho_bar=0.6, **params).fit(X_train, y_train)
    header, *networks = model_file.read_text().split("weights\n")
    assert networks == [network.fwrite() for network in clf.networks_]
    assert [line for line in header.splitlines() if line.startswith("draws ")] == [
        f"draws {network.getDraws()}" for network in clf.networks_
    ]
    assert len(set(networks)) == len(networks)


def write_rows(path, X, y):
    path.write_text("x,y,label\n" + "".join(f"{a:g},{b:g},{label}\n" for (a, b), label in zip(X, y)))


@pytest.mark.parametrize("model", ["fuzzy", "distrib"])
def test_partial_fit_of_a_loaded_model_saves_the_file_of_train_init(model, tied, tmp_path):
    X1, y1, X2, y2 = tied
    write_rows(tmp_path / "first.csv", X1, y1)
    write_rows(tmp_path / "second.csv", X2, y2)
    start, resumed, saved = tmp_path / "start.model", tmp_path / "resumed.model", tmp_path / "saved.model"
    run_tool("train", tmp_path / "first.csv", "-o", start, "--no-scale", "--model", model, "--rhobar", 0.5, "-q")
    run_tool("train", tmp_path / "second.csv", "--init", start, "-o", resumed, "-q")
    artmap.load_model(start, shuffle=False).partial_fit(X2, y2).save_model(saved)
    assert saved.read_bytes() == resumed.read_bytes()
    # The ties matter: the same file without its draws (as older tools wrote it) resumes from
    # draws that start afresh, and the tool and the estimator both learn otherwise from it.
    text = start.read_text()
    assert "\ndraws 0\n" not in text
    undrawn, tool_undrawn = tmp_path / "undrawn.model", tmp_path / "tool-undrawn.model"
    undrawn.write_text("".join(line for line in text.splitlines(True) if not line.startswith("draws ")))
    run_tool("train", tmp_path / "second.csv", "--init", undrawn, "-o", tool_undrawn, "-q")
    artmap.load_model(undrawn, shuffle=False).partial_fit(X2, y2).save_model(saved)
    assert saved.read_bytes() == tool_undrawn.read_bytes()
    networks = [path.read_text().split("\nweights\n")[1:] for path in (tool_undrawn, resumed)]
    assert networks[0] != networks[1]


@pytest.mark.parametrize(
    "params, options", [({}, []), ({"shuffle": True, "random_state": 3}, ["--shuffle", 3])], ids=["defaults", "shuffled"]
)
def test_partial_fit_of_a_loaded_model_of_voters_resumes_as_train_init_with_the_same_plan(
    params, options, tied, tmp_path
):
    X1, y1, X2, y2 = tied
    write_rows(tmp_path / "first.csv", X1, y1)
    write_rows(tmp_path / "second.csv", X2, y2)
    start, resumed, saved = tmp_path / "start.model", tmp_path / "resumed.model", tmp_path / "saved.model"
    run_tool("train", tmp_path / "first.csv", "-o", start, "--model", "fuzzy", "--rhobar", 0.5, "--voters", 3, "-q")
    run_tool("train", tmp_path / "second.csv", "--init", start, "-o", resumed, "-q", *options)
    artmap.load_model(start, **params).partial_fit(X2, y2).save_model(saved)
    assert saved.read_bytes() == resumed.read_bytes()


@pytest.mark.parametrize("model", ["fuzzy", "distrib"])
@pytest.mark.parametrize("order", ["sorted", "unsorted"])
def test_partial_fit_adds_new_labels_as_train_init_does(model, order, tied, tmp_path):
    X1, y1, X2, y2 = tied
    # The second part brings a label the first lacks, which sorts before the others.
    y2 = np.where(np.arange(len(y2)) % 3 == 0, "A", y2)
    write_rows(tmp_path / "first.csv", X1, y1)
    write_rows(tmp_path / "second.csv", X2, y2)
    start, resumed, saved = tmp_path / "start.model", tmp_path / "resumed.model", tmp_path / "saved.model"
    run_tool("train", tmp_path / "first.csv", "-o", start, "--no-scale", "--model", model, "--rhobar", 0.5, "-q")
    if order == "unsorted":
        # A file may list its classes in another order; the new label then comes after them.
        text = start.read_text()
        assert "\nlabel a\nlabel b\n" in text
        start.write_text(text.replace("\nlabel a\nlabel b\n", "\nlabel b\nlabel a\n"))
    run_tool("train", tmp_path / "second.csv", "--init", start, "-o", resumed, "-q")
    clf = artmap.load_model(start, shuffle=False).partial_fit(X2, y2)
    assert clf.classes_.tolist() == (["A", "a", "b"] if order == "sorted" else ["b", "a", "A"])
    clf.save_model(saved)
    assert saved.read_bytes() == resumed.read_bytes()

"""ArtmapClassifier and `artmap tune` against KNeighborsClassifier(1), SVC(rbf) and a random forest, side by side in one run.

Every classifier sees the same stratified folds and the same timer. The estimators
see the same min-max scaling (fit on the training fold, test values clipped to
[0, 1]). Each ARTMAP model runs with its default settings and tuned: rho_bar chosen
by an inner stratified 3-fold grid search on the training fold, whose time counts
as fitting. `artmap tune` runs on each raw training fold, with its own inner 5
folds and its own scaling, once with its default grid and once with a wider one
(scalings, voters and epochs as well); the best cell trained on the fold (-o) then
predicts the test fold (`artmap test`). Its fit time is the whole search, its
predict time includes starting the tool and reading the files. Prints accuracy, fit
and predict time per row, the time ratios to kNN and SVC (ARTMAP time / peer time:
below 1 ARTMAP is faster), and the seconds each tool grid took.

Run with the package on the path and the tool built, e.g.
    PYTHONPATH=build/default/python/package python3 bench/compare.py
(ARTMAP_CLI names another tool than build/default/cli/artmap.)
"""

import argparse
import os
import subprocess
import tempfile
import time
from pathlib import Path

import numpy as np
from sklearn.base import clone
from sklearn.datasets import load_breast_cancer, load_digits, load_iris, load_wine
from sklearn.ensemble import RandomForestClassifier
from sklearn.model_selection import GridSearchCV, StratifiedKFold
from sklearn.neighbors import KNeighborsClassifier
from sklearn.preprocessing import MinMaxScaler
from sklearn.svm import SVC

from artmap import ArtmapClassifier
from bench_support import MODELS, circle, machine

RHO_BAR_GRID = (0.0, 0.5, 0.7, 0.9, 0.95)
PEERS = ("kNN(1)", "SVC(rbf)")  # the time ratios' peers
OTHERS = ("forest(100)",)  # peers without ratios
TOOL = os.environ.get("ARTMAP_CLI", str(Path(__file__).resolve().parents[1] / "build" / "default" / "cli" / "artmap"))
# The tool's default grid (4 models x 6 vigilances) and the wider one of the README.
TOOL_GRIDS = {
    "artmap tune": (),
    "artmap tune wider": ("--scale", "minmax,quantile", "--voters", "1,5", "--epochs", "1,3"),
}


class ToolTune:
    """`artmap tune TRAIN ... -o MODEL` as fit, `artmap test MODEL DATA` as predict, on raw values."""

    raw = True  # takes the unscaled features: the tool scales each fold itself

    def __init__(self, grid, seed, threads):
        self.grid, self.seed, self.threads = grid, seed, threads

    def get_params(self, deep=False):
        return {"grid": self.grid, "seed": self.seed, "threads": self.threads}

    def set_params(self, **params):
        vars(self).update(params)
        return self

    def _run(self, *args):
        finished = subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True)
        if finished.returncode != 0:
            raise RuntimeError(f"artmap {' '.join(map(str, args))}: {finished.stderr}")
        return finished.stdout

    def _write(self, name, X, y=None):
        path = Path(self.folder.name) / name
        cells = [[repr(float(value)) for value in row] for row in X]
        if y is not None:
            cells = [row + [str(label)] for row, label in zip(cells, y)]
        path.write_text("".join(",".join(row) + "\n" for row in cells))
        return path

    def fit(self, X, y):
        self.folder = tempfile.TemporaryDirectory()
        self.model = Path(self.folder.name) / "best.model"
        out = self._run("tune", self._write("train.csv", X, y), "--no-header", "--shuffle", self.seed, "--threads",
                        self.threads, "-o", self.model, "-q", *self.grid)
        # "Best = fuzzy, rhobar 0.8, alpha 0.01, scale quantile, 5 voters, 1 epoch: ..." as
        # "fuzzy:0.8:quantile:5v:1e".
        best = next(line for line in out.splitlines() if line.startswith("Best = "))
        parts = best[len("Best = "):best.index(": accuracy")].split(", ")
        short = {" voters": "v", " voter": "v", " epochs": "e", " epoch": "e"}
        kept = []
        for part in parts:
            if part.startswith(("rhobar ", "scale ")):
                part = part.split(" ")[1]
            for long, brief in short.items():
                part = part.replace(long, brief)
            if not part.startswith("alpha "):
                kept.append(part)
        self.best_ = ":".join(kept)
        return self

    def predict(self, X):
        predictions = Path(self.folder.name) / "predictions.txt"
        self._run("test", self.model, self._write("test.csv", X), "--no-header", "--predictions", predictions, "-q",
                  "--threads", self.threads)
        return np.array([-1 if label == "NA" else int(label) for label in predictions.read_text().splitlines()])


def datasets(circle_rows):
    yield "iris", load_iris(return_X_y=True)
    yield "wine", load_wine(return_X_y=True)
    yield "breast_cancer", load_breast_cancer(return_X_y=True)
    yield "digits", load_digits(return_X_y=True)
    yield f"circle ({circle_rows})", circle(circle_rows, seed=1)


def classifiers(seed, threads):
    for model in MODELS:
        base = ArtmapClassifier(model=model, scale=False, random_state=seed)
        yield f"artmap {model}", base
        inner = StratifiedKFold(3, shuffle=True, random_state=seed)
        yield f"artmap {model} tuned", GridSearchCV(base, {"rho_bar": list(RHO_BAR_GRID)}, cv=inner)
    for label, grid in TOOL_GRIDS.items():
        yield label, ToolTune(grid, seed, threads)
    yield "kNN(1)", KNeighborsClassifier(1)
    yield "SVC(rbf)", SVC(kernel="rbf")
    yield "forest(100)", RandomForestClassifier(100, random_state=seed)


def cross_validate(estimator, X, y, folds):
    """Accuracy over all test rows, fit and predict seconds per row, the fit seconds in all, and the
    tuned rho_bar (or the tool's best cell) of each fold."""
    correct = fit_seconds = predict_seconds = 0.0
    train_rows = test_rows = 0
    chosen = []
    for train, test in folds:
        if getattr(estimator, "raw", False):
            X_train, X_test = X[train], X[test]
        else:
            scaler = MinMaxScaler(clip=True).fit(X[train])
            X_train, X_test = scaler.transform(X[train]), scaler.transform(X[test])
        fitted = clone(estimator)
        start = time.perf_counter()
        fitted.fit(X_train, y[train])
        fit_seconds += time.perf_counter() - start
        start = time.perf_counter()
        predicted = fitted.predict(X_test)
        predict_seconds += time.perf_counter() - start
        correct += np.sum(predicted == y[test])
        train_rows += len(train)
        test_rows += len(test)
        if hasattr(fitted, "best_params_"):
            chosen.append(f"{fitted.best_params_['rho_bar']:g}")
        if hasattr(fitted, "best_"):
            chosen.append(fitted.best_)
    return correct / test_rows, fit_seconds / train_rows, predict_seconds / test_rows, fit_seconds, chosen


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--folds", type=int, default=5, help="outer stratified folds (default 5)")
    parser.add_argument("--circle-rows", type=int, default=2000, help="rows of the circle problem (default 2000)")
    parser.add_argument("--seed", type=int, default=0, help="seed of the folds and the sample orders (default 0)")
    parser.add_argument("--threads", type=int, default=0, help="threads of artmap tune and test (default 0: every core)")
    args = parser.parse_args()

    print(machine())
    print(f"{args.folds}-fold stratified cross-validation, min-max scaling per fold; times in us per row; "
          f"tuned: rho_bar from {list(RHO_BAR_GRID)} by inner 3-fold search; artmap tune: its own 5 inner folds "
          f"on the raw fold, default grid and wider grid {' '.join(TOOL_GRIDS['artmap tune wider'])}, "
          f"--threads {args.threads}")
    header = (f"{'data':<14} {'classifier':<22} {'accuracy':>8} {'fit':>9} {'predict':>9}"
              f" {'fit/kNN':>8} {'fit/SVC':>8} {'pred/kNN':>8} {'pred/SVC':>8}  tuned rho_bar or best cell")
    for name, (X, y) in datasets(args.circle_rows):
        folds = list(StratifiedKFold(args.folds, shuffle=True, random_state=args.seed).split(X, y))
        results = {label: cross_validate(estimator, X, y, folds)
                   for label, estimator in classifiers(args.seed, args.threads)}
        print()
        print(header)
        for label, (accuracy, fit, predict, _, chosen) in results.items():
            line = f"{name:<14} {label:<22} {100 * accuracy:7.1f}% {1e6 * fit:9.2f} {1e6 * predict:9.2f}"
            if label not in PEERS + OTHERS:
                for column in (1, 2):
                    line += "".join(f" {results[label][column] / results[peer][column]:8.3g}" for peer in PEERS)
            if chosen:
                line += "  " + ",".join(chosen)
            print(line)
        print(f"{name:<14} grid seconds (all folds): "
              + ", ".join(f"{label} {results[label][3]:.1f} s" for label in TOOL_GRIDS))


if __name__ == "__main__":
    main()

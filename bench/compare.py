"""ArtmapClassifier against KNeighborsClassifier(1) and SVC(rbf), side by side in one run.

Every classifier sees the same stratified folds, the same min-max scaling (fit on
the training fold, test values clipped to [0, 1]) and the same timer. Each ARTMAP
model runs with its default settings and tuned: rho_bar chosen by an inner
stratified 3-fold grid search on the training fold, whose time counts as fitting.
Prints accuracy, fit and predict time per row, and the time ratios to each peer
(ARTMAP time / peer time: below 1 ARTMAP is faster).

Run with the package on the path, e.g.
    PYTHONPATH=build/default/python/package python3 bench/compare.py
"""

import argparse
import time

import numpy as np
from sklearn.base import clone
from sklearn.datasets import load_breast_cancer, load_digits, load_iris, load_wine
from sklearn.model_selection import GridSearchCV, StratifiedKFold
from sklearn.neighbors import KNeighborsClassifier
from sklearn.preprocessing import MinMaxScaler
from sklearn.svm import SVC

from artmap import ArtmapClassifier
from bench_support import MODELS, circle, machine

RHO_BAR_GRID = (0.0, 0.5, 0.7, 0.9, 0.95)
PEERS = ("kNN(1)", "SVC(rbf)")


def datasets(circle_rows):
    yield "iris", load_iris(return_X_y=True)
    yield "wine", load_wine(return_X_y=True)
    yield "breast_cancer", load_breast_cancer(return_X_y=True)
    yield "digits", load_digits(return_X_y=True)
    yield f"circle ({circle_rows})", circle(circle_rows, seed=1)


def classifiers(seed):
    for model in MODELS:
        base = ArtmapClassifier(model=model, scale=False, random_state=seed)
        yield f"artmap {model}", base
        inner = StratifiedKFold(3, shuffle=True, random_state=seed)
        yield f"artmap {model} tuned", GridSearchCV(base, {"rho_bar": list(RHO_BAR_GRID)}, cv=inner)
    yield "kNN(1)", KNeighborsClassifier(1)
    yield "SVC(rbf)", SVC(kernel="rbf")


def cross_validate(estimator, X, y, folds):
    """Accuracy over all test rows, fit and predict seconds per row, and the tuned rho_bar of each fold."""
    correct = fit_seconds = predict_seconds = 0.0
    train_rows = test_rows = 0
    chosen = []
    for train, test in folds:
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
            chosen.append(fitted.best_params_["rho_bar"])
    return correct / test_rows, fit_seconds / train_rows, predict_seconds / test_rows, chosen


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--folds", type=int, default=5, help="outer stratified folds (default 5)")
    parser.add_argument("--circle-rows", type=int, default=2000, help="rows of the circle problem (default 2000)")
    parser.add_argument("--seed", type=int, default=0, help="seed of the folds and the sample orders (default 0)")
    args = parser.parse_args()

    print(machine())
    print(f"{args.folds}-fold stratified cross-validation, min-max scaling per fold; times in us per row; "
          f"tuned: rho_bar from {list(RHO_BAR_GRID)} by inner 3-fold search")
    header = (f"{'data':<14} {'classifier':<22} {'accuracy':>8} {'fit':>9} {'predict':>9}"
              f" {'fit/kNN':>8} {'fit/SVC':>8} {'pred/kNN':>8} {'pred/SVC':>8}  tuned rho_bar")
    for name, (X, y) in datasets(args.circle_rows):
        folds = list(StratifiedKFold(args.folds, shuffle=True, random_state=args.seed).split(X, y))
        results = {label: cross_validate(estimator, X, y, folds) for label, estimator in classifiers(args.seed)}
        print()
        print(header)
        for label, (accuracy, fit, predict, chosen) in results.items():
            line = f"{name:<14} {label:<22} {100 * accuracy:7.1f}% {1e6 * fit:9.2f} {1e6 * predict:9.2f}"
            if label not in PEERS:
                for column in (1, 2):
                    line += "".join(f" {results[label][column] / results[peer][column]:8.3g}" for peer in PEERS)
            if chosen:
                line += "  " + ",".join(f"{value:g}" for value in chosen)
            print(line)


if __name__ == "__main__":
    main()

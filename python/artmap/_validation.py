"""Checks of the estimator's parameters and input, in scikit-learn's way."""

import math
from numbers import Integral, Real

import numpy as np

from ._core import VOTING_RULES, model_fault

try:
    from sklearn.utils.validation import validate_data
except ImportError:  # scikit-learn before 1.6 has it only as the estimator's own method

    def validate_data(estimator, X="no_validation", y="no_validation", **params):
        """Converts and checks X (and y), setting or checking the estimator's feature count and names."""
        return estimator._validate_data(X, y, **params)


def _real(value):
    return isinstance(value, Real) and not isinstance(value, bool)


def _integer(value):
    return isinstance(value, Integral) and not isinstance(value, bool)


# The scalings that ``scale`` names; True means "minmax".
SCALINGS = ("minmax", "quantile")

# What each parameter accepts: a test and its description in the error message.
_CONSTRAINTS = {
    "rho_bar": (lambda v: _real(v) and 0 <= v <= 1, "a float in the range [0, 1]"),
    "rho_bar_test": (lambda v: _real(v) and 0 <= v <= 1, "a float in the range [0, 1]"),
    "alpha": (lambda v: _real(v) and 0 < v < math.inf, "a float in the range (0, inf)"),
    "beta": (lambda v: _real(v) and 0 < v <= 1, "a float in the range (0, 1]"),
    "eps": (lambda v: _real(v) and math.isfinite(v), "a finite float"),
    "p": (lambda v: _real(v) and 0 < v < math.inf, "a float in the range (0, inf)"),
    "n_voters": (lambda v: _integer(v) and v >= 1, "an int in the range [1, inf)"),
    "epochs": (lambda v: _integer(v) and v >= 1, "an int in the range [1, inf)"),
    "shuffle": (lambda v: isinstance(v, (bool, np.bool_)), "a bool"),
    "random_state": (lambda v: v is None or isinstance(v, np.random.RandomState) or (_integer(v) and 0 <= v < 1 << 32),
                     "None, a RandomState or an int in the range [0, 2**32 - 1]"),
    "scale": (lambda v: isinstance(v, (bool, np.bool_)) or (isinstance(v, str) and v in SCALINGS),
              "a bool or a str among {" + ", ".join(map(repr, SCALINGS)) + "}"),
    "voting": (lambda v: isinstance(v, str) and v in VOTING_RULES,
               "a str among {" + ", ".join(map(repr, VOTING_RULES)) + "}"),
    "n_jobs": (lambda v: v is None or (_integer(v) and v != 0), "None or an int other than 0"),
    "max_nodes": (lambda v: v is None or (_integer(v) and 1 <= v < 2**31 - 1), "None or an int in the range [1, 2**31 - 1)"),
}

# The parameters that prediction reads; fitting reads them all.
PREDICTION_PARAMS = ("voting", "n_jobs")


def check_params(estimator, names=("model", *_CONSTRAINTS)):
    """Raises ValueError for the first of the named parameters that holds a value the networks cannot use.

    A model that is none of the networks' is refused in the words of the artmap tool.
    """
    for name in names:
        if name == "model":
            fault = model_fault(str(estimator.model))
            if fault:
                raise ValueError(fault)
            continue
        accepts, description = _CONSTRAINTS[name]
        value = getattr(estimator, name)
        if not accepts(value):
            raise ValueError(
                f"The {name!r} parameter of {type(estimator).__name__} must be {description}. Got {value!r} instead."
            )

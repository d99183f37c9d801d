"""scikit-learn's estimator checks, for each network model.

No check is exempted: every check that scikit-learn 1.2 generates for this
classifier runs and passes (check_dataframe_column_names_consistency skips
itself when pandas is missing).
"""
from sklearn.utils.estimator_checks import parametrize_with_checks

from artmap import ArtmapClassifier
from conftest import MODELS


@parametrize_with_checks([ArtmapClassifier(model=model) for model in MODELS])
def test_sklearn_compatible_estimator(estimator, check):
    check(estimator)

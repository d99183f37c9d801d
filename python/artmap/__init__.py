"""ARTMAP neural-network classifiers from Python.

``ArtmapClassifier`` is a scikit-learn estimator over the artmap C++ library;
``artmap`` is the library's network class itself, bound thinly, and
``ArtmapError`` (a ``ValueError``) carries the library's error messages.
"""

from ._core import ArtmapError, __version__, artmap
from ._estimator import ArtmapClassifier

__all__ = ["ArtmapClassifier", "ArtmapError", "artmap", "__version__"]

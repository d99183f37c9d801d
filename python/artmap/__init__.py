"""ARTMAP neural-network classifiers from Python.

``ArtmapClassifier`` is a scikit-learn estimator over the artmap C++ library;
``load_model`` makes one from a model file of the artmap tool (``save_model``
writes one); ``artmap`` is the library's network class itself, bound thinly,
and ``ArtmapError`` (a ``ValueError``) carries the library's error messages.
"""

from ._core import ArtmapError, NodeCapError, __version__, artmap
from ._estimator import ArtmapClassifier
from ._model_files import load_model

__all__ = ["ArtmapClassifier", "ArtmapError", "NodeCapError", "artmap", "load_model", "__version__"]

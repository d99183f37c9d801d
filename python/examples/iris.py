"""Fits ARTMAP classifiers to the iris measurements and scores them on held-out rows."""
from sklearn.datasets import load_iris
from sklearn.model_selection import train_test_split

from artmap import ArtmapClassifier

X, y = load_iris(return_X_y=True)
X_train, X_test, y_train, y_test = train_test_split(X, y, test_size=0.3, stratify=y, random_state=0)

clf = ArtmapClassifier(model="default", n_voters=5)
clf.fit(X_train, y_train)
print(f"accuracy: {clf.score(X_test, y_test):.3f}")
print(f"committed nodes per voter: {clf.n_nodes_}")
print(f"class probabilities of the first test row: {clf.predict_proba(X_test[:1]).round(3)}")

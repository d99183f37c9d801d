"""The examples run as the README shows them."""
import re
import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLES = Path(__file__).resolve().parents[1] / "examples"


def run_example(*args):
    finished = subprocess.run(
        [sys.executable, str(EXAMPLES / args[0]), *args[1:]], capture_output=True, text=True, timeout=300
    )
    assert finished.returncode == 0, finished.stderr
    return finished.stdout


def test_iris_example_scores_well():
    output = run_example("iris.py")
    accuracy = float(re.search(r"^accuracy: (\S+)$", output, re.M).group(1))
    assert accuracy > 0.9  # measured 0.978
    assert re.search(r"^committed nodes per voter: \[( *\d+){5}\]$", output, re.M)


@pytest.mark.parametrize("where", [[], ["--local-cluster", "2"]])
def test_dask_example_scores_in_chunks(where):
    pytest.importorskip("dask.distributed" if where else "dask.array")
    output = run_example("dask_scoring.py", "--rows", "30000", "--chunk", "10000", *where)
    assert "scored 30000 rows in 3 chunks" in output
    assert "first chunk equals one local call: True" in output

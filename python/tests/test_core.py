"""The binding artmap._core: the network class, the batch loops and the errors."""
import os
import pickle
import subprocess
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import artmap
from artmap import ArtmapError
from conftest import COPIES, copied


def trained(M=2, L=3, rows=200, seed=0, model="default"):
    rng = np.random.default_rng(seed)
    net = artmap.artmap(M, L)
    net.setParam("Model", model)
    X = rng.random((rows, M)).astype(np.float32)
    y = rng.integers(0, L, rows)
    net.trainBatch(X, y)
    return net, X, y


def test_match_tracking_commits_a_second_node_for_the_same_sample():
    net = artmap.artmap(2, 2)
    net.trainBatch([[0.25, 0.75], [0.25, 0.75]], [1, 0])
    assert net.getC() == 2
    assert [net.getNodeClass(0), net.getNodeClass(1)] == [1, 0]
    assert net.getInt("f2Nodes") == 2 and net.getInt("memory") == 16 * 2 * 2
    node = "0.75 0.25 0.25 0.75 0.75 0.25 0.25 0.75"
    assert net.fwrite() == f"2\n{node} 1 1\n{node} 0 1\n"


def test_order_trains_the_rows_in_that_sequence():
    _, X, y = trained(rows=60)
    order = np.random.default_rng(1).permutation(np.tile(np.arange(60), 2))
    by_order = artmap.artmap(2, 3)
    by_order.trainBatch(X, y, order)
    by_copy = artmap.artmap(2, 3)
    by_copy.trainBatch(X[order], y[order])
    assert by_order.fwrite() == by_copy.fwrite()


def test_test_batch_returns_the_outputs_and_codes_of_each_row():
    net = artmap.artmap(2, 3)
    net.setParam("Model", "fuzzy")
    net.trainBatch([[0.1, 0.1], [0.9, 0.9]], [0, 2])
    outputs, codes = net.testBatch([[0.1, 0.1], [0.9, 0.9], [0.12, 0.1]])
    assert outputs.dtype == np.float32 and outputs.shape == (3, 3)
    assert codes.dtype == np.int32
    np.testing.assert_array_equal(outputs, [[1, 0, 0], [0, 0, 1], [1, 0, 0]])
    np.testing.assert_array_equal(codes, [0, 2, 0])


@pytest.mark.parametrize("L, code", [(3, -1), (1, 0)])
def test_a_row_without_answer_has_every_output_1(L, code):
    outputs, codes = artmap.artmap(2, L).testBatch(np.zeros((2, 2)))
    np.testing.assert_array_equal(outputs, np.ones((2, L)))
    np.testing.assert_array_equal(codes, [code, code])


def test_other_input_layouts_give_the_same_results():
    net, X, _ = trained()
    expected, _ = net.testBatch(X)
    wide = np.zeros((X.shape[0], 4), dtype=np.float64)
    wide[:, ::2] = X
    for given in (X.astype(np.float64), np.asfortranarray(X), wide[:, ::2], X.tolist()):
        outputs, _ = net.testBatch(given)
        np.testing.assert_array_equal(outputs, expected)


@pytest.mark.parametrize(
    "X, y, order, error, message",
    [
        (np.zeros((2, 3)), [0, 1], None, ValueError, "X has 3 features per row, the network expects 2"),
        (np.zeros(2), [0], None, ValueError, r"X must be a 2-D array \(rows x 2 features\), got 1 dimension"),
        (np.zeros((1, 2, 2)), [0], None, ValueError, "got 3 dimension"),
        (np.zeros((2, 2)), [0], None, ValueError, r"y must be a 1-D array of 2 entries, got shape \(1,\)"),
        (np.zeros((2, 2)), [0.0, 1.0], None, TypeError, "y must hold integers, got dtype float64"),
        (np.zeros((2, 2)), [0, 3], None, ValueError, r"y\[1\] = 3 is not a class in \[0, 3\)"),
        (np.zeros((2, 2)), [-1, 0], None, ValueError, r"y\[0\] = -1 is not a class"),
        (np.zeros((2, 2)), [0, 1], [0, 2], ValueError, r"order\[1\] = 2 is not a row index in \[0, 2\)"),
        (np.zeros((2, 2)), [0, 1], [[0, 1]], ValueError, "order must be a 1-D array"),
        (np.array([[0.5, np.nan]]), [0], None, ValueError, "non-finite value at row 0, feature 1"),
        (np.array([[0.5, 0.5], [np.inf, 0]]), [0, 1], None, ValueError, "non-finite value at row 1, feature 0"),
    ],
)
def test_train_batch_refuses_bad_input_and_trains_nothing(X, y, order, error, message):
    net, _, _ = trained(rows=20)
    before = net.fwrite()
    with pytest.raises(error, match=message):
        net.trainBatch(X, y, order)
    assert net.fwrite() == before


@pytest.mark.parametrize("X, message", [(np.zeros((2, 1)), "X has 1 features"), (np.zeros(3), "2-D array")])
def test_test_batch_refuses_wrong_dimensions(X, message):
    with pytest.raises(ValueError, match=message):
        artmap.artmap(2, 3).testBatch(X)


def test_library_errors_arrive_as_artmap_error_with_the_library_message():
    assert issubclass(ArtmapError, ValueError)
    assert ArtmapError is artmap._core.ArtmapError
    net = artmap.artmap(2, 3)
    cases = [
        (lambda: net.setParam("RhoBar", "1.5"), "ArtmapParams::setValue() - Rhobar out of range [0, 1]"),
        (lambda: net.setParam("Model", "fuzzy "), "ArtmapParams::setValue() - Unknown Artmap model requested (fuzzy )"),
        (lambda: net.setParam("Rho", "0"), "artmap::setParam() - Unknown param (Rho)"),
        (lambda: net.getInt("nodes"), "artmap::getInt() - Unknown request (nodes)"),
        (lambda: net.fread("1\n0.5 0.5"), "ARTMAP::fread() - file ends early at node 0, bottom-up threshold 2"),
        (lambda: artmap.artmap(-1, 2), "artmap::artmap() - M must not be negative (-1)"),
    ]
    for call, message in cases:
        with pytest.raises(ArtmapError) as raised:
            call()
        assert str(raised.value) == message
    assert net.getRhoBar() == 0.0


def test_typed_parameters_are_stored_as_float32():
    net = artmap.artmap(3, 2)
    assert (net.getM(), net.getL(), net.getNetworkType()) == (3, 2, artmap.artmap.DEFAULT)
    net.setNetworkType(artmap.artmap.RunModeType.DISTRIB)
    net.setAlpha(0.1)
    net.setParam("Beta", "0.5")
    assert net.getNetworkType() == artmap.artmap.DISTRIB
    assert net.getAlpha() == float(np.float32(0.1))
    assert net.getBeta() == 0.5


@pytest.mark.parametrize("model", ["fuzzy", "default", "ic", "distrib"])
def test_weight_file_round_trips_through_a_string(model):
    net, X, _ = trained(M=3, rows=150, model=model)
    copy_ = artmap.artmap(3, 3)
    copy_.setParam("Model", model)
    copy_.fread(net.fwrite())
    assert copy_.fwrite() == net.fwrite()
    np.testing.assert_array_equal(copy_.testBatch(X)[0], net.testBatch(X)[0])


def test_map_weights_replace_the_node_classes():
    net = artmap.artmap(1, 2)
    net.trainBatch([[0.2], [0.8]], [0, 1])
    net.fread("0.25 0.75\n0.5 0.5", "dMapWeights")
    assert net.getNodeClass(0) == -1
    outputs, _ = net.testBatch([[0.2]])
    assert outputs[0, 1] > outputs[0, 0]
    with pytest.raises(ArtmapError, match="saving distributed map weights not implemented"):
        net.fwrite()


@pytest.mark.parametrize("how", COPIES)
def test_pickled_network_is_an_equal_independent_copy(how):
    net, X, y = trained(M=3, model="ic")
    net.setAlpha(0.123456789)
    net.setRhoBarTest(0.3)
    twin = copied(net, how)
    assert twin.fwrite() == net.fwrite()
    assert (twin.getNetworkType(), twin.getAlpha(), twin.getRhoBarTest()) == (
        net.getNetworkType(), net.getAlpha(), net.getRhoBarTest())
    np.testing.assert_array_equal(twin.testBatch(X)[0], net.testBatch(X)[0])
    twin.trainBatch(X[:5] * 0.5, y[:5])
    assert twin.fwrite() != net.fwrite()


def test_every_batch_breaks_ties_from_the_same_generator_state():
    # Two nodes with the same thresholds and different classes: every test of that
    # input is a tie that the library breaks with its per-thread generator.
    net = artmap.artmap(1, 2)
    net.setParam("Model", "fuzzy")
    net.trainBatch([[0.5], [0.5]], [0, 1])
    rows = np.full((40, 1), 0.5)
    first = net.testBatch(rows)[0]
    second = net.testBatch(rows)[0]
    assert len({tuple(row) for row in first}) == 2, "the ties should go both ways"
    np.testing.assert_array_equal(first, second)


def test_threads_sharing_a_network_get_the_results_of_one_call():
    net, _, _ = trained(M=4, rows=300, model="distrib")
    X = np.random.default_rng(3).random((5000, 4))
    expected = net.testBatch(X)[0]
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda _: net.testBatch(X)[0], range(8)))
    for outputs in results:
        np.testing.assert_array_equal(outputs, expected)


def scoring_calls():
    """Calls that score 50 000 rows: the network's own batch, several voters, and the estimator's predict."""
    net, _, _ = trained(M=8, rows=2000, model="default")
    X = np.random.default_rng(4).random((50_000, 8)).astype(np.float32)
    clf = artmap.ArtmapClassifier(n_voters=2, n_jobs=2, random_state=0).fit(X[:2000], np.arange(2000) % 3)
    return {
        "testBatch": lambda: net.testBatch(X),
        "test_networks": lambda: artmap._core.test_networks([net, copied(net, 2)], X, 2),
        "predict": lambda: clf.predict(X),
    }


@pytest.mark.parametrize("call", ["testBatch", "test_networks", "predict"])
def test_batches_release_the_gil(call):
    score = scoring_calls()[call]
    calling = threading.Event()

    def work():
        calling.set()
        score()

    worker = threading.Thread(target=work)
    old_interval = sys.getswitchinterval()
    sys.setswitchinterval(1.0)  # a thread that holds the GIL keeps it for up to a second
    try:
        worker.start()
        calling.wait()
        spins = 0
        while worker.is_alive():
            spins += 1
        worker.join()
    finally:
        sys.setswitchinterval(old_interval)
    assert spins > 10_000


def test_voters_train_and_test_as_each_network_alone():
    net, X, y = trained(M=3, rows=300, model="fuzzy")
    orders = [None, np.random.default_rng(5).permutation(300), np.tile(np.arange(300), 2)]
    together = [artmap.artmap(3, 3) for _ in orders]
    alone = [artmap.artmap(3, 3) for _ in orders]
    for network in together + alone:
        network.setParam("Model", "fuzzy")
    artmap._core.train_networks(together, X, y, orders, 3)
    for network, order in zip(alone, orders):
        network.trainBatch(X, y, order)
    assert [network.fwrite() for network in together] == [network.fwrite() for network in alone]
    outputs, codes = artmap._core.test_networks(together, X, 2)
    for v, network in enumerate(alone):
        alone_outputs, alone_codes = network.testBatch(X)
        np.testing.assert_array_equal(outputs[v], alone_outputs)
        np.testing.assert_array_equal(codes[v], alone_codes)


@pytest.mark.parametrize(
    "networks, orders, message",
    [
        ([], [], "networks must hold at least one network"),
        ([(2, 3), (3, 3)], [None, None], "the networks must have the same dimensions"),
        ([(2, 3), (2, 3)], [None], r"orders must hold one entry \(an order or None\) per network"),
        ([(2, 3), (2, 3)], [None, [0, 5]], r"orders\[1\]\[1\] = 5 is not a row index in \[0, 2\)"),
    ],
)
def test_voters_refuse_bad_arguments_and_train_nothing(networks, orders, message):
    built = [artmap.artmap(M, L) for M, L in networks]
    with pytest.raises(ValueError, match=message):
        artmap._core.train_networks(built, np.zeros((2, 2)), [0, 1], orders)
    assert all(network.getC() == 0 for network in built)


@pytest.mark.parametrize("voting", ["hard", "soft"])
@pytest.mark.parametrize("voters", [1, 3])
@pytest.mark.parametrize("code", [3, 1000000, -4, -(2**31)])
def test_vote_refuses_an_answer_code_outside_its_range(code, voters, voting):
    outputs = np.zeros((voters, 2, 3), dtype=np.float32)
    answers = np.zeros((voters, 2), dtype=np.int32)
    answers[voters - 1, 1] = code
    message = rf"answers\[{voters - 1}, 1\] = {code} is neither a class in \[0, 3\) nor a code of no answer"
    with pytest.raises(ValueError, match=message):
        artmap._core.vote(outputs, answers, voting)


def test_vote_takes_every_class_and_every_code_of_no_answer():
    outputs = np.zeros((1, 5, 3), dtype=np.float32)
    decided = artmap._core.vote(outputs, np.array([[0, 2, -1, -2, -3]], dtype=np.int32), "hard")
    np.testing.assert_array_equal(decided, [0, 2] + [artmap._core.NO_ANSWER] * 3)


@pytest.mark.parametrize("route", ["plain", "avx9"])
def test_artmap_route_is_taken_at_import_or_refused(route):
    env = dict(os.environ, ARTMAP_ROUTE=route)
    probe = "import artmap; print(artmap.artmap(2, 2).getC())"
    result = subprocess.run([sys.executable, "-c", probe], env=env, capture_output=True, text=True)
    if route == "plain":
        assert result.returncode == 0, result.stderr
        assert result.stdout == "0\n"
    else:
        assert result.returncode != 0
        assert "ImportError: ARTMAP_ROUTE: artmap::setRoute() - no such route" in result.stderr


def test_train_networks_gives_each_network_the_slots_its_rows_need():
    rows = np.array([[x / 9, y / 9] for x in range(9) for y in range(9)], dtype=np.float32)
    labels = np.arange(81) % 4
    small, roomy = artmap.artmap(2, 4, N=10), artmap.artmap(2, 4)
    for net in (small, roomy):
        net.setParam("RhoBar", "1")
    artmap._core.train_networks([small, roomy], rows, labels, [None, None])
    assert small.getC() == roomy.getC() == 81
    assert small.getN() >= 82 and roomy.getN() == 20000
    assert small.fwrite() == roomy.fwrite()
    again = pickle.loads(pickle.dumps(small))
    assert (again.getN(), again.fwrite()) == (small.getN(), small.fwrite())


def test_a_network_stops_at_its_slots_naming_the_row():
    rows = np.array([[x / 4, y / 4] for x in range(4) for y in range(4)], dtype=np.float32)
    net = artmap.artmap(2, 4, N=6)
    net.setParam("RhoBar", "1")
    with pytest.raises(artmap.NodeCapError) as stop:
        net.trainBatch(rows, np.arange(16) % 4)
    assert (stop.value.row, stop.value.network, stop.value.nodes) == (5, 0, 5)
    assert isinstance(stop.value, ValueError)
    assert net.getC() == 5

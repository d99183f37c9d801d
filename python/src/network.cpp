// artmap._core.artmap: a thin binding of the network.
#include "network.h"

#include <model/parameters.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "batches.h"

namespace artmap_python {

namespace {

// Wraps a member of artmap as a call on a Network that holds its lock.
template <class Result, class... Args>
auto locked(Result (artmap::*method)(Args...)) {
    // The guard lives until the call returns, so the member runs to its end before another holder
    // of the lock sees the network, and an exception from the library still unlocks it. A member
    // pointer is captured rather than called directly because pybind11 has to see a callable that
    // takes Network, the bound type, while the method belongs to the artmap held in its net field.
    return [method](Network& self, Args... args) {
        std::lock_guard<std::mutex> guard(self.lock);
        return (self.net.*method)(args...);
    };
}
// Pointers to const members are a distinct type that the overload above cannot match, so getters
// such as getRhoBar need this one. It takes the lock just the same, since a setter or a read of
// weights on another thread could otherwise change the network during the call.
template <class Result, class... Args>
auto locked(Result (artmap::*method)(Args...) const) {
    return [method](Network& self, Args... args) {
        std::lock_guard<std::mutex> guard(self.lock);
        return (self.net.*method)(args...);
    };
}

// Takes no lock itself: the caller must hold the network's lock already. Both writeWeights and
// pickleState do, and std::mutex is not recursive, so locking again here would be an error.
std::string weightFile(artmap& net) {
    std::ostringstream out;
    net.fwrite(out);
    return out.str();
}

std::string writeWeights(Network& self) {
    std::lock_guard<std::mutex> guard(self.lock);
    return weightFile(self.net);
}

void readWeights(Network& self, const std::string& text, const std::string& request) {
    std::istringstream in(text);
    // The text is copied into the stream before the lock is taken, which keeps the locked part to
    // the parsing itself.
    std::lock_guard<std::mutex> guard(self.lock);
    self.net.fread(in, request);
    // Reached only when fread did not throw, and for either kind of request: training after a read
    // counts its draws from zero again.
    self.draws = 0;
}

// Pickled state: dimensions, model, parameters, the (lossless) weight file, the draws and the
// node slots, so that a reloaded network trains on as the original would.
py::tuple pickleState(Network& self) {
    // One lock spans all the items, so the parameters, weights and draws belong to the same
    // moment. The GIL stays held here, as make_tuple builds Python objects.
    std::lock_guard<std::mutex> guard(self.lock);
    artmap& net = self.net;
    // The position of each item is the pickle format: unpickleState reads by index, with the
    // weights at 9, the draws at 10 and the slots at 11. A new item belongs at the end, with the
    // accepted sizes there extended, or existing pickles would be misread.
    return py::make_tuple(self.M, self.L, static_cast<int>(net.getNetworkType()), net.getRhoBar(),
                          net.getRhoBarTest(), net.getAlpha(), net.getBeta(), net.getEps(), net.getP(),
                          weightFile(net), self.draws, net.getN());
}

// Also takes the 10 items of pickles written before the draws were kept, as a network that drew
// none, and the 11 of those written before the node slots were, as slots for their nodes and
// never fewer than a new network's.
std::unique_ptr<Network> unpickleState(const py::tuple& state) {
    if (state.size() < 10 || state.size() > 12) throw py::value_error("artmap pickle state must have 12 items");
    const std::string weights = state[9].cast<std::string>();
    // The same number as the default of N in bindNetwork; the two must change together for older
    // pickles to get a new network's slots.
    int slots = 20000;
    if (state.size() == 12) {
        slots = state[11].cast<int>();
    } else {
        // The first integer of the weight text is taken as the node count: 25000 gives 25000
        // slots, while 300 leaves 20000. Text that does not start with a number also leaves 20000.
        std::istringstream count(weights);
        int nodes = 0;
        if (count >> nodes) slots = std::max(slots, nodes);
    }
    // No lock is needed, since no other thread can reach this network before it is returned. If a
    // cast or a library call below throws, the unique_ptr frees it.
    auto self = std::make_unique<Network>(state[0].cast<int>(), state[1].cast<int>(), slots);
    artmap& net = self->net;
    net.setNetworkType(static_cast<artmap::RunModeType>(state[2].cast<int>()));
    net.setRhoBar(state[3].cast<float>());
    net.setRhoBarTest(state[4].cast<float>());
    net.setAlpha(state[5].cast<float>());
    net.setBeta(state[6].cast<float>());
    net.setEps(state[7].cast<float>());
    net.setP(state[8].cast<float>());
    std::istringstream in(weights);
    net.fread(in, "");
    // Set directly after fread, as readWeights would have reset the count to zero.
    if (state.size() >= 11) self->draws = state[10].cast<unsigned long long>();
    return self;
}

}  // namespace

void bindNetwork(py::module_& m) {
    py::class_<Network> network(m, "artmap", "An ARTMAP network for M features in [0, 1] and L classes.");
    // Registered ahead of the methods so that the signatures pybind11 writes for setNetworkType
    // and getNetworkType show the Python name of the enum. The values are exported into the class,
    // as in artmap.FUZZY.
    py::enum_<artmap::RunModeType>(network, "RunModeType")
        .value("FUZZY", artmap::FUZZY)
        .value("DEFAULT", artmap::DEFAULT)
        .value("IC", artmap::IC)
        .value("DISTRIB", artmap::DISTRIB)
        .export_values();

    // The guard drops the GIL after the arguments are converted and takes it back before the
    // result is, so a thread waiting for a network's lock does not stall the interpreter. It suits
    // only functions whose bodies touch no Python objects.
    const auto released = py::call_guard<py::gil_scoped_release>();
    network.def(py::init<int, int, int>(), py::arg("M"), py::arg("L"), py::arg("N") = 20000, released)
        .def("getM", [](const Network& self) { return self.M; })
        .def("getL", [](const Network& self) { return self.L; })
        .def("setNetworkType", locked(&artmap::setNetworkType), py::arg("type"), released)
        .def("getNetworkType", locked(&artmap::getNetworkType), released)
        .def("setRhoBar", locked(&artmap::setRhoBar), py::arg("rhoBar"), released)
        .def("getRhoBar", locked(&artmap::getRhoBar), released)
        .def("setRhoBarTest", locked(&artmap::setRhoBarTest), py::arg("rhoBarTest"), released)
        .def("getRhoBarTest", locked(&artmap::getRhoBarTest), released)
        .def("setAlpha", locked(&artmap::setAlpha), py::arg("alpha"), released)
        .def("getAlpha", locked(&artmap::getAlpha), released)
        .def("setBeta", locked(&artmap::setBeta), py::arg("beta"), released)
        .def("getBeta", locked(&artmap::getBeta), released)
        .def("setEps", locked(&artmap::setEps), py::arg("eps"), released)
        .def("getEps", locked(&artmap::getEps), released)
        .def("setP", locked(&artmap::setP), py::arg("p"), released)
        .def("getP", locked(&artmap::getP), released)
        .def("setParam", locked(&artmap::setParam), py::arg("name"), py::arg("value"), released,
             "Sets a parameter by name from text, as the library parses and range-checks it.")
        .def("getC", locked(&artmap::getC), released, "Number of committed nodes.")
        .def("getN", locked(&artmap::getN), released, "Number of node slots (training commits at most N - 1).")
        .def("getNodeClass", locked(&artmap::getNodeClass), py::arg("index"), released,
             "Class of a committed node; -1 for any other index.")
        .def("getInt", locked(&artmap::getInt), py::arg("name"), released,
             "Integer query by name: 'f2Nodes' or 'memory'.")
        .def("getLtmRequired", locked(&artmap::getLtmRequired), released)
        .def("fwrite", &writeWeights, released, "The weight file, as a string.")
        .def("fread", &readWeights, py::arg("text"), py::arg("request") = "", released,
             "Reads a weight file (request '') or map weights (request 'dMapWeights') from a string.")
        .def("trainBatch", &trainBatch, py::arg("X"), py::arg("y"), py::arg("order") = py::none(),
             "Trains on the rows of X (n x M) with class labels y in [0, L), in the given order of row indices, "
             "continuing the network's tie-breaking draws (getDraws). A row that needs a node when the network's "
             "N - 1 are committed raises NodeCapError, the rows before it trained.")
        .def("getDraws", [](Network& self) {
            // The count is a field of Network and not a member of artmap, so locked cannot wrap it
            // and the lock is taken by hand.
            std::lock_guard<std::mutex> guard(self.lock);
            return self.draws;
        }, "Tie-breaking draws of the network's training so far, which further training continues from.")
        .def("testBatch", &testBatch, py::arg("X"),
             "Tests every row of X (n x M); returns (outputs n x L float32, best-class codes n int32).")
        .def(py::pickle(&pickleState, &unpickleState))
        // Every protocol rebuilds through cls.__new__ and __setstate__, as protocol 2 and later
        // do by default: under protocols 0 and 1 the default would allocate with object.__new__,
        // which a bound class refuses.
        .def("__reduce__", [](const py::object& self) {
            // Gives the callable, its arguments and the state: pickle calls cls.__new__(cls), then
            // __setstate__ with the tuple from pickleState. Taking the type from self keeps a
            // Python subclass.
            return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"),
                                  py::make_tuple(py::type::of(self)), self.attr("__getstate__")());
        })
        .def("__repr__", [](Network& self) {
            // The lock is for getC, as training may be committing nodes. A network of 4 features,
            // 3 classes and 7 nodes reads <artmap M=4 L=3 C=7>.
            std::lock_guard<std::mutex> guard(self.lock);
            return "<artmap M=" + std::to_string(self.M) + " L=" + std::to_string(self.L) +
                   " C=" + std::to_string(self.net.getC()) + ">";
        });
    m.def(
        "model_fault",
        [](const std::string& text) {
            // The fault is returned as text and not raised, which leaves the kind of exception to
            // the caller.
            return artmap_model::modelNamed(text) ? std::string() : artmap_model::unknownModel(text);
        },
        py::arg("text"),
        "Why text names none of the network models, in the words of the artmap tool; empty when it names one "
        "(any letter case).");
}

}  // namespace artmap_python

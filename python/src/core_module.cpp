// artmap._core: a thin binding of the artmap network, plus batch loops that train
// on and test the rows of a NumPy array without holding the GIL.
#include <artmap.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace py = pybind11;

namespace {

// Rows of features: float32 and C-contiguous; other input is converted once on the way in.
using FloatRows = py::array_t<float, py::array::c_style | py::array::forcecast>;
using Int64Vector = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// One network with a lock: every call works on the network with the lock held and the
// GIL released, so Python threads may share a network and still run while it computes.
struct Network {
    Network(int features, int classes) : M(features), L(classes), net(features, classes) {}
    const int M;
    const int L;
    artmap net;
    std::mutex lock;
};

// Wraps a member of artmap as a call on a Network that holds its lock.
template <class Result, class... Args>
auto locked(Result (artmap::*method)(Args...)) {
    return [method](Network& self, Args... args) {
        std::lock_guard<std::mutex> guard(self.lock);
        return (self.net.*method)(args...);
    };
}
template <class Result, class... Args>
auto locked(Result (artmap::*method)(Args...) const) {
    return [method](Network& self, Args... args) {
        std::lock_guard<std::mutex> guard(self.lock);
        return (self.net.*method)(args...);
    };
}

// Runs work on a new thread and waits for it. The library breaks ties with a generator
// kept per thread that starts afresh on a new one, so a batch gives the same result
// whatever the calling thread ran before.
template <class Work>
void runOnFreshThread(Work work) {
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

std::size_t checkRows(const FloatRows& X, int M) {
    if (X.ndim() != 2) {
        throw py::value_error("X must be a 2-D array (rows x " + std::to_string(M) + " features), got " +
                              std::to_string(X.ndim()) + " dimension(s)");
    }
    if (X.shape(1) != M) {
        throw py::value_error("X has " + std::to_string(X.shape(1)) + " features per row, the network expects " +
                              std::to_string(M));
    }
    return static_cast<std::size_t>(X.shape(0));
}

// Refuses NaN and infinity, which would end up in the committed nodes' thresholds.
void checkFinite(const float* values, std::size_t rows, int M) {
    for (std::size_t r = 0; r < rows; ++r) {
        for (int i = 0; i < M; ++i) {
            if (!std::isfinite(values[r * M + i])) {
                throw py::value_error("X holds a non-finite value at row " + std::to_string(r) + ", feature " +
                                      std::to_string(i));
            }
        }
    }
}

constexpr py::ssize_t anyLength = -1;

// A 1-D array of integers of the given length (any sequence NumPy takes), as int64.
Int64Vector integerVector(const py::object& given, py::ssize_t length, const char* name) {
    const py::array values = py::array::ensure(given);
    if (!values) throw py::type_error(std::string(name) + " must be an array of integers");
    const char kind = values.dtype().kind();
    if (values.size() > 0 && kind != 'i' && kind != 'u') {
        throw py::type_error(std::string(name) + " must hold integers, got dtype " +
                             py::str(values.dtype()).cast<std::string>());
    }
    if (values.ndim() != 1 || (length != anyLength && values.shape(0) != length)) {
        const std::string entries = length == anyLength ? "" : " of " + std::to_string(length) + " entries";
        throw py::value_error(std::string(name) + " must be a 1-D array" + entries + ", got shape " +
                              py::str(values.attr("shape")).cast<std::string>());
    }
    return Int64Vector::ensure(values);
}

void checkRange(const Int64Vector& values, std::int64_t limit, const char* name, const char* what) {
    const std::int64_t* data = values.data();
    for (py::ssize_t r = 0; r < values.shape(0); ++r) {
        if (data[r] < 0 || data[r] >= limit) {
            throw py::value_error(std::string(name) + "[" + std::to_string(r) + "] = " + std::to_string(data[r]) +
                                  " is not a " + what + " in [0, " + std::to_string(limit) + ")");
        }
    }
}

// Trains on rows of X with their class labels y, in the order given (by default 0 to n - 1;
// an order may repeat or leave out rows). Every argument is checked before anything is trained.
void trainBatch(Network& self, const FloatRows& X, const py::object& y, const py::object& order) {
    const std::size_t rows = checkRows(X, self.M);
    const Int64Vector labels = integerVector(y, static_cast<py::ssize_t>(rows), "y");
    checkRange(labels, self.L, "y", "class");
    const bool ordered = !order.is_none();
    Int64Vector sequence;
    if (ordered) {
        sequence = integerVector(order, anyLength, "order");
        checkRange(sequence, static_cast<std::int64_t>(rows), "order", "row index");
    }
    const float* values = X.data();
    const std::int64_t* classes = labels.data();
    const std::int64_t* indices = ordered ? sequence.data() : nullptr;
    const std::size_t steps = ordered ? static_cast<std::size_t>(sequence.shape(0)) : rows;
    const int M = self.M;

    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> guard(self.lock);
    runOnFreshThread([&] {
        checkFinite(values, rows, M);
        for (std::size_t step = 0; step < steps; ++step) {
            const std::size_t r = indices ? static_cast<std::size_t>(indices[step]) : step;
            self.net.train(values + r * M, static_cast<int>(classes[r]));
        }
    });
}

// Tests every row of X: returns the class outputs (rows x L, float32) and the best-class
// codes of getMaxOutputIndex (int32: a class, or -1 for a tie, -2 when all outputs are 0).
py::tuple testBatch(Network& self, const FloatRows& X) {
    const std::size_t rows = checkRows(X, self.M);
    const int M = self.M;
    const int L = self.L;
    py::array_t<float> outputs({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(L)});
    py::array_t<std::int32_t> codes(static_cast<py::ssize_t>(rows));
    const float* values = X.data();
    float* out = outputs.mutable_data();
    std::int32_t* best = codes.mutable_data();
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> guard(self.lock);
        runOnFreshThread([&] {
            checkFinite(values, rows, M);
            for (std::size_t r = 0; r < rows; ++r) {
                self.net.test(values + r * M);
                for (int k = 0; k < L; ++k) out[r * L + k] = self.net.getOutput(k);
                best[r] = self.net.getMaxOutputIndex();
            }
        });
    }
    return py::make_tuple(outputs, codes);
}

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
    std::lock_guard<std::mutex> guard(self.lock);
    self.net.fread(in, request);
}

// Pickled state: dimensions, model, parameters and the (lossless) weight file.
py::tuple pickleState(Network& self) {
    std::lock_guard<std::mutex> guard(self.lock);
    artmap& net = self.net;
    return py::make_tuple(self.M, self.L, static_cast<int>(net.getNetworkType()), net.getRhoBar(),
                          net.getRhoBarTest(), net.getAlpha(), net.getBeta(), net.getEps(), net.getP(),
                          weightFile(net));
}

std::unique_ptr<Network> unpickleState(const py::tuple& state) {
    if (state.size() != 10) throw py::value_error("artmap pickle state must have 10 items");
    auto self = std::make_unique<Network>(state[0].cast<int>(), state[1].cast<int>());
    artmap& net = self->net;
    net.setNetworkType(static_cast<artmap::RunModeType>(state[2].cast<int>()));
    net.setRhoBar(state[3].cast<float>());
    net.setRhoBarTest(state[4].cast<float>());
    net.setAlpha(state[5].cast<float>());
    net.setBeta(state[6].cast<float>());
    net.setEps(state[7].cast<float>());
    net.setP(state[8].cast<float>());
    std::istringstream in(state[9].cast<std::string>());
    net.fread(in, "");
    return self;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "Thin binding of the artmap C++ library: ARTMAP neural-network classifiers.";
    m.attr("__version__") = ARTMAP_VERSION;

    // MsgException arrives in Python as artmap.ArtmapError, a ValueError with the same message.
    static py::exception<MsgException> artmapError(m, "ArtmapError", PyExc_ValueError);
    artmapError.attr("__module__") = "artmap";
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) std::rethrow_exception(raised);
        } catch (const MsgException& e) {
            artmapError(e.msg.c_str());
        }
    });

    py::class_<Network> network(m, "artmap", "An ARTMAP network for M features in [0, 1] and L classes.");
    py::enum_<artmap::RunModeType>(network, "RunModeType")
        .value("FUZZY", artmap::FUZZY)
        .value("DEFAULT", artmap::DEFAULT)
        .value("IC", artmap::IC)
        .value("DISTRIB", artmap::DISTRIB)
        .export_values();

    const auto released = py::call_guard<py::gil_scoped_release>();
    network.def(py::init<int, int>(), py::arg("M"), py::arg("L"), released)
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
        .def("getNodeClass", locked(&artmap::getNodeClass), py::arg("index"), released,
             "Class of a committed node; -1 for any other index.")
        .def("getInt", locked(&artmap::getInt), py::arg("name"), released,
             "Integer query by name: 'f2Nodes' or 'memory'.")
        .def("getLtmRequired", locked(&artmap::getLtmRequired), released)
        .def("fwrite", &writeWeights, released, "The weight file, as a string.")
        .def("fread", &readWeights, py::arg("text"), py::arg("request") = "", released,
             "Reads a weight file (request '') or map weights (request 'dMapWeights') from a string.")
        .def("trainBatch", &trainBatch, py::arg("X"), py::arg("y"), py::arg("order") = py::none(),
             "Trains on the rows of X (n x M) with class labels y in [0, L), in the given order of row indices.")
        .def("testBatch", &testBatch, py::arg("X"),
             "Tests every row of X (n x M); returns (outputs n x L float32, best-class codes n int32).")
        .def(py::pickle(&pickleState, &unpickleState))
        // Every protocol rebuilds through cls.__new__ and __setstate__, as protocol 2 and later
        // do by default: under protocols 0 and 1 the default would allocate with object.__new__,
        // which a bound class refuses.
        .def("__reduce__", [](const py::object& self) {
            return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"),
                                  py::make_tuple(py::type::of(self)), self.attr("__getstate__")());
        })
        .def("__repr__", [](Network& self) {
            std::lock_guard<std::mutex> guard(self.lock);
            return "<artmap M=" + std::to_string(self.M) + " L=" + std::to_string(self.L) +
                   " C=" + std::to_string(self.net.getC()) + ">";
        });
}

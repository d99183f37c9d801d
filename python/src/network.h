// The network object of artmap._core and what the module's parts share about it.
#ifndef ARTMAP_PYTHON_NETWORK_H
#define ARTMAP_PYTHON_NETWORK_H

#include <artmap.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <mutex>

namespace artmap_python {

namespace py = pybind11;

// Rows of features: float32 and C-contiguous; other input is converted once on the way in.
using FloatRows = py::array_t<float, py::array::c_style | py::array::forcecast>;

// One network with a lock: every call works on the network with the lock held and the
// GIL released, so Python threads may share a network and still run while it computes.
struct Network {
    Network(int features, int classes, int slots = 20000) : M(features), L(classes), net(features, classes, slots) {}
    // An independent copy of source (nodes and parameters).
    explicit Network(const artmap& source) : M(source.getM()), L(source.getL()), net(source) {}
    const int M;
    const int L;
    artmap net;
    // The tie-breaking draws the network's training has made so far, which further training
    // continues from; a model file and a pickle keep them. 0 for an untrained network and for
    // one that read its weights from a weight file.
    unsigned long long draws = 0;
    std::mutex lock;
};

// Defines artmap._core.artmap.
void bindNetwork(py::module_& m);
// Defines the voting rule's functions.
void bindVoting(py::module_& m);
// Defines the reading and writing of the tool's model files.
void bindModelFiles(py::module_& m);

}  // namespace artmap_python

#endif

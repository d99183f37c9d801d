// artmap._core: the binding of the artmap library and of the model layer's voting and model files.
#include <model/errors.h>
#include <model/training.h>

#include <artmap.h>

#include <cstdlib>
#include <exception>

#include "batches.h"
#include "network.h"

namespace py = pybind11;

PYBIND11_MODULE(_core, m) {
    m.doc() = "Thin binding of the artmap C++ library: ARTMAP neural-network classifiers.";
    m.attr("__version__") = ARTMAP_VERSION_STRING;

    // MsgException arrives in Python as artmap.ArtmapError, a ValueError with the same message;
    // a model or data file that cannot be used, as a ValueError naming the file and line.
    static py::exception<MsgException> artmapError(m, "ArtmapError", PyExc_ValueError);
    artmapError.attr("__module__") = "artmap";
    // Training that needs a node past the slots or the cap: a ValueError with the row (its index
    // among the rows given), the network and its nodes as attributes.
    static py::exception<artmap_model::NodeSlotsExhausted> nodeCapError(m, "NodeCapError", PyExc_ValueError);
    nodeCapError.attr("__module__") = "artmap";
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) std::rethrow_exception(raised);
        } catch (const artmap_model::NodeSlotsExhausted& e) {
            const std::string message = "training stopped at row " + std::to_string(e.row) + " (network " +
                                        std::to_string(e.voter) + "), which needs a new node: the network has "
                                        "committed " + std::to_string(e.nodes) + " nodes, all it may";
            py::object error = py::reinterpret_borrow<py::object>(nodeCapError.ptr())(message);
            error.attr("row") = e.row;
            error.attr("network") = e.voter;
            error.attr("nodes") = e.nodes;
            PyErr_SetObject(nodeCapError.ptr(), error.ptr());
        } catch (const MsgException& e) {
            artmapError(e.msg.c_str());
        } catch (const artmap_model::DataError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });

    // ARTMAP_ROUTE=plain|avx2|avx512 forces the route of the library's passes, to compare them.
    if (const char* route = std::getenv("ARTMAP_ROUTE")) {
        try {
            artmap::setRoute(route);
        } catch (const MsgException& e) {
            throw py::import_error("ARTMAP_ROUTE: " + e.msg);
        }
    }

    artmap_python::bindNetwork(m);
    artmap_python::bindBatches(m);
    artmap_python::bindVoting(m);
    artmap_python::bindModelFiles(m);
}

// artmap._core: the binding of the artmap library and of the model layer's voting and model files.
#include <model/errors.h>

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
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) std::rethrow_exception(raised);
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

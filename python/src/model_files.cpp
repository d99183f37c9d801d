// Model files, read and written by the model layer's reader and writer, as the artmap tool reads
// and writes them.
#include <model/errors.h>
#include <model/model_file.h>

#include <pybind11/stl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network.h"

namespace artmap_python {

namespace {

using FloatVector = py::array_t<float, py::array::c_style | py::array::forcecast>;

py::array_t<float> floatArray(const std::vector<float>& values) {
    py::array_t<float> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// A model's data columns as Python values: None for a file that names none, else a dict of
// "source" ("csv" or "libsvm"), "count", "label", "label_name" (bytes), "features" and "names"
// (bytes), as artmap_model::Columns holds them.
py::object columnsObject(const artmap_model::Columns& columns) {
    if (columns.source == artmap_model::Columns::Source::Unknown) return py::none();
    py::list names;
    for (const std::string& name : columns.names) names.append(py::bytes(name));
    py::dict parts;
    parts["source"] = columns.source == artmap_model::Columns::Source::Csv ? "csv" : "libsvm";
    parts["count"] = columns.count;
    parts["label"] = columns.label;
    parts["label_name"] = py::bytes(columns.labelName);
    parts["features"] = columns.features;
    parts["names"] = names;
    return std::move(parts);
}

// The columns that columnsObject gave, for a model of features features.
artmap_model::Columns columnsOf(const py::object& object, int features) {
    artmap_model::Columns columns;
    if (object.is_none()) return columns;
    const py::dict parts = object.cast<py::dict>();
    const std::string source = parts["source"].cast<std::string>();
    if (source != "csv" && source != "libsvm") throw py::value_error("columns: unknown source " + source);
    columns.source = source == "csv" ? artmap_model::Columns::Source::Csv : artmap_model::Columns::Source::Libsvm;
    columns.count = parts["count"].cast<int>();
    columns.label = parts["label"].cast<int>();
    columns.labelName = parts["label_name"].cast<std::string>();
    columns.features = parts["features"].cast<std::vector<int>>();
    columns.names = parts["names"].cast<std::vector<std::string>>();
    if (static_cast<int>(columns.features.size()) != features ||
        (!columns.names.empty() && columns.names.size() != columns.features.size()))
        throw py::value_error("columns must name one column per feature (" + std::to_string(features) + ")");
    return columns;
}

// The parts of a model file: "labels" (bytes, in class order), "scaled", "data_min" and
// "data_max" (float32, the ranges of min-max scaling), "networks" (copies of the voters) and
// "columns" (columnsObject).
py::dict readModel(const std::string& path) {
    std::optional<artmap_model::Model> model;
    std::vector<std::unique_ptr<Network>> copies;
    {
        py::gil_scoped_release nogil;
        model.emplace(artmap_model::loadModel(path));
        for (int v = 0; v < model->classifier.voters(); ++v) {
            copies.push_back(std::make_unique<Network>(model->classifier.network(v)));
            copies.back()->draws = model->classifier.draws(v);
        }
    }
    py::list labels;
    for (const std::string& label : model->labels) labels.append(py::bytes(label));
    py::list networks;
    for (auto& copy : copies) networks.append(py::cast(std::move(copy)));
    py::dict parts;
    parts["labels"] = labels;
    parts["scaled"] = model->scaler.enabled();
    parts["data_min"] = floatArray(model->scaler.min());
    parts["data_max"] = floatArray(model->scaler.max());
    parts["networks"] = networks;
    parts["columns"] = columnsObject(model->columns);
    return parts;
}

std::vector<float> ranges(const FloatVector& values, int features, const char* name) {
    if (values.ndim() != 1 || values.shape(0) != features)
        throw py::value_error(std::string(name) + " must hold one value per feature (" + std::to_string(features) +
                              ")");
    return std::vector<float>(values.data(), values.data() + features);
}

// Writes the networks (one or more voters of the same dimensions) with their class labels,
// unless data_min is None min-max scaling by data_min and data_max, and the data columns that
// read_model gave (None: none). A write fault is an OSError.
void writeModel(const std::string& path, std::vector<std::string> labels, const std::vector<Network*>& networks,
                const std::optional<FloatVector>& dataMin, const std::optional<FloatVector>& dataMax,
                const py::object& columnsGiven) {
    if (networks.empty()) throw py::value_error("a model needs at least one network");
    const int features = networks[0]->M;
    const int classes = networks[0]->L;
    for (const Network* network : networks)
        if (network->M != features || network->L != classes)
            throw py::value_error("the networks of a model must have the same dimensions");
    if (static_cast<int>(labels.size()) != classes)
        throw py::value_error(std::to_string(labels.size()) + " labels for " + std::to_string(classes) + " classes");
    if (dataMin.has_value() != dataMax.has_value())
        throw py::value_error("data_min and data_max must be given together");
    artmap_model::Scaler scaler = dataMin ? artmap_model::Scaler::minMax(ranges(*dataMin, features, "data_min"),
                                                       ranges(*dataMax, features, "data_max"))
                                 : artmap_model::Scaler::none(features);
    artmap_model::Columns columns = columnsOf(columnsGiven, features);
    std::string failure;
    {
        py::gil_scoped_release nogil;
        artmap_model::Model model{std::move(labels), std::move(scaler),
                         artmap_model::Classifier(features, classes, static_cast<int>(networks.size()), {}),
                         std::move(columns)};
        for (std::size_t v = 0; v < networks.size(); ++v) {
            std::lock_guard<std::mutex> guard(networks[v]->lock);
            model.classifier.network(static_cast<int>(v)) = networks[v]->net;
            model.classifier.setDraws(static_cast<int>(v), networks[v]->draws);
        }
        try {
            artmap_model::saveModel(path, model);
        } catch (const artmap_model::DataError& error) {
            failure = error.what();
        }
    }
    if (!failure.empty()) {
        PyErr_SetString(PyExc_OSError, failure.c_str());
        throw py::error_already_set();
    }
}

}  // namespace

void bindModelFiles(py::module_& m) {
    m.def("read_model", &readModel, py::arg("path"),
          "Reads a model file of the artmap tool; returns a dict of labels, scaling and networks. "
          "A file that cannot be used is a ValueError naming its line.");
    m.def("write_model", &writeModel, py::arg("path"), py::arg("labels"), py::arg("networks"),
          py::arg("data_min") = py::none(), py::arg("data_max") = py::none(), py::arg("columns") = py::none(),
          "Writes networks with their class labels (bytes), optional min-max ranges and optional data "
          "columns (as read_model gives them) as a model file of the artmap tool.");
}

}  // namespace artmap_python

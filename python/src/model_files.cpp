// Model files, read and written by the model layer's reader and writer, as the artmap tool reads
// and writes them.
#include <model/classes.h>
#include <model/errors.h>
#include <model/model_file.h>

#include <pybind11/stl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batches.h"
#include "network.h"

namespace artmap_python {

namespace {

using DoubleVector = py::array_t<double, py::array::c_style | py::array::forcecast>;

py::array_t<double> doubleArray(const std::vector<double>& values) {
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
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

// The voters of one model: at least one network, all of the same dimensions, with labels
// (one per class); a ValueError otherwise.
void checkModelNetworks(const std::vector<Network*>& networks, const std::vector<std::string>& labels) {
    if (networks.empty()) throw py::value_error("a model needs at least one network");
    for (const Network* network : networks)
        if (network->M != networks[0]->M || network->L != networks[0]->L)
            throw py::value_error("the networks of a model must have the same dimensions");
    if (static_cast<int>(labels.size()) != networks[0]->L)
        throw py::value_error(std::to_string(labels.size()) + " labels for " + std::to_string(networks[0]->L) +
                              " classes");
}

// A model of copies of the networks, each with its draws, its labels and scaling; call
// without the GIL.
artmap_model::Model modelOf(const std::vector<Network*>& networks, std::vector<std::string> labels,
                            artmap_model::Scaler scaler, artmap_model::Columns columns) {
    const int voters = static_cast<int>(networks.size());
    artmap_model::Model model{std::move(labels), std::move(scaler),
                              artmap_model::Classifier(networks[0]->M, networks[0]->L, voters, {}),
                              std::move(columns)};
    for (int v = 0; v < voters; ++v) {
        const Network& network = *networks[static_cast<std::size_t>(v)];
        std::lock_guard<std::mutex> guard(networks[static_cast<std::size_t>(v)]->lock);
        model.classifier.network(v) = network.net;
        model.classifier.setDraws(v, network.draws);
    }
    return model;
}

// Copies of the classifier's networks, each with its draws; call without the GIL.
std::vector<std::unique_ptr<Network>> networksOf(const artmap_model::Classifier& classifier) {
    std::vector<std::unique_ptr<Network>> copies;
    for (int v = 0; v < classifier.voters(); ++v) {
        copies.push_back(std::make_unique<Network>(classifier.network(v)));
        copies.back()->draws = classifier.draws(v);
    }
    return copies;
}

py::list listOf(std::vector<std::unique_ptr<Network>> copies) {
    py::list networks;
    for (auto& copy : copies) networks.append(py::cast(std::move(copy)));
    return networks;
}

py::list bytesList(const std::vector<std::string>& texts) {
    py::list list;
    for (const std::string& text : texts) list.append(py::bytes(text));
    return list;
}

// The parts of a model file: "labels" (bytes, in class order), "scaled", "scaling" ("minmax",
// "quantile" or "none"), "data_min" and "data_max" (float64, the ranges of min-max scaling),
// "quantiles" (K x M float64, of quantile scaling; else None), "networks" (copies of the voters) and
// "columns" (columnsObject).
py::dict readModel(const std::string& path) {
    std::optional<artmap_model::Model> model;
    std::vector<std::unique_ptr<Network>> copies;
    {
        py::gil_scoped_release nogil;
        model.emplace(artmap_model::loadModel(path));
        copies = networksOf(model->classifier);
    }
    py::dict parts;
    parts["labels"] = bytesList(model->labels);
    parts["scaled"] = model->scaler.enabled();
    parts["scaling"] = artmap_model::scalingName(model->scaler.kind());
    parts["quantiles"] =
        model->scaler.kind() == artmap_model::Scaling::quantile ? py::object(quantileArray(model->scaler)) : py::none();
    parts["data_min"] = doubleArray(model->scaler.min());
    parts["data_max"] = doubleArray(model->scaler.max());
    parts["networks"] = listOf(std::move(copies));
    parts["columns"] = columnsObject(model->columns);
    return parts;
}

std::vector<double> ranges(const DoubleVector& values, int features, const char* name) {
    if (values.ndim() != 1 || values.shape(0) != features)
        throw py::value_error(std::string(name) + " must hold one value per feature (" + std::to_string(features) +
                              ")");
    return std::vector<double>(values.data(), values.data() + features);
}

// Writes the networks (one or more voters of the same dimensions) with their class labels,
// their scaling (min-max by data_min and data_max, or quantile by quantiles, or none when
// neither is given), and the data columns that read_model gave (None: none). A write fault is
// an OSError.
void writeModel(const std::string& path, std::vector<std::string> labels, const std::vector<Network*>& networks,
                const std::optional<DoubleVector>& dataMin, const std::optional<DoubleVector>& dataMax,
                const py::object& columnsGiven, const std::optional<DoubleRows>& quantiles) {
    checkModelNetworks(networks, labels);
    const int features = networks[0]->M;
    if (dataMin.has_value() != dataMax.has_value())
        throw py::value_error("data_min and data_max must be given together");
    if (dataMin && quantiles) throw py::value_error("data_min and quantiles exclude each other");
    if (quantiles && (quantiles->ndim() != 2 || quantiles->shape(1) != features))
        throw py::value_error("quantiles must hold one column per feature (" + std::to_string(features) + ")");
    artmap_model::Scaler scaler = dataMin     ? artmap_model::Scaler::minMax(ranges(*dataMin, features, "data_min"),
                                                                             ranges(*dataMax, features, "data_max"))
                                  : quantiles ? quantileScaler(*quantiles)
                                              : artmap_model::Scaler::none(features);
    artmap_model::Columns columns = columnsOf(columnsGiven, features);
    std::string failure;
    {
        py::gil_scoped_release nogil;
        const artmap_model::Model model = modelOf(networks, std::move(labels), std::move(scaler), std::move(columns));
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

// The labels of a model of own labels widened by the distinct labels seen, in the order train
// --init gives them (artmap_model::widenedLabels).
py::list widenedLabels(const std::vector<std::string>& own, const std::vector<std::string>& seen) {
    return bytesList(artmap_model::widenedLabels(own, seen));
}

// Copies of the networks, whose classes are own, widened to labels (a superset of own without
// repeats) as train --init widens a model: each node's class renumbered to its label's place,
// each network keeping its draws.
py::list addClasses(const std::vector<Network*>& networks, std::vector<std::string> own,
                    const std::vector<std::string>& labels) {
    checkModelNetworks(networks, own);
    if (std::set<std::string>(labels.begin(), labels.end()).size() != labels.size())
        throw py::value_error("labels must not repeat a label");
    for (const std::string& label : own)
        if (std::find(labels.begin(), labels.end(), label) == labels.end())
            throw py::value_error("labels must hold every label of the networks' classes");
    std::vector<std::unique_ptr<Network>> copies;
    {
        py::gil_scoped_release nogil;
        const int features = networks[0]->M;
        artmap_model::Model model = modelOf(networks, std::move(own), artmap_model::Scaler::none(features), {});
        artmap_model::addClasses(model, labels);
        copies = networksOf(model.classifier);
    }
    return listOf(std::move(copies));
}

}  // namespace

void bindModelFiles(py::module_& m) {
    m.def("read_model", &readModel, py::arg("path"),
          "Reads a model file of the artmap tool; returns a dict of labels, scaling and networks. "
          "A file that cannot be used is a ValueError naming its line.");
    m.def("write_model", &writeModel, py::arg("path"), py::arg("labels"), py::arg("networks"),
          py::arg("data_min") = py::none(), py::arg("data_max") = py::none(), py::arg("columns") = py::none(),
          py::arg("quantiles") = py::none(),
          "Writes networks with their class labels (bytes), optional min-max ranges or quantiles (K x M, as "
          "fit_quantiles gives them) and optional data columns (as read_model gives them) as a model file of "
          "the artmap tool.");
    m.def("widened_labels", &widenedLabels, py::arg("own"), py::arg("seen"),
          "A model's labels (bytes, in class order) with the distinct labels seen added, in the order "
          "'artmap train --init' gives them.");
    m.def("add_classes", &addClasses, py::arg("networks"), py::arg("own"), py::arg("labels"),
          "Copies of the networks, whose classes have the labels own, widened to labels (a superset), as "
          "'artmap train --init' widens a model: nodes keep their weights, their classes renumbered.");
}

}  // namespace artmap_python

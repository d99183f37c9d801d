/*
 * Orders class labels and rebuilds a trained model around a longer label list. addClasses writes
 * each network's weights as text, rewrites the class on each node line and reads the text into a
 * wider network. The model is replaced only after every network has been rebuilt, so an exception
 * on the way leaves it unchanged.
 */
#include "classes.h"

#include <algorithm>
#include <sstream>

#include "numbers.h"
#include "parameters.h"

namespace artmap_model {

namespace {

// A weight file (the node count, then one line per node: 4M thresholds, its class and its
// count) with each node's class k replaced by places[k].
std::string withClassesRenumbered(const std::string& weights, int features, const std::vector<int>& places) {
    std::istringstream in(weights);
    std::string text;
    std::getline(in, text);
    text += '\n';
    // Positions count from 0: with 4 features, 0 to 15 are thresholds, 16 is the class and 17 the
    // count. Other tokens are copied as text, so their values stay exact.
    const auto classAt = static_cast<std::size_t>(4 * features);
    for (std::string line; std::getline(in, line);) {
        std::istringstream tokens(line);
        std::string token;
        for (std::size_t t = 0; tokens >> token; ++t)
            text += (t ? " " : "") + (t == classAt ? std::to_string(places.at(std::stoul(token))) : token);
        text += '\n';
    }
    return text;
}

}  // namespace

std::vector<std::string> sortLabels(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::vector<std::pair<float, std::string>> numbers;
    for (const std::string& name : names) {
        const FloatReading reading = parseFloat(name);
        // One label that is not a number settles the order: names is already sorted by bytes.
        if (!reading.value) return names;
        numbers.emplace_back(*reading.value, name);
    }
    // Pairs compare by value, then by text, so labels of equal value still get a fixed order.
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t k = 0; k < names.size(); ++k) names[k] = std::move(numbers[k].second);
    return names;
}


std::vector<std::string> widenedLabels(const std::vector<std::string>& own, const std::vector<std::string>& seen) {
    std::vector<std::string> added;
    for (const std::string& label : sortLabels(seen))
        if (std::find(own.begin(), own.end(), label) == own.end()) added.push_back(label);
    std::vector<std::string> labels = own;
    labels.insert(labels.end(), added.begin(), added.end());
    // Own labels 2, 10 with 5 added give 2, 5, 10; own labels 10, 2 are out of order, so 5 goes
    // last and the old classes keep their numbers.
    return sortLabels(own) == own ? sortLabels(std::move(labels)) : labels;
}

void addClasses(Model& model, const std::vector<std::string>& labels) {
    std::vector<int> places;  // the new class of each old one
    // Old labels 2, 10 within 2, 5, 10 get places 0 and 2.
    for (const std::string& label : model.labels)
        places.push_back(static_cast<int>(std::find(labels.begin(), labels.end(), label) - labels.begin()));
    Classifier& old = model.classifier;
    int slots = kDefaultNodeSlots;
    for (int v = 0; v < old.voters(); ++v) slots = std::max(slots, old.network(v).getN());
    Classifier wider(old.features(), static_cast<int>(labels.size()), old.voters(), modelParams(old.network(0)),
                     slots);
    for (int v = 0; v < old.voters(); ++v) {
        std::stringstream weights;
        old.network(v).fwrite(weights);
        std::istringstream renumbered(withClassesRenumbered(weights.str(), old.features(), places));
        wider.network(v).fread(renumbered, "");
        wider.setDraws(v, old.draws(v));
    }
    model.classifier = std::move(wider);
    model.labels = labels;
}

}  // namespace artmap_model

// The voting rule of the artmap tool over the outputs of several networks.
#include <model/voting.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "network.h"

namespace artmap_python {

namespace {

using artmap_model::Ballot;
using artmap_model::Rule;

// Outputs of voters for rows: (voters, rows, classes) float32; their getMaxOutputIndex()
// codes: (voters, rows) int32.
using OutputCube = py::array_t<float, py::array::c_style | py::array::forcecast>;
using CodeRows = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;

// The sizes stay py::ssize_t so that the index products below are computed at that width and not
// as int.
struct Shape {
    py::ssize_t voters;
    py::ssize_t rows;
    py::ssize_t classes;
};

Shape shapeOf(const OutputCube& outputs) {
    // The number of dimensions is tested first because shape(0) is itself an error on an array
    // without axes. Zero rows or zero classes pass; only zero voters are refused.
    if (outputs.ndim() != 3 || outputs.shape(0) < 1)
        throw py::value_error("outputs must be an array of shape (voters >= 1, rows, classes)");
    return {outputs.shape(0), outputs.shape(1), outputs.shape(2)};
}

// Hands each row's outputs to decide as one voters x classes block, voter after voter.
template <class Decide>
void forEachRow(const OutputCube& outputs, const Shape& shape, Decide decide) {
    const float* data = outputs.data();
    // One block is reused for every row, so decide must not keep the pointer it is given beyond
    // its call.
    std::vector<float> block(static_cast<std::size_t>(shape.voters * shape.classes));
    for (py::ssize_t r = 0; r < shape.rows; ++r) {
        for (py::ssize_t v = 0; v < shape.voters; ++v) {
            // The cube is C-contiguous, voter by voter. With 10 rows and 4 classes, row 2 of voter
            // 1 starts at (1 * 10 + 2) * 4 = 48.
            const float* row = data + (v * shape.rows + r) * shape.classes;
            std::copy(row, row + shape.classes, block.begin() + v * shape.classes);
        }
        decide(r, block.data());
    }
}

Rule ruleOf(const std::string& name) {
    Rule rule;
    if (!artmap_model::parseRule(name, rule))
        throw py::value_error("voting must be '" + std::string(artmap_model::ruleName(Rule::hard)) + "' or '" +
                              artmap_model::ruleName(Rule::soft) + "', got '" + name + "'");
    return rule;
}

// The lowest getMaxOutputIndex() code: -3, the code of a network of no classes.
constexpr std::int32_t kLowestCode = -3;

// Refuses a code that is neither a class nor one of getMaxOutputIndex()'s codes of no answer,
// which the ballot would count as a vote for a class it has no room for.
void checkCodes(const CodeRows& answers, py::ssize_t classes) {
    const std::int32_t* codes = answers.data();
    for (py::ssize_t v = 0; v < answers.shape(0); ++v) {
        for (py::ssize_t r = 0; r < answers.shape(1); ++r) {
            const std::int32_t code = codes[v * answers.shape(1) + r];
            if (code < kLowestCode || code >= classes) {
                throw py::value_error("answers[" + std::to_string(v) + ", " + std::to_string(r) + "] = " +
                                      std::to_string(code) + " is neither a class in [0, " + std::to_string(classes) +
                                      ") nor a code of no answer (-1, -2 or -3)");
            }
        }
    }
}

// The decision for each row under the rule: a class index, or NO_ANSWER.
py::array_t<std::int32_t> vote(const OutputCube& outputs, const CodeRows& answers, const std::string& name) {
    const Rule rule = ruleOf(name);
    const Shape shape = shapeOf(outputs);
    if (answers.ndim() != 2 || answers.shape(0) != shape.voters || answers.shape(1) != shape.rows)
        throw py::value_error("answers must be an array of shape (voters, rows) matching outputs");
    checkCodes(answers, shape.classes);
    py::array_t<std::int32_t> decisions(shape.rows);
    std::int32_t* decided = decisions.mutable_data();
    const std::int32_t* codes = answers.data();
    {
        py::gil_scoped_release nogil;
        Ballot ballot(rule, static_cast<int>(shape.voters), static_cast<int>(shape.classes));
        std::vector<int> rowAnswers(static_cast<std::size_t>(shape.voters));
        forEachRow(outputs, shape, [&](py::ssize_t r, const float* block) {
            for (py::ssize_t v = 0; v < shape.voters; ++v) rowAnswers[v] = codes[v * shape.rows + r];
            decided[r] = ballot.decide(block, rowAnswers.data());
        });
    }
    return decisions;
}

// Each row's mean over the voters of their normalised outputs: (rows, classes) float64.
py::array_t<double> meanNormalised(const OutputCube& outputs) {
    const Shape shape = shapeOf(outputs);
    py::array_t<double> means({shape.rows, shape.classes});
    double* mean = means.mutable_data();
    {
        py::gil_scoped_release nogil;
        // The rule is fixed to soft, as this function takes no rule name.
        const Ballot ballot(Rule::soft, static_cast<int>(shape.voters), static_cast<int>(shape.classes));
        // Each row's means are written straight into the result; with 4 classes, row 2 fills
        // elements 8 to 11.
        forEachRow(outputs, shape,
                   [&](py::ssize_t r, const float* block) { ballot.meanNormalised(block, mean + r * shape.classes); });
    }
    return means;
}

}  // namespace

void bindVoting(py::module_& m) {
    m.attr("VOTING_RULES") = py::make_tuple(artmap_model::ruleName(Rule::hard), artmap_model::ruleName(Rule::soft));
    m.attr("NO_ANSWER") = artmap_model::kNoAnswer;
    m.def("vote", &vote, py::arg("outputs"), py::arg("answers"), py::arg("voting"),
          "Decides each row of the voters' outputs (voters, rows, classes) and getMaxOutputIndex() codes "
          "(voters, rows) by the rule 'hard' or 'soft'; returns a class index per row, or NO_ANSWER.");
    m.def("mean_normalised", &meanNormalised, py::arg("outputs"),
          "The voters' mean of each row's normalised outputs (voters, rows, classes): (rows, classes) float64.");
}

}  // namespace artmap_python

// The grid of artmap tune: its axes read from the comma lists of the options, its cells, and
// their scores ranked best first.
#ifndef ARTMAP_CLI_TUNE_GRID_H
#define ARTMAP_CLI_TUNE_GRID_H

#include <model/numbers.h>
#include <model/scaling.h>

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "cross_validation.h"
#include "layers.h"
#include "output/report.h"

namespace cli {

// The comma lists of the grid's options, as given.
struct GridLists {
    std::string scales;
    std::string voters;
    std::string epochs;
    std::string models;
    std::string rhobars;
    std::string alphas;
    std::string betas;
    std::string epss;
};

// One point of the grid.
struct Cell {
    Scaling scale;
    int voters;
    int epochs;
    std::string model;
    float rhobar;
    float alpha;
    float beta;
    float eps;
    Params params() const {
        return {{"Model", model},
                {"RhoBar", formatFloat(rhobar)},
                {"Alpha", formatFloat(alpha)},
                {"Beta", formatFloat(beta)},
                {"Eps", formatFloat(eps)}};
    }
    Setting setting() const { return Setting{params(), scale, voters, epochs}; }
};

// The values of the grid's lists, read.
struct Axes {
    std::vector<Scaling> scales;
    std::vector<int> voters;
    std::vector<int> epochs;
    std::vector<std::string> models;
    std::vector<float> rhobars;
    std::vector<float> alphas;
    std::vector<float> betas;
    std::vector<float> epss;
};

// A cell's cross-validation.
struct Score {
    Score(std::size_t place, int classes) : cell(place), pooled(classes) {}
    std::size_t cell;  // its place in the grid
    Outcome pooled;    // every fold's test rows
    std::vector<double> foldAccuracy;
    long nodes = 0;               // summed over folds and voters
    double nodesPerNetwork = 0;   // the mean
    double seconds = 0;           // training and testing, summed over folds and voters
    double metric = 0;            // the chosen metric of the pooled rows
    bool run = true;              // false when the time limit left a fold's networks untrained
    std::string error;            // a library error of its training; empty when none
    std::exception_ptr failure;   // that error
    bool ok() const { return run && error.empty(); }
};

// The lists read: a UsageError names the option and the item of the first fault (an empty
// item, a value outside its range, an unknown model or scaling).
Axes axesOf(const GridLists& lists);

// Scalings, voters and epochs vary slowest, then models, vigilances, choice parameters and
// learning rates; match tracking offsets fastest.
std::vector<Cell> grid(const Axes& axes);

// "failed: out of nodes" for a cell stopped at the node cap, else "failed: " and its message.
std::string failureText(const Score& score);

// The scores of every cell, best first: the higher metric (for accuracy: more rows right), then
// fewer nodes, then the earlier cell; after them the cells that failed, then those not run,
// each in grid order.
std::vector<Score> rank(const std::vector<Cell>& cells, const std::vector<std::vector<FoldResult>>& results,
                        int classCount, Metric metric);

}  // namespace cli

#endif

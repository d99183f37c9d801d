// The weight sections of a model file, found and measured before any network is built: the
// text after the header is split at "weights" lines, and each part must hold a node count of
// at least one and exactly the values of that many nodes, so that a file can only ask for the
// networks that its own data describes.
#ifndef ARTMAP_MODEL_WEIGHT_SECTIONS_H
#define ARTMAP_MODEL_WEIGHT_SECTIONS_H

#include <cstddef>
#include <string>
#include <vector>

namespace artmap_model {

// What the header promises, with the lines that say so.
struct WeightShape {
    int features;
    long featuresLine;
    int voters;
    long votersLine;
};

struct WeightSection {
    std::size_t begin;  // offset of the section's first byte in the file text
    long line;          // the file line it begins on
    int nodes = 0;      // the node count it holds
};

// The sections of text from offset begin, which is line `line` of the file, one per voter;
// throws DataError naming the line and the header key that the data contradicts.
std::vector<WeightSection> findWeightSections(const std::string& path, const std::string& text, std::size_t begin,
                                              long line, const WeightShape& shape);

}  // namespace artmap_model

#endif

/*
 * Splits the text at lines reading "weights" and counts the blank-separated values of each
 * section, parsing only the first one as a number. A single pass over the lines fills one Measured
 * record per section. After the pass the number of sections is compared with the header's voters,
 * then check() holds each record against the node count that opens it. The first contradiction
 * throws, so a caller gets the places of all sections or none.
 */
#include "weight_sections.h"

#include <climits>
#include <string_view>

#include "errors.h"
#include "numbers.h"

namespace artmap_model {

namespace {

// The white space that separates the values of a weight file (the classic locale's).
constexpr const char* kBlanks = " \t\r\v\f";

// A section as the scan finds it.
struct Measured {
    WeightSection place;
    long long values = 0;
    std::string count;      // the first value, the node count as written
    // Stays -1 when the first value is no whole number from 1 to INT_MAX, which check() reports.
    long long expected = -1;  // the values that count calls for, once known
    long excessLine = 0;    // the line of the first value beyond them
};

std::string networkName(std::size_t v) { return "weights of network " + std::to_string(v + 1); }

void check(const std::string& path, const Measured& section, std::size_t v, const WeightShape& shape,
           long long perNode) {
    const std::string where = at(path, section.place.line) + networkName(v);
    // Tested first: an empty section also has expected at -1, and there would be no count to
    // quote.
    if (section.values == 0) throw DataError(where + " are empty");
    if (section.expected < 0)
        throw DataError(where + ": the node count must be a whole number from 1 (" + section.count + ")");
    if (section.values < section.expected)
        throw DataError(where + ": " + std::to_string(section.expected) + " values expected (" + section.count +
                        (section.expected == 1 + perNode ? " node" : " nodes") + ", features " + std::to_string(shape.features) + " in line " +
                        std::to_string(shape.featuresLine) + "), the file holds " + std::to_string(section.values));
    if (section.values > section.expected) throw DataError(at(path, section.excessLine) + "unexpected text after the weights");
}

}  // namespace

std::vector<WeightSection> findWeightSections(const std::string& path, const std::string& text, std::size_t begin,
                                              long line, const WeightShape& shape) {
    const long long perNode = 4LL * shape.features + 2;  // both threshold rows, the class and the count
    // The first section needs no separator line, so n "weights" lines give n + 1 sections, and a
    // last one with nothing after it counts as empty.
    std::vector<Measured> sections(1);
    sections.back().place = {begin, line};
    for (std::size_t pos = begin; pos < text.size(); ++line) {
        const std::size_t newline = text.find('\n', pos);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        const std::string_view content(text.data() + pos, end - pos);
        pos = newline == std::string::npos ? text.size() : newline + 1;
        if (trim(content) == "weights") {
            sections.emplace_back();
            // pos has already moved past the newline, but line only advances at the end of the
            // loop step, hence the + 1.
            sections.back().place = {pos, line + 1};
            continue;
        }
        Measured& section = sections.back();
        for (std::size_t start = content.find_first_not_of(kBlanks); start != std::string_view::npos;) {
            const std::size_t stop = content.find_first_of(kBlanks, start);
            const std::string_view value = content.substr(start, stop == std::string_view::npos ? stop : stop - start);
            if (section.values == 0) {
                section.count = std::string(value);
                if (const auto nodes = parseInteger(value, 1, INT_MAX)) {
                    // The count itself is a value too: with 3 features a node takes 14 values, so
                    // 2 nodes call for 1 + 2 * 14 = 29.
                    section.expected = 1 + *nodes * perNode;
                    section.place.nodes = static_cast<int>(*nodes);
                }
            }
            // Equality holds once, at the first surplus value. With expected at -1 it compares
            // with 0, which the incremented count never equals.
            if (++section.values == section.expected + 1) section.excessLine = line;
            start = stop == std::string_view::npos ? stop : content.find_first_not_of(kBlanks, stop);
        }
    }
    if (sections.size() != static_cast<std::size_t>(shape.voters))
        throw DataError(at(path, shape.votersLine) + "voters " + std::to_string(shape.voters) + ", but the file holds " +
                        std::to_string(sections.size()) + (sections.size() == 1 ? " weights section" : " weights sections"));
    std::vector<WeightSection> places;
    for (std::size_t v = 0; v < sections.size(); ++v) {
        check(path, sections[v], v, shape, perNode);
        places.push_back(sections[v].place);
    }
    return places;
}

}  // namespace artmap_model

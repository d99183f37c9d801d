/*
 * Turns a fitted model into a text file and such a file back into a model. Saving streams header
 * lines and then the networks' weights through replaceFile. Loading takes the whole file into
 * memory and hands it to a reader that first sorts the header lines by key, then checks them
 * against one another, and builds the networks last. The order matters: the format version decides
 * how feature values are parsed, and the counts of features, classes and voters are what later
 * checks compare with. Faults found in the text become a DataError that names the path and mostly
 * the line.
 */
#include "model_file.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <locale>
#include <map>
#include <optional>
#include <sstream>

#include "errors.h"
#include "files.h"
#include "numbers.h"
#include "parameters.h"
#include "weight_sections.h"

namespace artmap_model {

namespace {

// The first word of the file. Saving writes it with one blank and the version after it, and
// readVersion demands exactly that blank.
constexpr const char* kMagic = "artmap-model";

// Keeps a label or column name on one line, since the reader splits the file at newlines and drops
// a carriage return at a line's end. The backslash itself is doubled so that a label holding a
// backslash and an n does not come back as a newline.
std::string escapeLabel(const std::string& label) {
    std::string text;
    for (const char ch : label) {
        if (ch == '\\')
            text += "\\\\";
        else if (ch == '\n')
            text += "\\n";
        else if (ch == '\r')
            text += "\\r";
        else
            text += ch;
    }
    return text;
}

// The inverse of escapeLabel. Text that escapeLabel cannot have produced, a backslash before
// another letter or at the very end, gives nullopt, and the callers report it with their line.
std::optional<std::string> unescapeLabel(const std::string& text) {
    std::string label;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            label += text[i];
            continue;
        }
        // Steps onto the character that the backslash escapes; a backslash that ends the text has
        // none.
        if (++i == text.size()) return std::nullopt;
        if (text[i] == '\\')
            label += '\\';
        else if (text[i] == 'n')
            label += '\n';
        else if (text[i] == 'r')
            label += '\r';
        else
            return std::nullopt;
    }
    return label;
}

// Puts one blank between values and none at the ends. Each value is the shortest text that reads
// back to the same double, so saving and loading do not shift the ranges.
std::string joinDoubles(const std::vector<double>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? " " : "") + formatDouble(values[i]);
    return text;
}

// The lines that say where the training data held the features and the label.
void writeColumns(std::ostream& out, const Columns& columns) {
    // With no line written, readColumns finds neither "columns" nor "indices" and returns Unknown
    // again.
    if (columns.source == Columns::Source::Unknown) return;
    const bool named = !columns.names.empty();
    // withName decides about the blank as well as the name. An empty name still leaves
    // "labelcolumn 5 " with its final blank, which column() reads as a name that is present but
    // empty, unlike "labelcolumn 5".
    auto line = [&](const char* key, int number, bool withName, const std::string& name) {
        out << key << ' ' << number;
        if (withName) out << ' ' << escapeLabel(name);
        out << '\n';
    };
    const bool csv = columns.source == Columns::Source::Csv;
    out << (csv ? "columns " : "indices ") << columns.count << '\n';
    // Names come from a header row, which names the label column too (maybe empty); a model
    // fitted elsewhere may know the label's name without the features' or the other way round.
    if (csv) line("labelcolumn", columns.label, named || !columns.labelName.empty(), columns.labelName);
    // When there are names, names[i] belongs to features[i], so both vectors must have the same
    // length. The numbers must be increasing, or readColumns refuses the file.
    for (std::size_t i = 0; i < columns.features.size(); ++i)
        line("feature", columns.features[i], named, named ? columns.names[i] : std::string());
}

// Float to double is exact, so the value stays the one that the float parser rounded to.
// outOfRange is carried over so that fault() words its message the same way.
ValueReading widened(const FloatReading& reading) {
    ValueReading wide;
    if (reading.value) wide.value = *reading.value;
    wide.outOfRange = reading.outOfRange;
    return wide;
}

// One "key value" line of the header.
struct Entry {
    // The text after the first blank, unparsed; empty when the line is a key alone.
    std::string value;
    // Counted from 1 and kept so that a value checked long after the header was read can still be
    // reported where it stands.
    long line;
};

// Reads the header and the weights of one model file held in memory.
class ModelReader {
public:
    // text_ must be declared before in_, because members are initialised in that order and in_ is
    // filled from text_. The stream holds its own copy, so offsets into text_ are also positions
    // in in_.
    ModelReader(const std::string& path, std::string text) : path_(path), text_(std::move(text)), in_(text_) {
        // A new stream takes the global locale, which may use another decimal point than the
        // classic one.
        in_.imbue(std::locale::classic());
    }

    // Can run once per reader, since it consumes the stream and moves the members into the result.
    // readVersion comes first because values() asks for version_, and readHeader next because the
    // rest looks keys up in what it collected.
    Model read() {
        readVersion();
        readHeader();
        const int features = integer("features", 1, 1 << 26);
        const int classes = integer("classes", 1, 1 << 26);
        const int voters = integer("voters", 1, 1000);
        // A label's position is its class number, so one label too few or too many would leave
        // classes without a name or names without a class.
        if (static_cast<int>(labels_.size()) != classes)
            throw DataError(at(path_, line_) + std::to_string(labels_.size()) + " label lines for " +
                            std::to_string(classes) + " classes");
        Scaler scaler = readScaling(features);
        const Params params = readParams();
        Columns columns = readColumns(features);
        // Everything the file asks for is checked against what it holds before the networks,
        // whose size the header alone sets, are built.
        const std::size_t weightsBegin = in_.tellg() < 0 ? text_.size() : static_cast<std::size_t>(in_.tellg());
        // weightsBegin is the offset just after the first "weights" line, hence line_ + 1 for the
        // line there. If that line ends the file without a newline, tellg gives -1 and the end of
        // the text is used. The at() calls cannot fail, because integer() has already found both
        // keys.
        const std::vector<WeightSection> sections = findWeightSections(
            path_, text_, weightsBegin, line_ + 1,
            WeightShape{features, entries_.at("features").line, voters, entries_.at("voters").line});
        const std::vector<unsigned long long> draws = readDraws(voters);
        // Slots for the largest network's nodes, and never fewer than a new network's.
        int slots = kDefaultNodeSlots;
        for (const WeightSection& section : sections) slots = std::max(slots, section.nodes);
        Classifier classifier(features, classes, voters, params, slots);
        // Index v ties together the network, its section and its draws, so all three follow the
        // order in the file.
        for (int v = 0; v < voters; ++v) {
            readWeights(classifier.network(v), sections[static_cast<std::size_t>(v)], v);
            classifier.setDraws(v, draws[static_cast<std::size_t>(v)]);
        }
        return Model{std::move(labels_), std::move(scaler), std::move(classifier), std::move(columns), version_};
    }

private:
    // Every header line passes through here, which keeps line_ right. One trailing carriage return
    // is dropped so that files with CRLF line ends read alike; a carriage return inside a label is
    // unaffected, being written as an escape.
    bool nextLine(std::string& line) {
        if (!std::getline(in_, line)) return false;
        ++line_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

    void readVersion() {
        std::string line;
        if (!nextLine(line)) throw DataError(path_ + ": empty file, not an artmap model");
        // The blank belongs to the prefix, so "artmap-model3" is refused. A line shorter than the
        // prefix simply compares as different.
        const std::string prefix = std::string(kMagic) + " ";
        if (line.compare(0, prefix.size(), prefix) != 0)
            throw DataError(at(path_, 1) + "not an artmap model file (it does not begin with \"" + kMagic + "\")");
        const std::string version = line.substr(prefix.size());
        // The upper limit lies far above the current version on purpose: a 4 gets past here and is
        // reported as newer, while "x" or 0 is a bad version. It also keeps the number within an
        // int.
        const auto number = parseInteger(version, 1, 1L << 30);
        if (!number) throw DataError(at(path_, 1) + "bad format version (" + version + ")");
        if (*number > kModelFormatVersion)
            throw DataError(at(path_, 1) + "format version " + version + " is newer than this artmap reads (" +
                            std::to_string(kModelFormatVersion) + ")");
        version_ = static_cast<int>(*number);
    }

    // Only sorts lines and leaves most values as text, so the keys may come in any order. Keys
    // that may repeat go to lists of their own in file order; the others go to entries_, where a
    // second one is an error. Returns with the stream just behind the first "weights" line.
    void readHeader() {
        // The keys that may appear once. A key newly written by saveModel must be added here too,
        // or loadModel rejects the file as having an unknown key.
        static const char* const known[] = {"features", "classes", "model",   "rhobar",     "rhobartest", "alpha",
                                            "beta",     "eps",     "p",       "scaling",    "min",        "max",
                                            "quantiles", "voters", "columns", "indices", "labelcolumn"};
        std::string line;
        while (nextLine(line)) {
            if (line == "weights") return;
            // Only the first blank separates key and value, so "label a b" gives the label "a b".
            // An empty line has an empty key and ends as an unknown key.
            const std::size_t blank = line.find(' ');
            const std::string key = line.substr(0, blank);
            const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
            if (key == "label") {
                auto label = unescapeLabel(value);
                // An empty label is refused as well as a bad escape, so a "label" line without
                // text does not count as a class.
                if (!label || label->empty()) throw DataError(at(path_, line_) + "bad label (" + value + ")");
                labels_.push_back(std::move(*label));
                continue;
            }
            // Kept as text because the column count that bounds the numbers may come in a later
            // line.
            if (key == "feature") {
                featureLines_.push_back(Entry{value, line_});
                continue;
            }
            if (key == "draws") {
                drawLines_.push_back(Entry{value, line_});
                continue;
            }
            if (key == "quantile") {
                quantileLines_.push_back(Entry{value, line_});
                continue;
            }
            if (std::find(std::begin(known), std::end(known), key) == std::end(known))
                throw DataError(at(path_, line_) + "unknown key (" + key + ")");
            // emplace leaves an existing entry untouched, so entry->second.line is still the line
            // of the first one.
            const auto [entry, added] = entries_.emplace(key, Entry{value, line_});
            if (!added)
                throw DataError(at(path_, line_) + "key " + key + " given twice (first in line " +
                                std::to_string(entry->second.line) + ")");
        }
        throw DataError(at(path_, line_) + "file ends before the weights");
    }

    // The header entry for key; a key missing from the header is reported at the weights line.
    const Entry& entry(const std::string& key) {
        // The returned reference stays valid, since entries_ is not changed after readHeader.
        const auto found = entries_.find(key);
        if (found == entries_.end()) throw DataError(at(path_, line_) + "key " + key + " missing before the weights");
        return found->second;
    }

    // The limits must fit an int, as the result is cast to one; the largest that callers here pass
    // is 1 << 30.
    int integer(const std::string& key, long lowest, long highest) {
        const Entry& e = entry(key);
        const auto number = parseInteger(e.value, lowest, highest);
        if (!number)
            throw DataError(at(path_, e.line) + key + " must be a whole number from " + std::to_string(lowest) +
                            " to " + std::to_string(highest) + " (" + e.value + ")");
        return static_cast<int>(*number);
    }

    // The values of a line of feature values: doubles, but floats widened in files of format
    // version 2 and before, which wrote the ranges as floats.
    std::vector<double> values(const std::string& key, int count) { return values(key, entry(key), count); }

    // Takes the entry separately because "quantile" lines repeat and are not in entries_. Runs of
    // blanks between items do not matter, but the number of items must be exactly count.
    std::vector<double> values(const std::string& key, const Entry& e, int count) {
        std::vector<double> values;
        std::istringstream items(e.value);
        std::string item;
        while (items >> item) {
            // In a version 2 file "0.1" stands for the float nearest to it, about 0.10000000149 as
            // a double. Reading it directly as a double would move the range slightly away from
            // the one the model was fitted with.
            const ValueReading number = version_ < 3 ? widened(parseFloat(item)) : parseValue(item);
            if (!number.value) throw DataError(at(path_, e.line) + key + ": " + number.fault(item));
            values.push_back(*number.value);
        }
        if (static_cast<int>(values.size()) != count)
            throw DataError(at(path_, e.line) + key + ": " + std::to_string(values.size()) + " values for " +
                            std::to_string(count) + (key == "quantile" ? " quantiles" : " features"));
        return values;
    }

    // Needs exactly the lines that belong to the named scaling. Lines of another kind are an error
    // rather than ignored, since they would leave it open which scaling the model was fitted with.
    Scaler readScaling(int features) {
        const Entry& scaling = entry("scaling");
        const bool ranges = entries_.count("min") || entries_.count("max");
        const bool quantiles = entries_.count("quantiles") || !quantileLines_.empty();
        if (scaling.value != "quantile" && quantiles)
            throw DataError(at(path_, scaling.line) + "scaling " + scaling.value + " takes no quantile lines");
        if (scaling.value == "none") {
            if (ranges) throw DataError(at(path_, scaling.line) + "scaling none takes no min and max lines");
            return Scaler::none(features);
        }
        if (scaling.value == "quantile") {
            if (ranges) throw DataError(at(path_, scaling.line) + "scaling quantile takes no min and max lines");
            return readQuantiles(features);
        }
        if (scaling.value != "min-max")
            throw DataError(at(path_, scaling.line) + "unknown scaling (" + scaling.value + ")");
        // If just one of the two lines is present, the lookup of the other reports the missing
        // key.
        std::vector<double> min = values("min", features);
        std::vector<double> max = values("max", features);
        // Equal bounds pass, as a feature that is constant in the training data has them.
        for (int i = 0; i < features; ++i)
            if (min[static_cast<std::size_t>(i)] > max[static_cast<std::size_t>(i)])
                throw DataError(at(path_, entries_.at("max").line) + "max below min for feature " +
                                std::to_string(i + 1));
        return Scaler::minMax(std::move(min), std::move(max));
    }

    // "quantiles K", then one "quantile" line per feature of K ascending values.
    Scaler readQuantiles(int features) {
        const int count = integer("quantiles", 2, 1 << 20);
        // The lines carry no feature number; their order alone assigns them, so their count must
        // match. The fault concerns the header as a whole and is reported at the "weights" line.
        if (static_cast<int>(quantileLines_.size()) != features)
            throw DataError(at(path_, line_) + std::to_string(quantileLines_.size()) + " quantile lines for " +
                            std::to_string(features) + " features");
        std::vector<std::vector<double>> quantiles;
        for (const Entry& line : quantileLines_) {
            quantiles.push_back(values("quantile", line, count));
            // Equal neighbours are allowed: "1 1 2" passes and "1 2 1" does not.
            if (!std::is_sorted(quantiles.back().begin(), quantiles.back().end()))
                throw DataError(at(path_, line.line) + "quantiles must not decrease");
        }
        return Scaler::quantile(std::move(quantiles));
    }

    // A column line's number, from lowest to highest, and its name when one follows it.
    std::pair<int, std::optional<std::string>> column(const std::string& key, const Entry& e, long lowest,
                                                      long highest) {
        // "5 species" gives 5 and "species", "5" gives 5 and no name, and "5 " gives 5 and an
        // empty name. Only the first blank splits, so a name may contain blanks itself.
        const std::size_t blank = e.value.find(' ');
        const auto number = parseInteger(e.value.substr(0, blank), lowest, highest);
        if (!number)
            throw DataError(at(path_, e.line) + key + " must be a column from " + std::to_string(lowest) + " to " +
                            std::to_string(highest) + " (" + e.value + ")");
        if (blank == std::string::npos) return {static_cast<int>(*number), std::nullopt};
        auto name = unescapeLabel(e.value.substr(blank + 1));
        if (!name) throw DataError(at(path_, e.line) + "bad column name (" + e.value.substr(blank + 1) + ")");
        return {static_cast<int>(*number), std::move(name)};
    }

    // The training data's columns: a "columns" (CSV) or "indices" (LIBSVM) line, a CSV file's
    // "labelcolumn" line and one "feature" line per feature, in increasing order; each of the
    // latter has a name when the data had a header row (the label's name, or the features', may be
    // missing for a model fitted elsewhere). Files without them give Source::Unknown.
    Columns readColumns(int features) {
        Columns columns;
        const bool csv = entries_.count("columns") > 0;
        const bool libsvm = entries_.count("indices") > 0;
        if (csv && libsvm)
            throw DataError(at(path_, entries_.at("indices").line) + "indices and columns exclude each other");
        if (!csv && !libsvm) {
            if (!featureLines_.empty() || entries_.count("labelcolumn"))
                throw DataError(at(path_, line_) + "key columns missing before the weights");
            return columns;
        }
        columns.source = csv ? Columns::Source::Csv : Columns::Source::Libsvm;
        columns.count = integer(csv ? "columns" : "indices", 1, 1 << 30);
        if (static_cast<int>(featureLines_.size()) != features)
            throw DataError(at(path_, line_) + std::to_string(featureLines_.size()) + " feature lines for " +
                            std::to_string(features) + " features");
        bool named = false;
        for (const Entry& line : featureLines_) {
            // One above the feature before, which rules out duplicates as well as a wrong order:
            // after features 1 and 3 the next must be at least 4.
            const long lowest = columns.features.empty() ? 1 : columns.features.back() + 1;
            auto [number, name] = column("feature", line, lowest, columns.count);
            // The first line settles whether there are names and each later one must agree. That
            // leaves names either empty or as long as features, which writeColumns relies on.
            if (!columns.features.empty() && name.has_value() != named)
                throw DataError(at(path_, line.line) + "feature lines with and without names");
            named = name.has_value();
            columns.features.push_back(number);
            if (name) columns.names.push_back(std::move(*name));
        }
        if (libsvm) {
            if (entries_.count("labelcolumn"))
                throw DataError(at(path_, entries_.at("labelcolumn").line) + "labelcolumn needs columns, not indices");
            return columns;
        }
        // Required for CSV data. The label's column may lie anywhere among the columns, but not on
        // a feature, as a column cannot be both.
        const Entry& label = entry("labelcolumn");
        auto [number, name] = column("labelcolumn", label, 1, columns.count);
        if (std::find(columns.features.begin(), columns.features.end(), number) != columns.features.end())
            throw DataError(at(path_, label.line) + "labelcolumn " + std::to_string(number) + " is a feature column");
        columns.label = number;
        // A missing name and an empty one become the same here; writeColumns decides from the
        // features' names whether to write the final blank.
        columns.labelName = name.value_or("");
        return columns;
    }

    // Each network's tie-breaking draws so far: one "draws" line per voter, in voter order; none
    // in files written before the tool kept them, whose networks count as having drawn none.
    std::vector<unsigned long long> readDraws(int voters) {
        std::vector<unsigned long long> draws(static_cast<std::size_t>(voters), 0);
        // The zeros filled in above stand for networks that have drawn nothing.
        if (drawLines_.empty()) return draws;
        if (static_cast<int>(drawLines_.size()) != voters)
            throw DataError(at(path_, drawLines_.back().line) + std::to_string(drawLines_.size()) +
                            " draws lines, but voters " + std::to_string(voters) + " in line " +
                            std::to_string(entries_.at("voters").line));
        for (std::size_t v = 0; v < drawLines_.size(); ++v) {
            const Entry& e = drawLines_[v];
            const auto number = parseInteger(e.value, 0, std::numeric_limits<long>::max());
            if (!number)
                throw DataError(at(path_, e.line) + "draws must be a whole number from 0 (" + e.value + ")");
            draws[v] = static_cast<unsigned long long>(*number);
        }
        return draws;
    }

    // The model and the numeric parameters, each read strictly and checked against the range
    // the algorithm can use; the values as setParam takes them.
    Params readParams() {
        // Collects the model and the values from the tables in parameters.cpp, so a parameter
        // added to that table becomes a required key here.
        const Entry& model = entry("model");
        if (!modelNamed(model.value)) throw DataError(at(path_, model.line) + unknownModel(model.value));
        Params params = {{"Model", model.value}};
        for (const NumericParameter& parameter : kNumericParameters) {
            const Entry& e = entry(parameter.key);
            float value = 0;
            const std::string fault = realFault(e.value, parameter.range, value);
            if (!fault.empty()) throw DataError(at(path_, e.line) + parameter.key + ": " + fault);
            // Passes on the parsed float rather than the file's text, so "+0.5" arrives as "0.5".
            // The name is the one for setParam, not the key in the file.
            params.emplace_back(parameter.name, formatFloat(value));
        }
        return params;
    }

    // Jumps to the section's own offset, so it does not matter where reading the network before it
    // stopped.
    void readWeights(artmap& network, const WeightSection& section, int v) {
        // Reaching the end of the text, in the header or in an earlier network, can leave fail
        // bits set, and with these seekg would do nothing.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(section.begin));
        try {
            network.fread(in_, "");
        } catch (const MsgException& error) {
            // Turns the library's exception into the DataError that callers of loadModel expect,
            // and adds the place. Networks are counted from 1 in messages.
            throw DataError(at(path_, section.line) + "weights of network " + std::to_string(v + 1) + ": " +
                            error.msg);
        }
    }

    std::string path_;
    std::string text_;
    std::istringstream in_;
    // The number of the last line read by nextLine, 0 before the first. After readHeader it stays
    // at the "weights" line, which is where missing keys and wrong line counts are reported.
    long line_ = 0;
    std::vector<std::string> labels_;
    std::vector<Entry> featureLines_;
    std::vector<Entry> drawLines_;
    std::vector<Entry> quantileLines_;
    // Set by readVersion and needed by values(), so it must be known before a range is read.
    int version_ = 0;
    std::map<std::string, Entry> entries_;
};

}  // namespace

void saveModel(const std::string& path, const Model& model) {
    const Classifier& classifier = model.classifier;
    // The parameters are written once, taken from network 0, and on loading they apply to all
    // voters.
    const artmap& first = classifier.network(0);
    replaceFile(path, [&](std::ostream& out) {
        // A global locale with digit grouping could write 1000 as "1,000", which parseInteger
        // refuses.
        out.imbue(std::locale::classic());
        out << kMagic << ' ' << kModelFormatVersion << '\n'
            << "features " << classifier.features() << '\n'
            << "classes " << classifier.classes() << '\n';
        // The lines carry no class number, so they must be in class order.
        for (const std::string& label : model.labels) out << "label " << escapeLabel(label) << '\n';
        // modelParams returns the keys of the file, so its pairs go out as they are.
        for (const auto& [key, value] : modelParams(first)) out << key << ' ' << value << '\n';
        const Scaler& scaler = model.scaler;
        if (scaler.kind() == Scaling::minMax) {
            out << "scaling min-max\n"
                << "min " << joinDoubles(scaler.min()) << '\n'
                << "max " << joinDoubles(scaler.max()) << '\n';
        } else if (scaler.kind() == Scaling::quantile) {
            // One K serves all features and is taken from the first, so each feature must have the
            // same number of quantiles; values() checks this on loading.
            out << "scaling quantile\n"
                << "quantiles " << scaler.quantiles().front().size() << '\n';
            for (const std::vector<double>& feature : scaler.quantiles()) out << "quantile " << joinDoubles(feature) << '\n';
        } else {
            out << "scaling none\n";
        }
        out << "voters " << classifier.voters() << '\n';
        writeColumns(out, model.columns);
        // A loop of its own before the weights, since readHeader stops at the first "weights" line
        // and would miss draws written between networks.
        for (int v = 0; v < classifier.voters(); ++v) out << "draws " << classifier.draws(v) << '\n';
        for (int v = 0; v < classifier.voters(); ++v) {
            out << "weights\n";
            classifier.network(v).fwrite(out);
        }
    });
}

// Reads the whole file first, so that the weight sections can be found and checked before memory
// for the networks is taken. An empty file yields an empty text, which readVersion reports.
Model loadModel(const std::string& path) {
    std::ifstream in = openInput(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw DataError(path + ": read error");
    return ModelReader(path, std::move(text)).read();
}

}  // namespace artmap_model

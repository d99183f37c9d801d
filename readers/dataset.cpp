/*
 * Reads a file into a Table and turns its row labels into class indices. readTable picks the
 * LIBSVM or CSV reader, then gives labels that spell one number differently a single spelling, so
 * that sortedLabels does not list that number twice. encodeKnownLabels applies the same idea to a
 * table met later: it looks a label up by its exact text first and by its number second. A class
 * index is a position in the names passed in, so their order must stay the same between calls.
 */
#include "dataset.h"

#include <model/classes.h>
#include <model/errors.h>
#include <model/numbers.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace artmap_readers {

using namespace artmap_model;

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

std::unordered_map<std::string, int> indexOf(const std::vector<std::string>& names) {
    std::unordered_map<std::string, int> index;
    // A repeated name keeps its first position, because emplace leaves an existing key alone.
    for (std::size_t k = 0; k < names.size(); ++k) index.emplace(names[k], static_cast<int>(k));
    return index;
}

// A label's value when it is a number (a class label, so compared exactly, not as a float).
std::optional<double> labelValue(const std::string& label) {
    // parseFloat only decides whether the label is a number. The value is read again as a double,
    // so that 16777216 and 16777217, which round to the same float, stay two classes.
    if (!parseFloat(label).value) return std::nullopt;
    std::string_view text = trim(label);
    // from_chars does not accept a leading "+".
    if (text.size() > 1 && text[0] == '+') text.remove_prefix(1);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// When every label is a number, the spellings of one number ("1", "1.0", "+1") become one
// class, named as the first row names it; a warning lists those merged.
void mergeNumberSpellings(Table& table) {
    std::unordered_map<std::string, std::size_t> firstRow;  // each distinct label's first row
    for (std::size_t r = 0; r < table.labels.size(); ++r) firstRow.try_emplace(table.labels[r], r);
    std::vector<std::pair<std::size_t, const std::string*>> distinct;  // in the order of first appearance
    for (const auto& [label, row] : firstRow) distinct.emplace_back(row, &label);
    // The map's order is arbitrary, so sorting by row is what makes the earliest spelling the
    // class name. The pointers stay valid because firstRow is not changed after they are taken.
    std::sort(distinct.begin(), distinct.end());
    std::map<double, std::string> nameOf;                  // each number's first spelling
    std::unordered_map<std::string, std::string> renamed;  // a later spelling and the class it joins
    for (const auto& [row, label] : distinct) {
        const std::optional<double> value = labelValue(*label);
        // One label that is not a number leaves the whole table as it was, since no label is
        // rewritten before this loop ends.
        if (!value) return;
        // With labels "1.0", "2", "1" in that order, "1" finds the value 1 already named "1.0" and
        // is renamed to it.
        const auto [named, isNew] = nameOf.try_emplace(*value, *label);
        if (!isNew) renamed.emplace(*label, named->second);
    }
    if (renamed.empty()) return;
    for (std::string& label : table.labels)
        if (const auto found = renamed.find(label); found != renamed.end()) label = found->second;
    std::vector<std::string> pairs;
    // The copy into an ordered map lists the pairs in the same order on every run.
    for (const auto& [spelling, name] : std::map<std::string, std::string>(renamed.begin(), renamed.end()))
        pairs.push_back(spelling + " as " + name);
    table.notes.push_back("warning: " + table.path + ": labels that are the same number are one class: " +
                          listed(pairs));
}

}  // namespace

bool isMissing(const std::string& cell) {
    if (cell.size() > 3) return false;  // most cells, decided without comparing
    return cell.empty() || cell == "NA" || cell == "N/A" || cell == "NaN" || cell == "nan" || cell == "?";
}

std::string Table::placeOf(std::size_t r, int i) const {
    const bool sparse = columns.source == Columns::Source::Libsvm;
    // i counts the kept features, not the file's columns: if columns 2 and 5 were kept, i = 1 is
    // reported as 5.
    return at(path, lines[r]) + (sparse ? "feature " : "column ") +
           std::to_string(columns.features[static_cast<std::size_t>(i)]);
}

std::string Table::placeOfLabel(std::size_t r) const {
    if (columns.source == Columns::Source::Libsvm) return at(path, lines[r]) + "item 1";
    return at(path, lines[r]) + "column " + std::to_string(columns.label);
}

Table readTable(const std::string& path, const ReadOptions& options) {
    FileFormat format = options.format;
    if (format == FileFormat::Auto) {
        std::filesystem::path name = path;
        // The inner ending decides: "a.SVM.gz" becomes "a.SVM" and is read as LIBSVM. "-" has no
        // ending, so standard input is taken as CSV unless the format is given.
        if (lowerCase(name.extension().string()) == ".gz") name = name.stem();
        const std::string ending = lowerCase(name.extension().string());
        const bool sparse = ending == ".libsvm" || ending == ".svm" || ending == ".svmlight";
        format = sparse ? FileFormat::Libsvm : FileFormat::Csv;
    }
    Table table = format == FileFormat::Libsvm ? readLibsvm(path, options) : readCsv(path, options);
    mergeNumberSpellings(table);
    return table;
}

std::vector<std::string> sortedLabels(const Table& table) {
    const std::unordered_set<std::string> distinct(table.labels.begin(), table.labels.end());
    return sortLabels(std::vector<std::string>(distinct.begin(), distinct.end()));
}

std::vector<int> encodeKnownLabels(const Table& table, const std::vector<std::string>& names, UnseenLabels* unseen) {
    const auto index = indexOf(names);
    std::map<double, int> byValue;  // the classes by number, when every name is one
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::optional<double> value = labelValue(names[k]);
        // A single name that is not a number turns matching by value off for all names, leaving
        // only exact text.
        if (!value) {
            byValue.clear();
            break;
        }
        byValue.emplace(*value, static_cast<int>(k));
    }
    std::vector<int> classes;
    classes.reserve(table.rows());
    for (std::size_t r = 0; r < table.labels.size(); ++r) {
        const auto found = index.find(table.labels[r]);
        if (found != index.end()) {
            classes.push_back(found->second);
            continue;
        }
        // With names "1", "2", the label "2.0" misses the exact lookup, reads as 2 and gets class
        // 1.
        const std::optional<double> value = byValue.empty() ? std::nullopt : labelValue(table.labels[r]);
        if (value && byValue.count(*value)) {
            classes.push_back(byValue[*value]);
            continue;
        }
        if (!unseen)
            throw DataError(table.placeOfLabel(r) + ": label \"" + table.labels[r] +
                            "\" was not in the model's training data");
        // Counts add to whatever the caller's map already holds. The row still gets an entry
        // below, which keeps the result aligned with table.labels.
        ++(*unseen)[table.labels[r]];
        classes.push_back(kUnseenLabel);
    }
    return classes;
}

}  // namespace artmap_readers

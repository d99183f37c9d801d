#include "dataset.h"

#include <model/classes.h>
#include <model/errors.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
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
    for (std::size_t k = 0; k < names.size(); ++k) index.emplace(names[k], static_cast<int>(k));
    return index;
}

}  // namespace

std::string Table::placeOf(std::size_t r, int i) const {
    const bool sparse = columns.source == Columns::Source::Libsvm;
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
        if (lowerCase(name.extension().string()) == ".gz") name = name.stem();
        const std::string ending = lowerCase(name.extension().string());
        const bool sparse = ending == ".libsvm" || ending == ".svm" || ending == ".svmlight";
        format = sparse ? FileFormat::Libsvm : FileFormat::Csv;
    }
    return format == FileFormat::Libsvm ? readLibsvm(path, options) : readCsv(path, options);
}

std::vector<std::string> sortedLabels(const Table& table) {
    const std::unordered_set<std::string> distinct(table.labels.begin(), table.labels.end());
    return sortLabels(std::vector<std::string>(distinct.begin(), distinct.end()));
}

std::vector<int> encodeKnownLabels(const Table& table, const std::vector<std::string>& names, UnseenLabels* unseen) {
    const auto index = indexOf(names);
    std::vector<int> classes;
    classes.reserve(table.rows());
    for (std::size_t r = 0; r < table.labels.size(); ++r) {
        const auto found = index.find(table.labels[r]);
        if (found != index.end()) {
            classes.push_back(found->second);
            continue;
        }
        if (!unseen)
            throw DataError(table.placeOfLabel(r) + ": label \"" + table.labels[r] +
                            "\" was not in the model's training data");
        ++(*unseen)[table.labels[r]];
        classes.push_back(kUnseenLabel);
    }
    return classes;
}

}  // namespace artmap_readers

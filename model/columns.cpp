/*
 * Tells whether the features leave out some of the data's columns, and gives a feature a readable
 * name.
 */
#include "columns.h"

namespace artmap_model {

bool Columns::chosen() const {
    const auto used = static_cast<int>(features.size());
    if (source == Source::Libsvm) return used != count;
    // With 5 columns including a label, 4 features give false and 3 give true.
    if (source == Source::Csv) return used + (label > 0 ? 1 : 0) != count;
    return false;
}

std::string Columns::describe(std::size_t i) const {
    if (i < names.size() && !names[i].empty()) return names[i];
    if (source == Source::Unknown || i >= features.size()) return "";
    return (source == Source::Libsvm ? "feature index " : "column ") + std::to_string(features[i]);
}

}  // namespace artmap_model

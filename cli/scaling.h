// Min-max scaling of features into [0, 1], the range the network expects.
#ifndef ARTMAP_CLI_SCALING_H
#define ARTMAP_CLI_SCALING_H

#include <cstddef>
#include <vector>

#include "dataset.h"

namespace cli {

class Scaler {
public:
    // Scaling off: values pass unchanged and must already lie in [0, 1].
    static Scaler none(int features);
    // Min-max over the given rows of the table (all rows when rows is empty).
    static Scaler fit(const Table& table, const std::vector<std::size_t>& rows = {});
    // Min-max with the given ranges (as stored in a model file).
    static Scaler minMax(std::vector<float> min, std::vector<float> max);

    bool enabled() const { return enabled_; }
    int features() const { return static_cast<int>(min_.size()); }
    const std::vector<float>& min() const { return min_; }
    const std::vector<float>& max() const { return max_; }

    // The table's features scaled, row by row in the table's layout. Values outside the
    // training range are clipped into [0, 1]; with scaling off a value outside [0, 1] is a
    // DataError naming its place.
    std::vector<float> apply(const Table& table) const;
    // rows x features values of a scaling that is on, scaled into out (the same layout),
    // clipped into [0, 1].
    void scaleRows(const float* values, std::size_t rows, float* out) const;

private:
    bool enabled_ = false;
    std::vector<float> min_;
    std::vector<float> max_;
};

}  // namespace cli

#endif

// Scaling of features into [0, 1], the range the network expects: min-max, or quantile (each
// feature through its empirical distribution on the training rows), or none. Values are scaled
// in double and become floats only then, so that a large offset keeps the differences under it.
#ifndef ARTMAP_MODEL_SCALING_H
#define ARTMAP_MODEL_SCALING_H

#include <cstddef>
#include <string>
#include <vector>

namespace artmap_model {

enum class Scaling { none, minMax, quantile };

// "none", "minmax", "quantile"; parseScaling takes these names and returns false for others.
const char* scalingName(Scaling scaling);
bool parseScaling(const std::string& name, Scaling& scaling);

// The quantiles a quantile scaling keeps per feature unless the training rows are fewer.
constexpr int kQuantiles = 1000;

class Scaler {
public:
    // Scaling off: values pass unchanged (as floats) and must already lie in [0, 1].
    static Scaler none(int features);
    // Min-max with the given ranges (those of the training data, as stored in a model file).
    static Scaler minMax(std::vector<double> min, std::vector<double> max);
    // Quantile with the given quantiles: quantiles[i] holds feature i's, ascending, the same
    // number (at least 2) for every feature.
    static Scaler quantile(std::vector<std::vector<double>> quantiles);

    // The scaling of the given kind fitted to rows of values (feature i of row r at
    // r * features + i; every one of allRows rows when rows is empty). Min-max takes each
    // feature's smallest and largest value. Quantile keeps K = min(quantiles, max(n, 2)) per
    // feature of the n rows: quantile k is the sorted values' linear interpolation at place
    // k (n - 1) / (K - 1), counted from 0.
    static Scaler fit(Scaling kind, const double* values, int features, const std::vector<std::size_t>& rows,
                      std::size_t allRows, int quantiles = kQuantiles);

    Scaling kind() const { return kind_; }
    bool enabled() const { return kind_ != Scaling::none; }
    int features() const { return static_cast<int>(min_.size()); }
    // Each feature's range that scales into [0, 1] (none: 0 and 1; quantile: the first and last
    // quantile); values beyond it are clipped.
    const std::vector<double>& min() const { return min_; }
    const std::vector<double>& max() const { return max_; }
    const std::vector<std::vector<double>>& quantiles() const { return quantiles_; }

    // rows x features values of a scaling that is on, scaled into out (the same layout) in
    // double and clipped into [0, 1]. Min-max: (value - min) / (max - min), a constant feature
    // keeping its distance from the minimum. Quantile: the place of the value among the
    // quantiles, linear between two of them, over K - 1; a value equal to a run of quantiles
    // takes the middle of the run.
    template <typename Value>
    void scaleRows(const Value* values, std::size_t rows, float* out) const;

private:
    double quantilePlace(std::size_t feature, double value) const;

    Scaling kind_ = Scaling::none;
    std::vector<double> min_;
    std::vector<double> max_;
    std::vector<std::vector<double>> quantiles_;
};

extern template void Scaler::scaleRows<float>(const float*, std::size_t, float*) const;
extern template void Scaler::scaleRows<double>(const double*, std::size_t, float*) const;

}  // namespace artmap_model

#endif

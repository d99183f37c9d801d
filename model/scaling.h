// Scaling of features into [0, 1], the range the network expects. Values are scaled in double
// and become floats only then, so that a large offset keeps the differences under it.
#ifndef ARTMAP_MODEL_SCALING_H
#define ARTMAP_MODEL_SCALING_H

#include <cstddef>
#include <vector>

namespace artmap_model {

class Scaler {
public:
    // Scaling off: values pass unchanged (as floats) and must already lie in [0, 1].
    static Scaler none(int features);
    // Min-max with the given ranges (those of the training data, as stored in a model file).
    static Scaler minMax(std::vector<double> min, std::vector<double> max);

    // Min-max fitted to rows of values (feature i of row r at r * features + i; every one of
    // allRows rows when rows is empty).
    static Scaler fitMinMax(const double* values, int features, const std::vector<std::size_t>& rows,
                            std::size_t allRows);

    bool enabled() const { return enabled_; }
    int features() const { return static_cast<int>(min_.size()); }
    const std::vector<double>& min() const { return min_; }
    const std::vector<double>& max() const { return max_; }

    // rows x features values of a scaling that is on, scaled into out (the same layout) in
    // double and clipped into [0, 1]: (value - min) / (max - min), a constant feature keeping
    // its distance from the minimum.
    template <typename Value>
    void scaleRows(const Value* values, std::size_t rows, float* out) const;

private:
    bool enabled_ = false;
    std::vector<double> min_;
    std::vector<double> max_;
};

extern template void Scaler::scaleRows<float>(const float*, std::size_t, float*) const;
extern template void Scaler::scaleRows<double>(const double*, std::size_t, float*) const;

}  // namespace artmap_model

#endif

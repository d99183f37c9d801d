// Min-max scaling of features into [0, 1], the range the network expects.
#ifndef ARTMAP_MODEL_SCALING_H
#define ARTMAP_MODEL_SCALING_H

#include <cstddef>
#include <vector>

namespace artmap_model {

class Scaler {
public:
    // Scaling off: values pass unchanged and must already lie in [0, 1].
    static Scaler none(int features);
    // Min-max with the given ranges (those of the training data, as stored in a model file).
    static Scaler minMax(std::vector<float> min, std::vector<float> max);

    bool enabled() const { return enabled_; }
    int features() const { return static_cast<int>(min_.size()); }
    const std::vector<float>& min() const { return min_; }
    const std::vector<float>& max() const { return max_; }

    // rows x features values of a scaling that is on, scaled into out (the same layout),
    // clipped into [0, 1].
    void scaleRows(const float* values, std::size_t rows, float* out) const;

private:
    bool enabled_ = false;
    std::vector<float> min_;
    std::vector<float> max_;
};

}  // namespace artmap_model

#endif

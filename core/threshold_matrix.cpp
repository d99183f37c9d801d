// The threshold matrices: zeroed blocks from the system allocator, copied by the rows in use.
#include "core/threshold_matrix.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace artmap_core {

ThresholdMatrix::ThresholdMatrix(std::size_t rows, std::size_t width) : rows_(rows), width_(width) {
    allocate();
}

ThresholdMatrix::ThresholdMatrix(const ThresholdMatrix& other)
    : rows_(other.rows_), width_(other.width_), used_(other.used_) {
    allocate();
    std::copy(other.values_, other.values_ + used_ * width_, values_);
}

ThresholdMatrix& ThresholdMatrix::operator=(const ThresholdMatrix& other) {
    if (this == &other) return *this;
    if (rows_ != other.rows_ || width_ != other.width_) {
        ThresholdMatrix copy(other);
        std::swap(rows_, copy.rows_);
        std::swap(width_, copy.width_);
        std::swap(used_, copy.used_);
        std::swap(values_, copy.values_);
        return *this;
    }
    // Same shape: the same addresses, with the rows only this one used cleared again.
    if (used_ > other.used_) std::fill(values_ + other.used_ * width_, values_ + used_ * width_, 0.0f);
    std::copy(other.values_, other.values_ + other.used_ * width_, values_);
    used_ = other.used_;
    return *this;
}

ThresholdMatrix::~ThresholdMatrix() { std::free(values_); }

// calloc rather than a value-initialised vector, which would write every byte.
void ThresholdMatrix::allocate() {
    values_ = static_cast<float*>(std::calloc(std::max<std::size_t>(rows_ * width_, 1), sizeof(float)));
    if (!values_) throw std::bad_alloc();
}

}  // namespace artmap_core

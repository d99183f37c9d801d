// Storage of a threshold matrix: one row of width floats per node slot, at fixed addresses.
#ifndef ARTMAP_CORE_THRESHOLD_MATRIX_H
#define ARTMAP_CORE_THRESHOLD_MATRIX_H

#include <cstddef>

namespace artmap_core {

// rows x width floats, every one reading 0 until written, at fixed addresses for the
// matrix's life (an assignment of the same shape keeps them), so that a reference a host
// took through tauIj or tauJi stays valid. The block comes zeroed from the system
// allocator: one that it maps afresh (large blocks, in a process that has not freed such
// blocks before) costs memory only for the rows written; one it serves from memory freed
// before it zeroes, and so makes resident, whole or in part. Rows below usedRows() may hold
// non-zero values; copies copy only those.
class ThresholdMatrix {
public:
    ThresholdMatrix(std::size_t rows, std::size_t width);
    ThresholdMatrix(const ThresholdMatrix& other);
    ThresholdMatrix& operator=(const ThresholdMatrix& other);
    ~ThresholdMatrix();

    float* data() { return values_; }
    const float* data() const { return values_; }
    float& operator[](std::size_t index) { return values_[index]; }
    float operator[](std::size_t index) const { return values_[index]; }

    // Row j may be written from now on: it and every row before it are copied.
    void markUsed(std::size_t j) {
        if (j < rows_ && j >= used_) used_ = j + 1;
    }
    std::size_t usedRows() const { return used_; }

private:
    void allocate();

    std::size_t rows_;
    std::size_t width_;
    std::size_t used_ = 0;
    float* values_ = nullptr;
};

}  // namespace artmap_core

#endif  // ARTMAP_CORE_THRESHOLD_MATRIX_H

// Integer products that stop at INT_MAX instead of wrapping.
#ifndef ARTMAP_CORE_SATURATE_H
#define ARTMAP_CORE_SATURATE_H

#include <climits>
#include <initializer_list>

// The product of non-negative factors, or INT_MAX when it does not fit an int.
inline int saturatedProduct(std::initializer_list<int> factors) {
    long long product = 1;
    for (int factor : factors) {
        product *= factor;
        if (product > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(product);
}

#endif  // ARTMAP_CORE_SATURATE_H

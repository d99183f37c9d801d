// The checks shared by the fuzz targets of the CSV and LIBSVM readers.
#ifndef ARTMAP_FUZZ_TABLE_FUZZ_H
#define ARTMAP_FUZZ_TABLE_FUZZ_H

#include <readers/dataset.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

using TableReader = artmap_readers::Table (*)(const std::string& path, const artmap_readers::ReadOptions& options);

// Reads the input with reader. Its first two bytes choose the options, the rest is the file.
// First byte: the header mode (bits 0-1), the label column (bits 2-3: the last, "1", "2" or
// the name "label"), the model's feature count (bits 4-6, 0 for training data) and whether
// the model's training data had chosen columns (bit 7). Second byte: the delimiter (bits 0-1:
// detected, ',', ';', tab), for training data the column choice (bits 2-3: none, --features
// 1-2, --ignore 1, --features b,x), for a model's data where its training data came from
// (bits 4-5: unknown, CSV, LIBSVM) and whether it had header names (bit 6), and bit 7: decimal
// commas with rows of missing values dropped (CSV), indices from 0 (LIBSVM). A refusal must be
// one clear line; an accepted table must be consistent, and its scaled rows in [0, 1].
int fuzzTable(TableReader reader, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz

#endif

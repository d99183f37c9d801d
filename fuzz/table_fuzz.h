// The checks shared by the fuzz targets of the CSV and LIBSVM readers.
#ifndef ARTMAP_FUZZ_TABLE_FUZZ_H
#define ARTMAP_FUZZ_TABLE_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset.h"

namespace fuzz {

using TableReader = cli::Table (*)(const std::string& path, const cli::ReadOptions& options);

// Reads the input with reader. Its first byte chooses the options: the header mode (bits
// 0-1), the label column (bits 2-3: the last, "1", "2" or the name "label") and the expected
// feature count (bits 4-6, 0 to learn it from the file); the rest is the file. A refusal must
// be one clear line; an accepted table must be consistent, and its scaled rows in [0, 1].
int fuzzTable(TableReader reader, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz

#endif

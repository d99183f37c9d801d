// Fuzzes the tool's LIBSVM reader (see table_fuzz.h for the input's layout and the checks).
#include "table_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::fuzzTable(artmap_readers::readLibsvm, data, size);
}

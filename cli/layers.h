// The tool works over the model layer and its readers, and names their parts as its own.
#ifndef ARTMAP_CLI_LAYERS_H
#define ARTMAP_CLI_LAYERS_H

namespace artmap_model {}
namespace artmap_readers {}

namespace cli {
using namespace artmap_model;
using namespace artmap_readers;
}  // namespace cli

#endif

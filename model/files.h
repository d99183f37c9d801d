// Opening an input file, and replacing an output file whole (as model files are saved).
#ifndef ARTMAP_MODEL_FILES_H
#define ARTMAP_MODEL_FILES_H

#include <fstream>
#include <functional>
#include <string>

#include "errors.h"

namespace artmap_model {

// An open input stream; a DataError "path: cannot open (reason)" otherwise.
std::ifstream openInput(const std::string& path);

// The DataError of a write fault: "path: cannot write (why)".
DataError cannotWrite(const std::string& path, const std::string& why);

// Runs write on a temporary file beside path and renames it to path once complete, so path
// holds either its old content or the whole new one, with its old permissions. A symbolic link
// is followed and stays; a FIFO or a device (/dev/stdout) is written directly. Throws
// DataError on a write fault, and before writing anything when the user may not write to an
// existing target (the rename alone would replace a read-only file).
void replaceFile(const std::string& path, const std::function<void(std::ostream&)>& write);

}  // namespace artmap_model

#endif

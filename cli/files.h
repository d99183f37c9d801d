// Opening input files and replacing output files whole.
#ifndef ARTMAP_CLI_FILES_H
#define ARTMAP_CLI_FILES_H

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace cli {

// A UsageError when an output names the same file as an input (same device and inode, through
// any path or link), so that a command never replaces what it reads. Outputs that are no regular
// file yet (new files, terminals, FIFOs) and "-" (a standard stream) on either side are skipped.
// Called before anything is read.
void refuseOutputsOverInputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

// An open input stream; a DataError "path: cannot open (reason)" otherwise.
std::ifstream openInput(const std::string& path);

// Runs write on a temporary file beside path and renames it to path once complete, so path
// holds either its old content or the whole new one, with its old permissions. A symbolic link
// is followed and stays; a FIFO or a device (/dev/stdout) is written directly. Throws
// DataError on a write fault, and before writing anything when the user may not write to an
// existing target (the rename alone would replace a read-only file).
void replaceFile(const std::string& path, const std::function<void(std::ostream&)>& write);

// replaceFile for a path, or for "-" the write straight to standard output (flushed; a
// DataError when it fails).
void writeOutput(const std::string& path, const std::function<void(std::ostream&)>& write);

// An output stream on path; a DataError otherwise. For outputs that a failure may leave partial.
std::ofstream openOutput(const std::string& path);

}  // namespace cli

#endif

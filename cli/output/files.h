// The tool's output files: never one of its inputs, never two outputs in one file, written whole
// or to standard output.
#ifndef ARTMAP_CLI_FILES_H
#define ARTMAP_CLI_FILES_H

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// A UsageError when an output names the same file as an input (same device and inode, through
// any path or link), so that a command never replaces what it reads. Outputs that are no regular
// file yet (new files, terminals, FIFOs) and "-" (a standard stream) on either side are skipped.
// Called before anything is read.
void refuseOutputsOverInputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

// A UsageError when two outputs, each given as its option and path, name one file: the same
// file where both exist (as refuseOutputsOverInputs tells it), otherwise the same path once
// the folders and links on the way are resolved. Empty paths (outputs not asked for) and "-"
// are skipped. Called before anything is read.
void refuseSharedOutputs(const std::vector<std::pair<std::string, std::string>>& outputs);

// replaceFile for a path, or for "-" the write straight to standard output (flushed; a
// DataError when it fails).
void writeOutput(const std::string& path, const std::function<void(std::ostream&)>& write);

// An output stream on path; a DataError otherwise. For outputs that a failure may leave partial.
std::ofstream openOutput(const std::string& path);

}  // namespace cli

#endif

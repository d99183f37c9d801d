/*
 * Keeps the trace settings that all networks of the process share and writes trace text to
 * standard output and, when one is set, to a second stream. That stream is borrowed: nothing here
 * closes or deletes it, so it must outlive its use.
 */
#include "diag/trace.h"

#include <artmap.h>

#include <iostream>

namespace artmap_trace {

int verbosity = 0;
int traceIndent = 0;
std::ostream* traceFile = nullptr;
std::atomic<bool> tieBroken{false};

void traceWrite(std::string text) {
    std::cout << text << std::flush;
    if (traceFile) *traceFile << text << std::flush;
}

// Does not flush; the traceWrite that follows does so for both outputs.
void traceWriteIndent() {
    for (int level = 0; level < traceIndent; ++level) {
        std::cout << "  ";
        if (traceFile) *traceFile << "  ";
    }
}

void writeLine(bool indent, const char* text) {
    if (indent) traceWriteIndent();
    traceWrite(text);
}

}  // namespace artmap_trace

void artmap::setVerbosity(int level) { artmap_trace::verbosity = level; }
int artmap::getVerbosity() { return artmap_trace::verbosity; }
void artmap::setTraceFile(std::ostream* file) { artmap_trace::traceFile = file; }
std::ostream* artmap::getTraceFile() { return artmap_trace::traceFile; }
int artmap::getTraceIndent() { return artmap_trace::traceIndent; }
bool artmap::getTieBroken() { return artmap_trace::tieWasBroken(); }

// The "yjs" activation records: one line of node activations per test.
#include <artmap.h>

#include "diag/trace.h"

#include <fstream>

void artmap::requestOutput(const std::string& name, std::ofstream* stream) {
    artmap_trace::Scope trace(4, [&](std::ostream& out) { out << "artmap::requestOutput(" << name << ")\n"; });
    if (!namesMatch(name, "yjs")) throw MsgException("artmap::requestOutput() - unknown request (" + name + ")");
    yjsStream.stream = stream;
}

void artmap::closeStreams() {
    if (!yjsStream.stream) return;
    yjsStream.stream->close();
    delete yjsStream.stream;
    yjsStream.stream = nullptr;
}

// A log for the host to read, so the values keep the stream's own formatting.
void artmap::writeActivationRecord() {
    std::ofstream& out = *yjsStream.stream;
    for (int j = 0; j < C; ++j) out << work.Y[j] << " ";
    out << "\n" << std::flush;
}

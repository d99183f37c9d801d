// The "yjs" activation records: one line of node activations per test.
#include <artmap.h>

#include "core/network_state.h"
#include "diag/trace.h"

#include <fstream>

void artmap::requestOutput(const std::string& name, std::ofstream* stream) {
    artmap_trace::Scope trace(4, [&](std::ostream& out) { out << "artmap::requestOutput(" << name << ")\n"; });
    if (!namesMatch(name, "yjs")) throw MsgException("artmap::requestOutput() - unknown request (" + name + ")");
    state().yjsStream.stream = stream;
}

void artmap::closeStreams() {
    std::ofstream*& stream = state().yjsStream.stream;
    if (!stream) return;
    stream->close();
    delete stream;
    stream = nullptr;
}

// A log for the host to read, so the values keep the stream's own formatting.
void artmap::writeActivationRecord() {
    const auto& s = state();
    std::ofstream& out = *s.yjsStream.stream;
    for (int j = 0; j < s.C; ++j) out << s.work.Y[j] << " ";
    out << "\n" << std::flush;
}

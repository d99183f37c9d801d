// The process-wide trace: level, depth, second sink and the tie flag, and the
// writers every traced operation goes through.
#ifndef ARTMAP_DIAG_TRACE_H
#define ARTMAP_DIAG_TRACE_H

#include <atomic>
#include <ostream>
#include <sstream>
#include <string>

namespace artmap_trace {

extern int verbosity;             // trace level; 0 writes nothing
extern int traceIndent;           // number of traced operations now open
extern std::ostream* traceFile;   // second sink, or null

// The last winner-take-all choice broke a tie (set at level 4 and up). Every cycle
// clears it, so networks on different threads would race on a plain flag. It is
// stored only when it changes: a store on every call would make every thread's
// cycle write the same cache line.
extern std::atomic<bool> tieBroken;
inline void setTieBroken(bool value) {
    if (tieBroken.load(std::memory_order_relaxed) != value) tieBroken.store(value, std::memory_order_relaxed);
}
inline bool tieWasBroken() { return tieBroken.load(std::memory_order_relaxed); }

// Writes text to standard output and, when set, traceFile; flushes both.
void traceWrite(std::string text);
// Writes two blanks per open traced operation to both sinks, without flushing.
void traceWriteIndent();

inline bool on(int level) { return verbosity >= level; }

// Composes one write in a fresh classic-locale string stream and sends it. Kept
// out of line so that the guarded call sites cost no more than their level test.
template <class Compose>
[[gnu::noinline, gnu::cold]] void write(const Compose& compose) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    compose(text);
    traceWrite(text.str());
}

// Writes a fixed text, indented first when asked.
void writeLine(bool indent, const char* text);

// Writes a fixed text when the level asks for it.
inline void line(int level, bool indent, const char* text) {
    if (on(level)) writeLine(indent, text);
}

// The entry of a traced operation: at the entry level it writes the indentation,
// opens one depth level and writes the entry line; the depth is lowered again
// however the operation ends, a thrown error included.
class Scope {
public:
    template <class Compose>
    Scope(int level, const Compose& compose) : open_(on(level)) {
        if (open_) open(compose);
    }
    Scope(int level, const char* entry)
        : Scope(level, [entry](std::ostream& out) { out << entry; }) {}
    ~Scope() {
        if (open_) --traceIndent;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    template <class Compose>
    [[gnu::noinline, gnu::cold]] static void open(const Compose& compose) {
        traceWriteIndent();
        ++traceIndent;
        write(compose);
    }

    bool open_;
};

// Value formats of the trace text.
struct Fixed2 {
    double value;
};
inline std::ostream& operator<<(std::ostream& out, Fixed2 v) {
    const auto flags = out.flags();
    const auto precision = out.precision(2);
    out.setf(std::ios::fixed, std::ios::floatfield);
    out << v.value;
    out.flags(flags);
    out.precision(precision);
    return out;
}
struct General8 {
    double value;
};
inline std::ostream& operator<<(std::ostream& out, General8 v) {
    const auto precision = out.precision(8);
    out << v.value;
    out.precision(precision);
    return out;
}

}  // namespace artmap_trace

#endif  // ARTMAP_DIAG_TRACE_H

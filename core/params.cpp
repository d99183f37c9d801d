// Parameters set by name from text, and the named queries.
#include <artmap.h>

#include "core/network_state.h"
#include "core/saturate.h"
#include "diag/trace.h"

#include <locale>
#include <sstream>

// Turns a parameter name and its text into a field of the network state, and answers queries by
// name. Names match without regard to ASCII case but must have equal length, so "rhobar" finds
// "RhoBar" and "RhoBarTest" doesn't. setParam tries the model first, then walks a table of float
// fields. A value is stored only after it has been read and checked, so a call that throws leaves
// the network as it was. Unknown names throw MsgException.
bool namesMatch(const std::string& given, const std::string& known) {
    if (given.size() != known.size()) return false;
    for (size_t at = 0; at < given.size(); ++at) {
        // Folds A to Z by hand, so the match doesn't depend on the locale; other characters must
        // be identical.
        auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; };
        if (lower(given[at]) != lower(known[at])) return false;
    }
    return true;
}

// The type's numeric value indexes the table, and any other value gives null. setParam turns the
// result into a std::string, which must not be built from null, so a model added to its loop needs
// an entry here and a higher bound.
const char* artmap::modelName(RunModeType type) {
    static const char* const names[] = {"fuzzy", "default", "ic", "distrib"};
    const int index = static_cast<int>(type);
    return index >= 0 && index < 4 ? names[index] : nullptr;
}

namespace {

// Reads a leading number as the stream extraction does: blanks skipped, the
// number ends where it cannot continue, anything after it ignored.
bool readLeadingFloat(const std::string& text, float& value) {
    std::istringstream in(text);
    // A new stream takes the global locale, which may use a decimal comma; the classic one fixes
    // the point. "0.5x" reads as 0.5 and "0,5" as 0, while empty text or a number too large for a
    // float fails.
    in.imbue(std::locale::classic());
    in >> value;
    return !in.fail();
}

struct NumericParam {
    const char* name;
    // A pointer to member, so that one loop can store into whichever field the matched row names.
    float artmap_core::NetworkState::*field;
    const char* rangeName;  // null when the value has no range
};

}  // namespace

void artmap::setParam(const std::string& name, const std::string& value) {
    artmap_trace::Scope trace(4, "artmap::setParam()\n");
    if (artmap_trace::on(4))
        artmap_trace::write([&](std::ostream& out) { out << "Setting " << name << " to " << value << "\n"; });

    if (namesMatch(name, "Model")) {
        for (RunModeType type : {FUZZY, DEFAULT, IC, DISTRIB}) {
            if (namesMatch(value, modelName(type))) {
                state().networkType = type;
                return;
            }
        }
        throw MsgException("ArtmapParams::setValue() - Unknown Artmap model requested (" + value + ")");
    }

    static const NumericParam params[] = {
        {"RhoBar", &artmap_core::NetworkState::rhoBar, "Rhobar"},
        {"RhoBarTest", &artmap_core::NetworkState::rhoBarTest, "RhobarTest"},
        {"Alpha", &artmap_core::NetworkState::alpha, nullptr},
        {"Beta", &artmap_core::NetworkState::beta, nullptr},
        {"Eps", &artmap_core::NetworkState::eps, nullptr},
        {"P", &artmap_core::NetworkState::p, nullptr}};
    for (const NumericParam& param : params) {
        if (!namesMatch(name, param.name)) continue;
        float number = 0.0f;
        if (!readLeadingFloat(value, number))
            throw MsgException(std::string("ArtmapParams::setValue() - Couldn't read value of ") + param.name);
        // Both ends are allowed: "1" is stored, "1.2" throws and the old value stays.
        if (param.rangeName && (number < 0.0f || number > 1.0f))
            throw MsgException(std::string("ArtmapParams::setValue() - ") + param.rangeName +
                               " out of range [0, 1]");
        state().*param.field = number;
        return;
    }
    throw MsgException("artmap::setParam() - Unknown param (" + name + ")");
}

int artmap::getOutputType(const std::string& name) const {
    // The lambda runs only at trace level 4 and up, so an untraced query composes no text.
    artmap_trace::Scope trace(4, [&](std::ostream& out) { out << "artmap::getOutputType(" << name << ")\n"; });
    if (namesMatch(name, "f2Nodes") || namesMatch(name, "memory")) return 0;
    throw MsgException("artmap::getOutputType() - Unknown request (" + name + ")");
}

int artmap::getInt(const std::string& name) const {
    artmap_trace::Scope trace(4, [&](std::ostream& out) { out << "artmap::getInt(" << name << ")\n"; });
    if (namesMatch(name, "f2Nodes")) return state().C;
    // 16 * M * C, held at INT_MAX: M = 1000 and C = 200000 would make 3.2 billion. With no
    // committed nodes it is 0.
    if (namesMatch(name, "memory")) return saturatedProduct({16, state().M, state().C});
    throw MsgException("artmap::getInt() - Unknown request (" + name + ")");
}

float artmap::getFloat(const std::string& name) const {
    artmap_trace::Scope trace(4, [&](std::ostream& out) { out << "artmap::getFloat(" << name << ")\n"; });
    // No float has a name here, so every request throws; getString does the same.
    throw MsgException("artmap::getFloat() - Unknown request (" + name + ")");
}

const std::string& artmap::getString(const std::string& name) const {
    artmap_trace::Scope trace(4, [&](std::ostream& out) { out << "artmap::getString(" << name << ")\n"; });
    throw MsgException("artmap::getString() - Unknown request (" + name + ")");
}

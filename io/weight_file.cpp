// The weight file (committed nodes as text) and the map weight file.
#include <artmap.h>

#include "core/network_state.h"
#include "diag/trace.h"
#include "io/number_text.h"

#include <cmath>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace {

const char* const kPrefix = "ARTMAP::fread() - ";
constexpr float kMapWeightBound = 18446744073709551616.0f;  // 2^64

// What a value of a node line is, for the messages of a malformed file.
std::string describeValue(int i, int twoM) {
    if (i < twoM) return "bottom-up threshold " + std::to_string(i);
    if (i < 2 * twoM) return "top-down threshold " + std::to_string(i - twoM);
    return i == 2 * twoM ? "class" : "instance count";
}

// Reads whitespace-separated tokens and turns them into numbers. On failure it
// throws a message naming the place, which `where` composes only then.
class TokenReader {
public:
    TokenReader(std::istream& in, const char* fileKind) : in_(in), fileKind_(fileKind) {}

    template <class Where>
    float nextFloat(Where where) {
        float value;
        if (!parseFloat(next(where), value))
            throw MsgException(kPrefix + ("not a number at " + where() + " (" + token_ + ")"));
        return value;
    }
    template <class Where>
    int nextInt(Where where) {
        int value;
        if (!parseInt(next(where), value))
            throw MsgException(kPrefix + ("not an integer at " + where() + " (" + token_ + ")"));
        return value;
    }

private:
    template <class Where>
    const std::string& next(Where where) {
        if (!(in_ >> token_)) throw MsgException(kPrefix + (fileKind_ + (" ends early at " + where())));
        return token_;
    }

    std::istream& in_;
    const std::string fileKind_;
    std::string token_;
};

}  // namespace

void artmap::fwrite(std::ostream& out) const {
    const auto& s = state();
    if (s.dMapLoaded) throw MsgException("ARTMAP::fwrite() - saving distributed map weights not implemented");
    // Unformatted writes: the caller's width, precision and flags play no part. One flush at
    // the end: the stream's buffer decides when the bytes go out.
    NumberText text;
    auto put = [&out](std::string_view value, char separator) {
        out.write(value.data(), static_cast<std::streamsize>(value.size()));
        out.put(separator);
    };
    const int twoM = s.twoM;
    put(text(s.C), '\n');
    for (int j = 0; j < s.C; ++j) {
        const float* bottomUp = bottomUpRow(j);
        const float* topDown = topDownRow(j);
        for (int i = 0; i < twoM; ++i) put(text(bottomUp[i]), ' ');
        for (int i = 0; i < twoM; ++i) put(text(topDown[i]), ' ');
        put(text(s.nodeClass[j]), ' ');
        put(text(s.c[j]), '\n');
    }
    out.flush();
}

void artmap::fread(std::istream& in, const std::string& request) {
    auto& s = state();
    const int twoM = s.twoM;
    const int L = s.L;
    if (request.empty()) {
        // Read the whole file into temporaries; the network changes only once it is all valid.
        TokenReader reader(in, "file");
        const int count = reader.nextInt([] { return std::string("the node count"); });
        if (count < 0) throw MsgException(kPrefix + ("negative node count (" + std::to_string(count) + ")"));
        if (count > s.N) growF2(2.0f);

        const size_t width = static_cast<size_t>(count) * twoM;
        std::vector<float> bottomUp(width), topDown(width), counts(count);
        std::vector<int> classes(count);
        for (int j = 0; j < count; ++j) {
            int value = 0;
            auto where = [&] { return "node " + std::to_string(j) + ", " + describeValue(value, twoM); };
            const size_t row = static_cast<size_t>(j) * twoM;
            for (int i = 0; i < twoM; ++i, ++value) bottomUp[row + i] = reader.nextFloat(where);
            for (int i = 0; i < twoM; ++i, ++value) topDown[row + i] = reader.nextFloat(where);
            classes[j] = reader.nextInt(where);
            if (classes[j] < 0 || classes[j] >= L)
                throw MsgException(kPrefix + ("class out of range [0, " + std::to_string(L) + ") at node " +
                                              std::to_string(j) + " (" + std::to_string(classes[j]) + ")"));
            ++value;
            counts[j] = reader.nextFloat(where);
            // Training only ever adds to a count that starts at 1; a count of 0 or less would
            // make the instance-weighted activations divide by zero.
            if (!(counts[j] > 0.0f))
                throw MsgException(kPrefix + ("instance count not positive at node " + std::to_string(j) + " (" +
                                              std::string(NumberText()(counts[j])) + ")"));
        }
        s.reserveNodes(count);
        if (count > 0) {
            s.tauIjStorage.markUsed(static_cast<size_t>(count) - 1);
            s.tauJiStorage.markUsed(static_cast<size_t>(count) - 1);
        }
        std::copy(bottomUp.begin(), bottomUp.end(), s.tauIjStorage.data());
        std::copy(topDown.begin(), topDown.end(), s.tauJiStorage.data());
        std::copy(classes.begin(), classes.end(), s.nodeClass.begin());
        std::copy(counts.begin(), counts.end(), s.c.begin());
        s.C = count;
        return;
    }
    if (!namesMatch(request, "dMapWeights")) throw MsgException("ARTMAP::fread() - unknown request: " + request);

    TokenReader reader(in, "map weight file");
    // Rows for every node the per-node vectors have room for; later commitments add theirs.
    std::vector<float> weights(static_cast<size_t>(s.nodeCapacity) * L, 0.0f);
    for (int j = 0; j < s.C; ++j) {
        for (int k = 0; k < L; ++k) {
            auto where = [&] { return "node " + std::to_string(j) + ", class " + std::to_string(k); };
            const float weight = reader.nextFloat(where);
            // The class outputs add weight x activation (at most 1) over at most every node
            // slot: within this bound no sum can overflow.
            if (!(std::fabs(weight) <= kMapWeightBound))
                throw MsgException(kPrefix + ("map weight out of range [-2^64, 2^64] at " + where() + " (" +
                                              std::string(NumberText()(weight)) + ")"));
            weights[static_cast<size_t>(j) * L + k] = weight;
        }
    }
    s.dMapWeights.swap(weights);
    s.dMapLoaded = true;
    artmap_trace::line(2, false, "Distributed map weights loaded...\n");
}

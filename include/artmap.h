// artmap: ARTMAP neural-network classifiers (fuzzy, default, instance-counting
// and distributed) for real-valued feature vectors in [0, 1].
//
// One network object per classifier: construct it with the number of features M
// and classes L, set parameters, call train() with labelled samples and test()
// with unlabelled ones, then read the class outputs. Every failure is thrown as
// MsgException; the library prints nothing unless the trace level is raised.
#ifndef ARTMAP_H
#define ARTMAP_H

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "artmap_version.h"

#if defined(ARTMAP_STATIC_DEFINE)
#define ARTMAP_API
#elif defined(_WIN32)
#ifdef artmap_EXPORTS
#define ARTMAP_API __declspec(dllexport)
#else
#define ARTMAP_API __declspec(dllimport)
#endif
#else
#define ARTMAP_API __attribute__((visibility("default")))
#endif
// A member of the exported class that the library keeps to itself.
#if defined(ARTMAP_STATIC_DEFINE) || defined(_WIN32)
#define ARTMAP_LOCAL
#else
#define ARTMAP_LOCAL __attribute__((visibility("hidden")))
#endif

// The library's internal types, defined in its own headers.
namespace artmap_core {
struct NetworkState;
}
namespace artmap_dynamics {
struct Working;
}

// The one exception type of the library: a message and nothing else.
// Messages read "class::operation() - complaint (caller text)".
class ARTMAP_API MsgException {
public:
    explicit MsgException(const std::string& message) : msg(message) {}
    std::string msg;  // what went wrong, and where
};

// True when both strings have the same length and are equal ignoring ASCII case.
ARTMAP_API bool namesMatch(const std::string& given, const std::string& known);

class ARTMAP_API artmap {
    using Working = artmap_dynamics::Working;

public:
    // The network model; the fixed underlying type lets setNetworkType store any value.
    enum RunModeType : int { FUZZY = 0, DEFAULT = 1, IC = 2, DISTRIB = 3 };

    // The model's name as "Model" takes it ("fuzzy", "default", "ic", "distrib"); null
    // for a value outside the enumeration. The text is static.
    static const char* modelName(RunModeType type);
    // The absolute tolerance of ties between best nodes and between class outputs, of the
    // point-box test and of the vigilance test: the float nearest to 1e-7.
    static constexpr float tolerance = 1e-7f;

    // Builds a network for M features and L classes with N node slots and the default
    // parameters. Training commits at most N - 1 nodes, a weight file brings at most N. The
    // per-node storage grows with the nodes committed; the two threshold matrices are
    // allocated zeroed for all N slots at once. Throws MsgException when M or L < 0 or N < 1.
    artmap(int M, int L, int N = 20000);
    // Makes an independent copy of other's nodes, node slots, parameters and working state;
    // the copy has no activation stream registered.
    artmap(const artmap& other);
    // Makes this an independent copy of other; keeps this object's own stream registration.
    artmap& operator=(const artmap& other);
    // Releases the arrays; leaves a registered "yjs" stream alone (call closeStreams first).
    ~artmap();

    // Typed parameters: stored and returned as given, with no range test.
    void setNetworkType(RunModeType type);  // any value is stored; train() and test() reject unknown ones
    RunModeType getNetworkType() const;
    void setM(int M);  // only the construction value is accepted (MsgException otherwise)
    int getM() const;  // number of features
    void setL(int L);  // only the construction value is accepted (MsgException otherwise)
    int getL() const;  // number of classes; labels are 0 to L - 1
    void setRhoBar(float rhoBar);  // baseline training vigilance, normally in [0, 1]
    float getRhoBar() const;
    void setRhoBarTest(float rhoBarTest);  // test vigilance, normally in [0, 1]
    float getRhoBarTest() const;
    void setAlpha(float alpha);  // choice signal parameter (default 0.01)
    float getAlpha() const;
    void setBeta(float beta);  // learning rate (default 1)
    float getBeta() const;
    void setEps(float eps);  // match tracking offset (default -0.001)
    float getEps() const;
    void setP(float p);  // power of the distributed activation (default 1)
    float getP() const;

    // Node queries.
    int getC() const;                  // number of committed nodes (slots 0 to C - 1)
    int getN() const;                  // number of node slots, as constructed
    int getNodeClass(int index) const; // class of a committed node; -1 for any other index or once map weights are loaded
    int getLtmRequired() const;        // bytes of one threshold matrix's committed rows, 8 * C * M, saturated at INT_MAX
    // Threshold (i, j): feature i in [0, 2M) of node slot j in [0, N); unchecked. The
    // reference stays valid for the network's life, unless a network of another M or N is
    // assigned to it.
    float& tauIj(int i, int j);  // bottom-up threshold
    float& tauJi(int i, int j);  // top-down threshold

    // String-keyed parameters and queries; names are matched ignoring case.
    // Sets "Model" (fuzzy|default|ic|distrib), "RhoBar", "RhoBarTest" (both in [0, 1]),
    // "Alpha", "Beta", "Eps" or "P" from text; throws MsgException, leaving the field, on bad input.
    void setParam(const std::string& name, const std::string& value);
    int getOutputType(const std::string& name) const;  // 0 (an int answer) for "f2Nodes" and "memory"
    int getInt(const std::string& name) const;         // "f2Nodes": C; "memory": 16 * M * C, saturated at INT_MAX
    float getFloat(const std::string& name) const;     // no float query exists: always throws
    const std::string& getString(const std::string& name) const;  // no string query exists: always throws

    // Training and testing. a points to M features, each normally in [0, 1].
    // Trains one sample of class K in [0, L); throws MsgException for another K or a network
    // type that names no model, changing nothing.
    void train(const float* a, int K);
    // Tests one sample and leaves the class outputs for getOutput and getMaxOutputIndex.
    void test(const float* a);
    // Batches of count rows, row r at rows[r * M]: the same results, bit for bit, as train()
    // or test() on each row in order in a fresh thread. The tie-breaking draws come from a
    // generator started afresh for the batch; the calling thread's own is left as it was.
    // Everything is checked before any row is processed (count < 0, null rows with count > 0,
    // threads < 0, a class out of range, a non-finite feature: MsgException, nothing changed).
    // Afterwards the network holds what the last row left, as the sequence would.
    //
    // Tests the rows; writes row r's L class outputs to outputs[r * L ...] and its
    // getMaxOutputIndex() to best[r], either pointer may be null. threads: 0 = all hardware
    // threads, 1 = the calling thread only; the results are the same for every value. With a
    // "yjs" stream registered or the trace on, the rows run on the calling thread, in order.
    void testBatch(const float* rows, int count, float* outputs, int* best, int threads = 0);
    // Trains the rows with labels[0..count), in order. Running out of node slots throws as
    // train() does, keeping the rows trained before. Returns the tie-breaking draws the batch
    // made. drawsBefore moves the batch's generator on by that many draws first: training on
    // more rows later with the draws of the earlier batches continues the sequence exactly, as
    // one batch of all the rows would.
    unsigned long long trainBatch(const float* rows, const int* labels, int count,
                                  unsigned long long drawsBefore = 0);
    float getOutput(int k) const;  // output of class k in [0, L) after the last train or test; unchecked
    // Best class of the last outputs; -1 for a tie within 1e-7, -2 when all are 0, -3 when L is 0.
    int getMaxOutputIndex() const;

    // Weight file: the committed nodes as text, floats in their shortest exact form.
    // Writes the weight file; throws MsgException when map weights are loaded.
    void fwrite(std::ostream& out) const;
    // Empty request: reads a weight file. "dMapWeights": reads C x L map weights, used for
    // prediction from then on. Throws MsgException on a bad request or a malformed file,
    // leaving the network as it was.
    void fread(std::istream& in, const std::string& request);

    // Activation records: registers, for the name "yjs", a stream that every test() then
    // appends one line of node activations to. The network takes ownership: closeStreams
    // closes and deletes it. A stream replaced by a later call is the caller's again.
    void requestOutput(const std::string& name, std::ofstream* stream);
    void closeStreams();  // closes and deletes the registered stream, if any

    // Process-wide trace controls, shared by every network; not synchronised.
    static void setVerbosity(int level);  // 0 (silent, the start value) to 6 (most detail)
    static int getVerbosity();
    static void setTraceFile(std::ostream* file);  // second sink for trace text; null for none; not owned
    static std::ostream* getTraceFile();
    static int getTraceIndent();  // depth of the traced operations now open
    static bool getTieBroken();   // the last choice broke a tie (set only at trace level 4 and above)
    // Process-wide route of the passes over the nodes, shared by every network, for comparing them:
    // "plain", "avx2" or "avx512" (a pass without that route takes the fastest below it), "fastest"
    // or "" for the fastest this processor runs (the start value). Every route gives the same bits.
    // Throws MsgException for a name that is no route or a route this processor or build lacks.
    static void setRoute(const std::string& name);
    static std::string getRoute();  // "plain", "avx2", "avx512" or "fastest"

private:
    friend class ArtmapTestAccess;

    // The private operations are the library's own: none is exported.

    // The object behind impl; the const one for const members.
    ARTMAP_LOCAL artmap_core::NetworkState& state();
    ARTMAP_LOCAL const artmap_core::NetworkState& state() const;

    // Node storage.
    ARTMAP_LOCAL const float* bottomUpRow(int j) const;  // node slot j's 2M bottom-up thresholds
    ARTMAP_LOCAL const float* topDownRow(int j) const;   // node slot j's 2M top-down thresholds
    ARTMAP_LOCAL void newNode();
    ARTMAP_LOCAL void growF2(float factor);
    ARTMAP_LOCAL float cost(float x) const;
    ARTMAP_LOCAL double exactCost(float x) const;

    // Category dynamics. The steps of a test read the network and write only w.
    ARTMAP_LOCAL void complementCode(Working& w, const float* a) const;
    ARTMAP_LOCAL int F0_to_F2_signal(Working& w) const;
    ARTMAP_LOCAL void CAM_WTA(Working& w) const;
    ARTMAP_LOCAL void CAM_WTA_ranked(Working& w, bool buildRanking) const;
    ARTMAP_LOCAL void chooseAmongTied(Working& w, int tied) const;
    ARTMAP_LOCAL void F1signal_WTA(Working& w) const;
    ARTMAP_LOCAL void CAM_distrib(Working& w) const;
    ARTMAP_LOCAL void scaledShares(Working& w) const;
    ARTMAP_LOCAL void F1signal_distrib(Working& w) const;
    ARTMAP_LOCAL bool passesVigilance(Working& w) const;
    ARTMAP_LOCAL int prediction_WTA(Working& w) const;
    ARTMAP_LOCAL int prediction_distrib(Working& w) const;
    ARTMAP_LOCAL void sumPositiveTopDown(Working& w) const;
    ARTMAP_LOCAL int chooseClass(const Working& w) const;
    ARTMAP_LOCAL static int maxOutputIndex(const std::vector<float>& outputs);
    ARTMAP_LOCAL int testCycle(Working& w, const float* a) const;
    ARTMAP_LOCAL int testWithSignals(Working& w, const float* a, const float* signals, const unsigned char* eligible,
                                     int candidates) const;
    ARTMAP_LOCAL void testWithActivation(Working& w, const float* a, const float* activation) const;
    ARTMAP_LOCAL void testWithF1Signal(Working& w, const float* a, const float* sigma, const float* classSums,
                                       int stride) const;
    ARTMAP_LOCAL int testFromSignals(Working& w, int candidates) const;
    ARTMAP_LOCAL void testWinner(Working& w, const float* a, int J) const;
    ARTMAP_LOCAL void answerIfVigilant(Working& w, bool distributed) const;
    // Learning steps, on the network's own working state.
    ARTMAP_LOCAL void matchTracking();
    ARTMAP_LOCAL void resonance_WTA();
    ARTMAP_LOCAL void creditAssignment();
    ARTMAP_LOCAL void resonance_distrib();

    // testBatch on `threads` threads, each with a working state of its own.
    ARTMAP_LOCAL void testBatchParallel(const float* rows, int count, float* outputs, int* best, int threads);

    // Persistence and output.
    ARTMAP_LOCAL void writeActivationRecord();

    // State dumps for the trace.
    ARTMAP_LOCAL void toStr_dimensions() const;
    ARTMAP_LOCAL void toStr_A(const Working& w) const;
    ARTMAP_LOCAL void toStr_x(const Working& w) const;
    ARTMAP_LOCAL void toStr_sigma_i(const Working& w) const;
    ARTMAP_LOCAL void toStr_sigma_k(const Working& w) const;
    ARTMAP_LOCAL void toStr_nodeJTSH(const Working& w, int j) const;
    ARTMAP_LOCAL void toStr_nodeJdetails(const Working& w, int j) const;
    ARTMAP_LOCAL void toStr_nodeJtauIj(int j) const;
    ARTMAP_LOCAL void toStr_nodeJtauJi(int j) const;
    ARTMAP_LOCAL void toStr() const;

    // Every field and the working state (core/network_state.h), owned and never null, so
    // that this object's size and layout do not change with them.
    std::unique_ptr<artmap_core::NetworkState> impl;
};

#endif  // ARTMAP_H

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
public:
    // The network model; the fixed underlying type lets setNetworkType store any value.
    enum RunModeType : int { FUZZY = 0, DEFAULT = 1, IC = 2, DISTRIB = 3 };

    // The model's name as "Model" takes it ("fuzzy", "default", "ic", "distrib"); null
    // for a value outside the enumeration. The text is static.
    static const char* modelName(RunModeType type);
    // The absolute tolerance of ties between best nodes and between class outputs, of the
    // point-box test and of the vigilance test: the float nearest to 1e-7.
    static constexpr float tolerance = 1e-7f;

    // Builds a network for M features and L classes with 20000 node slots, all
    // zeroed, and the default parameters. Throws MsgException when M or L < 0.
    artmap(int M, int L);
    // Makes an independent copy of other's nodes, parameters and working state;
    // the copy has no activation stream registered.
    artmap(const artmap& other);
    // Makes this an independent copy of other; keeps this object's own stream registration.
    artmap& operator=(const artmap& other);
    // Releases the arrays; leaves a registered "yjs" stream alone (call closeStreams first).
    ~artmap();

    // Typed parameters: stored and returned as given, with no range test.
    void setNetworkType(RunModeType type);  // any value is stored; test() rejects unknown ones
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
    int getNodeClass(int index) const; // class of a committed node; -1 for any other index or once map weights are loaded
    int getLtmRequired() const;        // bytes of one threshold matrix's committed rows, 8 * C * M, saturated at INT_MAX
    // Threshold (i, j): feature i in [0, 2M) of node slot j in [0, 20000); unchecked.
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
    // Trains one sample of class K in [0, L); throws MsgException for another K, changing nothing.
    void train(const float* a, int K);
    // Tests one sample and leaves the class outputs for getOutput and getMaxOutputIndex.
    void test(const float* a);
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

private:
    friend class ArtmapTestAccess;

    // A registration that is not copied: a copy starts with none and an
    // assignment keeps the target's own.
    struct StreamSlot {
        std::ofstream* stream = nullptr;
        StreamSlot() = default;
        StreamSlot(const StreamSlot&) {}
        StreamSlot& operator=(const StreamSlot&) { return *this; }
    };

    // Node storage.
    void newNode();
    void growF2(float factor);
    float cost(float x) const;
    double exactCost(float x) const;

    // Category dynamics.
    void complementCode(const float* a);
    int F0_to_F2_signal();
    void CAM_WTA();
    void F1signal_WTA();
    void CAM_distrib();
    void scaledShares();
    void F1signal_distrib();
    bool passesVigilance();
    void matchTracking();
    int prediction_WTA();
    int prediction_distrib();
    int chooseClass() const;
    void resonance_WTA();
    void creditAssignment();
    void resonance_distrib();
    void sumPositiveTopDown();

    // Persistence and output.
    void writeActivationRecord();

    // State dumps for the trace.
    void toStr_dimensions();
    void toStr_A();
    void toStr_x();
    void toStr_sigma_i();
    void toStr_sigma_k();
    void toStr_nodeJTSH(int j);
    void toStr_nodeJdetails(int j);
    void toStr_nodeJtauIj(int j);
    void toStr_nodeJtauJi(int j);
    void toStr();

    RunModeType networkType;
    int M;       // number of features
    int L;       // number of classes
    float rhoBar;
    float rhoBarTest;
    float alpha;
    float beta;
    float eps;
    float p;
    int C;       // committed nodes
    int J;       // chosen node
    int K;       // target class of the sample being trained
    float rho;   // current vigilance
    // Vectors of length twoM: feature i then its complement at i + M.
    std::vector<float> A;        // complement-coded input
    std::vector<float> x;        // F1 activity (never written; shown by the full dump)
    // Per-node vectors of length N.
    std::vector<float> y;        // F2 activation
    std::vector<float> Y;        // F2 activation reaching the outputs and F1
    std::vector<float> T;        // choice signal
    std::vector<float> S;        // match term of T
    std::vector<float> H;        // sum of the node's bottom-up thresholds
    std::vector<float> c;        // instance count
    std::vector<unsigned char> eligible;
    std::vector<float> sigma_i;  // F1 signal, length twoM
    std::vector<float> sigma_k;  // class outputs, length L
    std::vector<int> nodeClass;  // class of each node, length N
    // Map weights: node j's weight for class k at k + j * L; empty until loaded.
    std::vector<float> dMapWeights;
    // Threshold matrices: feature i of node j at i + j * twoM, N rows.
    std::vector<float> tauIjStorage;  // bottom-up
    std::vector<float> tauJiStorage;  // top-down
    bool dMapLoaded;
    float eligibilityThreshold;  // M as a float: the signal of an uncommitted node
    float sum_x;                 // size of the F1 match
    int twoM;
    int N;                       // node slots
    StreamSlot yjsStream;        // "yjs" activation records, owned once registered

    // Per-call working storage, sized N at construction so the cycle never allocates.
    std::vector<int> tieList;          // tied best nodes of CAM_WTA, ascending
    std::vector<double> poweredCost;   // cost^p of each eligible node in CAM_distrib (scaled: its ratio form)
    std::vector<unsigned char> pointBox;
};

#endif  // ARTMAP_H

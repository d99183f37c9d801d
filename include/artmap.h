// artmap: ARTMAP neural-network classifiers (fuzzy, default, instance-counting
// and distributed) for real-valued feature vectors in [0, 1].
//
// One network object per classifier: construct it with the number of features M
// and classes L, set parameters, call train() with labelled samples and test()
// with unlabelled ones, then read the class outputs. Every failure is thrown as
// MsgException; the library prints nothing unless the trace level is raised.
#ifndef ARTMAP_H
#define ARTMAP_H

#include <cstddef>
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

    // A registration that is not copied: a copy starts with none and an
    // assignment keeps the target's own.
    struct StreamSlot {
        std::ofstream* stream = nullptr;
        StreamSlot() = default;
        StreamSlot(const StreamSlot&) {}
        StreamSlot& operator=(const StreamSlot&) { return *this; }
    };

    // rows x width floats, every one reading 0 until written, at fixed addresses for the
    // matrix's life (an assignment of the same shape keeps them). The block comes zeroed from
    // the system allocator, which maps large blocks as zero pages on first write, so an unused
    // row costs no memory. Rows below usedRows() may hold non-zero values; copies copy only those.
    class ThresholdMatrix {
    public:
        ThresholdMatrix(std::size_t rows, std::size_t width);
        ThresholdMatrix(const ThresholdMatrix& other);
        ThresholdMatrix& operator=(const ThresholdMatrix& other);
        ~ThresholdMatrix();

        float* data() { return values_; }
        const float* data() const { return values_; }
        float& operator[](std::size_t index) { return values_[index]; }
        float operator[](std::size_t index) const { return values_[index]; }

        // Row j may be written from now on: it and every row before it are copied.
        void markUsed(std::size_t j) {
            if (j < rows_ && j >= used_) used_ = j + 1;
        }
        std::size_t usedRows() const { return used_; }

    private:
        void allocate();

        std::size_t rows_;
        std::size_t width_;
        std::size_t used_ = 0;
        float* values_ = nullptr;
    };

    // An eligible node in the ranking of the winner-take-all search.
    struct RankedNode {
        float signal;
        int node;
    };

    // The working state of one train or test call: everything the dynamics write for
    // a sample. The network holds its own; a parallel batch gives each thread another,
    // sized for the committed nodes, so the network itself is only read.
    struct Working {
        Working(int twoM, int L, int nodes);
        int J = 0;          // chosen node
        int K = 0;          // target class of the sample being trained
        float rho = 0.0f;   // current vigilance
        float sum_x = 0.0f; // size of the F1 match
        // Vectors of length twoM: feature i then its complement at i + M.
        std::vector<float> A;        // complement-coded input
        std::vector<float> x;        // F1 activity (never written; shown by the full dump)
        std::vector<float> sigma_i;  // F1 signal
        std::vector<float> sigma_k;  // class outputs, length L
        // Per-node vectors.
        std::vector<float> y;        // F2 activation
        std::vector<float> Y;        // F2 activation reaching the outputs and F1
        std::vector<float> T;        // choice signal
        std::vector<float> S;        // match term of T
        std::vector<float> H;        // sum of the node's bottom-up thresholds
        std::vector<unsigned char> eligible;
        std::vector<int> tieList;          // tied best nodes of CAM_WTA, ascending
        std::vector<RankedNode> ranking;       // heap of the nodes still eligible in a search
        std::vector<RankedNode> rankingTaken;  // taken off the heap for one choice
        std::vector<double> poweredCost;   // cost^p of each eligible node in CAM_distrib (scaled: its ratio form)
        std::vector<unsigned char> pointBox;
        std::vector<float> classRuns;      // each class's activations apart, for the class outputs
        std::vector<int> creditedNodes;    // the nodes of the target class, in distributed learning
    };

    // Node storage.
    const float* bottomUpRow(int j) const { return tauIjStorage.data() + static_cast<size_t>(j) * twoM; }
    const float* topDownRow(int j) const { return tauJiStorage.data() + static_cast<size_t>(j) * twoM; }
    void newNode();
    void growF2(float factor);
    float cost(float x) const;
    double exactCost(float x) const;

    // Category dynamics. The steps of a test read the network and write only w.
    void complementCode(Working& w, const float* a) const;
    int F0_to_F2_signal(Working& w) const;
    void CAM_WTA(Working& w) const;
    void CAM_WTA_ranked(Working& w, bool buildRanking) const;
    void chooseAmongTied(Working& w, int tied) const;
    void F1signal_WTA(Working& w) const;
    void CAM_distrib(Working& w) const;
    void scaledShares(Working& w) const;
    void F1signal_distrib(Working& w) const;
    bool passesVigilance(Working& w) const;
    int prediction_WTA(Working& w) const;
    int prediction_distrib(Working& w) const;
    void sumPositiveTopDown(Working& w) const;
    int chooseClass(const Working& w) const;
    static int maxOutputIndex(const std::vector<float>& outputs);
    int testCycle(Working& w, const float* a) const;
    // Learning steps, on the network's own working state.
    void matchTracking();
    void resonance_WTA();
    void creditAssignment();
    void resonance_distrib();

    // testBatch on `threads` threads, each with a working state of its own.
    void testBatchParallel(const float* rows, int count, float* outputs, int* best, int threads);

    // Persistence and output.
    void writeActivationRecord();

    // State dumps for the trace.
    void toStr_dimensions() const;
    void toStr_A(const Working& w) const;
    void toStr_x(const Working& w) const;
    void toStr_sigma_i(const Working& w) const;
    void toStr_sigma_k(const Working& w) const;
    void toStr_nodeJTSH(const Working& w, int j) const;
    void toStr_nodeJdetails(const Working& w, int j) const;
    void toStr_nodeJtauIj(int j) const;
    void toStr_nodeJtauJi(int j) const;
    void toStr() const;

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
    // Per-node vectors of length N.
    std::vector<float> c;        // instance count
    std::vector<int> nodeClass;  // class of each node
    // Map weights: node j's weight for class k at k + j * L; empty until loaded.
    std::vector<float> dMapWeights;
    // Threshold matrices: feature i of node j at i + j * twoM, N rows, holding memory
    // only for the rows in use.
    ThresholdMatrix tauIjStorage;  // bottom-up
    ThresholdMatrix tauJiStorage;  // top-down
    bool dMapLoaded;
    float eligibilityThreshold;  // M as a float: the signal of an uncommitted node
    int twoM;
    int N;                       // node slots
    StreamSlot yjsStream;        // "yjs" activation records, owned once registered
    // The network's own working state, sized N at construction so a cycle never allocates.
    Working work;
};

#endif  // ARTMAP_H

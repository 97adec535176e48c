#pragma once
// The adaptive models of HA's two coders, apart from the arithmetic coding that drives them:
// the frequency trees of the dictionary coder and the order-4 context model with its
// contexts, frequency nodes, exclusions and update stack. The decoders (ha_decoders.cpp) walk
// them to turn code values into symbols.

#include <cstdint>
#include <vector>

// A frequency tree of n leaves (n a power of two): entry n + i is leaf i, entry k the sum of 2k
// and 2k + 1, entry 1 the total. Leaf i's range starts at the sum of the leaves before it.
class HaFrequencyTree {
public:
    explicit HaFrequencyTree(int leaves) : n_(leaves), t_(size_t(2 * leaves), 0) {}

    void Init(uint16_t x);
    uint16_t Total() const { return t_[1]; }
    uint16_t Leaf(int i) const { return t_[size_t(n_ + i)]; }
    // Adds s to leaf i; halves the leaves above 1 when the total reaches limit.
    void Add(int i, int s, int limit);
    void Remove(int i);
    // The leaf whose range holds x, and that range's start.
    int Find(uint32_t x, uint32_t& low) const;

private:
    void Sum();

    int n_;
    std::vector<uint16_t> t_;
};

// The order-4 context model of method 2. Contexts (10000) are found through hashes of the last
// bytes; each holds a list of frequency nodes (its first node is its own). All tables are made
// once; nothing is allocated while a member is decoded.
class HaContextModel {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr int kContexts = 10000;
    static constexpr int kNodes = 32760;
    static constexpr int kHashSize = 16384;
    static constexpr uint16_t kEscapeMark = 0x8000;

    HaContextModel();

    // The highest-order context of the last bytes (the update stack and exclusions cleared), or
    // kNone; FindNext the next lower one.
    uint16_t FindFirst();
    uint16_t FindNext();
    // The escape count of context x for the base value e.
    uint32_t EscapeWeight(uint16_t x, uint32_t e) const;
    // A character found in x at node n / the escape taken in x.
    void FoundIn(uint16_t x, uint16_t n);
    void EscapedFrom(uint16_t x);
    void MoveToFront(uint16_t x);
    // After a character: counts of the stacked contexts, new contexts from order highest - 1
    // down to lowest, and the last bytes.
    void Learn(uint8_t ch, int lowest, int highest);

    uint16_t First(uint16_t x) const { return x; }
    uint16_t Next(uint16_t n) const { return nodeNext_[n]; }
    uint8_t Char(uint16_t n) const { return nodeChar_[n]; }
    uint16_t Freq(uint16_t n) const { return nodeFreq_[n]; }
    uint16_t Total(uint16_t x) const { return total_[x]; }
    uint8_t LowCount(uint16_t x) const { return lowCount_[x]; }
    int Order(uint16_t x) const { return order_[x]; }
    int MaxOrder() const { return maxOrder_; }
    bool IsExcluded(int c) const { return excludedFlag_[c]; }
    int ExcludedCount() const { return excluded_; }

    // The run of escape-free decodings.
    uint8_t run = 0;

private:
    uint16_t HashOf(int order, const uint8_t* bytes) const;
    void Push(uint16_t node, uint16_t context);
    void Exclude(uint16_t x);
    uint16_t LastNode(uint16_t x) const;
    uint16_t TakeFreeNode();
    void GiveBack(uint16_t n);
    void Update(uint8_t ch);
    void Rescale(uint16_t x);
    bool OnStack(uint16_t x) const;
    void ReleaseNodes();
    void Unchain(uint16_t x);
    void AddContext(int j, uint8_t ch);

    std::vector<uint16_t> hashHead_;
    std::vector<uint16_t> chain_;
    std::vector<uint16_t> recencyPrev_;
    std::vector<uint16_t> recencyNext_;
    std::vector<uint8_t> order_;
    std::vector<uint8_t> distinct_;
    std::vector<uint16_t> total_;
    std::vector<uint8_t> lowCount_;
    std::vector<uint8_t> refresh_;
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> nodeChar_;
    std::vector<uint16_t> nodeFreq_;
    std::vector<uint16_t> nodeNext_;
    std::vector<uint16_t> randomiser_;
    int maxOrder_ = 4;
    uint16_t order4Countdown_ = 2500;
    int excluded_ = 0;
    int currentOrder_ = 5;
    uint16_t refreshPosition_ = 0;
    uint16_t recencyHead_ = 0;
    uint16_t recencyTail_ = kContexts - 1;
    uint16_t freeHead_ = kContexts;
    int stack_ = 0;
    uint8_t initialEscape_[5] = {};
    uint16_t hash_[5] = {};
    uint16_t stackNode_[6] = {};
    uint16_t stackContext_[6] = {};
    uint8_t recent_[4] = {};
    bool excludedFlag_[256] = {};
    uint8_t excludedList_[256] = {};
};

/*
 * Decodes one LZMA stream a symbol at a time, resuming wherever input or output room runs out. Run
 * gathers input in its own buffer, Start reads the header once, and Decode alternates between
 * copying the pending match and decoding the next symbol, which puts out one byte or sets up such
 * a match. Bytes made go through Put, into the ring and the output at once, and matches fetch them
 * again through Back. Running out of input or failing to read back only sets a flag (overrun_,
 * farFailed_) and yields zeros, so the callers must test the flags before they accept a result.
 */
#include "lzma_in_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace unz {

namespace {

using Prob = uint16_t;
constexpr Prob kProbStart = 1024; // one half, of 2048
constexpr unsigned kStates = 12;
// The properties byte is at most 224, so pb_ is at most 224 / 45 = 4, and 2^4 position states are
// enough.
constexpr unsigned kMostPosStates = 16;
constexpr uint32_t kEndMarker = 0xFFFFFFFF; // the distance that ends the stream
// A symbol is decoded only with this much input at hand (or none to
// come): a decision reads at most one byte, and a match takes fewer than
// 64 decisions.
constexpr size_t kSymbolInput = 64;
constexpr size_t kInputBuffer = 64 * 1024;
constexpr size_t kHeader = 9; // as zip stores it: version, properties size, 5 properties
constexpr size_t kFarBlock = 4096;

// Lengths in three ranges, before the 2 that DecodeSymbol adds: low gives 0 to 7, mid 8 to 15,
// high 16 to 271. Only low and mid depend on the position.
struct LenProbs {
    Prob choice = kProbStart, choice2 = kProbStart;
    Prob low[kMostPosStates][8], mid[kMostPosStates][8], high[256];
    LenProbs()
    {
        std::fill(&low[0][0], &low[0][0] + sizeof low / sizeof(Prob), kProbStart);
        std::fill(&mid[0][0], &mid[0][0] + sizeof mid / sizeof(Prob), kProbStart);
        std::fill(high, high + 256, kProbStart);
    }
};

// One object decodes one stream: nothing sets the probabilities, the position or the failure flags
// back.
class LzmaInFile : public MethodDecoder {
public:
    LzmaInFile(uint64_t expectedSize, std::unique_ptr<uint8_t[]> ring, size_t ringSize, ReadWritten read)
        : expected_(expectedSize), ring_(std::move(ring)), ringSize_(ringSize), read_(std::move(read))
    {
        input_.resize(kInputBuffer);
        ResetProbs();
    }

    MethodStep Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        // Taken before Refill, which may bring inLeft to 0 itself: a call that merely uses up its
        // input must not pass for the end of the stream.
        const bool ended = inLeft == 0; // the caller has no more
        for (;;) {
            Refill(in, inLeft);
            if (!started_) {
                if (Available() < kHeader + 5)
                    return ended ? MethodStep::Damaged : MethodStep::More;
                if (!Start())
                    return MethodStep::Damaged;
            }
            const MethodStep s = Decode(out, outLeft, ended);
            // More with input and room both left means only that the buffer ran low, so it is
            // filled again.
            if (s != MethodStep::More || outLeft == 0 || inLeft == 0)
                return s;
        }
    }

private:
    enum class Symbol { Decoded, EndMarker, Damaged };

    size_t Available() const { return have_ - at_; }

    // Moves what is left to the front and takes as much input as fits.
    void Refill(const uint8_t*& in, size_t& inLeft)
    {
        std::memmove(input_.data(), input_.data() + at_, Available());
        have_ -= at_;
        at_ = 0;
        const size_t n = std::min(inLeft, input_.size() - have_);
        std::memcpy(input_.data() + have_, in, n);
        have_ += n, in += n, inLeft -= n;
    }

    // The header's properties, and the range coder's first 5 bytes.
    bool Start()
    {
        const uint8_t* h = input_.data() + at_;
        if ((h[2] | (h[3] << 8)) != 5 || h[4] >= 9 * 5 * 5)
            return false;
        // The byte packs (pb * 5 + lp) * 9 + lc: 93 gives lc 3, lp 0 and pb 2.
        lc_ = h[4] % 9;
        lp_ = h[4] / 9 % 5;
        pb_ = h[4] / 45;
        dictionary_ = std::max<uint32_t>(4096, uint32_t(h[5] | h[6] << 8 | h[7] << 16 | uint32_t(h[8]) << 24));
        // 0x300 probabilities for each literal context, known only now: lc 3 and lp 0 make 8
        // contexts, 6144 entries.
        literal_.assign(size_t(0x300) << (lc_ + lp_), kProbStart);
        at_ += kHeader;
        if (NextByte() != 0)
            return false;
        for (int i = 0; i < 4; ++i)
            code_ = (code_ << 8) | NextByte();
        started_ = true;
        return true;
    }

    MethodStep Decode(uint8_t*& out, size_t& outLeft, bool ended)
    {
        for (;;) {
            // A match may be longer than the room left; matchLeft_ keeps the rest for the next
            // call. Copying needs no input, so it comes before the input check.
            for (; matchLeft_ > 0 && outLeft > 0; --matchLeft_) {
                if (pos_ == expected_)
                    return MethodStep::Damaged; // a match past the declared size
                Put(Back(rep0_), out, outLeft);
            }
            if (farFailed_)
                return MethodStep::Damaged;
            if (Available() < kSymbolInput && !ended)
                return MethodStep::More;
            // Tested before the room left: the last byte may fill the output exactly, and the
            // stream must still end here instead of asking for more room.
            if (pos_ == expected_)
                return Finish();
            if (outLeft == 0)
                return MethodStep::More;
            const Symbol s = DecodeSymbol(out, outLeft);
            if (s != Symbol::Decoded || overrun_ || farFailed_)
                return MethodStep::Damaged; // an end marker before the declared size is damage too
        }
    }

    // At the declared size: the coder ends there, or an end marker follows.
    MethodStep Finish()
    {
        if (code_ == 0)
            return MethodStep::End;
        const unsigned posState = pos_ & ((1u << pb_) - 1);
        if (!Bit(isMatch_[state_][posState]) || Bit(isRep_[state_]))
            return MethodStep::Damaged;
        const uint32_t len = Len(lenProbs_, posState);
        // Distance comes first because decoding it can itself set overrun_.
        return Distance(len) == kEndMarker && !overrun_ ? MethodStep::End : MethodStep::Damaged;
    }

    Symbol DecodeSymbol(uint8_t*& out, size_t& outLeft)
    {
        const unsigned posState = pos_ & ((1u << pb_) - 1);
        if (!Bit(isMatch_[state_][posState])) {
            Put(Literal(), out, outLeft);
            // States below 7 follow a literal, 7 and up a match; literals lead back to 0, as in
            // 11, 5, 2, 0.
            state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
            return Symbol::Decoded;
        }
        uint32_t len = 0;
        if (Bit(isRep_[state_])) {
            // With no output yet there is nothing to repeat. Later the four distances are either
            // 0, the byte before, or were checked when first decoded.
            if (pos_ == 0)
                return Symbol::Damaged;
            if (!Bit(isRepG0_[state_])) {
                if (!Bit(isRep0Long_[state_][posState])) { // one byte from rep0
                    state_ = state_ < 7 ? 9 : 11;
                    Put(Back(rep0_), out, outLeft);
                    return Symbol::Decoded;
                }
            } else {
                uint32_t distance = 0;
                if (!Bit(isRepG1_[state_])) {
                    distance = rep1_;
                } else {
                    if (!Bit(isRepG2_[state_])) {
                        distance = rep2_;
                    } else {
                        distance = rep3_;
                        rep3_ = rep2_;
                    }
                    rep2_ = rep1_;
                }
                rep1_ = rep0_;
                rep0_ = distance;
            }
            len = Len(repLenProbs_, posState);
            state_ = state_ < 7 ? 8 : 11;
        } else {
            rep3_ = rep2_, rep2_ = rep1_, rep1_ = rep0_;
            len = Len(lenProbs_, posState);
            state_ = state_ < 7 ? 7 : 10;
            rep0_ = Distance(len);
            if (rep0_ == kEndMarker)
                return Symbol::EndMarker;
            // Distances are zero-based, so rep0_ == pos_ would already reach one byte before the
            // start. Back relies on this check.
            if (rep0_ >= pos_ || rep0_ >= dictionary_)
                return Symbol::Damaged;
        }
        matchLeft_ = len + 2;
        return Symbol::Decoded;
    }

    uint8_t Literal()
    {
        const unsigned previous = pos_ ? Back(0) : 0;
        // With lc 3 and lp 0, a previous byte 0x61 gives context 0x61 >> 5 = 3, whose
        // probabilities start at 3 * 0x300 = 2304.
        const size_t litState = ((pos_ & ((1u << lp_) - 1)) << lc_) + (previous >> (8 - lc_));
        Prob* probs = &literal_[0x300 * litState];
        unsigned symbol = 1;
        if (state_ >= 7) { // after a match: the byte at rep0 guides the first bits
            unsigned matchByte = Back(rep0_);
            do {
                const unsigned matchBit = (matchByte >> 7) & 1;
                matchByte <<= 1;
                // Entries from 0x100 serve a match bit of 0, from 0x200 a match bit of 1. At the
                // first bit that differs, the loop below goes on with the plain entries under
                // 0x100.
                const unsigned bit = Bit(probs[((1 + matchBit) << 8) + symbol]);
                symbol = (symbol << 1) | bit;
                if (matchBit != bit)
                    break;
            } while (symbol < 0x100);
        }
        while (symbol < 0x100)
            symbol = (symbol << 1) | Bit(probs[symbol]);
        return uint8_t(symbol);
    }

    uint32_t Len(LenProbs& p, unsigned posState)
    {
        if (!Bit(p.choice))
            return Tree(p.low[posState], 3);
        if (!Bit(p.choice2))
            return 8 + Tree(p.mid[posState], 3);
        return 16 + Tree(p.high, 8);
    }

    // Zero-based: 0 is the byte before.
    uint32_t Distance(uint32_t len)
    {
        const uint32_t slot = Tree(slotProbs_[std::min<uint32_t>(len, 3)], 6);
        if (slot < 4)
            return slot;
        // Slot 10 has 4 extra bits and starts at 2 << 4 = 32, so it covers 32 to 47; its tree
        // starts at posProbs_ + 22.
        const unsigned direct = (slot >> 1) - 1;
        uint32_t distance = (2 | (slot & 1)) << direct;
        if (slot < 14)
            return distance + ReverseTree(posProbs_ + distance - slot, direct);
        // From slot 14 on, only the lowest 4 bits have probabilities. Slot 63 with all its bits
        // set gives 0xFFFFFFFF, the end marker.
        distance += Direct(direct - 4) << 4;
        return distance + ReverseTree(alignProbs_, 4);
    }

    // ---- The range coder ----

    uint8_t NextByte()
    {
        if (at_ == have_) {
            overrun_ = true;
            return 0;
        }
        return input_[at_++];
    }

    void Normalize()
    {
        // One byte is enough: probabilities stay within 31 to 2017, so a range of at least 2^24
        // never shrinks below 2^16 in one decision.
        if (range_ < (1u << 24)) {
            range_ <<= 8;
            code_ = (code_ << 8) | NextByte();
        }
    }

    unsigned Bit(Prob& p)
    {
        // p is the chance of a 0 in 2048ths. From 1024, a 0 moves it to 1056 and a 1 to 992.
        const uint32_t bound = (range_ >> 11) * p;
        unsigned bit = 0;
        if (code_ < bound) {
            range_ = bound;
            p = Prob(p + ((2048 - p) >> 5));
        } else {
            range_ -= bound;
            code_ -= bound;
            p = Prob(p - (p >> 5));
            bit = 1;
        }
        Normalize();
        return bit;
    }

    uint32_t Direct(unsigned bits)
    {
        uint32_t result = 0;
        for (; bits > 0; --bits) {
            range_ >>= 1;
            code_ -= range_;
            // t is all ones when the subtraction went below zero: the range is added back and the
            // bit is 0. Otherwise t is 0 and the bit is 1.
            const uint32_t t = 0 - (code_ >> 31);
            code_ += range_ & t;
            Normalize();
            result = (result << 1) + (t + 1);
        }
        return result;
    }

    uint32_t Tree(Prob* probs, unsigned bits)
    {
        // The leading 1 makes m the node's index. Bits 1, 0, 1 take it through 3 and 6 to 13, and
        // 13 - 8 = 5.
        uint32_t m = 1;
        for (unsigned i = 0; i < bits; ++i)
            m = (m << 1) + Bit(probs[m]);
        return m - (1u << bits);
    }

    uint32_t ReverseTree(Prob* probs, unsigned bits)
    {
        // The same walk, but the first bit read is the lowest: 1, 1, 0 gives 3.
        uint32_t m = 1, symbol = 0;
        for (unsigned i = 0; i < bits; ++i) {
            const unsigned bit = Bit(probs[m]);
            m = (m << 1) + bit;
            symbol |= bit << i;
        }
        return symbol;
    }

    // ---- The window ----

    void Put(uint8_t b, uint8_t*& out, size_t& outLeft)
    {
        ring_[ringAt_] = b;
        if (++ringAt_ == ringSize_)
            ringAt_ = 0;
        ++pos_;
        *out++ = b;
        --outLeft;
    }

    // The byte `rep` + 1 back: from the ring, or from the output further back.
    uint8_t Back(uint32_t rep)
    {
        const uint64_t d = uint64_t(rep) + 1;
        // ringAt_ is the next slot to overwrite, so the byte a full ring back is still there:
        // callers fetch before they Put.
        if (d <= ringSize_)
            return ring_[ringAt_ >= d ? ringAt_ - d : ringAt_ + ringSize_ - d];
        return Far(pos_ - d);
    }

    // The output byte at `at`, more than the ring behind, read back a block
    // at a time.
    uint8_t Far(uint64_t at)
    {
        // Unsigned, so a position before the block wraps to a huge number and misses too.
        if (at - farStart_ < farLength_)
            return far_[at - farStart_];
        const uint64_t start = at - at % kFarBlock;
        // Stops where the ring begins, since newer bytes may not be written yet. With pos_
        // 1,000,000 and a ring of 524,288, position 475,700 reads 576 bytes from 475,136.
        const size_t length = size_t(std::min<uint64_t>(kFarBlock, pos_ - ringSize_ - start));
        if (!read_(start, far_, length)) {
            farFailed_ = true;
            return 0;
        }
        farStart_ = start;
        farLength_ = length;
        return far_[at - start];
    }

    const uint64_t expected_;
    const std::unique_ptr<uint8_t[]> ring_;
    const size_t ringSize_;
    const ReadWritten read_;
    size_t ringAt_ = 0;
    uint64_t pos_ = 0; // bytes made
    uint64_t farStart_ = 0;
    size_t farLength_ = 0;
    uint8_t far_[kFarBlock];
    bool farFailed_ = false;

    std::vector<uint8_t> input_;
    size_t at_ = 0, have_ = 0;
    bool started_ = false;
    bool overrun_ = false; // the coder read past the input
    uint32_t range_ = 0xFFFFFFFF, code_ = 0;

    unsigned lc_ = 0, lp_ = 0, pb_ = 0;
    uint32_t dictionary_ = 0;
    unsigned state_ = 0;
    uint32_t rep0_ = 0, rep1_ = 0, rep2_ = 0, rep3_ = 0;
    uint32_t matchLeft_ = 0; // bytes of the match still to copy
    std::vector<Prob> literal_;
    Prob isMatch_[kStates][kMostPosStates];
    Prob isRep_[kStates], isRepG0_[kStates], isRepG1_[kStates], isRepG2_[kStates];
    Prob isRep0Long_[kStates][kMostPosStates];
    Prob slotProbs_[4][64];
    // The last tree, slot 13's, starts at 96 - 13 = 83 and uses up to 31 more: index 114.
    Prob posProbs_[1 + 114];
    Prob alignProbs_[16];
    LenProbs lenProbs_, repLenProbs_;

    void ResetProbs()
    {
        for (Prob* p : {&isMatch_[0][0], &isRep0Long_[0][0]})
            std::fill(p, p + kStates * kMostPosStates, kProbStart);
        for (Prob* p : {isRep_, isRepG0_, isRepG1_, isRepG2_})
            std::fill(p, p + kStates, kProbStart);
        std::fill(&slotProbs_[0][0], &slotProbs_[0][0] + 4 * 64, kProbStart);
        std::fill(posProbs_, posProbs_ + 115, kProbStart);
        std::fill(alignProbs_, alignProbs_ + 16, kProbStart);
    }
};

} // namespace

std::unique_ptr<MethodDecoder> MakeLzmaInFile(uint64_t expectedSize, size_t ring, ReadWritten read)
{
    ring = std::max(ring, kLeastRing);
    // Left unset: the distance checks keep Back to bytes already Put.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[ring]);
    if (!bytes)
        return nullptr;
    return std::make_unique<LzmaInFile>(expectedSize, std::move(bytes), ring, std::move(read));
}

} // namespace unz

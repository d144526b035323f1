#include "deflate64.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace unz {

namespace {

constexpr unsigned kMaxBits = 15;  // the longest code
constexpr unsigned kFastBits = 10; // codes up to this long: one table look-up
constexpr size_t kWindow = size_t(1) << 16;
constexpr size_t kLiteralCodes = 288, kDistanceCodes = 32, kLengthCodes = 19;

// Symbols 257..285: match length base and extra bits; 285 is Deflate64's.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Distance codes 0..31; 30 and 31 reach into the 64 KiB window.
constexpr uint32_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                        49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                        2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block gives the code lengths' code lengths.
constexpr uint8_t kLengthOrder[kLengthCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: the codes of one length are consecutive
// numbers, given to the symbols in their order.  Codes up to kFastBits long
// come from one table look-up, longer ones bit by bit.
class Huffman {
public:
    enum class Lookup { Found, Short, Invalid };

    // False when the lengths over-subscribe the code.  An incomplete code is
    // kept: its unused bit patterns decode as Invalid.
    bool Build(const uint8_t* lengths, size_t n)
    {
        count_.fill(0);
        for (size_t s = 0; s < n; ++s)
            ++count_[lengths[s]];
        count_[0] = 0;
        int left = 1;
        for (unsigned len = 1; len <= kMaxBits; ++len) {
            left = left * 2 - count_[len];
            if (left < 0)
                return false;
        }
        std::array<uint32_t, kMaxBits + 1> next{}, slot{};
        uint32_t code = 0, index = 0;
        for (unsigned len = 1; len <= kMaxBits; ++len) {
            code = (code + count_[len - 1]) << 1;
            next[len] = code;
            slot[len] = index;
            index += count_[len];
        }
        fast_.fill(Fast{});
        for (size_t s = 0; s < n; ++s) {
            const unsigned len = lengths[s];
            if (len == 0)
                continue;
            sorted_[slot[len]++] = uint16_t(s);
            const uint32_t c = next[len]++;
            if (len > kFastBits)
                continue;
            // The stream gives a code's first bit first: the table is indexed
            // by the code's bits reversed, whatever follows it.
            uint32_t reversed = 0;
            for (unsigned b = 0; b < len; ++b)
                reversed |= ((c >> b) & 1) << (len - 1 - b);
            for (uint32_t i = reversed; i < fast_.size(); i += 1u << len)
                fast_[i] = Fast{uint16_t(s), uint8_t(len)};
        }
        return true;
    }

    // Decodes one symbol from the low `available` bits of `bits`, first bit
    // lowest.  Short: the code may need bits that are not there yet.
    Lookup Decode(uint64_t bits, unsigned available, unsigned& symbol, unsigned& used) const
    {
        const Fast f = fast_[bits & (fast_.size() - 1)];
        if (f.length) {
            if (f.length > available)
                return Lookup::Short;
            symbol = f.symbol;
            used = f.length;
            return Lookup::Found;
        }
        uint32_t code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= kMaxBits; ++len) {
            if (len > available)
                return Lookup::Short;
            code |= uint32_t(bits >> (len - 1)) & 1;
            const uint32_t n = count_[len];
            if (code - first < n) {
                symbol = sorted_[index + code - first];
                used = len;
                return Lookup::Found;
            }
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return Lookup::Invalid;
    }

private:
    struct Fast {
        uint16_t symbol = 0;
        uint8_t length = 0; // 0: longer than kFastBits, or no code
    };
    std::array<Fast, size_t(1) << kFastBits> fast_{};
    std::array<uint16_t, kMaxBits + 1> count_{};
    std::array<uint16_t, kLiteralCodes> sorted_{}; // symbols in code order
};

class Deflate64 : public MethodDecoder {
public:
    MethodStep Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        // Every return of Ok leaves either no input or no room: each bit
        // that can be taken is in the bit buffer before a step waits.
        for (;;) {
            Refill(in, inLeft);
            switch (state_) {
            case State::Header:
                if (count_ < 3)
                    return MethodStep::More;
                last_ = Take(1) != 0;
                switch (Take(2)) {
                case 0:
                    Take(count_ % 8); // stored bytes start on a byte boundary
                    state_ = State::StoredSize;
                    break;
                case 1:
                    FixedCodes();
                    state_ = State::Symbol;
                    break;
                case 2: state_ = State::Sizes; break;
                default: return Fail();
                }
                break;
            case State::StoredSize: {
                if (count_ < 32)
                    return MethodStep::More;
                const uint32_t size = Take(16), check = Take(16);
                if (size != (~check & 0xFFFFu))
                    return Fail();
                stored_ = size;
                state_ = State::Stored;
                break;
            }
            case State::Stored:
                // Whole bytes: first those already in the bit buffer.
                while (stored_ && outLeft && count_ >= 8) {
                    Put(uint8_t(Take(8)), out, outLeft);
                    --stored_;
                }
                if (stored_ && outLeft && inLeft && count_ == 0) {
                    const size_t n = std::min({size_t(stored_), outLeft, inLeft});
                    Emit(in, n, out, outLeft);
                    in += n, inLeft -= n, stored_ -= uint32_t(n);
                }
                if (stored_ == 0)
                    state_ = last_ ? State::End : State::Header;
                else if (outLeft == 0 || inLeft == 0)
                    return MethodStep::More;
                break;
            case State::Sizes:
                if (count_ < 14)
                    return MethodStep::More;
                literals_ = 257 + Take(5);
                distances_ = 1 + Take(5);
                lengthCodes_ = 4 + Take(4);
                if (literals_ > 286)
                    return Fail();
                Begin(State::LengthCodes);
                break;
            case State::LengthCodes:
                for (; index_ < lengthCodes_; ++index_) {
                    Refill(in, inLeft);
                    if (count_ < 3)
                        return MethodStep::More;
                    lengths_[kLengthOrder[index_]] = uint8_t(Take(3));
                }
                if (!lengthCode_.Build(lengths_.data(), kLengthCodes))
                    return Fail();
                Begin(State::Lengths);
                break;
            case State::Lengths:
                if (!ReadLengths(in, inLeft))
                    return state_ == State::Error ? MethodStep::Damaged : MethodStep::More;
                break;
            case State::Symbol:
                for (;;) {
                    if (outLeft == 0)
                        return MethodStep::More;
                    Refill(in, inLeft);
                    unsigned symbol = 0, used = 0;
                    const Huffman::Lookup r = literal_.Decode(bits_, count_, symbol, used);
                    if (r != Huffman::Lookup::Found)
                        return r == Huffman::Lookup::Short ? MethodStep::More : Fail();
                    Take(used);
                    if (symbol < 256) {
                        Put(uint8_t(symbol), out, outLeft);
                        continue;
                    }
                    if (symbol == 256) {
                        state_ = last_ ? State::End : State::Header;
                    } else if (symbol <= 285) {
                        length_ = kLengthBase[symbol - 257];
                        extra_ = kLengthExtra[symbol - 257];
                        state_ = State::Length;
                    } else {
                        return Fail();
                    }
                    break;
                }
                break;
            case State::Length:
                if (count_ < extra_)
                    return MethodStep::More;
                length_ += Take(extra_);
                state_ = State::Distance;
                break;
            case State::Distance: {
                unsigned symbol = 0, used = 0;
                const Huffman::Lookup r = distance_.Decode(bits_, count_, symbol, used);
                if (r != Huffman::Lookup::Found)
                    return r == Huffman::Lookup::Short ? MethodStep::More : Fail();
                Take(used);
                back_ = kDistanceBase[symbol];
                extra_ = kDistanceExtra[symbol];
                state_ = State::DistanceExtra;
                break;
            }
            case State::DistanceExtra:
                if (count_ < extra_)
                    return MethodStep::More;
                back_ += Take(extra_);
                if (back_ > total_)
                    return Fail(); // before the first byte
                state_ = State::Copy;
                break;
            case State::Copy: {
                const size_t n = std::min<size_t>(length_, outLeft);
                Copy(n, out);
                out += n, outLeft -= n, length_ -= uint32_t(n);
                if (length_)
                    return MethodStep::More;
                state_ = State::Symbol;
                break;
            }
            case State::End: return MethodStep::End;
            case State::Error: return MethodStep::Damaged;
            }
        }
    }

private:
    enum class State {
        Header,
        StoredSize,
        Stored,
        Sizes,
        LengthCodes,
        Lengths,
        Symbol,
        Length,
        Distance,
        DistanceExtra,
        Copy,
        End,
        Error
    };

    // Takes input into the bit buffer while it has room for a whole byte.
    void Refill(const uint8_t*& in, size_t& inLeft)
    {
        while (count_ <= 56 && inLeft) {
            bits_ |= uint64_t(*in++) << count_;
            count_ += 8;
            --inLeft;
        }
    }

    uint32_t Take(unsigned n)
    {
        const uint32_t v = uint32_t(bits_ & ((uint64_t(1) << n) - 1));
        bits_ >>= n;
        count_ -= n;
        return v;
    }

    void Put(uint8_t b, uint8_t*& out, size_t& outLeft)
    {
        *out++ = b;
        --outLeft;
        window_[total_++ & (kWindow - 1)] = b;
    }

    // Puts out `n` bytes of the match back_ bytes back (back_ <= kWindow).
    void Copy(size_t n, uint8_t* out)
    {
        uint8_t* w = window_.get();
        while (n) {
            const size_t from = size_t((total_ - back_) & (kWindow - 1)), to = size_t(total_ & (kWindow - 1));
            // A piece no longer than the distance reads only bytes already
            // there; one byte back repeats a single byte.
            const size_t piece =
                back_ == 1 ? std::min(n, kWindow - to) : std::min({n, size_t(back_), kWindow - from, kWindow - to});
            if (back_ == 1)
                std::memset(out, w[from], piece);
            else
                std::memcpy(out, w + from, piece);
            std::memcpy(w + to, out, piece);
            out += piece, n -= piece, total_ += piece;
        }
    }

    void Emit(const uint8_t* p, size_t n, uint8_t*& out, size_t& outLeft)
    {
        std::memcpy(out, p, n);
        out += n, outLeft -= n;
        while (n) {
            const size_t at = size_t(total_ & (kWindow - 1));
            const size_t piece = std::min(n, kWindow - at);
            std::memcpy(window_.get() + at, p, piece);
            p += piece, n -= piece, total_ += piece;
        }
    }

    // Starts reading a list of code lengths.
    void Begin(State list)
    {
        lengths_.fill(0);
        index_ = 0;
        state_ = list;
    }

    MethodStep Fail()
    {
        state_ = State::Error;
        return MethodStep::Damaged;
    }

    void FixedCodes()
    {
        std::array<uint8_t, kLiteralCodes> lit{};
        std::fill(lit.begin(), lit.begin() + 144, 8);
        std::fill(lit.begin() + 144, lit.begin() + 256, 9);
        std::fill(lit.begin() + 256, lit.begin() + 280, 7);
        std::fill(lit.begin() + 280, lit.end(), 8);
        std::array<uint8_t, kDistanceCodes> dist;
        dist.fill(5);
        literal_.Build(lit.data(), lit.size()); // both complete: never refused
        distance_.Build(dist.data(), dist.size());
    }

    // The literal/length and distance code lengths of a dynamic block.
    // False when it must wait for input, or failed (state Error).
    bool ReadLengths(const uint8_t*& in, size_t& inLeft)
    {
        const unsigned total = literals_ + distances_;
        while (index_ < total) {
            Refill(in, inLeft);
            unsigned symbol = 0, used = 0;
            const Huffman::Lookup r = lengthCode_.Decode(bits_, count_, symbol, used);
            if (r == Huffman::Lookup::Invalid)
                return Fail(), false;
            // A repeat code and its extra bits are taken together.
            const unsigned extra = symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0;
            if (r == Huffman::Lookup::Short || count_ < used + extra)
                return false;
            Take(used);
            if (symbol < 16) {
                lengths_[index_++] = uint8_t(symbol);
                continue;
            }
            uint8_t value = 0;
            unsigned repeat = 0;
            if (symbol == 16) {
                if (index_ == 0)
                    return Fail(), false;
                value = lengths_[index_ - 1];
                repeat = 3 + Take(2);
            } else {
                repeat = (symbol == 17 ? 3 : 11) + Take(extra);
            }
            if (repeat > total - index_)
                return Fail(), false;
            std::fill_n(lengths_.begin() + index_, repeat, value);
            index_ += repeat;
        }
        if (lengths_[256] == 0 || !literal_.Build(lengths_.data(), literals_) ||
            !distance_.Build(lengths_.data() + literals_, distances_))
            return Fail(), false;
        state_ = State::Symbol;
        return true;
    }

    State state_ = State::Header;
    uint64_t bits_ = 0;   // input bits not yet used, the next one lowest
    unsigned count_ = 0;  // how many
    bool last_ = false;   // the block being read is the stream's last
    uint32_t stored_ = 0; // bytes left in a stored block
    unsigned literals_ = 0, distances_ = 0, lengthCodes_ = 0, index_ = 0;
    std::array<uint8_t, kLiteralCodes + kDistanceCodes> lengths_{};
    Huffman lengthCode_, literal_, distance_;
    uint32_t length_ = 0, back_ = 0; // the match being read or copied
    unsigned extra_ = 0;
    uint64_t total_ = 0; // bytes put out so far
    std::unique_ptr<uint8_t[]> window_ = std::make_unique<uint8_t[]>(kWindow);
};

} // namespace

std::unique_ptr<MethodDecoder> MakeDeflate64()
{
    return std::make_unique<Deflate64>();
}

} // namespace unz

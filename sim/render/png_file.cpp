#include "sim/render/png_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>
#include <vector>

namespace {

// ---- checksums

// CRC-32 as PNG's chunks use it, eight bytes a step (slicing by 8).
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeCrcTables() {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
        for (std::size_t t = 1; t < 8; ++t) tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
    }
    return tables;
}
constexpr auto kCrcTables = makeCrcTables();

std::uint32_t crc32(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    while (size >= 8) {
        const std::uint32_t low = crc ^ (std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                         std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
        crc = kCrcTables[7][low & 0xFF] ^ kCrcTables[6][(low >> 8) & 0xFF] ^ kCrcTables[5][(low >> 16) & 0xFF] ^
              kCrcTables[4][low >> 24] ^ kCrcTables[3][data[4]] ^ kCrcTables[2][data[5]] ^ kCrcTables[1][data[6]] ^
              kCrcTables[0][data[7]];
        data += 8;
        size -= 8;
    }
    while (size-- > 0) crc = kCrcTables[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Adler-32 of the zlib stream's bytes, kept up as they are tokenised: a run of
// one byte is added in closed form, so the long runs of a filtered picture
// cost as little here as in the stream.
class Adler32 {
public:
    void add(const unsigned char* data, std::size_t size) {
        std::size_t i = 0;
        // Four bytes a step: b takes a four times and the bytes by their distance from the end.
        for (; i + 4 <= size; i += 4) {
            b_ += 4 * a_ + 4u * data[i] + 3u * data[i + 1] + 2u * data[i + 2] + data[i + 3];
            a_ += std::uint64_t{data[i]} + data[i + 1] + data[i + 2] + data[i + 3];
        }
        for (; i < size; ++i) {
            a_ += data[i];
            b_ += a_;
        }
        pending_ += size;
        if (pending_ >= kReduceEvery) reduce();
    }
    void addByte(unsigned value) {
        a_ += value;
        b_ += a_;
        if (++pending_ >= kReduceEvery) reduce();
    }
    // `count` bytes of `value`: a grows by count * value, b by count * a plus value * (1 + 2 + ... + count).
    void addRun(unsigned value, std::size_t count) {
        b_ += count * a_ + value * (count * (count + 1) / 2);
        a_ += count * value;
        pending_ += count;
        if (pending_ >= kReduceEvery) reduce();
    }
    // `count` bytes that repeat the `period` bytes at `pattern` (a match no
    // farther back than it is long, as a pixel's colour repeated): each of the
    // period's bytes is an arithmetic series of positions, added in closed form.
    void addPeriodic(const unsigned char* pattern, std::size_t period, std::size_t count) {
        std::uint64_t sum = 0;
        std::uint64_t weighted = 0;  // each byte by its distance from the end, count - k
        for (std::size_t j = 0; j < period && j < count; ++j) {
            const std::uint64_t times = (count - j + period - 1) / period;
            sum += times * pattern[j];
            weighted += pattern[j] * (times * (count - j) - period * (times * (times - 1) / 2));
        }
        b_ += count * a_ + weighted;
        a_ += sum;
        pending_ += count;
        if (pending_ >= kReduceEvery) reduce();
    }
    std::uint32_t value() {
        reduce();
        return static_cast<std::uint32_t>(b_ << 16 | a_);
    }

private:
    static constexpr std::uint64_t kModulus = 65521;
    // Far below where b (about bytes squared times 255) would leave 64 bits.
    static constexpr std::size_t kReduceEvery = 1 << 16;
    void reduce() {
        a_ %= kModulus;
        b_ %= kModulus;
        pending_ = 0;
    }
    std::uint64_t a_ = 1;
    std::uint64_t b_ = 0;
    std::size_t pending_ = 0;
};

// ---- deflate's alphabets

constexpr int kEndOfBlock = 256;
constexpr int kLiteralLengthSymbols = 286;
constexpr int kDistanceSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kLongestMatch = 258;
constexpr int kFarthestMatch = 32768;

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                             33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's lengths are sent.
constexpr std::uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// The length symbol (0..28, less 257) of each match length.
constexpr std::array<std::uint8_t, kLongestMatch + 1> makeLengthSymbols() {
    std::array<std::uint8_t, kLongestMatch + 1> symbols{};
    for (int symbol = 0; symbol < 29; ++symbol) {
        const int last = symbol == 28 ? kLongestMatch : kLengthBase[symbol + 1] - 1;
        for (int length = kLengthBase[symbol]; length <= last; ++length) symbols[length] = static_cast<std::uint8_t>(symbol);
    }
    symbols[kLongestMatch] = 28;  // 258 has a symbol of its own (227 + 31 would be its other spelling)
    return symbols;
}
constexpr auto kLengthSymbols = makeLengthSymbols();

// The distance symbol of each distance, as zlib finds it: distances to 256
// one by one, farther ones by 128s (no symbol's range starts within a 128 there).
constexpr std::array<std::uint8_t, 512> makeDistanceSymbols() {
    std::array<std::uint8_t, 512> symbols{};
    for (int symbol = 0; symbol < kDistanceSymbols; ++symbol) {
        const int last = symbol + 1 < kDistanceSymbols ? kDistanceBase[symbol + 1] - 1 : kFarthestMatch;
        for (int distance = kDistanceBase[symbol]; distance <= last; ++distance) {
            const int slot = distance <= 256 ? distance - 1 : 256 + ((distance - 1) >> 7);
            symbols[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(symbol);
        }
    }
    return symbols;
}
constexpr auto kDistanceSymbolTable = makeDistanceSymbols();

int distanceSymbol(int distance) {
    return kDistanceSymbolTable[static_cast<std::size_t>(distance <= 256 ? distance - 1 : 256 + ((distance - 1) >> 7))];
}

// What the stream says, in order: a literal byte, or a match (length and distance).
struct Token {
    std::uint16_t length;    // 0 for a literal
    std::uint16_t distance;  // or the literal's byte
};

// ---- Huffman codes

// Code lengths, at most `longest` bits, for symbols used `frequencies` times:
// a Huffman tree's depths, then the deepest folded up as zlib and miniz do.
// At least two symbols get a code, so that every code is complete.
std::vector<std::uint8_t> codeLengths(std::vector<std::uint32_t> frequencies, int longest) {
    const std::size_t count = frequencies.size();
    std::vector<std::uint8_t> lengths(count, 0);
    int used = 0;
    for (std::uint32_t frequency : frequencies) used += frequency > 0 ? 1 : 0;
    for (std::size_t s = 0; s < count && used < 2; ++s) {
        if (frequencies[s] == 0) {
            frequencies[s] = 1;
            ++used;
        }
    }
    // The tree: leaves first, then each join; a node's depth is its parent's plus one.
    struct Node {
        std::uint64_t weight;
        int parent;
    };
    std::vector<Node> nodes;
    std::vector<int> symbolOf;
    for (std::size_t s = 0; s < count; ++s) {
        if (frequencies[s] > 0) {
            nodes.push_back({frequencies[s], -1});
            symbolOf.push_back(static_cast<int>(s));
        }
    }
    const int leaves = static_cast<int>(nodes.size());
    // Weight, then index: ties break the same way everywhere, and so do the bytes.
    auto heavier = [&](int x, int y) {
        return nodes[x].weight != nodes[y].weight ? nodes[x].weight > nodes[y].weight : x > y;
    };
    std::vector<int> heap;
    for (int i = 0; i < leaves; ++i) heap.push_back(i);
    std::make_heap(heap.begin(), heap.end(), heavier);
    while (heap.size() > 1) {
        std::pop_heap(heap.begin(), heap.end(), heavier);
        const int x = heap.back();
        heap.pop_back();
        std::pop_heap(heap.begin(), heap.end(), heavier);
        const int y = heap.back();
        heap.pop_back();
        nodes.push_back({nodes[x].weight + nodes[y].weight, -1});
        const int joined = static_cast<int>(nodes.size()) - 1;
        nodes[x].parent = joined;
        nodes[y].parent = joined;
        heap.push_back(joined);
        std::push_heap(heap.begin(), heap.end(), heavier);
    }
    std::vector<int> depth(nodes.size(), 0);
    for (int i = static_cast<int>(nodes.size()) - 2; i >= 0; --i) depth[i] = depth[nodes[i].parent] + 1;

    // How many codes of each length, the deepest brought up to `longest`, then
    // the code made whole again by lengthening the longest codes that are shorter.
    std::vector<int> perLength(64, 0);
    for (int i = 0; i < leaves; ++i) ++perLength[std::min(depth[i], longest)];
    std::uint64_t kraft = 0;
    for (int length = 1; length <= longest; ++length) kraft += std::uint64_t(perLength[length]) << (longest - length);
    while (kraft > (std::uint64_t{1} << longest)) {
        --perLength[longest];
        for (int length = longest - 1; length > 0; --length) {
            if (perLength[length] > 0) {
                --perLength[length];
                perLength[length + 1] += 2;
                break;
            }
        }
        --kraft;
    }
    // The most frequent symbols take the shortest codes.
    std::vector<int> order(static_cast<std::size_t>(leaves));
    for (int i = 0; i < leaves; ++i) order[static_cast<std::size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        return nodes[x].weight != nodes[y].weight ? nodes[x].weight > nodes[y].weight : x < y;
    });
    std::size_t next = 0;
    for (int length = 1; length <= longest; ++length) {
        for (int n = 0; n < perLength[length]; ++n) lengths[symbolOf[order[next++]]] = static_cast<std::uint8_t>(length);
    }
    return lengths;
}

// A canonical code from its lengths, each code's bits reversed: deflate sends codes from their first bit.
struct Code {
    std::vector<std::uint16_t> bits;
    std::vector<std::uint8_t> lengths;
};

Code canonicalCode(const std::vector<std::uint8_t>& lengths) {
    Code code{std::vector<std::uint16_t>(lengths.size(), 0), lengths};
    int perLength[16] = {};
    for (std::uint8_t length : lengths) ++perLength[length];
    perLength[0] = 0;
    int nextCode[16] = {};
    for (int length = 1, value = 0; length < 16; ++length) {
        value = (value + perLength[length - 1]) << 1;
        nextCode[length] = value;
    }
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int length = lengths[s];
        if (length == 0) continue;
        const int value = nextCode[length]++;
        int reversed = 0;
        for (int b = 0; b < length; ++b) reversed |= ((value >> b) & 1) << (length - 1 - b);
        code.bits[s] = static_cast<std::uint16_t>(reversed);
    }
    return code;
}

// ---- bits out

class BitWriter {
public:
    explicit BitWriter(unsigned char* out) : out_(out) {}
    void put(std::uint32_t bits, int count) {
        pending_ |= std::uint64_t{bits} << filled_;
        filled_ += count;
        if (filled_ >= 32) {
            for (int i = 0; i < 4; ++i) *out_++ = static_cast<unsigned char>(pending_ >> (8 * i));
            pending_ >>= 32;
            filled_ -= 32;
        }
    }
    // Pads the last byte with zeros; where the bytes end.
    unsigned char* finish() {
        while (filled_ > 0) {
            *out_++ = static_cast<unsigned char>(pending_);
            pending_ >>= 8;
            filled_ -= 8;
        }
        return out_;
    }

private:
    unsigned char* out_;
    std::uint64_t pending_ = 0;
    int filled_ = 0;
};

// ---- the picture's rows as PNG filters them

// One row's pixels less those above (`above` is unused for the first row,
// whose above is zeros), with `Channels` bytes of each pixel kept. Made once
// for each case, so that the loop asks nothing but its pixels.
template <int Channels, bool First>
void filterRow(const unsigned char* row, const unsigned char* above, int width, unsigned char* out) {
    static const unsigned char kZeros[16] = {};
    // Four pixels a step: sixteen bytes less those above them, in a loop
    // the compiler turns into one vector subtraction; RGB keeps the first
    // three bytes of each pixel.
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const unsigned char* p = row + 4 * x;
        const unsigned char* q = First ? kZeros : above + 4 * x;
        unsigned char d[16];
        for (int k = 0; k < 16; ++k) d[k] = static_cast<unsigned char>(p[k] - q[k]);
        if constexpr (Channels == 4) {
            std::memcpy(out, d, 16);
            out += 16;
            continue;
        } else if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t low = 0;
            std::uint64_t high = 0;
            std::memcpy(&low, d, 8);
            std::memcpy(&high, d + 8, 8);
            low = (low & 0xFFFFFFu) | ((low >> 8) & 0xFFFFFF000000u);
            high = (high & 0xFFFFFFu) | ((high >> 8) & 0xFFFFFF000000u);
            // Each store runs two bytes past its six: the next one, or the row's slack, takes them.
            std::memcpy(out, &low, 8);
            std::memcpy(out + 6, &high, 8);
        } else {
            for (int k = 0; k < 4; ++k) std::memcpy(out + 3 * k, d + 4 * k, 3);
        }
        out += 12;
    }
    for (; x < width; ++x) {
        const unsigned char* p = row + 4 * x;
        const unsigned char* q = First ? kZeros : above + 4 * x;
        for (int c = 0; c < Channels; ++c) *out++ = static_cast<unsigned char>(p[c] - q[c]);
    }
}

// Every row with filter type 2 ("Up"): each byte less the one above it (the
// first row's above is zeros). A row that is the one above again is all zeros
// without looking at its pixels one by one.
void filterRows(int width, int firstRow, int endRow, const unsigned char* rgba, int rowBytes, int channels,
                unsigned char* filtered) {
    const std::size_t stride = 1 + static_cast<std::size_t>(width) * channels;
    for (int y = firstRow; y < endRow; ++y) {
        unsigned char* out = filtered + stride * static_cast<std::size_t>(y);
        const unsigned char* row = rgba + static_cast<std::ptrdiff_t>(y) * rowBytes;
        *out++ = 2;
        if (y == 0) {
            (channels == 4 ? filterRow<4, true> : filterRow<3, true>)(row, nullptr, width, out);
            continue;
        }
        const unsigned char* above = row - rowBytes;
        if (std::memcmp(row, above, static_cast<std::size_t>(width) * 4) == 0) {
            std::memset(out, 0, stride - 1);
            continue;
        }
        (channels == 4 ? filterRow<4, false> : filterRow<3, false>)(row, above, width, out);
    }
}

// How many bytes from `here` repeat those `distance` before, up to `limit`.
std::size_t matchLength(const unsigned char* here, std::size_t distance, std::size_t limit) {
    const unsigned char* there = here - distance;
    std::size_t length = 0;
    // Thirty-two bytes a step while they all match (a run), then eight.
    while (length + 32 <= limit) {
        std::uint64_t a[4];
        std::uint64_t b[4];
        std::memcpy(a, here + length, 32);
        std::memcpy(b, there + length, 32);
        if (((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) != 0) break;
        length += 32;
    }
    while (length + 8 <= limit) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, here + length, 8);
        std::memcpy(&b, there + length, 8);
        if (a != b) {
            // The first differing byte in memory order, whatever the machine's byte order.
            while (here[length] == there[length]) ++length;
            return length;
        }
        length += 8;
    }
    while (length < limit && here[length] == there[length]) ++length;
    return length;
}

// The filtered bytes as literals and matches, and the Adler-32 of the bytes.
// Matches are looked for first where a picture repeats itself: the byte
// before (runs), the pixel before (flat colour in a row that differs from the
// one above) and the row above (rows that differ alike); where none of those
// goes far, at the last place the next four bytes were seen (text: the same
// letters again), as zlib's fastest level looks.
struct Tokens {
    std::vector<Token> tokens;
    std::vector<std::uint32_t> lastSeen;  // by a hash of four bytes, where they were last
    std::uint32_t adler = 0;
};

constexpr int kHashBits = 15;
// A match at most this far back (a pixel's bytes) is summed for Adler-32 as a
// repeating pattern rather than byte by byte.
constexpr std::size_t kPeriodicUpTo = 4;
// A match this long is taken without looking any further.
constexpr std::size_t kLongEnough = 32;

std::uint32_t hashOf(const unsigned char* bytes) {
    std::uint32_t four = 0;
    std::memcpy(&four, bytes, 4);
    return (four * 2654435761u) >> (32 - kHashBits);
}

class Tokenizer {
public:
    Tokenizer(const unsigned char* data, std::size_t size, std::size_t pixelBytes, std::size_t stride, Tokens& out)
        : data_(data), size_(size), distances_{1, pixelBytes, stride},
          candidates_(stride <= static_cast<std::size_t>(kFarthestMatch) ? 3 : 2), out_(out) {
        out.tokens.clear();
        out.lastSeen.assign(std::size_t{1} << kHashBits, 0);
    }

    // Takes the bytes from where it stopped up to `end` (a match may reach
    // kLongestMatch past it, up to the end of the bytes filtered so far).
    void run(std::size_t end) {
        const unsigned char* data = data_;
        std::size_t i = next_;
        while (i < end) {
            const std::size_t limit = std::min<std::size_t>(kLongestMatch, size_ - i);
            std::size_t bestLength = 0;
            std::size_t bestDistance = 0;
            const auto consider = [&](std::size_t distance) {
                // Only a longer match counts: its byte just past the best so far is looked at first.
                if (distance > i || data[i + bestLength] != data[i + bestLength - distance] ||
                    data[i] != data[i - distance]) {
                    return;
                }
                const std::size_t length = matchLength(&data[i], distance, limit);
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
            };
            // Written out rather than looped over: most bytes are literals or
            // runs, and each costs only the tests it needs.
            consider(1);
            if (bestLength < limit) consider(distances_[1]);
            if (bestLength < limit && candidates_ == 3) consider(distances_[2]);
            if (bestLength < kLongEnough && i + 4 <= size_) {
                std::uint32_t& seen = out_.lastSeen[hashOf(&data[i])];
                const std::size_t at = seen;
                seen = static_cast<std::uint32_t>(i);
                const std::size_t distance = i - at;
                if (at < i && distance <= static_cast<std::size_t>(kFarthestMatch) &&
                    data[i + bestLength] == data[at + bestLength] && data[i] == data[at]) {
                    const std::size_t length = matchLength(&data[i], distance, limit);
                    if (length > bestLength) {
                        bestLength = length;
                        bestDistance = distance;
                    }
                }
            }
            if (bestLength >= 3) {
                out_.tokens.push_back({static_cast<std::uint16_t>(bestLength), static_cast<std::uint16_t>(bestDistance)});
                if (bestDistance == 1) {
                    adler_.addRun(data[i - 1], bestLength);
                } else if (bestDistance <= kPeriodicUpTo) {
                    adler_.addPeriodic(&data[i - bestDistance], bestDistance, bestLength);
                } else {
                    adler_.add(&data[i], bestLength);
                }
                i += bestLength;
            } else {
                out_.tokens.push_back({0, data[i]});
                adler_.addByte(data[i]);
                ++i;
            }
        }
        next_ = i;
        if (next_ >= size_) out_.adler = adler_.value();
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t distances_[3];
    int candidates_;
    Tokens& out_;
    Adler32 adler_;
    std::size_t next_ = 0;
};

// The tokens as one deflate block with codes fitted to them; its bytes are
// appended to `out`.
void deflateBlock(const std::vector<Token>& tokens, std::string& out) {
    std::vector<std::uint32_t> literalFrequencies(kLiteralLengthSymbols, 0);
    std::vector<std::uint32_t> distanceFrequencies(kDistanceSymbols, 0);
    std::uint64_t extraBits = 0;
    for (const Token& token : tokens) {
        if (token.length == 0) {
            ++literalFrequencies[token.distance];
            continue;
        }
        const int lengthSymbol = kLengthSymbols[token.length];
        const int distance = distanceSymbol(token.distance);
        ++literalFrequencies[257 + lengthSymbol];
        ++distanceFrequencies[distance];
        extraBits += kLengthExtra[lengthSymbol] + kDistanceExtra[distance];
    }
    literalFrequencies[kEndOfBlock] = 1;
    const Code literals = canonicalCode(codeLengths(literalFrequencies, 15));
    const Code distances = canonicalCode(codeLengths(distanceFrequencies, 15));

    // The two codes' lengths, sent as one sequence shortened by runs.
    int literalCount = kLiteralLengthSymbols;
    while (literalCount > 257 && literals.lengths[literalCount - 1] == 0) --literalCount;
    int distanceCount = kDistanceSymbols;
    while (distanceCount > 1 && distances.lengths[distanceCount - 1] == 0) --distanceCount;
    std::vector<std::uint8_t> sequence(literals.lengths.begin(), literals.lengths.begin() + literalCount);
    sequence.insert(sequence.end(), distances.lengths.begin(), distances.lengths.begin() + distanceCount);
    struct LengthToken {
        std::uint8_t symbol;  // 0..15 a length, 16 repeat the last, 17 and 18 runs of zeros
        std::uint8_t extra;
    };
    std::vector<LengthToken> lengthTokens;
    for (std::size_t i = 0; i < sequence.size();) {
        const std::uint8_t length = sequence[i];
        std::size_t run = 1;
        while (i + run < sequence.size() && sequence[i + run] == length) ++run;
        std::size_t left = run;
        if (length == 0) {
            while (left >= 11) {
                const std::size_t n = std::min<std::size_t>(left, 138);
                lengthTokens.push_back({18, static_cast<std::uint8_t>(n - 11)});
                left -= n;
            }
            if (left >= 3) {
                lengthTokens.push_back({17, static_cast<std::uint8_t>(left - 3)});
                left = 0;
            }
        } else {
            lengthTokens.push_back({length, 0});
            --left;
            while (left >= 3) {
                const std::size_t n = std::min<std::size_t>(left, 6);
                lengthTokens.push_back({16, static_cast<std::uint8_t>(n - 3)});
                left -= n;
            }
        }
        for (; left > 0; --left) lengthTokens.push_back({length, 0});
        i += run;
    }
    std::vector<std::uint32_t> lengthFrequencies(kCodeLengthSymbols, 0);
    for (const LengthToken& token : lengthTokens) ++lengthFrequencies[token.symbol];
    const Code lengthCode = canonicalCode(codeLengths(lengthFrequencies, 7));
    int lengthCodeCount = kCodeLengthSymbols;
    while (lengthCodeCount > 4 && lengthCode.lengths[kCodeLengthOrder[lengthCodeCount - 1]] == 0) --lengthCodeCount;

    // The block's size is known to the bit before it is written.
    std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(lengthCodeCount) + extraBits;
    for (const LengthToken& token : lengthTokens) {
        bits += lengthCode.lengths[token.symbol] + (token.symbol == 16 ? 2 : token.symbol == 17 ? 3 : token.symbol == 18 ? 7 : 0);
    }
    for (int s = 0; s < kLiteralLengthSymbols; ++s) bits += std::uint64_t{literalFrequencies[s]} * literals.lengths[s];
    for (int s = 0; s < kDistanceSymbols; ++s) bits += std::uint64_t{distanceFrequencies[s]} * distances.lengths[s];
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>((bits + 7) / 8) + 8);  // room for the writer's last whole word

    BitWriter writer(reinterpret_cast<unsigned char*>(out.data() + start));
    writer.put(1, 1);  // the last block
    writer.put(2, 2);  // codes of its own
    writer.put(static_cast<std::uint32_t>(literalCount - 257), 5);
    writer.put(static_cast<std::uint32_t>(distanceCount - 1), 5);
    writer.put(static_cast<std::uint32_t>(lengthCodeCount - 4), 4);
    for (int i = 0; i < lengthCodeCount; ++i) writer.put(lengthCode.lengths[kCodeLengthOrder[i]], 3);
    for (const LengthToken& token : lengthTokens) {
        writer.put(lengthCode.bits[token.symbol], lengthCode.lengths[token.symbol]);
        if (token.symbol == 16) writer.put(token.extra, 2);
        if (token.symbol == 17) writer.put(token.extra, 3);
        if (token.symbol == 18) writer.put(token.extra, 7);
    }
    for (const Token& token : tokens) {
        if (token.length == 0) {
            writer.put(literals.bits[token.distance], literals.lengths[token.distance]);
            continue;
        }
        const int lengthSymbol = kLengthSymbols[token.length];
        writer.put(literals.bits[257 + lengthSymbol], literals.lengths[257 + lengthSymbol]);
        writer.put(token.length - kLengthBase[lengthSymbol], kLengthExtra[lengthSymbol]);
        const int distance = distanceSymbol(token.distance);
        writer.put(distances.bits[distance], distances.lengths[distance]);
        writer.put(token.distance - kDistanceBase[distance], kDistanceExtra[distance]);
    }
    writer.put(literals.bits[kEndOfBlock], literals.lengths[kEndOfBlock]);
    const unsigned char* end = writer.finish();
    out.resize(static_cast<std::size_t>(end - reinterpret_cast<const unsigned char*>(out.data())));
}

// ---- the file's chunks

void putBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Closes the chunk that starts at `start` (its length field) in `out`: its length, then its CRC.
void endChunk(std::string& out, std::size_t start) {
    const auto length = static_cast<std::uint32_t>(out.size() - start - 8);
    for (int i = 0; i < 4; ++i) out[start + i] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
    putBigEndian(out, crc32(reinterpret_cast<const unsigned char*>(out.data()) + start + 4, out.size() - start - 4));
}

std::size_t beginChunk(std::string& out, const char* type) {
    const std::size_t start = out.size();
    out.append(4, '\0');
    out.append(type, 4);
    return start;
}

}  // namespace

std::string encodePng(int width, int height, const unsigned char* rgba, int rowBytes, PngAlpha alpha) {
    if (width <= 0 || height <= 0 || rgba == nullptr ||
        static_cast<long long>(rowBytes) < static_cast<long long>(width) * 4) {
        return {};
    }
    const int channels = alpha == PngAlpha::Opaque ? 3 : 4;
    const std::size_t stride = 1 + static_cast<std::size_t>(width) * channels;
    // Kept between pictures: a second screenshot touches no new memory.
    // Not zeroed when made: the filter writes every byte before it is read.
    thread_local std::unique_ptr<unsigned char[]> filteredBytes;
    thread_local std::size_t filteredCapacity = 0;
    thread_local Tokens tokens;
    const std::size_t size = stride * static_cast<std::size_t>(height);
    if (filteredCapacity < size + 8) {  // the filter's last word may pass the last pixel
        filteredBytes.reset();
        filteredBytes.reset(new unsigned char[size + 8]);
        filteredCapacity = size + 8;
    }
    unsigned char* const filtered = filteredBytes.get();
    // Rows are filtered and tokenised a few at a time, while they are still in the cache.
    const int rowsAtOnce = static_cast<int>(std::max<std::size_t>(1, (std::size_t{128} << 10) / stride));
    Tokenizer tokenizer(filtered, size, static_cast<std::size_t>(channels), stride, tokens);
    for (int y = 0; y < height; y += rowsAtOnce) {
        const int end = std::min(height, y + rowsAtOnce);
        filterRows(width, y, end, rgba, rowBytes, channels, filtered);
        const std::size_t filteredEnd = stride * static_cast<std::size_t>(end);
        tokenizer.run(end == height ? size : filteredEnd - std::min<std::size_t>(filteredEnd, kLongestMatch + 4));
    }

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::size_t chunk = beginChunk(png, "IHDR");
    putBigEndian(png, static_cast<std::uint32_t>(width));
    putBigEndian(png, static_cast<std::uint32_t>(height));
    png.push_back(8);                               // bits a channel
    png.push_back(channels == 3 ? 2 : 6);           // RGB or RGBA
    png.append(3, '\0');                            // deflate, adaptive filters, not interlaced
    endChunk(png, chunk);
    chunk = beginChunk(png, "IDAT");
    png.push_back(0x78);  // deflate with a 32 KiB window
    png.push_back(0x01);  // no dictionary; the check bits make 0x7801 a multiple of 31
    deflateBlock(tokens.tokens, png);
    putBigEndian(png, tokens.adler);
    endChunk(png, chunk);
    endChunk(png, beginChunk(png, "IEND"));
    // A picture of a hundred megapixels of noise would leave that much behind.
    if (filteredCapacity > (std::size_t{64} << 20)) {
        filteredBytes.reset();
        filteredCapacity = 0;
        tokens.tokens = {};
    }
    return png;
}

namespace {

// A new file beside `path`, made for this write alone (never one that stands
// there, nor through a link); null when none can be made, errno saying why.
std::FILE* createTemporary(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    static const unsigned long long unique = std::random_device{}() ^ (std::uint64_t{std::random_device{}()} << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(unique) + "-" + std::to_string(counter++);
        // "x": created here and now, or not at all (O_EXCL: a link standing at the name is not followed).
        std::FILE* file = std::fopen(temporary.c_str(), "wbx");
        if (file != nullptr || errno != EEXIST) return file;
    }
    errno = EEXIST;
    return nullptr;
}

}  // namespace

std::string writePngFile(const std::string& path, int width, int height, const unsigned char* rgba, int rowBytes,
                         PngAlpha alpha) {
    const std::string png = encodePng(width, height, rgba, rowBytes, alpha);
    if (png.empty()) {
        return "empty picture";
    }
    std::string temporary;
    std::FILE* file = createTemporary(path, temporary);
    if (file == nullptr) {
        return "could not write " + path + ": " + std::strerror(errno);
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size() && std::fflush(file) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    std::error_code error;
    if (!written || !closed) {
        std::filesystem::remove(temporary, error);
        return "could not write " + path + ": " + std::strerror(writeError);
    }
    // A rename replaces what stands at `path`, a link itself rather than what it points to.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return "could not write " + path + ": " + error.message();
    }
    return {};
}

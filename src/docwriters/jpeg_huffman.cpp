#include "docwriters/jpeg_huffman.h"

namespace jpeg {

HuffmanTable BuildHuffmanLengths(SymbolCounts& counts) {
    constexpr int kSymbols = 257;
    std::array<int, kSymbols> codeSize{};
    std::array<int, kSymbols> others;
    others.fill(-1);

    // The reserved symbol keeps every real symbol off the all-ones code.
    counts[256] = 1;

    for (;;) {
        // V1: smallest non-zero count, the larger symbol on ties; V2: the next.
        int c1 = -1;
        std::int64_t v = INT64_MAX;
        for (int i = 0; i < kSymbols; ++i) {
            if (counts[static_cast<std::size_t>(i)] && counts[static_cast<std::size_t>(i)] <= v) {
                v = counts[static_cast<std::size_t>(i)];
                c1 = i;
            }
        }
        int c2 = -1;
        v = INT64_MAX;
        for (int i = 0; i < kSymbols; ++i) {
            if (counts[static_cast<std::size_t>(i)] && counts[static_cast<std::size_t>(i)] <= v && i != c1) {
                v = counts[static_cast<std::size_t>(i)];
                c2 = i;
            }
        }
        if (c2 < 0) {
            if (c1 >= 0) counts[static_cast<std::size_t>(c1)] = 0;
            break;
        }
        counts[static_cast<std::size_t>(c1)] += counts[static_cast<std::size_t>(c2)];
        counts[static_cast<std::size_t>(c2)] = 0;

        ++codeSize[static_cast<std::size_t>(c1)];
        while (others[static_cast<std::size_t>(c1)] >= 0) {
            c1 = others[static_cast<std::size_t>(c1)];
            ++codeSize[static_cast<std::size_t>(c1)];
        }
        others[static_cast<std::size_t>(c1)] = c2;
        ++codeSize[static_cast<std::size_t>(c2)];
        while (others[static_cast<std::size_t>(c2)] >= 0) {
            c2 = others[static_cast<std::size_t>(c2)];
            ++codeSize[static_cast<std::size_t>(c2)];
        }
    }

    // Symbols per code size; a chain of 257 symbols is at most 256 long.
    std::array<int, 257> bits{};
    for (int i = 0; i < kSymbols; ++i) {
        if (codeSize[static_cast<std::size_t>(i)])
            ++bits[static_cast<std::size_t>(codeSize[static_cast<std::size_t>(i)])];
    }

    // Move symbols from sizes above 16 into shorter ones, keeping the code
    // prefix-free: two leaves of size i become one of size i - 1, and a leaf
    // of the longest shorter size j splits into two of size j + 1.
    for (int i = 256; i > 16; --i) {
        while (bits[static_cast<std::size_t>(i)] > 0) {
            int j = i - 2;
            while (bits[static_cast<std::size_t>(j)] == 0) --j;
            bits[static_cast<std::size_t>(i)] -= 2;
            bits[static_cast<std::size_t>(i - 1)] += 1;
            bits[static_cast<std::size_t>(j + 1)] += 2;
            bits[static_cast<std::size_t>(j)] -= 1;
        }
    }
    // Take out the reserved symbol: one code of the longest size in use.
    int longest = 16;
    while (longest > 0 && bits[static_cast<std::size_t>(longest)] == 0) --longest;
    if (longest > 0) --bits[static_cast<std::size_t>(longest)];

    HuffmanTable table;
    for (int len = 1; len <= 16; ++len)
        table.Bits[static_cast<std::size_t>(len - 1)] = static_cast<std::uint8_t>(bits[static_cast<std::size_t>(len)]);
    for (int len = 1; len <= 256; ++len) {
        for (int s = 0; s < 256; ++s) {
            if (codeSize[static_cast<std::size_t>(s)] == len) table.Symbols.push_back(static_cast<std::uint8_t>(s));
        }
    }
    return table;
}

bool BuildHuffmanCodes(HuffmanTable& table, int highestSymbol) {
    table.Code.fill(0);
    table.Length.fill(0);
    std::size_t total = 0;
    for (const auto b : table.Bits) total += b;
    if (total == 0 || total > 256 || total > table.Symbols.size()) return false;

    std::uint32_t code = 0;
    std::size_t k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < table.Bits[static_cast<std::size_t>(len - 1)]; ++i) {
            const int symbol = table.Symbols[k++];
            if (symbol > highestSymbol || table.Length[static_cast<std::size_t>(symbol)] != 0) return false;
            table.Code[static_cast<std::size_t>(symbol)] = static_cast<std::uint16_t>(code);
            table.Length[static_cast<std::size_t>(symbol)] = static_cast<std::uint8_t>(len);
            ++code;
        }
        if (code >= (1u << len)) return false;
        code <<= 1;
    }
    return true;
}

}  // namespace jpeg

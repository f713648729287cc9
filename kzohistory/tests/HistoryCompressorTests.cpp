/*
 * Checks that a payload compressed in pieces, on one or several threads, still forms a single zlib
 * stream that a plain uncompress call restores. Compress takes the raw bytes and a size limit and
 * returns an empty optional when the result would exceed it.
 */
#include "kzohistory/HistoryCompressor.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A scan-like payload: slow ramps with noise in the low bits.
std::vector<uint8_t> CompressorPayload(size_t nBytes)
{
    // The generator starts from a fixed value, so a size gives the same bytes on each run. Every
    // fourth byte gets noise of 0 to 7.
    std::vector<uint8_t> bytes(nBytes);
    uint32_t noise = 99;
    for (size_t i = 0; i < nBytes; ++i) {
        noise = noise * 1664525u + 1013904223u;
        bytes[i] = static_cast<uint8_t>((i / 64) % 251 + (i % 4 == 0 ? noise >> 29 : 0));
    }
    return bytes;
}

std::vector<uint8_t> Inflated(const std::vector<uint8_t>& stored, size_t nRaw)
{
    // The spare byte lets a stream that yields one byte too many show up as a wrong length.
    std::vector<uint8_t> raw(nRaw + 1);
    uLongf length = static_cast<uLongf>(raw.size());
    EXPECT_EQ(::uncompress(raw.data(), &length, stored.data(), static_cast<uLong>(stored.size())), Z_OK);
    raw.resize(length);
    return raw;
}

TEST(HistoryCompressor, PiecesJoinIntoOneStreamThatPlainInflateReads)
{
    struct Case { const char* what; size_t nBytes; unsigned nThreads; };
    // The sizes sit on and around the piece length, where a lost or empty last piece would show.
    const Case cases[] = {
        {"one piece", 1000, 2},
        {"exactly one piece", CHistoryCompressor::kPieceLength, 2},
        {"one byte more than a piece", CHistoryCompressor::kPieceLength + 1, 1},
        {"a full block on one thread", 8u << 20, 1},
        {"a full block on four threads", 8u << 20, 4},
        {"pieces and a short one", 5 * CHistoryCompressor::kPieceLength + 17, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHistoryCompressor compressor(c.nThreads);
        EXPECT_EQ(compressor.GetThreadCount(), c.nThreads);
        const std::vector<uint8_t> raw = CompressorPayload(c.nBytes);
        const auto stored = compressor.Compress(raw, raw.size() + raw.size() / 10);
        ASSERT_TRUE(stored.has_value());
        EXPECT_LT(stored->size(), raw.size());
        EXPECT_EQ(Inflated(*stored, raw.size()), raw);
    }
}

// The top byte of the generator is close to random and can't shrink to half.
TEST(HistoryCompressor, PayloadThatWouldNotFitItsLimitIsRefused)
{
    std::vector<uint8_t> raw(3 * CHistoryCompressor::kPieceLength);
    uint32_t noise = 7;
    for (uint8_t& byte : raw) {
        noise = noise * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(noise >> 24);
    }
    CHistoryCompressor compressor(2);
    EXPECT_FALSE(compressor.Compress(raw, raw.size() / 2).has_value());
    EXPECT_FALSE(CHistoryCompressor::CompressHere(std::span(raw).first(1000), 500).has_value());
    // The same compressor must still work after a refusal.
    const auto fits = compressor.Compress(raw, raw.size() + raw.size() / 10);
    ASSERT_TRUE(fits.has_value()) << "random bytes grow by far less than a tenth";
    EXPECT_EQ(Inflated(*fits, raw.size()), raw);
}

// Without an argument the constructor takes the default count, which is at least 1.
TEST(HistoryCompressor, NoThreadCountMeansTheCoresAvailable)
{
    CHistoryCompressor compressor;
    EXPECT_EQ(compressor.GetThreadCount(), CHistoryCompressor::DefaultThreadCount());
    EXPECT_GE(CHistoryCompressor::DefaultThreadCount(), 1u);
}

}  // namespace

/*
 * Writes a history block's payload, raw when small and compressed when larger, and reads it back
 * with the framing that describes it. WritePayload puts only the payload bytes into the file and
 * returns the framing, which the caller must keep, because ReadPayload takes its lengths and
 * compression flag from there.
 */
#include "kzohistory/HistoryBlock.h"

#include <zlib.h>

#include "kzohistory/HistoryCompressor.h"
#include "kzohistory/KyvException.h"
#include "kzohistory/KyvFile.h"

namespace {

constexpr DWORD kHistoryCompressionFailed = 6;
constexpr DWORD kHistoryDecompressionFailed = 7;

}  // namespace

SHistoryPayloadFraming CHistoryBlockBase::WritePayload(std::span<const uint8_t> raw)
{
    SHistoryPayloadFraming framing;
    framing.m_nRawLength = static_cast<DWORD>(raw.size());
    // A payload of exactly kCompressAbove bytes still goes out raw.
    if (raw.size() <= kCompressAbove) {
        m_pFile->Write(raw.data(), raw.size());
        return framing;
    }
    const double length = static_cast<double>(raw.size());
    // Ten percent above the raw size, cut to whole bytes: 1005 raw bytes give a limit of 1105.
    const auto nLimit = static_cast<size_t>(length + 0.1 * length);
    const std::optional<std::vector<uint8_t>> compressed =
        m_pCompressor ? m_pCompressor->Compress(raw, nLimit) : CHistoryCompressor::CompressHere(raw, nLimit);
    if (!compressed)
        throw CHistoryException(kHistoryCompressionFailed);
    framing.m_nCompressed = 1;
    framing.m_nStoredLength = static_cast<DWORD>(compressed->size());
    m_pFile->Write(compressed->data(), compressed->size());
    return framing;
}

std::vector<uint8_t> CHistoryBlockBase::ReadPayload(const SHistoryPayloadFraming& framing)
{
    if (framing.m_nCompressed > 1 || framing.m_nRawLength > kMaxRawLength)
        throw CHistoryException(kHistoryDecompressionFailed);
    if (framing.m_nCompressed == 0) {
        m_pFile->RequireRemaining(framing.m_nRawLength);
        std::vector<uint8_t> raw(framing.m_nRawLength);
        m_pFile->Read(raw.data(), raw.size());
        return raw;
    }
    // Multiplied in 64 bits so that large 32-bit lengths cannot wrap. A stored length of 0 lets
    // only a raw length of 0 pass.
    if (static_cast<ULONGLONG>(framing.m_nRawLength) > ULONGLONG{kMaxInflation} * framing.m_nStoredLength)
        throw CHistoryException(kHistoryDecompressionFailed);
    m_pFile->RequireRemaining(framing.m_nStoredLength);
    std::vector<uint8_t> stored(framing.m_nStoredLength);
    m_pFile->Read(stored.data(), stored.size());
    std::vector<uint8_t> raw(framing.m_nRawLength);
    uLongf rawLength = framing.m_nRawLength;
    // zlib wants a non-null target even for an empty one.
    uint8_t none = 0;
    const int result = ::uncompress(raw.empty() ? &none : raw.data(), &rawLength, stored.data(), stored.size());
    // Z_OK alone is not enough: with a framing of 100 bytes, a stream that holds 80 sets rawLength
    // to 80 and is rejected here.
    if (result != Z_OK || rawLength != framing.m_nRawLength)
        throw CHistoryException(kHistoryDecompressionFailed);
    return raw;
}

ULONGLONG CHistoryBlockBase::PayloadBytes(const SHistoryPayloadFraming& framing)
{
    return framing.m_nCompressed != 0 ? framing.m_nStoredLength : framing.m_nRawLength;
}

#pragma once
// Reading the records the communication layer builds from the PLL module's datagrams and hands
// to the module's items as execute requests. A record comes from the network: its size is
// checked against what it holds before a byte is read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "kzo/model/KzoTypes.h"

class CHWPrimitive;
struct tagSLumoAcqDataEx;

// The record's data bytes (empty for size 0). Nothing, and one run-log line naming the item,
// for no record, a negative size, or a size above 0 without data.
std::optional<std::span<const uint8_t>> PllRecordData(const tagSLumoAcqDataEx* pRecord, const wchar_t* pszItem);

// The little-endian 32-bit word at a byte offset that the caller has checked.
uint32_t PllReadWord(std::span<const uint8_t> bytes, size_t nOffset);
float PllReadFloat(std::span<const uint8_t> bytes, size_t nOffset);

// The record's first word as a one-sample integer signal on the item's output pin of that type,
// with the record's stamp; a record shorter than a word is dropped with a run-log line.
void PllRecordToLong(CHWPrimitive& item, const tagSLumoAcqDataEx* pRecord, EKzoPinType eType, const wchar_t* pszItem);
// The record's bytes as a text signal on the item's output pin of that type, with the record's
// stamp.
void PllRecordToString(CHWPrimitive& item, const tagSLumoAcqDataEx* pRecord, EKzoPinType eType,
                       const wchar_t* pszItem);

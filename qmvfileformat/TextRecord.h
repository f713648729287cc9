#pragma once
// Shared operations of the records that data files store as a fixed part followed by texts:
// the fixed part is the record's first GetStructSize() bytes, byte for byte, and each text
// follows in member order as a 16-bit count and its UTF-16 units.
//
// A record derives from its fixed part (Fixed) and from TTextRecord<Record>, and provides
//   static constexpr int GetStructSize();
//   template <typename Self> static auto TextsOf(Self& record);   // pointers to its texts, in order

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/BinaryIO.h"
#include "qmvfileformat/RecordText.h"

template <typename Record>
class TTextRecord {
public:
    // Stored size: the fixed part and every text.
    int GetSize() const
    {
        int size = Record::GetStructSize();
        for (const std::wstring* text : GetTexts())
            size += qmv::StoredTextSize(*text);
        return size;
    }

    // The stored form, GetSize() bytes.
    std::vector<uint8_t> GetData() const
    {
        platform::BinaryWriter writer;
        const auto fixed = GetFixedPart();
        writer.WriteBytes(fixed.data(), fixed.size());
        for (const std::wstring* text : GetTexts())
            qmv::WriteStoredText(writer, *text);
        return writer.Take();
    }

    // Reads the form GetData writes: the fixed part and as many texts as the record holds.
    // Returns the bytes read; 0, with the record unchanged, when the fixed part or a text runs
    // past the bytes.
    int SetData(std::span<const uint8_t> data)
    {
        platform::BinaryReader reader(data);
        const auto fixed = reader.Bytes(Record::GetStructSize());
        if (!reader.Ok())
            return 0;
        std::array<std::wstring, TextCount()> texts;
        for (auto& text : texts) {
            if (!qmv::ReadStoredText(reader, text))
                return 0;
        }
        SetFixedPart(fixed);
        auto targets = GetTexts();
        for (std::size_t i = 0; i < texts.size(); ++i)
            *targets[i] = std::move(texts[i]);
        return static_cast<int>(reader.Position());
    }

    // The fixed part as it is stored.
    std::span<const uint8_t> GetFixedPart() const
    {
        static_assert(Record::GetStructSize() <= static_cast<int>(sizeof(typename Record::Fixed)));
        const auto& fixed = static_cast<const typename Record::Fixed&>(Self());
        return {reinterpret_cast<const uint8_t*>(&fixed), static_cast<std::size_t>(Record::GetStructSize())};
    }

    // Copies a stored fixed part over the record's own: a longer one is cut to the record's size,
    // a shorter one leaves the remaining fields as they are.
    void SetFixedPart(std::span<const uint8_t> bytes)
    {
        static_assert(std::is_trivially_copyable_v<typename Record::Fixed>);
        if (bytes.empty())
            return;
        // Copied through a whole object: the compiler sizes a base-class subobject by its first
        // member alone and would see the copy as an overflow.
        auto& fixed = static_cast<typename Record::Fixed&>(Self());
        typename Record::Fixed copy = fixed;
        std::memcpy(&copy, bytes.data(), std::min<std::size_t>(bytes.size(), Record::GetStructSize()));
        fixed = copy;
    }

    // The record's texts in stored order.
    auto GetTexts() const { return Record::TextsOf(Self()); }
    auto GetTexts() { return Record::TextsOf(Self()); }

    static constexpr std::size_t TextCount() { return decltype(Record::TextsOf(std::declval<Record&>()))().size(); }

private:
    const Record& Self() const { return static_cast<const Record&>(*this); }
    Record& Self() { return static_cast<Record&>(*this); }
};

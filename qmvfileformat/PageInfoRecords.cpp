/*
 * Copies, sizes and serialises the column header of sequential pages and the point lists. GetData
 * and SetData are inverse: a fixed part goes first, then the variable records, whose number the
 * fixed part states. The header's columns live in a vector, and nColumnCount is only a mirror of
 * its size, refreshed after a change. SetData parses into locals and assigns the members last, so
 * rejected input leaves the object as it was.
 */
#include "qmvfileformat/PageInfoRecords.h"

#include <algorithm>
#include <cstring>

#include "platform/BinaryIO.h"

void tagSXDataInfo::Copy(const tagSXDataInfo& source)
{
    fFactor = source.fFactor;
    strName = source.strName;
    strUnit = source.strUnit;
}

tagSSequentialDataHeader::tagSSequentialDataHeader(const tagSSequentialDataHeader& source)
    : tagSSequentialDataHeaderFixed(source), m_columns(source.m_columns)
{
    // The base copy brought over the source's public count field, which may have been changed
    // directly; the vector's size is what counts.
    nColumnCount = GetColumnCount();
}

tagSSequentialDataHeader& tagSSequentialDataHeader::operator=(const tagSSequentialDataHeader& source)
{
    if (this != &source) {
        // The cast limits this assignment to the fixed 60 bytes; the columns follow separately.
        static_cast<tagSSequentialDataHeaderFixed&>(*this) = source;
        m_columns = source.m_columns;
        nColumnCount = GetColumnCount();
    }
    return *this;
}

void tagSSequentialDataHeader::Copy(const tagSSequentialDataHeader& source)
{
    if (this == &source)
        return;
    nDataType = source.nDataType;
    nEntryCount = source.nEntryCount;
    nObjectCount = source.nObjectCount;
    // sObjects has three slots, so a source count of 5 copies three entries and a negative one
    // copies none. nColumnRecordSize and nColumnTextCount are not taken over.
    const int objects = std::clamp(source.nObjectCount, 0, 3);
    std::copy_n(source.sObjects, objects, sObjects);
    // The columns always come along, so the count never names columns that are not there.
    m_columns = source.m_columns;
    nColumnCount = GetColumnCount();
}

int tagSSequentialDataHeader::GetSize() const
{
    int size = kFixedSize;
    for (const auto& column : m_columns)
        size += column.GetSize();
    return size;
}

std::vector<uint8_t> tagSSequentialDataHeader::GetData() const
{
    // Slicing off a copy of the fixed part lets this const method write the true column count,
    // whatever the public field holds.
    tagSSequentialDataHeaderFixed fixed = *this;
    fixed.nColumnCount = GetColumnCount();
    platform::BinaryWriter writer;
    writer.Write(fixed);
    for (const auto& column : m_columns) {
        const auto bytes = column.GetData();
        writer.WriteBytes(bytes.data(), bytes.size());
    }
    return writer.Take();
}

int tagSSequentialDataHeader::SetData(std::span<const uint8_t> data)
{
    platform::BinaryReader reader(data);
    tagSSequentialDataHeaderFixed fixed;
    if (!reader.Read(fixed) || fixed.nColumnCount < 0)
        return 0;
    // Each column takes at least its factor and two counts.
    constexpr std::size_t kMinColumnSize = 8;
    // Bounds the stated count before memory is reserved for it. With 24 bytes left after the fixed
    // part at most 3 columns pass, so a count of 1000 is refused here and not by a huge
    // allocation.
    if (static_cast<std::size_t>(fixed.nColumnCount) > reader.Remaining() / kMinColumnSize)
        return 0;
    std::vector<tagSXDataInfo> columns(static_cast<std::size_t>(fixed.nColumnCount));
    for (auto& column : columns) {
        // A column's length is known only once it is parsed, so each gets all the remaining bytes
        // and reports how many it used; the reader then skips that many to reach the next column.
        const int used = column.SetData(data.subspan(reader.Position()));
        if (used == 0 || !reader.Skip(static_cast<std::size_t>(used)))
            return 0;
    }
    static_cast<tagSSequentialDataHeaderFixed&>(*this) = fixed;
    m_columns = std::move(columns);
    return static_cast<int>(reader.Position());
}

void tagSSequentialDataHeader::SetColumnCount(int count)
{
    // Assigning, unlike resizing, also resets the columns already there, so no old names, units or
    // factors survive. Pointers obtained from GetColumn are invalid afterwards.
    m_columns.assign(static_cast<std::size_t>(std::max(count, 0)), tagSXDataInfo{});
    nColumnCount = GetColumnCount();
}

tagSXDataInfo* tagSSequentialDataHeader::GetColumn(int index)
{
    return index >= 0 && index < GetColumnCount() ? &m_columns[static_cast<std::size_t>(index)] : nullptr;
}

const tagSXDataInfo* tagSSequentialDataHeader::GetColumn(int index) const
{
    return index >= 0 && index < GetColumnCount() ? &m_columns[static_cast<std::size_t>(index)] : nullptr;
}

void tagSSequentialDataHeader::SetColumns(int kind, int count, std::span<const Column> named)
{
    nDataType = kind;
    nEntryCount = 0;
    SetColumnCount(count);
    // The index is not checked against the vector, so count must be at least named.size(). The
    // callers pass 7 with five names, 7 with seven and 4 with four; columns beyond the names stay
    // at factor 1.0 with empty texts.
    for (std::size_t i = 0; i < named.size(); ++i) {
        m_columns[i].fFactor = 1.0f;
        m_columns[i].strName = named[i].name;
        m_columns[i].strUnit = named[i].unit;
    }
}

void tagSSequentialDataHeader::InitImageDriftParams()
{
    // The sixth and seventh columns keep their defaults.
    static constexpr Column kColumns[] = {
        {L"time", L"s"}, {L"dx", L"m"}, {L"dy", L"m"}, {L"Cumulative dx", L"m"}, {L"Cumulative dy", L"m"}};
    SetColumns(2, 7, kColumns);
}

void tagSSequentialDataHeader::InitSpecDriftParams()
{
    static constexpr Column kColumns[] = {{L"time", L"s"}, {L"x coord", L"m"}, {L"y coord", L"m"}, {L"dx", L"m"},
                                          {L"dy", L"m"},   {L"Cumulative dx", L"m"}, {L"Cumulative dy", L"m"}};
    SetColumns(1, 7, kColumns);
}

void tagSSequentialDataHeader::InitTipTrackParams()
{
    static constexpr Column kColumns[] = {{L"Cumulative Time", L"s"}, {L"time", L"s"}, {L"dx", L"m"}, {L"dy", L"m"}};
    SetColumns(3, 4, kColumns);
}

std::vector<uint8_t> tagsLithEntry::GetData() const
{
    platform::BinaryWriter writer;
    writer.Write(*this);
    return writer.Take();
}

int tagsLithEntry::SetData(std::span<const uint8_t> data)
{
    platform::BinaryReader reader(data);
    tagsLithEntry entry;
    if (!reader.Read(entry))
        return 0;
    *this = entry;
    return GetSize();
}

tagsLithList& tagsLithList::operator=(const tagsLithList& source)
{
    Copy(source);
    return *this;
}

void tagsLithList::Copy(const tagsLithList& source)
{
    if (this == &source)
        return;
    // The total is carried as its own value and need not match the number of entries: AddEntry,
    // for one, leaves it alone.
    nTotal = source.nTotal;
    m_entries = source.m_entries;
}

void tagsLithList::Append(const tagsLithList& source)
{
    // Judged by the entries alone, so a source without entries adds nothing even if its nTotal is
    // not zero.
    if (source.m_entries.empty())
        return;
    nTotal += source.nTotal;
    if (this == &source) {
        // A vector must not insert a range of its own elements, because growing or shifting would
        // invalidate the iterators being read. Appending a list to itself therefore goes through a
        // copy and doubles both entries and total.
        const auto copy = source.m_entries;
        m_entries.insert(m_entries.end(), copy.begin(), copy.end());
    } else {
        m_entries.insert(m_entries.end(), source.m_entries.begin(), source.m_entries.end());
    }
}

void tagsLithList::Clear()
{
    nTotal = 0;
    m_entries.clear();
}

int tagsLithList::GetSize() const
{
    // The 8 bytes are the total and the count, 4 each; a list of 3 entries takes 8 + 48 = 56.
    return 8 + tagsLithEntry::GetSize() * GetCount();
}

std::vector<uint8_t> tagsLithList::GetData() const
{
    platform::BinaryWriter writer;
    writer.Write(nTotal);
    writer.Write(static_cast<int32_t>(GetCount()));
    for (const auto& entry : m_entries)
        writer.Write(entry);
    return writer.Take();
}

int tagsLithList::SetData(std::span<const uint8_t> data)
{
    platform::BinaryReader reader(data);
    int32_t total = 0;
    int32_t count = 0;
    if (!reader.Read(total) || !reader.Read(count))
        return 0;
    // A stated count of 10 with 40 bytes left gives fit = 2, so two entries are read, the last 8
    // bytes are ignored and the result is 8 + 32 = 40. A negative count reads as 0 entries. Since
    // the vector never exceeds what fits, the reads in the loop have their bytes.
    const std::size_t fit = reader.Remaining() / sizeof(tagsLithEntry);
    const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::vector<tagsLithEntry> entries(std::min(wanted, fit));
    for (auto& entry : entries)
        reader.Read(entry);
    nTotal = total;
    m_entries = std::move(entries);
    return static_cast<int>(reader.Position());
}

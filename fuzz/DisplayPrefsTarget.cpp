// The display preferences as "OrqConf.xml" gives them, through CAppPrefPersistence::ReadFile: a
// file that is refused leaves the colour tables, the default contrast and the colour-table bit as
// they were; one that is read gives tables the display can use, and what it writes reads back to
// the same file. The same bytes as the frame preference records "OrqFrame" and "QuonFrame": their
// members never become children, and what they read writes back text that settles.

#include <cmath>
#include <string>
#include <vector>

#include "fotrix/DisplayParams.h"
#include "fuzz/FuzzSupport.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/FramePrefPersistence.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"

namespace {

using fotrix::CDisplayParams;

// Each default initialiser reads a process-wide static, so constructing an SState takes a snapshot
// of that moment. A fresh SState() can therefore be compared with an older one to show whether
// anything changed in between.
struct SState {
    std::vector<tagsCLUTInfo> tables = CDisplayParams::m_lstCLUTInfo;
    tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
    int bits = CAppPrefPersistence::ms_nStructInit;

    bool operator==(const SState&) const = default;
};

std::string Bytes(const std::filesystem::path& path)
{
    return platform::ReadFileBytes(path).value_or(std::string());
}

void CheckPreferenceFile(const std::filesystem::path& input)
{
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    // Starts from a known state: one default table and the INIT_CLUT bit set. With the bit set,
    // the later check that it reads 0 shows that ReadFile itself cleared it.
    CDisplayParams::m_lstCLUTInfo.assign(1, tagsCLUTInfo{});
    CAppPrefPersistence::ms_nStructInit |= CAppPrefPersistence::INIT_CLUT;
    prefs.SetConfFile(input.wstring());
    // Must come after the two assignments above, or a refused file would seem to have changed the
    // tables and the bit.
    const SState before;
    if (!prefs.ReadFile()) {
        fuzz::Require(SState() == before, "a refused file changes nothing");
        return;
    }
    fuzz::Require(prefs.IsInitStruct(CAppPrefPersistence::INIT_CLUT) == 0, "a file read needs no built-in tables");
    for (const tagsCLUTInfo& table : CDisplayParams::m_lstCLUTInfo) {
        fuzz::Require(table.nSize == SColorInfo::kSize && table.nColors == 256, "a table read has its size and 256 entries");
        fuzz::Require(table.nDirection == 0 || table.nDirection == 1, "a table read has a direction of 0 or 1");
        for (const float value : {table.sHSVStart.fHue, table.sHSVStart.fSaturation, table.sHSVStart.fValue,
                                  table.sHSVEnd.fHue, table.sHSVEnd.fSaturation, table.sHSVEnd.fValue})
            fuzz::Require(std::isfinite(value), "a colour read is a number");
    }

    // Written, read and written again: the second file is the first once the numbers settled.
    const std::filesystem::path first = fuzz::ScratchFolder() / "first.xml";
    const std::filesystem::path second = fuzz::ScratchFolder() / "second.xml";
    // The same object reads and writes whatever path is set here. Moving it off the input keeps
    // those bytes as given for the frame record checks that follow.
    prefs.SetConfFile(first.wstring());
    fuzz::Require(prefs.WriteFile(), "the preferences read can be written");
    fuzz::Require(prefs.ReadFile(), "the file written reads back");
    // Replaces first.xml with what was read back from it, so numbers that change on their first
    // trip through text have settled. The comparison below is thus between the second and third
    // writes, not the first.
    prefs.WriteFile();
    fuzz::Require(prefs.ReadFile(), "the file written reads back again");
    prefs.SetConfFile(second.wstring());
    fuzz::Require(prefs.WriteFile(), "the preferences read back can be written");
    fuzz::Require(Bytes(second) == Bytes(first), "the preferences read back what they wrote");
}

std::wstring Written(CXmlDataNode& record)
{
    CTXmlWriter writer(1, 63, false);
    record.WriteXml(writer);
    return writer.GetXml();
}

// Steps over whatever stands before the root, such as a declaration or a comment, and leaves the
// reader on the first element, where ReadXml starts. False means the siblings ran out without one.
bool FirstElement(CTXmlReader& reader)
{
    if (reader.SetFirstChild() != 1)
        return false;
    while (reader.GetDomNodeType() != CTXmlReader::kElement) {
        if (reader.Next() != 1)
            return false;
    }
    return true;
}

// Takes the text by value because Open is given a writable buffer, while the caller still needs
// its own string for comparing. If no element is found, the record keeps its defaults and is
// written all the same.
template <class Record>
std::wstring ReadAndWrite(std::wstring text)
{
    Record record;
    CTXmlReader reader;
    reader.Open(text.data());
    if (FirstElement(reader))
        record.ReadXml(reader);
    fuzz::Require(record.GetChildren().empty(), "a frame record's members are never children");
    return Written(record);
}

template <class Record>
void CheckFrameRecord(const std::filesystem::path& input)
{
    Record record;
    {
        CTXmlReader reader;
        if (reader.Open(input.wstring().c_str()) == 1 && FirstElement(reader))
            record.ReadXml(reader);
    }
    fuzz::Require(record.GetChildren().empty(), "a frame record's members are never children");
    // The status bar is part of the record, not an object of its own, so a count above 0 would
    // mean that a counted pointer still refers to it after reading.
    fuzz::Require(record.GetCustomSB().GetRefCount() == 0, "a status-bar member is never held");
    // Two round trips may still alter the text; the third must not. Only "twice" has to be a fixed
    // point, so a value that is normalised on its first reading is no failure.
    const std::wstring once = ReadAndWrite<Record>(Written(record));
    const std::wstring twice = ReadAndWrite<Record>(once);
    fuzz::Require(ReadAndWrite<Record>(twice) == twice, "a frame record reads back what it wrote");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const std::filesystem::path input = fuzz::WriteScratchFile("OrqConf.xml", {data, size});
    {
        // Taken before the check puts its own table and bit in place. The statics outlive one
        // input, so without the restoring below, the result of a run would depend on the inputs
        // before it.
        const SState saved;
        CheckPreferenceFile(input);
        CDisplayParams::m_lstCLUTInfo = saved.tables;
        CDisplayParams::m_sDefaultContrast = saved.contrast;
        CAppPrefPersistence::ms_nStructInit = saved.bits;
    }
    CheckFrameRecord<COrqFramePrefPersistence>(input);
    CheckFrameRecord<CQuonFramePrefPersistence>(input);
    return 0;
}

// A status bar's stored arrangement ("CustomSB") as a window's preference file gives it, read
// over the records of a pane table: the records keep one child per pane id and one per mode name,
// each held once, and what is read writes back text that reads back to itself. The arrangement is
// then applied to a live bar of the table's panes, painted, and collected back.

#include <string>
#include <vector>

#include <QApplication>

#include "fuzz/FuzzSupport.h"
#include "orvane/controls/CustomSBPersist.h"
#include "orvane/controls/StatusBarPaneTables.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

const SBPaneTable* const kTables[] = {
    &g_csOrqFrameSBPaneItem, &g_csImageSBPaneItem, &g_csGraphSBPaneItem, &g_csQuonFrameSBPaneItem,
    &g_csImageLineGraphWndSBPaneItem, &g_csNoisePowerGraphWndSBPaneItem, &g_csSpecGraphWndSBPaneItem,
    &g_csEChemGraphWndSBPaneItem, &g_csOscGraphWndSBPaneItem,
};

std::wstring Written(CXmlDataNode& record)
{
    CTXmlWriter writer(1, 63, false);
    record.WriteXml(writer);
    return writer.GetXml();
}

// Positions reader on the first element of the document; false when it has none.
bool FirstElement(CTXmlReader& reader)
{
    if (reader.SetFirstChild() != 1)
        return false;
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        if (reader.Next() != 1)
            return false;
    return true;
}

std::wstring ReadAndWrite(const SBPaneTable& table, std::wstring text)
{
    CCustomSBPersist record;
    record.SetDefaultPanes(table);
    CTXmlReader reader;
    reader.Open(text.data());
    if (FirstElement(reader))
        record.ReadXml(reader);
    return Written(record);
}

void CheckRecord(CCustomSBPersist& record)
{
    for (CXmlDataNode* child : record.GetChildren()) {
        auto* pane = dynamic_cast<CCustomSBPersist::CPanePersist*>(child);
        fuzz::Require(pane != nullptr, "only pane records are children");
        fuzz::Require(pane->GetRefCount() == 1 && pane->GetParent() == &record, "a pane record is held once");
        fuzz::Require(record.GetPanePersist(pane->m_sItem.m_nID, FALSE) == pane, "a pane record is found by its id");
        for (CXmlDataNode* mode : pane->GetChildren()) {
            auto* modeRecord = dynamic_cast<CCustomSBPersist::CPaneModePersist*>(mode);
            fuzz::Require(modeRecord != nullptr && modeRecord->GetRefCount() == 1, "a mode record is held once");
            fuzz::Require(pane->GetPaneModePersist(modeRecord->m_sItem.m_strName, FALSE) == modeRecord,
                          "a mode record is found by its name");
        }
    }
}

// The bar needs an application; one for the process, without a display, gone at exit so that
// what the font libraries hold goes with it.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_custom_sb";
    static char* argv[] = {name, nullptr};
    static const bool platformSet = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }();
    static QApplication app(argc, argv);
    (void)platformSet;
}

void CheckOnBar(CCustomSBPersist& record, const SBPaneTable& table)
{
    EnsureApplication();
    CCustomStatusBar bar;
    bar.resize(800, 24);
    std::vector<UINT> ids;
    for (const CCustomStatusBar::SPaneItem& pane : table)
        ids.push_back(pane.m_nID);
    bar.SetIndicators(ids);
    record.SetToControl(bar);
    fuzz::Require(bar.GetPaneCount() == static_cast<int>(table.size()), "the bar keeps its panes");
    fuzz::Require(bar.GetCount() >= 1 || table.empty(), "a pane stays visible");
    fuzz::Require(!bar.grab().isNull(), "the bar paints");
    record.GetFromControl(bar);
    CheckRecord(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const std::wstring path = fuzz::WriteScratchFile("prefs.xml", {data, size}).wstring();
    const SBPaneTable& table = *kTables[size % std::size(kTables)];
    CCustomSBPersist record;
    record.SetDefaultPanes(table);
    const size_t panes = record.GetChildren().size();
    {
        CTXmlReader reader;
        if (reader.Open(path.c_str()) == 1 && FirstElement(reader))
            record.ReadXml(reader);
    }
    CheckRecord(record);
    fuzz::Require(record.GetChildren().size() >= panes, "reading never loses a table's pane");
    const std::wstring once = ReadAndWrite(table, Written(record));
    const std::wstring twice = ReadAndWrite(table, once);
    fuzz::Require(ReadAndWrite(table, twice) == twice, "a status-bar record reads back what it wrote");
    CheckOnBar(record, table);
    return 0;
}

// The channel-display configuration of an experiment file, read by the channel display manager
// over a model of two measure items (an image channel and a spectroscopy channel with its
// settings): whatever the file holds, every display made stands in the list of its type on data
// items of that type of this session, and what the manager then writes reads back to itself.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ChDispDataItem.h"
#include "app/ChDispFileData.h"
#include "app/ChDispItem.h"
#include "app/ChDispUI.h"
#include "app/ChannelDisplay.h"
#include "app/LItemProfile.h"
#include "fuzz/FuzzSupport.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"
#include "platform/Format.h"

namespace {

constexpr EKzoPinType kSourceOut = kPinLmqPLLSignalVoltageOutput;

// A display that keeps what its persistence named: the file's channel id translated. As a chart
// session lists the display's own channels, it writes the channel only while it shows it.
class CFuzzDisplay : public CChDispUI {
public:
    explicit CFuzzDisplay(int nType) { m_nChannelType = nType; }
    int WritePersistence(CTXmlWriter& writer) override
    {
        writer.StartTag(L"Persistence");
        const std::vector<CChDispDataItem*> shown = GetDataItems();
        if (std::find(shown.begin(), shown.end(), m_pChannel) != shown.end())
            // By the id the configuration being written gives the channel, as the real displays do.
            writer.Attribute(L"Channel",
                             platform::Format(L"%X", CChannelDisplay::Instance()->FileChannelId(m_pChannel->GetId())).c_str());
        writer.CloseStartTag(1);
        return 1;
    }
    int ReadPersistence(CTXmlReader& reader, const CChDispFileData& fileData) override
    {
        m_pChannel = fileData.GetDataItem(reader.GetX32Attribute(L"Channel", 0));
        return 1;
    }

private:
    CChDispDataItem* m_pChannel = nullptr;   // one of the session's data items, or null
};

CClassRefPtr<CKzoItemInfo> MeasureInfo()
{
    return DescriptorBuilder(kItemMeasure)
        .GeneralProperties()
        .Param(100, L"Measure Type", KYV_I4, 0, int32_t{0})
        .Param(101, L"Channel Prefix", KYV_I4, 1, int32_t{0})
        .InPin(kPinMeasureChannelIn, L"Channel")
        .InPin(kPinMeasureStatusIn, L"Status")
        .InPin(kPinMeasureScanAreaWindowIn, L"Scan Area Window")
        .InPin(kPinMeasureSpectroscopySettingsIn, L"Spectroscopy Settings")
        .Build();
}

// The palette the receivers come from and the model they attach to, made once.
struct SModel {
    CLItemProfile palette;
    CTestModel model;
    std::vector<CMeasureItem*> measureItems;

    SModel()
    {
        const std::filesystem::path path = platform::ProgramFolder() / "defaultpalette.xml";
        fuzz::Require(palette.LoadPalette(path.wstring().c_str()) == 1, "the delivered palette lies beside the program");
        KzoInterface::GetInstance()->SetDefItemProfile(&palette);
        CKzoItem* pSource = model.Make(DescriptorBuilder(kItemADC1).OutPin(kSourceOut, L"Signal").Build());
        auto* pSettings = model.Make<CRampSpecSettingsItem>(
            DescriptorBuilder(kItemRampSpecSettings).OutPin(kPinRampSpecSettingsRampSettingsOut).Build());
        int nOperator = 0;
        for (int32_t nType : {MEASURE_TYPE_IMAGE, MEASURE_TYPE_SPECTROSCOPY}) {
            auto* pMeasure = model.Make<CMeasureItem>(MeasureInfo());
            pMeasure->SetId(7 + static_cast<int>(measureItems.size()));
            CKzoItem::ConnectItem(pSource, pSource->GetOutputPinFromType(kSourceOut), pMeasure,
                                  pMeasure->GetInputPinFromType(kPinMeasureChannelIn));
            pMeasure->SetIntPropertyValue(100, nType, &nOperator);
            measureItems.push_back(pMeasure);
        }
        CKzoItem::ConnectItem(pSettings, pSettings->GetOutputPinFromType(kPinRampSpecSettingsRampSettingsOut),
                              measureItems.back(), measureItems.back()->GetInputPinFromType(kPinMeasureSpectroscopySettingsIn));
        for (int nType = 0; nType < CChannelDisplay::kListCount; ++nType) {
            CChDispDataItem::SetDisplayUICreator(nType, [nType](CChDispDataItem&) {
                return CTRefPtr<CChDispUI>(new CFuzzDisplay(nType));
            });
        }
    }
};

// Reads the first element of the opened document as the configuration; false when it has none.
bool ReadOpened(CChannelDisplay& manager, FakeIHLFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    if (reader.SetFirstChild() != 1)
        return false;
    while (reader.GetDomNodeType() != CTXmlReader::kElement) {
        if (reader.Next() != 1)
            return false;
    }
    fuzz::Require(manager.Read(file) == 1, "a reader with an element is read");
    return true;
}

std::wstring Written(CChannelDisplay& manager)
{
    FakeIHLFile file;
    file.CreateWriter();
    file.GetWriter()->Open();
    manager.Write(file);
    return file.GetWriter()->GetXml();
}

// Every display stands in the list of its type, on data items of its type of this session.
void CheckDisplays(const CChannelDisplay& manager)
{
    std::vector<CChDispDataItem*> sessionItems;
    for (const auto& pDispItem : manager.GetDispItems()) {
        for (CChDispDataItem* pItem : pDispItem->GetDataItems())
            sessionItems.push_back(pItem);
    }
    for (int nType = 0; nType < CChannelDisplay::kListCount; ++nType) {
        std::vector<CTRefPtr<CChDispUI>> displays;
        manager.GetDisplayArray(displays, nType);
        for (const auto& pDisplay : displays) {
            fuzz::Require(pDisplay->GetChannelType() == nType, "a display stands in the list of its type");
            fuzz::Require(pDisplay->HasDataItems(), "a display is made on a data item");
            for (CChDispDataItem* pItem : pDisplay->GetDataItems()) {
                fuzz::Require(pItem->GetChannelType() == nType, "a display shows channels of its type");
                fuzz::Require(std::find(sessionItems.begin(), sessionItems.end(), pItem) != sessionItems.end(),
                              "a display shows this session's data items");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static SModel model;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    FakeIHLFile file;
    file.CreateReader();
    if (file.GetReader()->Open(bytes.c_str()) != 1)
        return 0;
    void* const pDocument = file.GetReader()->GetCurrentNode();

    // Once with single-pass imaging, once with the passes of multi-pass imaging as data items.
    for (int bMultiPass : {0, 1}) {
        CChannelDisplay* pManager = CChannelDisplay::Instance();
        pManager->SetMultiPass(bMultiPass);
        pManager->UpdateMeasureItems(model.measureItems);
        file.GetReader()->SetCurrentNode(pDocument);
        if (ReadOpened(*pManager, file)) {
            CheckDisplays(*pManager);
            // What is written then reads back, onto the same data items, to itself.
            const std::wstring once = Written(*pManager);
            pManager->CloseAllDisplay();
            if (!once.empty()) {
                FakeIHLFile again;
                again.CreateReader();
                std::wstring text = once;
                fuzz::Require(again.GetReader()->Open(text.data()) == 1 && ReadOpened(*pManager, again),
                              "the written configuration is XML with its element");
                CheckDisplays(*pManager);
                fuzz::Require(Written(*pManager) == once, "a written configuration reads back as it was");
            }
        }
        CChannelDisplay::Destroy();
    }
    return 0;
}

// Writes the delivered default experiment, what a new user's first start opens, from the
// delivered palette:
//
//   make_default_experiment <defaultpalette.xml> <DefaultExperiment.ihl>
//
// The workbench holds what a first image scan needs: the digital excitation, the scan processor,
// the scan-area window with its settings items, a measurement of the scan processor's Z output
// (the image view), its image pages made by the image-page converter and saved by a WZ4 save item,
// and the sweep context that moves the scan; the procedure space "Scan" starts, runs one state that
// excites the sweep, and stops. Only the sweep context moves: no control the palette names is
// ramped, so it runs on a controller that knows only the generators' own words.
//
// The GUIDs are fixed, so that the same palette always gives the same bytes: the committed file is
// what this program writes now (a test checks it). Run it after changing the palette's items:
//
//   build/app/tools/make_default_experiment kzo/data/defaultpalette.xml app/data/DefaultExperiment.ihl

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>

#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/KzoStateItemObject.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/UIIHLFile.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "platform/Guid.h"
#include "platform/Text.h"
#include "zam/TMBlock.h"
#include "zam/TMBlockPin.h"
#include "zam/TMConnectNotify.h"

namespace {

using namespace App;

constexpr int32_t kParamName = 1;
// The measurement's kind: an image.
constexpr int32_t kParamMeasureType = 100;
constexpr int32_t kMeasureImage = 1;
// The sweep context's mode and status bits, as the acquisition's own scan sets them; and the
// target and duration the activate item takes from it.
constexpr int32_t kParamSweepMode = 101;
constexpr int32_t kParamSweepDuration = 102;
constexpr int32_t kParamSweepStatusBits = 103;
constexpr int32_t kParamSweepTarget = 200;

constexpr const wchar_t* kExperimentGuid = L"{5C0F3A11-6D2E-4B7A-9E21-0D1E2F3A4B01}";
constexpr const wchar_t* kWorkbenchGuid = L"{5C0F3A11-6D2E-4B7A-9E21-0D1E2F3A4B02}";
constexpr const wchar_t* kScanGuid = L"{5C0F3A11-6D2E-4B7A-9E21-0D1E2F3A4B03}";

GUID Fixed(const wchar_t* text) { return platform::GuidFromString(text).value_or(GUID{}); }

class CBuilder {
public:
    // The object of the palette's kind, placed at (x, y); null when the palette lacks the kind.
    CKzoItemObject* Place(CKzoModelDiagram& diagram, EKzoItemType eType, float x, float y, const wchar_t* name = nullptr)
    {
        CKzoItemObject* pObject = Make(diagram, eType, name);
        if (pObject == nullptr)
            return nullptr;
        diagram.GetBlockLayer().AppendChild(*pObject);
        pObject->Move(x, y);
        pObject->UpdatePinInfo();
        STMConnectNotify record;
        record.pOwner = &diagram;
        record.pSourceBlock = pObject;
        diagram.OnNotify(NTModelNotify::kAddBlock, pObject, &record);
        return pObject;
    }
    // Inside the state, as the editor nests an item dropped onto it.
    CKzoItemObject* Nest(CKzoModelDiagram& diagram, CKzoStateItemObject& state, EKzoItemType eType, float x, float y,
                         const wchar_t* name)
    {
        CKzoItemObject* pObject = Make(diagram, eType, name);
        if (pObject == nullptr)
            return nullptr;
        state.GetItemLayer().AppendChild(*pObject);
        pObject->Move(x, y);
        state.AddChildItem(pObject->GetItem());
        pObject->UpdatePinInfo();
        return pObject;
    }
    // Drawn and in the model, so that the file keeps it; false when a pin is missing or the model
    // refuses the connection.
    static bool Wire(CKzoModelDiagram& diagram, CKzoItemObject* pFrom, EKzoPinType eOut, CKzoItemObject* pTo,
                     EKzoPinType eIn)
    {
        CKzoItem* pSource = pFrom->GetItem();
        CKzoItem* pTarget = pTo->GetItem();
        CKzoPin* pOut = pSource->GetOutputPinFromType(eOut);
        CKzoPin* pIn = pTarget->GetInputPinFromType(eIn);
        CTMBlockPin* pOutPin = PinObject(pFrom->GetOutPin(), pSource->GetOutputPins(), pOut);
        CTMBlockPin* pInPin = PinObject(pTo->GetInPin(), pTarget->GetInputPins(), pIn);
        if (pOutPin == nullptr || pInPin == nullptr || CKzoItem::ConnectItem(pSource, pOut, pTarget, pIn) != 0)
            return false;
        CTRefPtr<CKzoConnectorObject> pConnector(new CKzoConnectorObject);
        pConnector->SetSource(pFrom, pOutPin);
        pConnector->SetTarget(pTo, pInPin);
        diagram.GetConnectorLayer().AppendChild(*pConnector);
        return true;
    }
    void Clear()
    {
        for (const auto& pObject : m_objects) {
            if (CTTreeNode* pParent = pObject->GetParentNode())
                pParent->RemoveChild(*pObject);
        }
        m_objects.clear();
    }

private:
    CKzoItemObject* Make(CKzoModelDiagram& diagram, EKzoItemType eType, const wchar_t* name)
    {
        CLItemProfile* pPalette = CLWorkspaces::Instance()->GetItemProfile();
        CKzoItemInfo* pInfo = pPalette != nullptr ? pPalette->GetItemInfoFromType(eType) : nullptr;
        if (pInfo == nullptr) {
            std::fprintf(stderr, "make_default_experiment: the palette has no item of type %d\n", static_cast<int>(eType));
            return nullptr;
        }
        CTRefPtr<CKzoItemObject> pObject = CUIIHLFile::CreateItemObject(eType, pInfo);
        if (!pObject || !pObject->CreateItem(diagram.GetNextUID(), pInfo))
            return nullptr;
        if (auto* pWindow = dynamic_cast<CKzoScanAreaItemObject*>(pObject.Get()))
            pWindow->EnsureEmbeddedItems(diagram);
        // The name the file keeps and the editor shows is the item's "Name" parameter.
        int user = 0;
        if (name != nullptr && !pObject->GetItem()->SetTextPropertyValue(kParamName, name, &user))
            return nullptr;
        m_objects.push_back(pObject);
        return pObject.Get();
    }
    // The drawn pin of the model's pin: the block draws the item's pins in their order.
    template <class TPins>
    static CTMBlockPin* PinObject(CTMBlock::PinArray& drawn, const TPins& pins, const CKzoPin* pPin)
    {
        size_t nIndex = 0;
        for (const auto& pEach : pins) {
            if (pEach.get() == pPin)
                return nIndex < drawn.size() ? drawn[nIndex].Get() : nullptr;
            ++nIndex;
        }
        return nullptr;
    }

    std::vector<CTRefPtr<CKzoItemObject>> m_objects;
};

bool SetInt(CKzoItemObject* pObject, int32_t nID, int32_t nValue)
{
    int user = 0;
    return pObject->GetItem()->SetIntPropertyValue(nID, nValue, &user);
}

int Run(const std::wstring& strPalette, const std::wstring& strOut)
{
    auto pPalette = std::make_unique<CLItemProfile>();
    if (pPalette->LoadPalette(strPalette.c_str()) != 1) {
        std::fprintf(stderr, "make_default_experiment: the palette %s does not read\n", platform::ToUtf8(strPalette).c_str());
        return 1;
    }
    pPalette->SetFileName(strPalette);
    // The palette the program itself reads items from, without the user's copy or its backup.
    CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, std::move(pPalette));

    CBuilder builder;
    CTRefPtr<CKzoModelDiagram> pBench(new CKzoModelDiagram(L"HardwareSpace"));
    pBench->OnInitialUpdate();
    pBench->SetTitle(L"Default Experiment");
    pBench->SetGUID(Fixed(kWorkbenchGuid));
    CKzoItemObject* pExcitation = builder.Place(*pBench, kItemDigitalExcitation, 30, 40);
    CKzoItemObject* pSweep = builder.Place(*pBench, kItemSweepContext1, 30, 200);
    CKzoItemObject* pScanner = builder.Place(*pBench, kItemScanProcessor, 170, 190);
    CKzoItemObject* pWindow = builder.Place(*pBench, kItemScanAreaWindow, 170, 30);
    CKzoItemObject* pMeasure = builder.Place(*pBench, kItemMeasure, 330, 110);
    CKzoItemObject* pConverter = builder.Place(*pBench, kItemConvertToImagePage, 330, 260);
    CKzoItemObject* pSave = builder.Place(*pBench, kItemSaveWZ4, 470, 260);
    bool bMade = pExcitation && pSweep && pScanner && pWindow && pMeasure && pConverter && pSave;
    bMade = bMade && CBuilder::Wire(*pBench, pSweep, kPinSweepContextChannel1Out, pScanner, kPinScanProcessorInput651) &&
            CBuilder::Wire(*pBench, pScanner, kPinScanProcessorZOut, pMeasure, kPinMeasureChannelIn) &&
            CBuilder::Wire(*pBench, pExcitation, kPinDigitalExcitationOutput, pMeasure, kPinMeasureStatusIn) &&
            // The image view's converter takes its points and lines from the scan settings.
            CBuilder::Wire(*pBench, pWindow, kPinScanAreaWindowScanSettingsOut, pMeasure,
                           kPinMeasureScanAreaWindowIn) &&
            // The scan's pages as the acquisition makes them, saved to a data file.
            CBuilder::Wire(*pBench, pWindow, kPinScanAreaWindowScanSettingsOut, pConverter,
                           kPinConvertToImagePageScanSettingsIn) &&
            CBuilder::Wire(*pBench, pScanner, kPinScanProcessorZOut, pConverter, kPinConvertToImagePageDataIn) &&
            CBuilder::Wire(*pBench, pExcitation, kPinDigitalExcitationOutput, pConverter, kPinConvertToImagePageStatusIn) &&
            CBuilder::Wire(*pBench, pConverter, kPinConvertToImagePageForwardOut, pSave, kPinSaveWZ4Page1In) &&
            CBuilder::Wire(*pBench, pConverter, kPinConvertToImagePageReverseOut, pSave, kPinSaveWZ4Page2In) &&
            SetInt(pMeasure, kParamMeasureType, kMeasureImage) && SetInt(pSweep, kParamSweepMode, 1) &&
            SetInt(pSweep, kParamSweepStatusBits, 0);

    CTRefPtr<CKzoModelDiagram> pScan(new CKzoModelDiagram(L"ActionSpace"));
    pScan->OnInitialUpdate();
    pScan->SetTitle(L"Scan");
    pScan->SetProcedureType(L"Scan");
    pScan->SetGUID(Fixed(kScanGuid));
    CKzoItemObject* pStart = builder.Place(*pScan, kItemStart, 30, 100, L"Start");
    auto* pState = dynamic_cast<CKzoStateItemObject*>(builder.Place(*pScan, kItemState, 130, 80, L"Sweep"));
    CKzoItemObject* pStop = builder.Place(*pScan, kItemStop, 410, 100, L"Stop");
    CKzoItemObject* pMove = pState != nullptr ? builder.Nest(*pScan, *pState, kItemActivate, 235, 150, L"Move") : nullptr;
    auto* pExcite = pMove != nullptr ? dynamic_cast<CExcite*>(pMove->GetItem()) : nullptr;
    auto* pSweepItem = pSweep != nullptr ? dynamic_cast<CHWItem*>(pSweep->GetItem()) : nullptr;
    bMade = bMade && pStart && pState && pStop && pExcite && pSweepItem &&
            CBuilder::Wire(*pScan, pStart, kPinStartOutput, pState, kPinStateInitializeIn) &&
            CBuilder::Wire(*pScan, pState, kPinStateOutput, pStop, kPinStopInput);
    if (bMade) {
        pExcite->SetHWItem(pSweepItem);
        // The run's target and duration are the sweep context's own values.
        pExcite->ActivateHWProperty(kParamSweepTarget, true);
        pExcite->ActivateHWProperty(kParamSweepDuration, true);
    }

    int code = 1;
    if (bMade) {
        CUIIHLFile document;
        document.AddModel(pBench);
        document.AddModel(pScan);
        document.SetExperimentGUID(Fixed(kExperimentGuid));
        code = document.WriteIHLFile(strOut, true, false) == 0 ? 0 : 1;
        if (code != 0)
            std::fprintf(stderr, "make_default_experiment: %s could not be written\n", platform::ToUtf8(strOut).c_str());
    } else {
        std::fprintf(stderr, "make_default_experiment: the palette does not give the default experiment's items\n");
    }
    builder.Clear();
    pScan->ResetContent();
    pBench->ResetContent();
    CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, nullptr);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_default_experiment <defaultpalette.xml> <DefaultExperiment.ihl>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return Run(platform::FromUtf8(argv[1]), platform::FromUtf8(argv[2]));
}

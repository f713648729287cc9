#pragma once
// A small acquisition model for the WZ4 save items: test converters that publish pages on
// their outputs and send the page events, wired into a save item, with the real page saver and
// ring buffer writing into a temporary folder and scripted hardware layers.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kzo/items/ConvertToPage.h"
#include "kzo/items/ConvertToWZ4Item.h"
#include "kzo/items/KyvPageSaver.h"
#include "kzo/items/RingBuffer.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/SaverTestPages.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeYod.h"
#include "platform/Time.h"
#include "qmvfileformat/ImagePage.h"

namespace wz4test {

namespace fs = std::filesystem;

// A converter with a data input (249) and one page output (250).
class CTestConverter : public CConvertToPage {
public:
    using CConvertToPage::CConvertToPage;
    CKzoPin* GetDataInputPin() override { return GetInputPinFromType(kTestPinIn249); }
    bool IsValidPage() override { return true; }
    CKzoPin* Out() const { return GetOutputPinFromType(kTestPinOut250); }

    // A new image page of that many lines on the output, published as a page signal; the page
    // belongs to the signal (and to whoever took references).
    CImageDataPage* MakePage(const std::wstring& strLabel, int nLines = 4)
    {
        auto page = std::make_unique<CImageDataPage>();
        page->SetLabel(strLabel);
        page->SetPageRect({0, 0, 4, nLines});
        page->SetPageDataSize(static_cast<uint32_t>(4 * nLines * 4));
        EXPECT_TRUE(page->AllocPageData(static_cast<uint64_t>(4) * nLines));
        for (int i = 0; i < 4 * nLines; ++i)
            page->GetPageData()[i] = savertest::CHeldPage::ValueOf(strLabel, i);
        CImageDataPage* pPage = page.release();
        auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", strLabel);
        pSignal->m_Data.SetCustomData(std::make_unique<CSignalKyvPage>(pPage));
        Out()->FillData(pSignal);
        return pPage;
    }
    // A line of the page is complete.
    void CompleteLine(CImageDataPage* pPage, int nLine)
    {
        pPage->SetCompletedLineCount(std::to_wstring(nLine));
        OnLineComplete(Out());
    }
    void Send(int nCode) { PropagateData(Out(), nCode, nullptr); }
    // The output lets its page go (the next frame's signal replaces it).
    void DropSignal() { Out()->FillData(nullptr); }
};

inline CClassRefPtr<CKzoItemInfo> Wz4SaveInfo(EKzoItemType eType, const std::vector<EKzoPinType>& inputs)
{
    DescriptorBuilder builder(eType);
    builder.Param(100, L"File Name", KYV_BSTR, 3, std::wstring(L"scan"))
        .Param(101, L"Save Folder", KYV_BSTR, 3, std::wstring())
        .Param(102, L"Comment", KYV_BSTR, 3, std::wstring())
        .Param(103, L"Save", KYV_BOOL, 2, true)
        .Param(104, L"Ombrix Folder", KYV_BSTR, 3, std::wstring())
        .Param(106, L"Line by Line", KYV_BOOL, 2, false)
        .Param(107, L"Maximum Files", KYV_I4, 1, int32_t{10})
        .Param(108, L"Line Interval", KYV_I4, 1, int32_t{1})
        .Param(109, L"Global Folder", KYV_BOOL, 2, false)
        .Param(110, L"Next Index", KYV_BSTR, 3, std::wstring(L"1"))
        .Param(111, L"Date Naming", KYV_BOOL, 2, false);
    for (EKzoPinType eType : inputs)
        builder.InPin(eType, L"Page");
    return builder.Build();
}

inline CClassRefPtr<CKzoItemInfo> Wz4ConverterInfo(EKzoItemType eType = kTestKindP)
{
    return DescriptorBuilder(eType).InPin(kTestPinIn249, L"Data").OutPin(kTestPinOut250, L"Page").Build();
}

// The hub with a listening user interface, scripted hardware layers, a run-log sink and the
// default and working folders inside the test folder.
class Wz4Test : public savertest::SaverTest {
protected:
    void SetUp() override
    {
        SaverTest::SetUp();
        KzoInterface* pHub = KzoInterface::GetInstance();
        pHub->RegisterYodInterface(&m_yod);
        pHub->RegisterHixInterface(&m_hix);
        fs::create_directories(m_folder / "default");
        fs::create_directories(m_folder / "work");
        pHub->SetDefaultSpmFolderPath((m_folder / "default").wstring());
        pHub->SetWorkingFolderPath((m_folder / "work").wstring());
        fs::create_directories(Data());
    }
    void TearDown() override
    {
        CRingBuffer::Destroy();
        CKyvPageSaver::Destroy();
        platform::SetLocalTimeForTesting(std::nullopt);
        KzoInterface::GetInstance()->RegisterHixInterface(nullptr);
        SaverTest::TearDown();
    }

    fs::path Data() const { return m_folder / "data"; }

    template <typename TSave = CConvertToWZ4Item>
    TSave* MakeSaveItem(EKzoItemType eType, const std::vector<EKzoPinType>& inputs)
    {
        auto* pSave = m_model.Make<TSave>(Wz4SaveInfo(eType, inputs));
        SetText(*pSave, 101, Data().wstring());
        return pSave;
    }
    // A converter fed by a source, its page output wired to the save item's input of that type.
    CTestConverter* MakeConverter(CKzoItem* pSave, EKzoPinType eInput, EKzoItemType eType = kTestKindP)
    {
        auto* pConv = m_model.Make<CTestConverter>(Wz4ConverterInfo(eType));
        auto* pSource = m_model.Make(DescriptorBuilder(kItemADC1).OutPin(kTestPinOut600, L"ADC").Build());
        EXPECT_EQ(CKzoItem::ConnectItem(pSource, pSource->GetOutputPinFromType(kTestPinOut600), pConv,
                                        pConv->GetDataInputPin()),
                  0);
        EXPECT_EQ(CKzoItem::ConnectItem(pConv, pConv->Out(), pSave, pSave->GetInputPinFromType(eInput)), 0);
        return pConv;
    }
    static void SetText(CKzoItem& item, int32_t nID, const std::wstring& strValue)
    {
        int user = 0;
        EXPECT_TRUE(item.SetTextPropertyValue(nID, strValue, &user)) << nID;
    }
    static void SetBool(CKzoItem& item, int32_t nID, bool bValue)
    {
        int user = 0;
        EXPECT_TRUE(item.SetBoolPropertyValue(nID, bValue, &user)) << nID;
    }
    static void SetInt(CKzoItem& item, int32_t nID, int32_t nValue)
    {
        int user = 0;
        EXPECT_TRUE(item.SetIntPropertyValue(nID, nValue, &user)) << nID;
    }
    static std::wstring Text(CKzoItem& item, int32_t nID)
    {
        CKzoParam param;
        EXPECT_TRUE(item.GetProperty(nID, param)) << nID;
        return param.m_vtValue.GetString();
    }
    // The .wz4 files of a folder, by name.
    static std::vector<std::string> Wz4Files(const fs::path& folder)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (it->path().extension() == ".wz4")
                names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Everything queued to the page saver is written.
    static void FlushSaver() { CKyvPageSaver::Destroy(); }
    // The run-log lines with their levels.
    std::vector<std::pair<int64_t, std::wstring>> RunLog() const
    {
        std::vector<std::pair<int64_t, std::wstring>> lines;
        for (const SFakeCall& call : m_hix.Calls()) {
            if (call.strName == "WriteToLog")
                lines.emplace_back(call.ints.empty() ? -1 : call.ints[0], call.strText);
        }
        return lines;
    }

    FakeYod m_yod;
    FakeHix m_hix;
    CTestModel m_model;
};

}  // namespace wz4test

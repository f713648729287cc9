#pragma once
// What the scan page's suites stand on: a scan-area window item of the delivered palette with its
// six settings items (scan settings, scan save, history, both multi-pass items, drift settings),
// the recorded dialogs, and the scan page over the item, made and shown when a test first asks.

#include <cstdint>
#include <memory>

#include <QCoreApplication>
#include <QSize>
#include <QTest>

#include <gtest/gtest.h>

#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/ScanAreaPage.h"
#include "app/UIIHLFile.h"
#include "app/tests/support/ItemPageEnvironment.h"
#include "app/tests/support/RecordingItemPage.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemManager.h"
#include "orvane/tests/support/RecordingDialogs.h"

namespace app_test {

class ScanPageEnvironmentTest : public ItemPageEnvironmentTest {
protected:
    void SetUp() override
    {
        ItemPageEnvironmentTest::SetUp();
        if (HasFatalFailure())
            return;
        CKzoItemInfo* pInfo = CDeliveredPalette::InfoOf(kItemScanAreaWindow);
        ASSERT_NE(pInfo, nullptr);
        PrepareWindowInfo(*pInfo);
        CTRefPtr<App::CKzoItemObject> made = App::CUIIHLFile::CreateItemObject(kItemScanAreaWindow, pInfo);
        m_pObject = CTRefPtr<App::CKzoScanAreaItemObject>(dynamic_cast<App::CKzoScanAreaItemObject*>(made.Get()));
        ASSERT_TRUE(m_pObject);
        ASSERT_TRUE(m_pObject->CreateItem(7, pInfo));
        int32_t nId = 8;
        for (EKzoItemType type : {kItemScanSettings, kItemMeasureSaveWZ4, kItemHistory, kItemMPIZ, kItemMPIBias,
                                  kItemDriftSettings}) {
            std::unique_ptr<CKzoItem> pSettings = CKzoItemManager::Instance()->CreateItem(CDeliveredPalette::InfoOf(type));
            ASSERT_TRUE(pSettings) << type;
            pSettings->SetId(nId++);
            Item().AddEmbeddedItem(std::move(pSettings));
        }
        ASSERT_NE(Item().GetScanSettingsItem(), nullptr);
        ASSERT_NE(Item().GetDriftSettingsItem(), nullptr);
        SetUserDialogs(&m_dialogs);
    }
    // The window item's descriptor before the item is made (a suite adds parameters here).
    virtual void PrepareWindowInfo(CKzoItemInfo&) {}
    void ReleasePages() override
    {
        SetUserDialogs(nullptr);
        m_pPage.reset();
        m_pOther.reset();
    }
    void ReleaseModel() override
    {
        if (m_pObject)
            m_pObject->SetItem(nullptr);
    }

    CScanAreaWindowItem& Item() { return *dynamic_cast<CScanAreaWindowItem*>(m_pObject->GetItem()); }
    App::KzoScanAreaPage& Page()
    {
        if (!m_pPage) {
            m_pPage = std::make_unique<App::KzoScanAreaPage>(App::KzoItemPropertyPageBase::kDashboardLocation);
            m_pPage->CreatePropetyPage(m_pObject.Get());
            m_pPage->resize(m_pageSize);
            m_pPage->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pPage.get()));
            EXPECT_TRUE(m_pPage->IsLoaded());
            Drain();
        }
        return *m_pPage;
    }
    // Another page of the same item, which the scan page hears as an outside sender.
    CRecordingPage& Other()
    {
        if (!m_pOther) {
            m_pOther = std::make_unique<CRecordingPage>();
            m_pOther->SetPagePtr(m_pObject.Get());
        }
        return *m_pOther;
    }
    // What is queued for the pages runs.
    static void Drain()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    double Value(int32_t nID)
    {
        CKzoParam param;
        EXPECT_TRUE(Item().GetProperty(nID, param)) << nID;
        return param.m_vtValue.GetValue<double>();
    }

    RecordingDialogs m_dialogs;
    CTRefPtr<App::CKzoScanAreaItemObject> m_pObject;
    std::unique_ptr<App::KzoScanAreaPage> m_pPage;
    std::unique_ptr<CRecordingPage> m_pOther;
    QSize m_pageSize{1000, 700};
};

}  // namespace app_test

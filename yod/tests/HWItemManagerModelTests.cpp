// The hardware item manager over a model with one item of every delivered kind around the scan of
// the end-to-end tests: which items it wires, scales, configures, links and reads data from, and
// which it gives markers and status texts, in the order it does so. Nothing reaches a controller:
// the run context records what the manager asks of it.

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kzo/items/DalvexItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/KzoKinds.h"
#include "platform/Text.h"
#include "yod/HWItemManager.h"
#include "yod/RunContext.h"
#include "yod/tests/EndToEndFixture.h"

namespace yod_end_to_end_test {
namespace {

// What the manager asked, one line a call: the operation, then the item's kind (and the pin's).
class CRecordingRunContext : public IRunContext {
public:
    std::vector<std::string> m_calls;

    void SetHWRunning(bool) override {}
    int CheckForInitializeHW() override { return 1; }
    void AddProcedureSequence(int) override {}
    void OnPauseProcedure() override {}
    void GetActivatedChannels(std::list<CKzoConnectionPoint>&) override {}
    void BackGroundSweepNotification(CKzoItem*, int, int, EBGSweepState) override {}
    float WriteHWFrequency(unsigned int nChannels) override
    {
        Add("frequency " + std::to_string(nChannels));
        return 1000.0f;
    }
    bool ConnectToExternalApp(CKzoItem* pItem) override { return Add("link " + KindOf(pItem)); }
    bool DisconnectExternalApp(CKzoItem*) override { return true; }
    bool ConnectHardware(CKzoConnectionPoint from, CKzoConnectionPoint to) override
    {
        return Add("wire " + PointOf(from) + " " + PointOf(to));
    }
    bool DisconnectHardware(CKzoConnectionPoint, CKzoConnectionPoint) override { return true; }
    bool ConnectElements(CKzoItem* pItem) override { return Add("elements " + KindOf(pItem)); }
    bool DisconnectElements(CKzoItem*) override { return true; }
    void UpdateHWScaling(CKzoItem* pItem) override { Add("scale " + KindOf(pItem)); }
    bool ConfigureHardware(CKzoItem* pItem, bool) override { return Add("configure " + KindOf(pItem)); }
    bool ActivateChannel(CKzoConnectionPoint point, int) override { return Add("channel " + PointOf(point)); }
    bool DeActivateChannel(CKzoConnectionPoint) override { return true; }
    void MarkerForgetWords() override {}

    static std::string KindOf(CKzoItem* pItem) { return std::to_string(pItem->GetType()); }
    static std::string PointOf(const CKzoConnectionPoint& point)
    {
        return KindOf(point.m_pItem) + ":" + std::to_string(point.m_pPin->GetType());
    }

private:
    bool Add(std::string line)
    {
        m_calls.push_back(std::move(line));
        return true;
    }
};

class HWItemManagerModel : public EndToEndFixture {
protected:
    // One item of every delivered kind, in the order of their numbers, with the scan's settings in
    // its window and the scan's data wired to the converter as the end-to-end scan has them.
    std::list<CKzoItem*> BuildEveryKind()
    {
        std::map<EKzoItemType, CKzoItem*> byKind;
        for (const SKzoKind& kind : KzoKinds()) {
            if (kind.pszDeliveredName != nullptr)
                byKind[kind.eType] = nullptr;
        }
        std::list<CKzoItem*> items;
        for (auto& [eType, pItem] : byKind) {
            pItem = m_model->Block<CKzoItem>(eType);
            if (pItem != nullptr)
                items.push_back(pItem);
        }
        auto* pWindow = dynamic_cast<CScanAreaWindowItem*>(byKind[kItemScanAreaWindow]);
        EXPECT_NE(pWindow, nullptr);
        if (pWindow != nullptr)
            pWindow->AddEmbeddedItem(m_model->NewBlock(kItemScanSettings));
        CKzoItem* pConverter = byKind[kItemConvertToImagePage];
        Wire(pWindow, kPinScanAreaWindowScanSettingsOut, pConverter, kPinConvertToImagePageScanSettingsIn);
        Wire(byKind[kItemScanProcessor], kPinScanProcessorZOut, pConverter, kPinConvertToImagePageDataIn);
        Wire(byKind[kItemDigitalExcitation], kPinDigitalExcitationOutput, pConverter, kPinConvertToImagePageStatusIn);
        Wire(byKind[kItemSweepContext1], kPinSweepContextChannel1Out, byKind[kItemScanProcessor], kPinScanProcessorInput651);
        return items;
    }

    // The calls on the run context, then the markers the settings items were given and the status
    // text the outside-program link was given, in the items' order.
    static std::vector<std::string> Observe(CRecordingRunContext& context, const std::list<CKzoItem*>& items)
    {
        std::vector<std::string> seen = context.m_calls;
        for (CKzoItem* pItem : items) {
            std::list<CKzoItem*> withEmbedded;
            pItem->GetEmbeddedItems(withEmbedded);
            withEmbedded.push_front(pItem);
            for (CKzoItem* pOne : withEmbedded) {
                auto* pVirtual = dynamic_cast<CVirtualHWItem*>(pOne);
                if (pVirtual != nullptr && pVirtual->GetMarker() != 0)
                    seen.push_back("marker " + CRecordingRunContext::KindOf(pOne) + " " +
                                   std::to_string(pVirtual->GetMarker()));
            }
            if (auto* pLink = dynamic_cast<CDalvexItem*>(pItem)) {
                const std::string text = platform::ToUtf8(pLink->GetStatusText());
                for (size_t nStart = 0, nEnd = 0; nStart < text.size(); nStart = nEnd + 1) {
                    nEnd = text.find('\n', nStart);
                    if (nEnd == std::string::npos)
                        nEnd = text.size();
                    seen.push_back("status " + text.substr(nStart, nEnd - nStart - (nEnd > nStart && text[nEnd - 1] == '\r')));
                }
            }
        }
        return seen;
    }
};

}  // namespace

// What the manager asks of the controller for each kind, and the markers and status texts it
// hands out, as they were before the kinds table answered its questions.
TEST_F(HWItemManagerModel, ConfiguresAndCollectsEveryKindAsBefore)
{
    const std::list<CKzoItem*> items = BuildEveryKind();
    ASSERT_FALSE(items.empty());
    CRecordingRunContext context;
    CHWItemManager manager(context);
    manager.SetItems(items);
    manager.Start();

    // Each operation's items in the order asked: kinds, "kind:pin" for a pin, "/" between the
    // parts of one call. Configured besides the scaled hardware: the scan-area window and the
    // scan settings in it, the four spectroscopy settings (ramp, time, frequency and fibre sweep),
    // bias and the two multi-pass items; the scan settings on their own are not. The peak items
    // give no channel; the marker items are the window and the spectroscopy settings.
    struct SOperation {
        const char* pszOperation;
        std::string strExpected;
    };
    const SOperation kOperations[] = {
        {"link",
         "8167 9829"},
        {"elements",
         "8389 9767"},
        {"wire",
         "9203:466/9239:651"},
        {"scale",
         "7937 7949 7951 7993 8011 8069 8093 8101 8111 8117 8123 8147 8209 8221 8231 8233 8237 8243 8263 "
         "8269 8273 8287 8291 8293 8297 8311 8317 8329 8353 8363 8369 8377 8387 8389 8419 8423 8429 8431 "
         "8443 8447 8461 8467 8501 8513 8521 8527 8537 8539 8543 8573 8581 8597 8599 8627 8629 8641 8647 "
         "8669 8677 8681 8689 8693 8699 8707 8713 8719 8819 8821 8861 8863 8867 8887 8893 8923 8941 8951 "
         "9013 9029 9041 9043 9049 9059 9067 9091 9103 9109 9137 9151 9157 9161 9173 9187 9203 9209 9221 "
         "9227 9239 9257 9277 9281 9283 9293 9311 9319 9323 9337 9343 9349 9371 9377 9391 9397 9403 9413 "
         "9419 9421 9431 9433 9437 9439 9461 9463 9467 9521 9533 9539 9547 9551 9587 9601 9661 9677 9679 "
         "9689 9697 9733 9739 9743 9749 9767 9787 9791 9833 9851 9860 9863 9864 9865"},
        {"configure",
         "7937 7949 7951 7993 8011 8069 8093 8101 8111 8117 8123 8147 8209 8221 8231 8233 8237 8243 8263 "
         "8269 8273 8287 8291 8293 8297 8311 8317 8329 8353 8363 8369 8377 8387 8389 8419 8423 8429 8431 "
         "8443 8447 8461 8467 8501 8513 8521 8527 8537 8539 8543 8573 8581 8597 8599 8627 8629 8641 8647 "
         "8669 8677 8681 8689 8693 8699 8707 8713 8719 8819 8821 8831 8783 8861 8863 8867 8887 8893 8923 "
         "8941 8951 8963 9011 9013 9029 9041 9043 9049 9059 9067 9091 9103 9109 9137 9151 9157 9161 9173 "
         "9187 9203 9209 9221 9227 9239 9257 9277 9281 9283 9293 9311 9319 9323 9337 9341 9343 9349 9371 "
         "9377 9391 9397 9403 9413 9419 9421 9431 9433 9437 9439 9461 9463 9467 9521 9533 9539 9547 9551 "
         "9587 9601 9661 9677 9679 9689 9697 9733 9739 9743 9749 9767 9769 9781 9787 9791 9803 9811 9833 "
         "9851 9860 9863 9864 9865"},
        {"frequency",
         "2"},
        {"channel",
         "8233:28 9239:484"},
        {"marker",
         "8831/24 8963/25 9011/26 9769/27 9781/28"},
    };
    const std::vector<std::string> kStatus = {
        "Amp   Out DAC : ...",
        "Amplitude Scaling : 1 Vrms/V",
        "Amplitude Setpoint : 0.000000 Vrms/V",
        "Phase Out DAC : ...",
        "Phase Scaling : 1 deg/V",
        "Phase Setpoint : 0.000000 deg",
        "ADC1  Out DAC : ...",
        "AD1 label : Channel 1",
        "ADC2  Out DAC : ...",
        "AD2 label : Channel 1",
    };

    std::map<std::string, std::string> seen;
    std::vector<std::string> status;
    for (const std::string& line : Observe(context, items)) {
        const size_t nSpace = line.find(' ');
        const std::string operation = line.substr(0, nSpace);
        std::string rest = line.substr(nSpace + 1);
        if (operation == "status") {
            status.push_back(rest);
            continue;
        }
        std::ranges::replace(rest, ' ', '/');
        std::string& joined = seen[operation];
        joined += (joined.empty() ? "" : " ") + rest;
    }
    for (const SOperation& operation : kOperations) {
        EXPECT_EQ(seen[operation.pszOperation], operation.strExpected) << operation.pszOperation;
        seen.erase(operation.pszOperation);
    }
    for (const auto& [operation, joined] : seen)
        ADD_FAILURE() << "unexpected " << operation << ": " << joined;
    EXPECT_EQ(status, kStatus);
}

}  // namespace yod_end_to_end_test

// New Window of the image window: the copy it opens follows the processing of the window it came
// from, and either window closes without the other.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/frames/Image2D3DLink.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "qmvfileformat/KyvPage.h"

namespace new_window_link_test {

using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

std::vector<int32_t> Values(const CKyvPage& page)
{
    const int32_t* data = page.GetPageData();
    return data != nullptr ? std::vector<int32_t>(data, data + page.GetPageDataCount()) : std::vector<int32_t>{};
}

class NewWindowLink : public ImageFrameFixture {
protected:
    NewWindowLink() : ImageFrameFixture("new-window-link") {}

    std::vector<CImageMDIChildFrm*> Images() const
    {
        std::vector<CImageMDIChildFrm*> images;
        for (QMdiSubWindow* sub : m_frame->GetMDIClient()->subWindowList())
            if (auto* image = dynamic_cast<CImageMDIChildFrm*>(sub))
                images.push_back(image);
        return images;
    }
};

TEST_F(NewWindowLink, TheNewWindowFollowsTheCorrectionOfItsSourceAndEitherClosesAlone)
{
    SImageSpec spec;
    spec.width = 32;
    spec.height = 32;
    spec.value = [](int x, int y) { return 30 * x + 20 * y + ((x - 16) * (x - 16) + (y - 16) * (y - 16) < 16 ? 500 : 0); };
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* source = OpenFromFile({page.get()}, L"new-window.wz4", 0, CKyvPage::kCopySameIdentity);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->OnCommand(CImageMDIChildFrm::ID_NEW_PLOT));
    Settle();
    ASSERT_EQ(Images().size(), 2u);
    CImageMDIChildFrm* copy = Images().back() != source ? Images().back() : Images().front();
    ASSERT_NE(copy, source);
    ASSERT_NE(copy->GetImage2D3DLink(), nullptr);
    EXPECT_EQ(copy->GetImage2D3DLink()->GetSourceWnd(), source);
    EXPECT_EQ(Values(*copy->GetPage()), Values(*source->GetPage()));

    const std::vector<int32_t> before = Values(*copy->GetPage());
    // The X offset correction, which tells the windows that follow.
    ASSERT_EQ(source->BackgroundSubtractWraper(0), 1);
    Settle();
    EXPECT_NE(Values(*source->GetPage()), before);
    EXPECT_EQ(Values(*copy->GetPage()), Values(*source->GetPage())) << "the copy follows";

    // The copy closes: the source lets go of the link.
    copy->SetModifiedFlag(FALSE);
    ASSERT_TRUE(copy->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settle();
    EXPECT_TRUE(source->GetImage2D3DLinkList().empty());

    // A second copy outlives its source and no longer follows anything.
    ASSERT_TRUE(source->OnCommand(CImageMDIChildFrm::ID_NEW_PLOT));
    Settle();
    CImageMDIChildFrm* second = Images().back() != source ? Images().back() : Images().front();
    ASSERT_NE(second, source);
    QPointer<CImageMDIChildFrm> watched(second);
    source->SetModifiedFlag(FALSE);
    ASSERT_TRUE(source->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settle();
    ASSERT_FALSE(watched.isNull());
    EXPECT_EQ(second->UpdateImagePage(), 0);
}

}  // namespace new_window_link_test

#include <gtest/gtest.h>

#include <memory>

#include <QDoubleSpinBox>
#include <QTabWidget>

#include "ImageManipRecorders.h"
#include "orvane/image/ColorMappingPage.h"
#include "orvane/image/HSVColorWheelPage.h"
#include "orvane/image/ImageManipControlBar.h"
#include "orvane/image/ImageManipulationDefaultPage.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "orvane/image/PlotOrientationPage.h"
#include "support/RecordingDialogs.h"

namespace {

using imagemaniptest::RecordingImageFrame;

TEST(ImageManipulationSheet, HoldsItsFourPagesInOrderWithTheirNodes)
{
    CImageManipulationSheet sheet(CImageManipulationSheet::kAnalysisImage);
    ASSERT_EQ(sheet.count(), 4);
    const QWidget* pages[] = {sheet.GetColorMappingPage(), sheet.GetPlotOrientationPage(), sheet.GetColorWheelPage(),
                              sheet.GetDefaultPage()};
    const CEventNode* nodes[] = {sheet.GetColorMappingPage(), sheet.GetPlotOrientationPage(), sheet.GetColorWheelPage(),
                                 sheet.GetDefaultPage()};
    const CEventNode* node = sheet.GetFirst();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sheet.widget(i), pages[i]);
        EXPECT_EQ(node, nodes[i]);
        node = node != nullptr ? node->GetNext() : nullptr;
    }
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(sheet.GetColorMappingPage()->GetSheet(), &sheet);
    EXPECT_EQ(sheet.GetPlotOrientationPage()->GetSheet(), &sheet);
    EXPECT_EQ(sheet.GetKind(), CImageManipulationSheet::kAnalysisImage);
}

TEST(ImageManipulationSheet, UpdateImageAppliesTheContrastToTheImageWindow)
{
    CImageManipulationSheet sheet(CImageManipulationSheet::kRealTimeImage);
    sheet.UpdateImage(1);   // no image window: nothing to do
    RecordingImageFrame frame;
    tagSContrast c;
    c.MapMode = 5;
    sheet.SetContrast(c);
    sheet.SetImageWnd(&frame);
    sheet.UpdateImage(1);
    const std::vector<std::wstring> calls = {L"SetContrastChanged(1)", L"SetContrast", L"UpdatePage", L"InvalidateImage"};
    EXPECT_EQ(frame.calls, calls);
    ASSERT_EQ(frame.contrasts.size(), 1u);
    EXPECT_EQ(frame.contrasts[0].MapMode, 5);
}

TEST(ImageManipulationSheet, APageGoneLeavesTheSheetsNode)
{
    CImageManipulationSheet sheet;
    CEventNode* wheel = sheet.GetColorWheelPage();
    auto extra = std::make_unique<CPlotOrientationPage>(&sheet);
    sheet.AppendChild(extra.get());
    ASSERT_EQ(sheet.GetLast(), extra.get());
    extra.reset();
    EXPECT_EQ(sheet.GetLast(), sheet.GetDefaultPage());
    EXPECT_EQ(sheet.GetDefaultPage()->GetPrev(), wheel);
}

TEST(ImageManipulationSheet, GammaResetResetsThePlotOrientationExceptOnARealTimeSheet)
{
    RecordingDialogs dialogs;
    for (int kind : {CImageManipulationSheet::kAnalysisImage, CImageManipulationSheet::kRealTimeImage}) {
        SCOPED_TRACE(kind);
        CImageManipulationSheet sheet(kind);
        sheet.GetColorMappingPage()->OnInitDialog();
        sheet.GetPlotOrientationPage()->OnInitDialog();
        QDoubleSpinBox* tilt = sheet.GetPlotOrientationPage()->GetTiltSpin();
        tilt->setValue(40.0);
        sheet.GetColorMappingPage()->OnGammaReset();
        EXPECT_DOUBLE_EQ(tilt->value(), kind == CImageManipulationSheet::kRealTimeImage ? 40.0 : 1.0);
    }
}

TEST(ImageManipControlBar, HoldsTheSheetAndClosesTheImageWindowsDialogs)
{
    RecordingImageFrame frame;
    CImageManipControlBar bar(CImageManipulationSheet::kAnalysisImage);
    EXPECT_EQ(bar.size(), CImageManipControlBar::kDefaultSize);
    EXPECT_EQ(bar.sizeHint(), QSize(466, 530));
    CImageManipulationSheet* sheet = bar.GetSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(bar.widget(), sheet);
    EXPECT_EQ(sheet->GetParentNode(), &bar);
    EXPECT_EQ(sheet->GetKind(), CImageManipulationSheet::kAnalysisImage);

    bar.show();
    bar.close();   // no image window yet
    EXPECT_TRUE(frame.calls.empty());
    sheet->SetImageWnd(&frame);
    bar.show();
    bar.close();
    EXPECT_EQ(frame.calls, std::vector<std::wstring>{L"CloseImageManipDlgs"});
}

TEST(ImageManipControlBar, LeavesItsParentNodeWhenDestroyed)
{
    CEventNode root(L"frame");
    auto bar = std::make_unique<CImageManipControlBar>(CImageManipulationSheet::k3DPlot);
    root.AppendChild(bar.get());
    EXPECT_EQ(root.GetFirst(), bar.get());
    bar.reset();
    EXPECT_EQ(root.HasChildNodes(), 0);
}

}  // namespace

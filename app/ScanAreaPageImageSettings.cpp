// The scan page's image settings and Z bar: the panel edits the window's current image and is fed
// back each time the window regenerates it; the bar shows the Z value on the item's Z range and
// keeps its zoom settings on the item.

#include <cmath>

#include <QImage>
#include <QScrollArea>
#include <QTabWidget>

#include "app/ImageSettings.h"
#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "app/Zbar.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoPin.h"
#include "orvane/image/KyvPageImage.h"
#include "ovik/TXmlReader.h"
#include "platform/Files.h"

namespace App {

namespace {

// Connects the image-settings panel and the Z bar to the window and the item. Panel edits arrive
// through callbacks, go to the window's current page image, and reach the screen only after its
// bitmap is regenerated. In the other direction, SetPage and SetZValue pass data on to the panel
// and the bar. Both build methods have to run before the rest, which use the two controls without
// a null check.
QImage BarImage(const char* pszFile)
{
    return QImage(QString::fromStdWString((platform::ProgramFolder() / "Images" / pszFile).wstring()));
}

}  // namespace

QWidget* KzoScanAreaPage::BuildImageSettingsTab()
{
    m_pImageSettings = new ImageSettings;
    // With no window or no current image the callback leaves the caller's contrast as it was.
    m_pImageSettings->GetContrastDG = [this](tagSContrast& contrast) {
        if (CKyvRtPageImage* pImage = m_pWindow ? m_pWindow->GetCurrentPageImage() : nullptr)
            contrast = pImage->GetContrast();
    };
    m_pImageSettings->ContrastChangedDG = [this](const tagSContrast& contrast) { OnImageContrastChanged(contrast); };
    m_pImageSettings->ColorScaleChangedDG = [this](const std::vector<SColorInfo>&) { OnImageColorScaleChanged(); };
    // No AutoScaleChangedDG: the scan page's images keep their own scaling.
    auto* pScroll = new QScrollArea;
    pScroll->setWidgetResizable(true);
    pScroll->setFrameShape(QFrame::NoFrame);
    pScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the panel, so m_pImageSettings lives only as long as the
    // returned widget.
    pScroll->setWidget(m_pImageSettings);
    return pScroll;
}

QWidget* KzoScanAreaPage::BuildZbar()
{
    m_pZbar = new ZbarControl(this);
    m_pZbar->setFixedWidth(24);
    m_pZbar->SetThumbImages(BarImage("ZbarRangeViewArrow.png"), BarImage("ZbarZoomViewThumb.png"));
    return m_pZbar;
}

void KzoScanAreaPage::OnImageContrastChanged(const tagSContrast& contrast)
{
    CKyvRtPageImage* pImage = m_pWindow ? m_pWindow->GetCurrentPageImage() : nullptr;
    if (pImage == nullptr)
        return;
    pImage->SetContrast(contrast);
    // The contrast is already stored on the image at this point, so an image without a page keeps
    // it. The panel and the display are refreshed only when a bitmap was really produced.
    if (pImage->GetPage() != nullptr && pImage->GenerateBitmapData() != 0) {
        m_pWindow->UpdateImageSettings(pImage);
        m_pWindow->UpdateDisplay();
    }
}

void KzoScanAreaPage::OnImageColorScaleChanged()
{
    CKyvRtPageImage* pImage = m_pWindow ? m_pWindow->GetCurrentPageImage() : nullptr;
    if (pImage == nullptr)
        return;
    // The image is handed the address of the panel's own list, not of a temporary.
    pImage->SetColorList(&m_pImageSettings->GetColorList());
    if (pImage->GetPage() != nullptr && pImage->GenerateBitmapData() != 0)
        m_pWindow->UpdateDisplay();
}

const std::vector<SColorInfo>* KzoScanAreaPage::GetColorList()
{
    return &m_pImageSettings->GetColorList();
}

tagSContrast KzoScanAreaPage::GetContrast()
{
    return m_pImageSettings->GetContrast();
}

void KzoScanAreaPage::SetPage(CKyvPage* pPage, const tagRECT_SIZE& rect, const std::vector<uint16_t>* pPixels)
{
    m_pImageSettings->SetPage(pPage, pPixels, &rect);
}

void KzoScanAreaPage::SetZValue(double dValue)
{
    m_pZbar->SetZVal(dValue);
}

void KzoScanAreaPage::UpdateZBarRange()
{
    using namespace KzoParams::ScanAreaWindow;
    // The sign of the stored range is dropped and zero leaves the bar's range alone. A value of
    // -200 gives r = 200, so the bar spans -200 to 200 and both full-scale values become 100.
    const double r = std::abs(Value(kZRange, 0.0));
    if (r > 0.0) {
        m_pZbar->SetZRange(-r, r);
        m_pZbar->ZoomBar().SetZFullScaleValue(r / 2.0);
        m_pZbar->FullRangeBar().SetZFullScaleValue(r / 2.0);
    }
    if (CScanAreaWindowItem* pItem = ScanAreaItem()) {
        if (CKzoPin* pZ = pItem->GetInputPinFromType(kPinScanAreaWindowZChannelIn))
            m_pZbar->SetZUnit(pZ->GetUnit());
    }
    ZbarZoomRangeCtrl& zoom = m_pZbar->ZoomBar();
    // The zoom bar's present state supplies the fallback for each setting read below, so it is
    // fetched before anything is overwritten.
    const auto [minimum, maximum] = zoom.GetZRange();
    zoom.SetZRange(Value(kZBarMinimum, minimum), Value(kZBarMaximum, maximum));
    zoom.SelectZBarFullScale(Value(kZBarFullScale, zoom.IsZBarFullScaleSelected() ? 1.0 : 0.0) != 0.0);
    zoom.SetAutoScale(Value(kZBarAutoScale, zoom.GetAutoScale() ? 1.0 : 0.0) != 0.0);
}

void KzoScanAreaPage::ShowZoomRangeDialog()
{
    ZbarZoomRangeCtrl& zoom = m_pZbar->ZoomBar();
    zoom.ShowZoomRangeDlg();
    // The values are read back from the zoom bar after the dialog returns, so the item receives
    // what the bar now holds. UpdateZBarRange reads the same four keys.
    SSenderInfo sender = GetSender();
    const auto [minimum, maximum] = zoom.GetZRange();
    WriteInt(kZBarAutoScale, zoom.GetAutoScale() ? 1 : 0, &sender);
    WriteInt(kZBarFullScale, zoom.IsZBarFullScaleSelected() ? 1 : 0, &sender);
    WriteDouble(kZBarMinimum, minimum, &sender);
    WriteDouble(kZBarMaximum, maximum, &sender);
}

void KzoScanAreaPage::ReadImageSettingsLayout(CTXmlReader& reader)
{
    // The reader's position is shared by the layout readers, so it is put back on this element on
    // both ways out.
    void* const element = reader.GetCurrentNode();
    if (element == nullptr || reader.SetFirstChild() != 1) {
        reader.SetCurrentNode(element);
        return;
    }
    bool bMore = true;
    while (bMore) {
        void* const child = reader.GetCurrentNode();
        std::wstring strName;
        // For text and other non-element nodes the name stays empty, so they are passed over.
        if (reader.GetDomNodeType() == CTXmlReader::kElement)
            reader.GetNodeName(strName);
        if (strName == ImageSettings::kElement)
            m_pImageSettings->Read(reader);
        // Reading the panel may move the reader, and Next must step on from this child.
        reader.SetCurrentNode(child);
        bMore = reader.Next() == 1;
    }
    reader.SetCurrentNode(element);
}

}  // namespace App

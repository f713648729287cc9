/*
 * Shows two page images side by side and, below them, the X drift, Y drift and drift time as text.
 * The constructor lays out labels and two placeholder widgets; OnInitDialog turns the placeholders
 * into panels that the page paints itself. It must therefore run before SetPanelPage can have an
 * effect, while the drift values can be set at any time. Setting a drift value rewrites the
 * labels, and setting a page asks for a repaint.
 */
#include "orvane/graphframe/GraphDriftSpecPropPage.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include "fotrix/DisplayParams.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/graphframe/GraphPageRules.h"
#include "orvane/image/KyvPageImage.h"
#include "orvane/image/KyvRectRegion.h"

namespace {

constexpr int kDriftPanelSide = 160;
constexpr int kDriftMargin = 10;
constexpr int kDriftTitleHeight = 18;
constexpr int kDriftTextHeight = 20;
constexpr int kDriftCaptionWidth = 70;

QLabel* MakeDriftLabel(QWidget* parent, UINT id, const QString& text, const QRect& rect)
{
    auto* label = new QLabel(text, parent);
    // Plain captions pass id 0 and get no control id, as nothing needs to find them later.
    if (id != 0)
        SetControlId(label, id);
    label->setGeometry(rect);
    return label;
}

}  // namespace

const wchar_t* const CGraphDriftSpecPropPage::kCaption = L"Drift";

CGraphDriftSpecPropPage::CGraphDriftSpecPropPage(QWidget* parent) : CTracelPropPage(IDD, kCaption, parent)
{
    const int secondX = 2 * kDriftMargin + kDriftPanelSide;
    MakeDriftLabel(this, IDC_TITLE_FIRST, QString(), QRect(kDriftMargin, 4, kDriftPanelSide, kDriftTitleHeight));
    MakeDriftLabel(this, IDC_TITLE_SECOND, QString(), QRect(secondX, 4, kDriftPanelSide, kDriftTitleHeight));
    const int panelTop = 4 + kDriftTitleHeight;
    for (const auto& [id, x] : {std::pair{IDC_PANEL_FIRST, kDriftMargin}, std::pair{IDC_PANEL_SECOND, secondX}}) {
        // Serves only to hold the panel's place: OnInitDialog reads its geometry and deletes it.
        auto* placeholder = new QWidget(this);
        SetControlId(placeholder, id);
        placeholder->setGeometry(x, panelTop, kDriftPanelSide, kDriftPanelSide);
    }
    int y = panelTop + kDriftPanelSide + kDriftMargin;
    const std::pair<const char*, UINT> rows[] = {
        {"X Drift:", IDC_X_DRIFT}, {"Y Drift:", IDC_Y_DRIFT}, {"Time:", IDC_DRIFT_TIME}};
    for (const auto& [caption, id] : rows) {
        MakeDriftLabel(this, 0, QString::fromLatin1(caption), QRect(kDriftMargin, y, kDriftCaptionWidth, kDriftTextHeight));
        MakeDriftLabel(this, id, QString(), QRect(kDriftMargin + kDriftCaptionWidth, y, 2 * kDriftPanelSide - kDriftCaptionWidth, kDriftTextHeight));
        y += kDriftTextHeight;
    }
    // The second panel starts at 2 * 10 + 160 = 180, so the page is 180 + 160 + 10 = 350 wide. The
    // rows start at 22 + 160 + 10 = 192 and end at 252, which makes it 262 high.
    resize(secondX + kDriftPanelSide + kDriftMargin, y + kDriftMargin);
    // Comes after the rows because it finds the value labels by their ids.
    UpdateDriftTexts();
}

CGraphDriftSpecPropPage::~CGraphDriftSpecPropPage() = default;

QWidget* CGraphDriftSpecPropPage::GetControl(UINT id) const
{
    return FindControl(*this, id);
}

int CGraphDriftSpecPropPage::OnInitDialog()
{
    // A second run would find no placeholders and replace the panels by empty ones, losing their
    // pages.
    if (m_bInitialised)
        return 1;
    m_bInitialised = true;
    const UINT ids[] = {IDC_PANEL_FIRST, IDC_PANEL_SECOND};
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        QWidget* placeholder = GetControl(ids[i]);
        SPanel& panel = m_panels[i];
        // The geometry has to be copied before the placeholder is deleted. If there is none the
        // rectangle stays empty, and PaintPanels passes over the panel.
        panel.rc = placeholder != nullptr ? placeholder->geometry() : QRect();
        delete placeholder;
        // QRect::center works in whole pixels and would give 89 for a panel from 10 to 169; the
        // QRectF centre is 90, the true middle of its 160 pixels.
        const QRectF rc(panel.rc);
        panel.pRegion = std::make_unique<CKyvRectRegion>();
        panel.pRegion->SetCenter(CTPointF(static_cast<float>(rc.center().x()), static_cast<float>(rc.center().y())));
        panel.pRegion->SetSize(static_cast<float>(rc.width()), static_cast<float>(rc.height()));
        panel.pRegion->SetStrokeColor(kRegionColour);
        panel.pRegion->SetLock(0);
        panel.pRegion->SetWindow(this);
        panel.pImage = std::make_unique<CKyvWndPageImage>();
        // QRect::right is the last pixel inside, 10 + 160 - 1 = 169, while a RECT ends one past
        // it, at 170; hence the + 1.
        panel.pImage->SetWndDrawRect(RECT{panel.rc.left(), panel.rc.top(), panel.rc.right() + 1, panel.rc.bottom() + 1});
        panel.pImage->SetContrast(fotrix::CDisplayParams::m_sDefaultContrast);
        panel.pImage->ResetDataRange();
        panel.pImage->SetWindow(this);
    }
    update();
    return 1;
}

void CGraphDriftSpecPropPage::SetDrift(float xDrift, float yDrift)
{
    m_fXDrift = xDrift;
    m_fYDrift = yDrift;
    UpdateDriftTexts();
}

void CGraphDriftSpecPropPage::SetDriftTime(const std::wstring& text)
{
    m_strDriftTime = text;
    UpdateDriftTexts();
}

void CGraphDriftSpecPropPage::UpdateDriftTexts()
{
    const std::pair<UINT, std::wstring> texts[] = {
        {IDC_X_DRIFT, NGraphPageRules::DriftLengthText(m_fXDrift)},
        {IDC_Y_DRIFT, NGraphPageRules::DriftLengthText(m_fYDrift)},
        {IDC_DRIFT_TIME, m_strDriftTime},
    };
    for (const auto& [id, text] : texts)
        if (auto* label = qobject_cast<QLabel*>(GetControl(id)))
            label->setText(QString::fromStdWString(text));
}

void CGraphDriftSpecPropPage::SetPanelPage(int panel, CKyvPage* page)
{
    CKyvWndPageImage* image = GetPanelImage(panel);
    // No image exists before OnInitDialog or for a panel other than 0 and 1; the call then does
    // nothing.
    if (image == nullptr)
        return;
    image->SetPage(page, false, true);
    update();
}

CKyvPage* CGraphDriftSpecPropPage::GetPanelPage(int panel) const
{
    const CKyvWndPageImage* image = GetPanelImage(panel);
    return image != nullptr ? image->GetPage() : nullptr;
}

QRect CGraphDriftSpecPropPage::GetPanelRect(int panel) const
{
    // Tested before the cast, since a negative number would turn into a huge index.
    return panel == 0 || panel == 1 ? m_panels[static_cast<std::size_t>(panel)].rc : QRect();
}

CKyvRectRegion* CGraphDriftSpecPropPage::GetPanelRegion(int panel) const
{
    return panel == 0 || panel == 1 ? m_panels[static_cast<std::size_t>(panel)].pRegion.get() : nullptr;
}

CKyvWndPageImage* CGraphDriftSpecPropPage::GetPanelImage(int panel) const
{
    return panel == 0 || panel == 1 ? m_panels[static_cast<std::size_t>(panel)].pImage.get() : nullptr;
}

void CGraphDriftSpecPropPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintPanels(painter);
}

void CGraphDriftSpecPropPage::PaintPanels(QPainter& painter)
{
    for (const SPanel& panel : m_panels) {
        if (!panel.pRegion || panel.rc.isEmpty())
            continue;
        QImage picture(panel.rc.size(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels. The fill below leaves the outermost pixel on each
        // side out, so without this that border could show garbage.
        picture.fill(Qt::transparent);
        {
            // The inner block ends this painter before the picture is drawn to the page.
            QPainter memory(&picture);
            memory.fillRect(QRect(QPoint(1, 1), panel.rc.size() - QSize(2, 2)), QColorFromColorRef(GetSysColor(COLOR_BTNFACE)));
            // Region and image use page coordinates, so the panel's corner, (180, 22) for the
            // second, is moved to (0, 0). The background above is given in picture coordinates and
            // must be filled before this shift.
            memory.translate(-panel.rc.topLeft());
            panel.pRegion->Draw(&memory);
            // Drawn after the region, so the image lies on top where the two overlap.
            if (panel.pImage && panel.pImage->GetPage() != nullptr)
                panel.pImage->Draw(&memory);
        }
        painter.drawImage(panel.rc.topLeft(), picture);
    }
}

/*
 * Runs the peak picking on an image window's correlation page and starts the averaging from the
 * picked points. The shared state is the tagSAutoCorreleate record kept by the page: handlers that
 * change it copy it out, alter their own fields and write the whole record back, so threshold,
 * points and average choice stay with the page and not with the dialog. SetImageWindow has to
 * supply a window with a correlation page before the controls are enabled. After a change of the
 * points, UpdatePoints brings the count, the enabled state and the picture back in line with the
 * page.
 */
#include "orvane/analysis/AutoCorrelateDlg.h"

#include <algorithm>

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "fotrix/Analyze.h"
#include "orvane/analysis/AutoCorrelateImageDisplayWnd.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/ControlCodes.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvPage.h"

namespace auto_correlate_dlg {

// Shows the wait cursor for the length of a scope and restores it on every way out, an exception
// included. Qt stacks override cursors, so each set needs exactly one restore; a copied object
// would restore twice, hence no copying.
class CSearchWaitCursor {
public:
    CSearchWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CSearchWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    CSearchWaitCursor(const CSearchWaitCursor&) = delete;
    CSearchWaitCursor& operator=(const CSearchWaitCursor&) = delete;
};

}  // namespace auto_correlate_dlg

CAutoCorrelateDlg::CAutoCorrelateDlg(COrqMDIFrameWnd* frame, QWidget* parent) : CDialogBody(parent), m_pFrame(frame)
{
    setObjectName(QStringLiteral("AutoCorrelateDlg"));
    setWindowTitle(QStringLiteral("Auto-Correlation"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Threshold:"), this);
    m_threshold.Create(this, IDC_THRESHOLD);
    InitializeKyvEditCtrl(m_threshold, 0.0f, kMaxThreshold, 1, 0.1f);
    m_threshold.SetValue(0.0f);
    label->setBuddy(m_threshold.GetEditWindow());
    row->addWidget(label);
    row->addWidget(m_threshold.GetEditWindow(), 1);
    m_pCount = new QLabel(this);
    SetControlId(m_pCount, static_cast<int>(IDC_POINT_COUNT));
    row->addWidget(m_pCount);
    layout->addLayout(row);
    m_pDisplay = new CAutoCorrelateImageDisplayWnd(this);
    SetControlId(m_pDisplay, static_cast<int>(CAutoCorrelateImageDisplayWnd::ID));
    // The picture writes a clicked point into the page's record itself, so the callback has
    // nothing to store and only refreshes what the dialog shows.
    m_pDisplay->SetPointsChanged([this] { UpdatePoints(); });
    layout->addWidget(m_pDisplay, 1);
    auto* average = new QHBoxLayout;
    m_pCropped = new QRadioButton(QStringLiteral("Average c&ropped"), this);
    SetControlId(m_pCropped, static_cast<int>(IDC_AVERAGE_CROPPED));
    m_pRescaled = new QRadioButton(QStringLiteral("Average resc&aled"), this);
    SetControlId(m_pRescaled, static_cast<int>(IDC_AVERAGE_RESCALED));
    m_pCropped->setChecked(true);
    average->addWidget(m_pCropped);
    average->addWidget(m_pRescaled);
    layout->addLayout(average);
    // The signal is clicked and not toggled: setChecked does not emit clicked, so showing a page's
    // stored choice in SetImageWindow does not write the record back.
    connect(m_pCropped, &QRadioButton::clicked, this, [this] { OnAverageChoice(true); });
    connect(m_pRescaled, &QRadioButton::clicked, this, [this] { OnAverageChoice(false); });
    auto* buttons = new QHBoxLayout;
    m_pSet = new QPushButton(QStringLiteral("&Set"), this);
    SetControlId(m_pSet, static_cast<int>(IDC_SET));
    m_pClear = new QPushButton(QStringLiteral("C&lear"), this);
    SetControlId(m_pClear, static_cast<int>(IDC_CLEAR));
    m_pCalculate = new QPushButton(QStringLiteral("&Calculate"), this);
    SetControlId(m_pCalculate, static_cast<int>(IDC_CALCULATE));
    for (QPushButton* button : {m_pSet, m_pClear, m_pCalculate})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(m_pClear, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(m_pCalculate, &QPushButton::clicked, this, [this] { OnCalculate(); });
    resize(320, 400);
    // Comes last because it uses the label, buttons, radios and picture made above. No window is
    // set yet, so the dialog starts disabled with 0 points.
    UpdatePoints();
}

CAutoCorrelateDlg::~CAutoCorrelateDlg() = default;

std::unique_ptr<QWidget> CAutoCorrelateDlg::Create(SOrqChildRequest& request)
{
    return std::make_unique<CAutoCorrelateDlg>(request.pFrame);
}

CImageMDIChildFrm* CAutoCorrelateDlg::GetImageWindow() const
{
    return m_pWindow.data();
}

// Asked anew at each use instead of being kept: m_pWindow is a QPointer and turns null when the
// window is destroyed, and the page is then null too.
CKyvPage* CAutoCorrelateDlg::CorrelationPage() const
{
    return m_pWindow != nullptr ? m_pWindow->GetAutoCorrelatePage() : nullptr;
}

void CAutoCorrelateDlg::SetImageWindow(CImageMDIChildFrm* window)
{
    // Set before CorrelationPage is called, which reads this member.
    m_pWindow = window;
    CKyvPage* page = CorrelationPage();
    if (const auto* correlation = dynamic_cast<const CImagePage*>(page)) {
        auto record = std::make_unique<tagSAutoCorreleate>();
        correlation->GetAutoCorreleate(*record);
        m_threshold.SetValue(std::clamp(record->fThreshold, 0.0f, kMaxThreshold));
        (record->nCropResult != 0 ? m_pCropped : m_pRescaled)->setChecked(true);
    }
    m_pDisplay->SetPage(page);
    UpdatePoints();
}

int CAutoCorrelateDlg::GetPointCount() const
{
    const auto* correlation = dynamic_cast<const CImagePage*>(CorrelationPage());
    if (correlation == nullptr)
        return 0;
    auto record = std::make_unique<tagSAutoCorreleate>();
    correlation->GetAutoCorreleate(*record);
    // The count is bounded to the record's capacity just as the picture does before drawing, so
    // the number shown and the markers agree even for a count out of range.
    return std::clamp(record->nPointCount, 0, tagSAutoCorreleate::kMaxPoints);
}

void CAutoCorrelateDlg::UpdatePoints()
{
    m_pCount->setText(QStringLiteral("Points: %1").arg(GetPointCount()));
    const bool ready = CorrelationPage() != nullptr;
    for (QPushButton* button : {m_pSet, m_pClear, m_pCalculate})
        button->setEnabled(ready);
    m_pCropped->setEnabled(ready);
    m_pRescaled->setEnabled(ready);
    // The picture may show a page the window let go of.
    if (m_pDisplay->GetPage() != CorrelationPage())
        m_pDisplay->SetPage(CorrelationPage());
    else
        m_pDisplay->UpdatePicture();
}

// Changes the threshold alone; points and average choice go back as they were read. Without an
// image page nothing is stored.
void CAutoCorrelateDlg::StoreThreshold(float threshold)
{
    auto* correlation = dynamic_cast<CImagePage*>(CorrelationPage());
    if (correlation == nullptr)
        return;
    auto record = std::make_unique<tagSAutoCorreleate>();
    correlation->GetAutoCorreleate(*record);
    record->fThreshold = std::clamp(threshold, 0.0f, kMaxThreshold);
    correlation->SetAutoCorreleate(record.get());
}

// Sets the radio button itself, so a call from code shows the choice just as a click does.
void CAutoCorrelateDlg::OnAverageChoice(bool cropped)
{
    (cropped ? m_pCropped : m_pRescaled)->setChecked(true);
    auto* correlation = dynamic_cast<CImagePage*>(CorrelationPage());
    if (correlation == nullptr)
        return;
    auto record = std::make_unique<tagSAutoCorreleate>();
    correlation->GetAutoCorreleate(*record);
    record->nCropResult = cropped ? 1 : 0;
    correlation->SetAutoCorreleate(record.get());
}

void CAutoCorrelateDlg::OnSet()
{
    CKyvPage* page = CorrelationPage();
    auto* correlation = dynamic_cast<CImagePage*>(page);
    if (correlation == nullptr)
        return;
    // The search below is given no threshold, so the edit's present value goes into the record
    // first. It also has to precede the copy taken below, or writing that copy back would bring
    // the old threshold with it.
    StoreThreshold(m_threshold.GetValue());
    {
        // The inner braces end the wait cursor before the count and the picture are refreshed.
        auto_correlate_dlg::CSearchWaitCursor wait;
        // The peaks above the threshold are picked afresh.
        auto record = std::make_unique<tagSAutoCorreleate>();
        correlation->GetAutoCorreleate(*record);
        record->nPointCount = 0;
        record->nAddMode = 1;
        correlation->SetAutoCorreleate(record.get());
        tagRECT_SIZE rc{};
        page->GetPageRect(rc);
        // Each pixel is offered to the search in turn, row by row: a page of 512 by 512 makes
        // 262144 calls, which is why the wait cursor is shown.
        for (int y = 0; y < rc.height; ++y)
            for (int x = 0; x < rc.width; ++x)
                fotrix::CAnalyze::CorrelateSearch(page, x, y, 1);
    }
    UpdatePoints();
}

void CAutoCorrelateDlg::OnClear()
{
    auto* correlation = dynamic_cast<CImagePage*>(CorrelationPage());
    if (correlation == nullptr)
        return;
    auto record = std::make_unique<tagSAutoCorreleate>();
    correlation->GetAutoCorreleate(*record);
    // Resetting the count is enough: the picture reads no position at or beyond it. Threshold and
    // average choice are kept.
    record->nPointCount = 0;
    correlation->SetAutoCorreleate(record.get());
    UpdatePoints();
}

void CAutoCorrelateDlg::OnCalculate()
{
    // No arguments are passed, as the threshold, the points and the average choice already stand
    // in the page's record.
    if (m_pWindow != nullptr)
        m_pWindow->OpenNewAutoCorrelateAverageImage();
}

QPushButton* CAutoCorrelateDlg::GetButton(UINT id) const
{
    switch (id) {
    case IDC_SET:
        return m_pSet;
    case IDC_CLEAR:
        return m_pClear;
    case IDC_CALCULATE:
        return m_pCalculate;
    default:
        return nullptr;
    }
}

intptr_t CAutoCorrelateDlg::OnNotify(const NMHDR& header, void* record)
{
    if (header.code != CEditEx::NM_CHANGED_CODE || record == nullptr || header.idFrom != IDC_THRESHOLD)
        return 0;
    auto& changed = *static_cast<CEditEx::NM_CHANGED*>(record);
    // The bounded value goes back into the notification as well as into the page, so the two
    // agree: an entry of 95 becomes 90 in both.
    changed.fValue = std::clamp(changed.fValue, 0.0f, kMaxThreshold);
    StoreThreshold(changed.fValue);
    return 0;
}

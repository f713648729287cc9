/*
 * Edits the scales, offsets, angle, measuring values and texts of the page shown in an image or 3D
 * window, writing them to the page while the dialog is open. GetPageParams fills the controls from
 * the page. After that a changed number arrives through OnNotify and a text box losing the focus
 * through eventFilter; RescalePage and the two text handlers then write to the page, and
 * RescalePage redraws the window. OnOK runs all three once more for edits not yet taken over.
 */
#include "orvane/analysis/ChangeImagePageDlg.h"

#include <cmath>
#include <filesystem>
#include <numbers>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "fotrix/Process.h"
#include "orvane/analysis/3DViewMDIChildWnd.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/controls/ControlCodes.h"
#include "qmvfileformat/KyvPage.h"

namespace change_image_page_dlg {

// RescalePage takes the tangent of the skew, which grows without bound towards 90 degrees; at 89
// it is still about 57.
constexpr float kMaxSkew = 89.0f;
// The range admits both ways of writing an angle, such as -90 and 270.
constexpr float kMinAngle = -180.0f;
constexpr float kMaxAngle = 360.0f;

// Edit index → caption and the page's unit of it.
struct SRow {
    int id;
    const wchar_t* caption;
};
// The position in this table is also the index into m_edits and the place in the grid, so a row
// moved here moves its edit as well.
constexpr SRow kRows[CChangeImagePageDlg::kEditCount] = {
    {CChangeImagePageDlg::IDC_XSIZE, L"X Size:"},    {CChangeImagePageDlg::IDC_YSIZE, L"Y Size:"},
    {CChangeImagePageDlg::IDC_SKEW, L"Skew:"},       {CChangeImagePageDlg::IDC_ZSCALE, L"Z Scale:"},
    {CChangeImagePageDlg::IDC_XOFFSET, L"X Offset:"}, {CChangeImagePageDlg::IDC_YOFFSET, L"Y Offset:"},
    {CChangeImagePageDlg::IDC_ANGLE, L"Scan Angle:"}, {CChangeImagePageDlg::IDC_ZOFFSET, L"Z Offset:"},
    {CChangeImagePageDlg::IDC_BIAS, L"Bias:"},       {CChangeImagePageDlg::IDC_CURRENT, L"Current:"},
    {CChangeImagePageDlg::IDC_PERIOD, L"Period:"},
};

// OnNotify relies on the -1 to ignore controls that are not number edits.
int IndexOf(int id)
{
    for (int i = 0; i < CChangeImagePageDlg::kEditCount; ++i)
        if (kRows[i].id == id)
            return i;
    return -1;
}

std::wstring Cut(const std::wstring& text, std::size_t length)
{
    return text.size() > length ? text.substr(0, length) : text;
}

// Text of nothing but blanks gives an empty string. Once a first character is found, a last one
// must exist too, so the second search needs no check.
std::wstring Trimmed(const std::wstring& text)
{
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    const auto last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace change_image_page_dlg

// The same window is bound twice: m_window serves the page and its drawing, m_titled the window
// title.
CChangeImagePageDlg::CChangeImagePageDlg(CImageMDIChildFrm& window, float minimum, float maximum, int digits, QWidget* parent)
    : CDialogBody(parent), m_window(window), m_titled(window), m_fMin(minimum), m_fMax(maximum), m_nDigits(digits)
{
    setWindowTitle(QStringLiteral("Change Page"));
    BuildControls();
}

// Setting m_p3DView is what makes RescalePage refresh the 3D view in place of the image contrast.
CChangeImagePageDlg::CChangeImagePageDlg(C3DViewMDIChildWnd& window, float minimum, float maximum, int digits, QWidget* parent)
    : CDialogBody(parent), m_window(window), m_titled(window), m_p3DView(&window), m_fMin(minimum), m_fMax(maximum),
      m_nDigits(digits)
{
    setWindowTitle(QStringLiteral("Change Page"));
    BuildControls();
}

void CChangeImagePageDlg::BuildControls()
{
    using namespace change_image_page_dlg;
    auto* grid = new QGridLayout;
    for (int i = 0; i < kEditCount; ++i) {
        // Two edits share a grid row, each with its caption to the left: index 5 gives row 2 and
        // column 2, with the edit in column 3.
        const int column = (i % 2) * 2;
        const int row = i / 2;
        grid->addWidget(new QLabel(QString::fromWCharArray(kRows[i].caption), this), row, column);
        m_edits[static_cast<size_t>(i)].Create(this, static_cast<UINT>(kRows[i].id));
        m_edits[static_cast<size_t>(i)].GetEditWindow()->setMinimumWidth(150);
        grid->addWidget(m_edits[static_cast<size_t>(i)].GetEditWindow(), row, column + 1);
    }
    // The eleven entries of kRows fill rows 0 to 5 and leave the right half of row 5 free. (11 +
    // 1) / 2 is 6, so Z Unit goes into row 5 and the label starts at row 6. An even number of
    // edits would have no such gap.
    int row = (kEditCount + 1) / 2;
    grid->addWidget(new QLabel(QStringLiteral("Z Unit:"), this), row - 1, 2);
    m_pZUnit = new QLineEdit(this);
    SetControlId(m_pZUnit, IDC_ZUNIT);
    grid->addWidget(m_pZUnit, row - 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Label:"), this), row, 0);
    m_pLabel = new QLineEdit(this);
    SetControlId(m_pLabel, IDC_PAGE_LABEL);
    grid->addWidget(m_pLabel, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Comment:"), this), row, 0, Qt::AlignTop);
    m_pComment = new QPlainTextEdit(this);
    SetControlId(m_pComment, IDC_COMMENT);
    m_pComment->setFixedHeight(80);
    grid->addWidget(m_pComment, row++, 1, 1, 3);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, IDCANCEL);
    ConnectOkCancel(ok, cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // These three are plain Qt widgets, so their loss of focus is caught by the event filter; the
    // number edits report through OnNotify.
    for (QWidget* text : {static_cast<QWidget*>(m_pLabel), static_cast<QWidget*>(m_pComment), static_cast<QWidget*>(m_pZUnit)})
        text->installEventFilter(this);
}

// The window is asked each time, so no page pointer is kept in the dialog. The result can be null,
// and callers check it.
CKyvPage* CChangeImagePageDlg::Page() const
{
    return m_window.GetPage();
}

CKyvEditEx& CChangeImagePageDlg::GetEdit(int id)
{
    const int index = change_image_page_dlg::IndexOf(id);
    // An id that is not in kRows yields the first edit, X Size, as a reference has to refer to
    // something.
    return m_edits[static_cast<size_t>(index >= 0 ? index : 0)];
}

BOOL CChangeImagePageDlg::OnInitDialog()
{
    using namespace change_image_page_dlg;
    for (CKyvEditEx& edit : m_edits) {
        edit.CreateSpinCtrl();
        edit.SetMinMaxValue(m_fMin, m_fMax, 0);
        edit.SetPrecision(m_nDigits, 0);
    }
    // Skew and angle are in degrees, so their own limits replace the common ones set in the loop
    // and must come after it.
    GetEdit(IDC_SKEW).SetMinMaxValue(-kMaxSkew, kMaxSkew, 0);
    GetEdit(IDC_SKEW).SetSpinDeltaValue(1.0f, 1);
    GetEdit(IDC_SKEW).SetUnitType(1);
    GetEdit(IDC_ANGLE).SetMinMaxValue(kMinAngle, kMaxAngle, 0);
    GetEdit(IDC_ANGLE).SetSpinDeltaValue(1.0f, 1);
    GetEdit(IDC_ANGLE).SetUnitType(1);
    GetPageParams();
    SetPageParams();
    return TRUE;
}

SChangePageParams CChangeImagePageDlg::ReadParams(const CKyvPage& p)
{
    // The numbers are the page's own scales, not the sizes and skew shown in the edits, so the
    // result does not depend on the controls.
    SChangePageParams params;
    p.GetLabel(params.strLabel);
    p.GetZUnits(params.strZUnits);
    p.GetUserText(params.strUserText);
    p.GetSessionText(params.strSessionText);
    params.numbers = {p.GetXScale(), p.GetYScale(), p.GetXYscale(), p.GetZScale(), p.GetXOffset(), p.GetYOffset(),
                      p.GetZOffset(), p.GetBias(), p.GetCurrent(), p.GetPeriod(), p.GetAngle()};
    return params;
}

SChangePageParams CChangeImagePageDlg::Current() const
{
    const CKyvPage* page = Page();
    // Without a page the result is a default record, not an error.
    return page != nullptr ? ReadParams(*page) : SChangePageParams{};
}

void CChangeImagePageDlg::GetPageParams()
{
    CKyvPage* page = Page();
    if (page == nullptr)
        return;
    const float width = static_cast<float>(page->m_sPage.rcPage.width);
    const float height = static_cast<float>(page->m_sPage.rcPage.height);
    std::wstring zUnits;
    page->GetZUnits(zUnits);
    std::wstring xUnits;
    page->GetXUnits(xUnits);
    std::wstring yUnits;
    page->GetYUnits(yUnits);
    const float yScale = page->GetYScale();
    // The skew is the arc tangent of XY scale over Y scale, in degrees: equal scales give 45. A Y
    // scale of zero shows 0, which avoids the division.
    const double skew = yScale != 0.0f ? std::atan(page->GetXYscale() / yScale) * 180.0 / std::numbers::pi : 0.0;
    // The page stores a scale per pixel and the dialog shows the whole length: 512 pixels at 0.5
    // appear as 256.
    GetEdit(IDC_XSIZE).SetValue(page->GetXScale() * width, xUnits.c_str());
    GetEdit(IDC_YSIZE).SetValue(yScale * height, yUnits.c_str());
    GetEdit(IDC_SKEW).SetValue(static_cast<float>(skew), L"°");
    GetEdit(IDC_ZSCALE).SetValue(page->GetZScale(), zUnits.c_str());
    GetEdit(IDC_XOFFSET).SetValue(page->GetXOffset(), xUnits.c_str());
    GetEdit(IDC_YOFFSET).SetValue(page->GetYOffset(), yUnits.c_str());
    GetEdit(IDC_ANGLE).SetValue(page->GetAngle(), L"°");
    GetEdit(IDC_ZOFFSET).SetValue(page->GetZOffset(), zUnits.c_str());
    GetEdit(IDC_BIAS).SetValue(page->GetBias(), L"V");
    GetEdit(IDC_CURRENT).SetValue(page->GetCurrent(), L"A");
    GetEdit(IDC_PERIOD).SetValue(page->GetPeriod(), L"s");
    m_pZUnit->setText(QString::fromStdWString(zUnits));
    std::wstring label;
    page->GetLabel(label);
    m_pLabel->setText(QString::fromStdWString(label));
    std::wstring system;
    std::wstring session;
    std::wstring user;
    page->GetSystemText(system);
    page->GetSessionText(session);
    page->GetUserText(user);
    std::wstring comment;
    // The last argument picks the direction: 0 builds one comment from the three texts, 1 in
    // OnKillfocusPageCommentEdit splits it into them again.
    fotrix::CProcess::ParseComment(comment, system, session, user, 0);
    m_pComment->setPlainText(QString::fromStdWString(comment));
}

void CChangeImagePageDlg::RescalePage(int changedId, float changedValue)
{
    CKyvPage* page = Page();
    if (page == nullptr)
        return;
    // For the edit that sent the notification its reported value is used, so it does not matter
    // whether GetValue already returns the new one.
    const auto value = [&](int id) { return id == changedId ? changedValue : GetEdit(id).GetValue(); };
    const float width = static_cast<float>(page->m_sPage.rcPage.width);
    const float height = static_cast<float>(page->m_sPage.rcPage.height);
    // The old sizes are computed from the page as it is now, so the factors are relative to the
    // last write. With 256 pixels at 0.5 the old size is 128; entering 256 gives factor 2 and
    // scale 1.0, and a second call with 256 gives factor 1.
    const float oldX = page->GetXScale() * width;
    const float oldY = page->GetYScale() * height;
    const float newX = value(IDC_XSIZE);
    const float newY = value(IDC_YSIZE);
    // A size of zero, old or new, gives factor 1: the scale stays as it is and there is no
    // division by zero.
    const float xFactor = newX != 0.0f && oldX != 0.0f ? newX / oldX : 1.0f;
    const float yFactor = newY != 0.0f && oldY != 0.0f ? newY / oldY : 1.0f;
    const double skew = value(IDC_SKEW) * std::numbers::pi / 180.0;
    page->SetXYscale(static_cast<float>(page->GetYScale() * std::tan(skew)));
    page->SetXScale(page->GetXScale() * xFactor);
    page->SetYScale(page->GetYScale() * yFactor);
    // A size made negative mirrors the scan direction along it.
    const int scan = page->GetScan();
    // Codes 0 and 1 form one pair and 2 and 3 the other: 1 - scan swaps 0 with 1, and 5 - scan
    // swaps 2 with 3. A factor is negative when the sign differs from the page's, so leaving a
    // negative size as it is does not swap again.
    if (xFactor < 0.0f && scan < 2)
        page->SetScan(1 - scan);
    else if (yFactor < 0.0f && scan >= 2)
        page->SetScan(5 - scan);
    // A Z scale of zero is ignored and the page keeps its old one; the values below are written
    // even when zero.
    if (const float zScale = value(IDC_ZSCALE); zScale != 0.0f)
        page->SetZScale(zScale);
    page->SetXOffset(value(IDC_XOFFSET));
    page->SetYOffset(value(IDC_YOFFSET));
    page->SetZOffset(value(IDC_ZOFFSET));
    page->SetAngle(value(IDC_ANGLE));
    page->SetPeriod(value(IDC_PERIOD));
    page->SetBias(value(IDC_BIAS));
    page->SetCurrent(value(IDC_CURRENT));
    page->SetZUnits(m_pZUnit->text().toStdWString());

    // The 3D view has its own refresh and returns here; the contrast steps below are for an image
    // window.
    if (m_p3DView != nullptr) {
        m_p3DView->ReSize3D();
        m_p3DView->UpdateAllPageViewLink();
        return;
    }
    tagSContrast contrast;
    m_window.SetContrastChanged(FALSE);
    m_window.GetContrast(contrast, FALSE);
    m_window.SetContrast(contrast);
    m_window.UpdatePage();
    m_window.InvalidateImage();
}

void CChangeImagePageDlg::OnKillfocusPageLabelEdit()
{
    CKyvPage* page = Page();
    if (page == nullptr)
        return;
    const std::wstring label = change_image_page_dlg::Trimmed(m_pLabel->text().toStdWString());
    std::wstring old;
    page->GetLabel(old);
    // An unchanged label returns early and leaves the window title alone.
    if (label == old)
        return;
    page->SetLabel(label);
    std::wstring path;
    page->GetPath(path);
    // The title joins file name without extension, page number and label: page 3 of "scan.dat"
    // labelled "Top" becomes "scan/3 Top".
    const std::wstring name = std::filesystem::path(path).stem().wstring();
    m_titled.setWindowTitle(QString::fromStdWString(name + L"/" + std::to_wstring(page->GetPageNum()) + L" " + label));
}

void CChangeImagePageDlg::OnKillfocusPageCommentEdit()
{
    using namespace change_image_page_dlg;
    CKyvPage* page = Page();
    if (page == nullptr)
        return;
    // The length is limited twice, first for the whole comment and then for each part after the
    // split. Parts are trimmed before they are cut, so leading blanks do not use up the limit.
    std::wstring comment = Cut(m_pComment->toPlainText().toStdWString(), kMaxCommentLength);
    std::wstring system;
    std::wstring session;
    std::wstring user;
    fotrix::CProcess::ParseComment(comment, system, session, user, 1);
    page->SetSystemText(Cut(Trimmed(system), kMaxCommentPartLength));
    page->SetSessionText(Cut(Trimmed(session), kMaxCommentPartLength));
    page->SetUserText(Cut(Trimmed(user), kMaxCommentPartLength));
}

void CChangeImagePageDlg::OnOK()
{
    // The last edit may still have the focus: its value is taken first.
    for (CKyvEditEx& edit : m_edits)
        edit.UpdateValue();
    // Enter can trigger OK while a text box still has the focus and no FocusOut has come, so the
    // texts are written here as well.
    OnKillfocusPageLabelEdit();
    OnKillfocusPageCommentEdit();
    RescalePage();
    CDialogBody::OnOK();
}

void CChangeImagePageDlg::OnCancel()
{
    // The page may already hold edited values at this point, so CompareParams decides whether the
    // window is marked as modified.
    if (CompareParams())
        m_window.SetModifiedFlag(TRUE);
    CDialogBody::OnCancel();
}

intptr_t CChangeImagePageDlg::OnNotify(const NMHDR& header, void* record)
{
    // The code is checked before the cast, because the record is read as NM_CHANGED for this
    // notification alone.
    if (header.code != CEditEx::NM_CHANGED_CODE || record == nullptr)
        return 0;
    const auto& changed = *static_cast<const CEditEx::NM_CHANGED*>(record);
    if (change_image_page_dlg::IndexOf(static_cast<int>(header.idFrom)) >= 0)
        RescalePage(static_cast<int>(header.idFrom), changed.fValue);
    return 0;
}

bool CChangeImagePageDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_pLabel)
            OnKillfocusPageLabelEdit();
        else if (watched == m_pComment)
            OnKillfocusPageCommentEdit();
        else if (watched == m_pZUnit)
            RescalePage();
    }
    // The event is passed on in every case, so the widgets still handle their own loss of focus.
    return CDialogBody::eventFilter(watched, event);
}

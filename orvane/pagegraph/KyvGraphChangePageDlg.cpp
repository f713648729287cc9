/*
 * Edits the page behind one curve group of a graph window. GetPage looks the page up anew for each
 * operation, and the methods that need it do nothing without one. Changes take two paths: label, Z
 * unit, scale and offset reach the page while the dialog is in use and the graph is told, whereas
 * comment, bias, current and period wait for OK. UpdateData exchanges the three texts between
 * members and widgets; the numbers stay in their edit controls. OnOK copies everything into the
 * page before SavePageToFile writes it.
 */
#include "orvane/pagegraph/KyvGraphChangePageDlg.h"

#include <array>
#include <filesystem>
#include <system_error>

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "fotrix/Analyze.h"
#include "fotrix/Process.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/foundation/Help.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"

namespace kyv_change_page_dlg {

constexpr wchar_t kStoredRoot = L'\u00FB';   // the placeholder of spectrum units
constexpr wchar_t kShownRoot = L'\u221A';

// Used on the way to the page: "V/√Hz" as shown is stored as "V/ûHz". A text without the character
// comes back unchanged.
std::wstring Replaced(std::wstring text, wchar_t from, wchar_t to)
{
    for (wchar_t& c : text)
        if (c == from)
            c = to;
    return text;
}

// The help topics of the controls, as the help file numbers them.
constexpr std::array<SHelpTopic, 14> kHelpTopics = {{{9015, 4335},
                                                     {9017, 4336},
                                                     {9019, 4337},
                                                     {9021, 4338},
                                                     {9038, 4339},
                                                     {9023, 4340},
                                                     {9037, 4341},
                                                     {9008, 4342},
                                                     {9025, 4343},
                                                     {9027, 4344},
                                                     {9029, 4345},
                                                     {9031, 4346},
                                                     {9033, 4347},
                                                     {9035, 4348}}};

void Place(QWidget* widget, int id, int x, int y, int width, int height)
{
    if (id != 0)
        SetControlId(widget, id);
    widget->setGeometry(x, y, width, height);
}

QLabel* Caption(QWidget* parent, const wchar_t* text, int x, int y)
{
    auto* label = new QLabel(QString::fromWCharArray(text), parent);
    label->setGeometry(x, y, 90, 22);
    return label;
}

// Limits the length in wchar_t units; a shorter text is not padded.
std::wstring Cut(std::wstring text, std::size_t length)
{
    if (text.size() > length)
        text.resize(length);
    return text;
}

bool Exists(const std::wstring& path)
{
    // With an error code the call does not throw, and a path that cannot be examined counts as not
    // existing.
    std::error_code error;
    return std::filesystem::exists(platform::FromStoredPath(path), error);
}

}  // namespace kyv_change_page_dlg

CKyvGraphChangePageDlg::CKyvGraphChangePageDlg(QWidget* parent) : CDialogBody(parent)
{
    setWindowTitle(QStringLiteral("Change Page"));
    setProperty("templateId", kTemplateId);
    BuildControls();
    InstallHelpTopics(EHelpFile::Analysis,
                   std::vector<SHelpTopic>(kyv_change_page_dlg::kHelpTopics.begin(), kyv_change_page_dlg::kHelpTopics.end()));
}

CKyvGraphChangePageDlg::~CKyvGraphChangePageDlg()
{
    RemoveAllListener();
}

void CKyvGraphChangePageDlg::BuildControls()
{
    using kyv_change_page_dlg::Caption;
    using kyv_change_page_dlg::Place;
    Caption(this, L"Label:", 10, 10);
    m_pLabel = new QLineEdit(this);
    Place(m_pLabel, IDC_PAGE_LABEL, 100, 10, 220, 22);
    Caption(this, L"Z Unit:", 10, 40);
    m_pZUnit = new QLineEdit(this);
    Place(m_pZUnit, IDC_ZUNIT, 100, 40, 220, 22);
    struct SRow {
        const wchar_t* caption;
        CKyvEditEx* edit;
        int id;
    };
    const SRow rows[] = {{L"Z Scale:", &m_editZScale, IDC_ZSCALE},
                         {L"Z Offset:", &m_editZOffset, IDC_ZOFFSET},
                         {L"Bias:", &m_editBias, IDC_BIAS},
                         {L"Current:", &m_editCurrent, IDC_CURRENT},
                         {L"Time/Point:", &m_editPeriod, IDC_PERIOD}};
    // The rows start at 70 and take 30 each, so after five of them the comment box stands at 220,
    // the buttons at 310, and the dialog is 345 high. A new row moves everything below it by
    // itself.
    int y = 70;
    for (const SRow& row : rows) {
        Caption(this, row.caption, 10, y);
        // Create comes first, because the window placed on the next line belongs to the edit
        // control.
        row.edit->Create(this, static_cast<UINT>(row.id));
        Place(row.edit->GetEditWindow(), row.id, 100, y, 220, 22);
        y += 30;
    }
    Caption(this, L"Comment:", 10, y);
    m_pComment = new QPlainTextEdit(this);
    Place(m_pComment, IDC_COMMENT, 100, y, 220, 80);
    y += 90;
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    Place(m_pOk, IDOK, 150, y, 80, 25);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Close"), this);
    Place(m_pCancel, IDCANCEL, 240, y, 80, 25);
    ConnectOkCancel(m_pOk, m_pCancel);
    // The two texts take effect when they lose the focus.
    m_pZUnit->installEventFilter(this);
    m_pLabel->installEventFilter(this);
    setFixedSize(330, y + 35);
}

// Any missing link gives null: no graph window, no group at the three indexes, a group that is not
// a CKyvPageCurveGroup, or a group without a page item. A non-null result therefore also tells the
// callers that m_pGraphWnd is set.
CKyvPage* CKyvGraphChangePageDlg::GetPage() const
{
    if (m_pGraphWnd == nullptr)
        return nullptr;
    const auto* group = dynamic_cast<CKyvPageCurveGroup*>(m_pGraphWnd->GetGroupAt(m_nChartIndex, m_nGroupIndex, m_nAxis));
    const CKyvPageItem* item = group != nullptr ? group->GetPageItem() : nullptr;
    return item != nullptr ? item->GetPage() : nullptr;
}

// GetParametersFromPage puts label, unit and comment only into members, so UpdateData(FALSE) has
// to follow to show them. The numbers go straight into their edits, which InitCtrls has prepared
// by then.
BOOL CKyvGraphChangePageDlg::OnInitDialog()
{
    InitCtrls();
    GetParametersFromPage();
    UpdateData(FALSE);
    return TRUE;
}

void CKyvGraphChangePageDlg::InitCtrls()
{
    for (CKyvEditEx* edit : {&m_editZScale, &m_editZOffset, &m_editBias, &m_editCurrent, &m_editPeriod}) {
        edit->CreateFontW();
        edit->CreateSpinCtrl();
        edit->SetMinMaxValue(-kRangeLimit, kRangeLimit, 1);
        // The relative step is kept for a later switch; the spin steps by the same amount in the
        // number shown.
        edit->SetSpinDeltaValue(kRelativeSpinStep * 100.0F, 0);
        edit->SetSpinDeltaValue(kRelativeSpinStep, 1);
    }
    // The font is taken from the first numeric edit, so this must follow the loop that calls
    // CreateFontW. Without a font the text fields keep their own.
    if (const auto& font = m_editZScale.GetCreatedFont()) {
        m_pZUnit->setFont(*font);
        m_pComment->setFont(*font);
        m_pLabel->setFont(*font);
    }
}

void CKyvGraphChangePageDlg::GetParametersFromPage()
{
    using namespace kyv_change_page_dlg;
    CKyvPage* page = GetPage();
    if (page == nullptr)
        return;
    page->GetLabel(m_strLabel);
    std::wstring system;
    std::wstring session;
    std::wstring user;
    page->GetSystemText(system);
    page->GetSessionText(session);
    page->GetUserText(user);
    // The last argument gives the direction: 0 here builds the one comment from the page's three
    // texts, and 1 in UpdateParametersToPage splits it again.
    fotrix::CProcess::ParseComment(m_strComment, system, session, user, 0);
    std::wstring unit;
    page->GetZUnits(unit);
    // Changes the local copy only; the page keeps its unit as stored.
    fotrix::CAnalyze::ChangeYUnit(unit);
    m_strZUnit = unit;
    std::wstring setpoint;
    page->GetSetpointUnits(setpoint);
    // Scale and offset are shown in the Z unit, so OnChangeZunit has to refresh both when it
    // changes. Current has the page's setpoint unit, while bias and period have fixed ones.
    m_editZScale.SetValue(page->GetZScale(), m_strZUnit.c_str());
    m_editZOffset.SetValue(page->GetZOffset(), m_strZUnit.c_str());
    m_editBias.SetValue(page->GetBias(), L"V");
    m_editCurrent.SetValue(page->GetCurrent(), setpoint.c_str());
    m_editPeriod.SetValue(page->GetPeriod(), L"s");
}

void CKyvGraphChangePageDlg::UpdateParametersToPage()
{
    using namespace kyv_change_page_dlg;
    CKyvPage* page = GetPage();
    if (page == nullptr)
        return;
    // The whole comment is cut before the split and each part once more after it, because the
    // parts have a limit of their own. The three parts start empty, so one that the split does not
    // fill is stored as an empty text.
    std::wstring comment = Cut(m_strComment, kMaxCommentLength);
    std::wstring system;
    std::wstring session;
    std::wstring user;
    fotrix::CProcess::ParseComment(comment, system, session, user, 1);
    page->SetSystemText(Cut(system, kMaxCommentPartLength));
    page->SetSessionText(Cut(session, kMaxCommentPartLength));
    page->SetUserText(Cut(user, kMaxCommentPartLength));
    page->SetLabel(m_strLabel);
    // The user sees the root sign; the file keeps its placeholder.
    page->SetZUnits(Replaced(m_strZUnit, kShownRoot, kStoredRoot));
    page->SetZScale(m_editZScale.GetValue());
    page->SetZOffset(m_editZOffset.GetValue());
    page->SetBias(m_editBias.GetValue());
    page->SetCurrent(m_editCurrent.GetValue());
    page->SetPeriod(m_editPeriod.GetValue());
}

// Non-zero reads the widgets into the members, zero writes the members to the widgets. The numeric
// edits are not included; their values are read with GetValue.
void CKyvGraphChangePageDlg::UpdateData(BOOL save)
{
    if (save != 0) {
        m_strZUnit = m_pZUnit->text().toStdWString();
        m_strComment = m_pComment->toPlainText().toStdWString();
        m_strLabel = m_pLabel->text().toStdWString();
        return;
    }
    m_pZUnit->setText(QString::fromStdWString(m_strZUnit));
    m_pComment->setPlainText(QString::fromStdWString(m_strComment));
    m_pLabel->setText(QString::fromStdWString(m_strLabel));
}

// The order is fixed: the members must hold the typed texts before they are copied to the page,
// and the page must be complete before it is written. This method does not itself close the
// dialog, so the user can go on editing.
void CKyvGraphChangePageDlg::OnOK()
{
    UpdateData(TRUE);
    UpdateParametersToPage();
    SavePageToFile();
}

void CKyvGraphChangePageDlg::OnChangeZunit()
{
    using namespace kyv_change_page_dlg;
    CKyvPage* page = GetPage();
    if (page == nullptr)
        return;
    UpdateData(TRUE);
    page->SetZUnits(Replaced(m_strZUnit, kShownRoot, kStoredRoot));
    // Each edit gets its own value back with the new unit text, so the number is not converted.
    m_editZScale.SetValue(m_editZScale.GetValue(), m_strZUnit.c_str());
    m_editZOffset.SetValue(m_editZOffset.GetValue(), m_strZUnit.c_str());
    GUID id{};
    page->GetPageId(id);
    m_pGraphWnd->UpdatePageLabelChange(id);
    // Unlike a new label, a new unit is also announced as a DataModeUnit modification, after the
    // page already holds it.
    SendDataModifiedEvent(m_pGraphWnd, NDataModified::DataModeUnit, nullptr, this, nullptr);
}

void CKyvGraphChangePageDlg::OnChangePageLabel()
{
    CKyvPage* page = GetPage();
    if (page == nullptr)
        return;
    // Reads all three texts, but only the label goes to the page here; a comment typed so far
    // waits in its member for OK.
    UpdateData(TRUE);
    page->SetLabel(m_strLabel);
    GUID id{};
    page->GetPageId(id);
    m_pGraphWnd->UpdatePageLabelChange(id);
}

// Uses m_pGraphWnd without a test, so a caller must have obtained the page from GetPage first.
void CKyvGraphChangePageDlg::AnnouncePageChange(const CKyvPage& page)
{
    GUID id{};
    page.GetPageId(id);
    m_pGraphWnd->UpdatePageChange(id);
}

void CKyvGraphChangePageDlg::OnChangeZScale(const CEditEx::NM_CHANGED& changed)
{
    CKyvPage* page = GetPage();
    if (page == nullptr)
        return;
    // The value comes from the notification, and the page is changed before the graph is told, so
    // that a redraw finds the new scale.
    page->SetZScale(changed.fValue);
    AnnouncePageChange(*page);
}

void CKyvGraphChangePageDlg::OnChangeZOffset(const CEditEx::NM_CHANGED& changed)
{
    CKyvPage* page = GetPage();
    if (page == nullptr)
        return;
    page->SetZOffset(changed.fValue);
    AnnouncePageChange(*page);
}

void CKyvGraphChangePageDlg::SavePageToFile()
{
    using namespace kyv_change_page_dlg;
    CKyvPage* page = GetPage();
    if (page == nullptr)
        return;
    const std::wstring source = m_pGraphWnd->GetFileName();
    if (source.empty())
        return;   // a page never saved has no file to go back into
    const std::wstring caption = CLoadString(IDS_SAVE_CAPTION).GetResourceString();
    // Only the file name's extension counts: a dot in a folder name is no extension.
    std::wstring target = COrvaneMDIChildWnd::NewFormatPath(source);
    // A different path means the page goes into another file than the one the graph was read from.
    // The message only informs; the user can back out only in the file dialog, which appears if
    // the target exists.
    if (target != source) {
        const std::wstring text =
            platform::Format(CLoadString(IDS_SAVE_IN_NEW_FORMAT).GetResourceString(), source.c_str(), target.c_str());
        GetUserDialogs().MessageBox(this, text, caption, MB_OK | MB_ICONINFORMATION);
        if (Exists(target)) {
            CFileDialogEx dialog(FALSE, L"*.wz4", target, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                 L"WZ4 Files (*.wz4)|*.wz4|All Files (*.*)|*.*||", this);
            // Cancelling writes nothing to disk, but the page in memory keeps the values that OnOK
            // has already copied into it.
            if (dialog.DoModal() != IDOK)
                return;
            target = dialog.GetPathName();
            if (target.empty())
                return;
        }
    }
    // The rewrite is atomic: a failure leaves the file as it was, and the user hears of it.
    CKyvFileProcessor processor;
    // Both tests must pass: the processor reports 1 and the target is really there. Exists is
    // evaluated only after a reported success.
    if (processor.ReplacePageInFile(source.c_str(), target.c_str(), page) != 1 || !Exists(target)) {
        GetUserDialogs().MessageBox(this, platform::Format(CLoadString(IDS_WRITE_FAILED).GetResourceString(), target.c_str()),
                                    caption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (target == source)
        return;
    // The message carries a pointer into the local string target, which is gone once this method
    // returns; a receiver that needs the path later has to copy it.
    if (CTWin* frame = GetMDIParentFrame(static_cast<const QWidget*>(m_pGraphWnd)))
        SendPrivateMessage(frame->GetWidget(), WM_PAGE_SAVED_TO_NEW_FILE, reinterpret_cast<WPARAM>(target.c_str()), 0);
}

BOOL CKyvGraphChangePageDlg::OnHelpInfo(int contextType, int controlId)
{
    return OnHelpRequest(this, EHelpFile::Analysis, contextType, controlId, kyv_change_page_dlg::kHelpTopics);
}

intptr_t CKyvGraphChangePageDlg::OnNotify(const NMHDR& header, void* record)
{
    // The code is tested before the cast, since only a record sent with NM_CHANGED_CODE has this
    // type. Bias, current and period also arrive here but are passed over; they reach the page on
    // OK.
    if (header.code != CEditEx::NM_CHANGED_CODE || record == nullptr)
        return 0;
    const auto& changed = *static_cast<const CEditEx::NM_CHANGED*>(record);
    if (header.idFrom == IDC_ZSCALE)
        OnChangeZScale(changed);
    else if (header.idFrom == IDC_ZOFFSET)
        OnChangeZOffset(changed);
    return 0;
}

// Nothing is handled here: the texts report through eventFilter, the numbers through OnNotify, and
// the buttons are connected in BuildControls.
void CKyvGraphChangePageDlg::OnCommand(UINT /*id*/, UINT /*code*/, CWnd* /*from*/)
{
}

// IDC_ZSCALE has no case of its own and takes the default, as does an unknown id, so the reference
// returned is always valid.
CKyvEditEx& CKyvGraphChangePageDlg::GetEdit(int id)
{
    switch (id) {
    case IDC_ZOFFSET:
        return m_editZOffset;
    case IDC_BIAS:
        return m_editBias;
    case IDC_CURRENT:
        return m_editCurrent;
    case IDC_PERIOD:
        return m_editPeriod;
    default:
        return m_editZScale;
    }
}

bool CKyvGraphChangePageDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a field counts as a change even if its text is the same; the page then gets the same
    // text again and the graph is updated.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_pZUnit)
            OnChangeZunit();
        else if (watched == m_pLabel)
            OnChangePageLabel();
    }
    // The event is passed on rather than consumed here, so the field can still do its own work on
    // losing the focus.
    return QDialog::eventFilter(watched, event);
}

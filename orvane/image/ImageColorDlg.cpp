/*
 * Lets the user change a colour range by wheel, combo or undo and passes the result to the owning
 * window or to the shared display parameters. SetColorInfo loads the settings; the first show
 * computes the table, builds the editor and takes the snapshot that undo and combo entry 0 return
 * to, so the settings should be loaded before then. Combo choices and undo then run through
 * UpdateParams, which copies the settings into m_colorInfo before ApplyToOwner or ApplyToAll reads
 * them.
 */
#include "orvane/image/ImageColorDlg.h"

#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPushButton>

#include "fotrix/DisplayParams.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/KyvListBox.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/ImageDisplayFrameWnd.h"
#include "orvane/image/ClutLibrary.h"
#include "orvane/image/ImageManipulationRules.h"
#include "orvane/image/RTImageModeReceiver.h"

namespace imagecolordlg {

constexpr QSize kSize(420, 340);

}  // namespace imagecolordlg

// The sense is reversed from SameColorInfo: TRUE means the two differ.
BOOL CompareColorInfo(const SColorInfo& a, const SColorInfo& b)
{
    return imagemanip::SameColorInfo(a, b) ? FALSE : TRUE;
}

CImageColorDlg::CImageColorDlg(QWidget* parent)
    : QDialog(parent), CTWin(this), CHSVEditorBase(*this, *this, EEditor::Page, 2, CHSVWnd::kImageColorDialog)
{
    using namespace imagecolordlg;
    setWindowTitle(QStringLiteral("Color Range"));
    resize(kSize);
    m_pCombo = new CKyvCombo(this);
    m_pCombo->setGeometry(285, 10, 125, 24);
    SetControlId(m_pCombo, kClutComboId);
    // The activated signal reports choices by the user, not index changes made in code, so
    // setCurrentIndex(0) in OnInitDialog applies nothing.
    connect(m_pCombo, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnSelchangeClutCombo(i); });
    auto* undo = new QPushButton(QStringLiteral("Undo"), this);
    undo->setGeometry(285, 44, 125, 26);
    SetControlId(undo, kUndoId);
    connect(undo, &QPushButton::clicked, this, [this] { UndoChanges(); });
    InstallHelpKey(*this, EHelpFile::Analysis, HelpTopics());
}

CImageColorDlg::~CImageColorDlg()
{
    // Qt deletes the child widgets in the base destructor, after this class's members are gone, so
    // by then their signals must no longer reach the handlers.
    imagemanip::DisconnectChildren(*this);
}

void CImageColorDlg::SetColorInfo(const SColorInfo& info)
{
    // m_colorInfoIn stays as the reference ApplyToOwner compares with. m_colorInfo is the working
    // copy, in which UpdateParams replaces just the two colours, the direction and the count.
    m_colorInfoIn = info;
    m_colorInfo = info;
    SetStartHSV(info.sHSVStart);
    SetEndHSV(info.sHSVEnd);
    SetDirection(info.nDirection);
    SetNoOfColors(info.nColors);
    if (m_bInitialised)
        RefreshEditor();
}

BOOL CImageColorDlg::OnInitDialog()
{
    // showEvent calls this at each show; the flag keeps a later show from building the editor
    // twice or replacing the undo snapshot.
    if (m_bInitialised)
        return TRUE;
    m_bInitialised = true;
    UpdateData(false);
    // The wheel reads its curve from the table when it is created, so the table has to be filled
    // first.
    ComputeColorTable();
    if (!CreateEditorWindows())
        return FALSE;
    m_undo = {GetStartHSV(), GetEndHSV(), GetDirection(), GetNumOfColors()};
    FillClutNames();
    m_pCombo->setCurrentIndex(0);
    return TRUE;
}

void CImageColorDlg::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CImageColorDlg::FillClutNames()
{
    m_pCombo->clear();
    CClutLibrary library(CAppPrefPersistence::GetInstance(), this, [] { return std::nullopt; });
    for (const std::wstring& name : library.GetNames())
        m_pCombo->addItem(QString::fromStdWString(name));
}

void CImageColorDlg::OnSelchangeClutCombo(int index)
{
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    const int saved = prefs.GetCLUTInfoCount();
    // With 3 saved tables the valid entries are 0 to 4: entry 0 is the snapshot, 1 to 3 are saved
    // tables 0 to 2, and 4 is the default. The -1 of an empty selection is refused.
    if (index < 0 || index > saved + 1)
        return;
    tagsHSVColor start = m_undo.start;
    tagsHSVColor end = m_undo.end;
    int direction = m_undo.direction;
    int colours = m_undo.colours;
    // Entry 0 is the settings the dialog opened with, the last the default table.
    if (index > 0) {
        tagsCLUTInfo table;
        if (index <= saved)
            prefs.GetCLUTInfo(table, index - 1);
        else
            table = prefs.GetDefaultCLUT();
        start = table.sHSVStart;
        end = table.sHSVEnd;
        direction = table.nDirection;
        colours = table.nColors;
    }
    SetStartHSV(start);
    SetEndHSV(end);
    SetDirection(direction);
    SetNoOfColors(colours);
    RefreshEditor();
    UpdateParams(1);
}

// Flag 1 applies to the owner and 2 to the shared parameters; another value just brings the table
// and m_colorInfo up to date. When UpdateData refuses the input, 0 comes back and nothing is
// applied.
int CImageColorDlg::UpdateParams(int flag)
{
    if (!UpdateData(true))
        return 0;
    ComputeColorTable();
    m_colorInfo.sHSVStart = GetStartHSV();
    m_colorInfo.sHSVEnd = GetEndHSV();
    m_colorInfo.nDirection = GetDirection();
    m_colorInfo.nColors = GetNumOfColors();
    if (flag == 1) {
        ApplyToOwner();
        m_bLastApplyToAll = false;
    } else if (flag == 2) {
        ApplyToAll();
        m_bLastApplyToAll = true;
    }
    return 1;
}

void CImageColorDlg::ApplyToOwner()
{
    if (m_pOwner == nullptr)
        return;
    if (m_nOwnerKind == kOwnerImageFrame) {
        m_pOwner->SetColorInfo(m_colorInfo);
        if (CompareColorInfo(m_colorInfo, m_colorInfoIn)) {
            m_pOwner->SetModifiedFlag(1);
            m_pOwner->CreateBitmapInfoColors();
        }
        m_pOwner->SetContrastChanged(0);
        m_pOwner->UpdatePage();
        m_pOwner->InvalidateImage();
        return;
    }
    // The two interfaces are asked for separately, so an owner may implement one, both or neither.
    // With both, it has the new settings before the table arrives.
    if (auto* frame = dynamic_cast<IRTImageSettingsReceiver*>(m_pOwner)) {
        frame->SetHSVStartColor(m_colorInfo.sHSVStart);
        frame->SetHSVEndColor(m_colorInfo.sHSVEnd);
        frame->SetNoOfColors(m_colorInfo.nColors);
        frame->SetColorDirection(m_colorInfo.nDirection);
    }
    if (auto* receiver = dynamic_cast<IRTImageColorReceiver*>(m_pOwner)) {
        std::vector<RGBQUAD> table;
        GetColorTable(table);
        receiver->OnColorTableChanged(table, m_colorInfo);
    }
}

void CImageColorDlg::ApplyToAll()
{
    using fotrix::CDisplayParams;
    // These are static members, so the values are shared by all code that reads CDisplayParams
    // rather than belonging to one window.
    CDisplayParams::m_HSVStart = m_colorInfo.sHSVStart;
    CDisplayParams::m_HSVEnd = m_colorInfo.sHSVEnd;
    CDisplayParams::m_nColorDirection = m_colorInfo.nDirection;
    CDisplayParams::m_nNoOfColors = m_colorInfo.nColors;
    std::vector<RGBQUAD> table;
    // An empty table is not handed on; the global table then stays as it was.
    if (GetColorTable(table) > 0)
        CDisplayParams::SetGlobalColorTable(static_cast<int>(table.size()), table.data());
}

void CImageColorDlg::UndoChanges()
{
    SetStartHSV(m_undo.start);
    SetEndHSV(m_undo.end);
    SetDirection(m_undo.direction);
    SetNoOfColors(m_undo.colours);
    if (m_bInitialised)
        RefreshEditor();
    // Read beforehand because UpdateParams(1) resets the flag. If the last change went to all, the
    // second call takes the undo there too and sets the flag again.
    const bool again = m_bLastApplyToAll;
    UpdateParams(1);
    if (again)
        UpdateParams(2);
}

void CImageColorDlg::accept()
{
    // Inside another dialog, the buttons close that parent with its result instead of this one, so
    // a QDialog given as parent is always the one that ends. reject works the same way.
    if (auto* holder = qobject_cast<QDialog*>(parentWidget()))
        holder->accept();
    else
        QDialog::accept();
}

void CImageColorDlg::reject()
{
    if (auto* holder = qobject_cast<QDialog*>(parentWidget()))
        holder->reject();
    else
        QDialog::reject();
}

void CImageColorDlg::mousePressEvent(QMouseEvent* event)
{
    // The editor base sees the mouse first; QDialog gets the event when the base does not take it.
    // Move and release follow the same rule.
    if (!OnHostMousePress(*event))
        QDialog::mousePressEvent(event);
}

void CImageColorDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!OnHostMouseMove(*event))
        QDialog::mouseMoveEvent(event);
}

void CImageColorDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (!OnHostMouseRelease(*event))
        QDialog::mouseReleaseEvent(event);
}

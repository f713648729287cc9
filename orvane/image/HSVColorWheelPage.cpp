/*
 * Runs a property page on which a colour wheel edits a start colour, an end colour, a direction
 * and a colour count, next to a library of named colour tables. The editor base and the page share
 * m_settings, and UpdateParams copies it into m_colorInfo and publishes the result. Colours from
 * outside come in through OnColorInfoUpdate, which holds them back until OnInitDialog has built
 * the editor windows. Library actions go through m_library and hand back a list index, after which
 * the combo is refilled and that entry selected. A selection change marks the preview strip stale,
 * and the next paint renders it again into a cached image.
 */
#include "orvane/image/HSVColorWheelPage.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/KyvListBox.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/ColorHelpers.h"
#include "orvane/image/ColorInfo2.h"

namespace hsvcolorwheelpage {

constexpr QSize kSize(420, 310);
// The library column ends at 285 + 125 = 410, which leaves a margin of 10 in the page width of
// 420.
constexpr int kLibraryLeft = 285;
constexpr int kLibraryWidth = 125;
constexpr QRect kPreviewRect(kLibraryLeft, 164, kLibraryWidth, 24);
constexpr int kEdge = 2;   // a sunken edge is two pixels wide

}  // namespace hsvcolorwheelpage

CHSVColorWheelPage::CHSVColorWheelPage(QWidget* parent)
    : CPropertyPageExt(parent),
      CEventNode(L"HSVColorWheelPage"),
      CHSVEditorBase(*this, *this, EEditor::Page, 3, CHSVWnd::kColorWheelPage),
      m_library(CAppPrefPersistence::GetInstance(), this, [this] { return AskClutName(); })
{
    using namespace hsvcolorwheelpage;
    SetCaption(L"Color Wheel");
    resize(kSize);
    m_pCombo = new CKyvCombo(this);
    m_pCombo->setGeometry(kLibraryLeft, 10, kLibraryWidth, 24);
    SetControlId(m_pCombo, kClutComboId);
    connect(m_pCombo, qOverload<int>(&QComboBox::activated), this, [this](int) { OnSelchangeClutCombo(); });

    // The page is the parent, so Qt deletes the buttons with it. The click lambda must capture
    // handler by value: it is a parameter of this helper and is gone by the time a click arrives.
    const auto button = [&](const char* text, int id, int top, void (CHSVColorWheelPage::*handler)()) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setGeometry(kLibraryLeft, top, kLibraryWidth, 24);
        SetControlId(b, id);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    // The tops step by 28, a height of 24 plus a gap of 4. The last button ends at 152, above the
    // preview strip at 164.
    m_pNew = button("New...", kNewClutId, 44, &CHSVColorWheelPage::OnNewClut);
    m_pSave = button("Save", kSaveClutId, 72, &CHSVColorWheelPage::OnSaveClut);
    m_pDelete = button("Delete", kDeleteClutId, 100, &CHSVColorWheelPage::OnDeleteClut);
    m_pMakeDefault = button("Make Default", kMakeDefaultId, 128, &CHSVColorWheelPage::OnMakeDefault);

    m_pPreviewPlace = new QWidget(this);
    m_pPreviewPlace->setGeometry(kPreviewRect);
    SetControlId(m_pPreviewPlace, kPreviewPlaceId);

    // Seeds the published record from the editor's starting settings, so the two agree before a
    // caller has set a colour.
    m_colorInfo.sHSVStart = m_settings.m_start;
    m_colorInfo.sHSVEnd = m_settings.m_end;
    m_colorInfo.nDirection = m_settings.m_nDirection;
    m_colorInfo.nColors = m_settings.m_nColors;
    m_colorInfoIn = m_colorInfo;
    // These five controls use their own control id as the help topic number, so changing an id
    // also changes the topic it opens.
    std::vector<SHelpTopic> topics = HelpTopics();
    for (const int id : {kClutComboId, kNewClutId, kSaveClutId, kDeleteClutId, kMakeDefaultId})
        topics.push_back({id, static_cast<DWORD>(id)});
    InstallHelpKey(*this, EHelpFile::Analysis, std::move(topics));
    // Hears the reload dispatched at the page or below it; a sheet may register it higher up.
    AddListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
}

CHSVColorWheelPage::~CHSVColorWheelPage()
{
    // Detaches from the event tree, so the parent node is not left with a pointer to a destroyed
    // page.
    if (CEventNode* parent = GetParentNode())
        parent->RemoveChild(this);
}

const EVENT_CONNECTION& CHSVColorWheelPage::GetClassEventConnection()
{
    // Both statics are built on the first call and live until the program ends, so the returned
    // reference stays valid for callers that keep it.
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&CHSVColorWheelPage::OnPrmFileChange>(CMutationEvent::DOMDataModified, 0,
                                                         NDataModified::ColourTablesReloaded,
                                                         NDataModified::ColourTablesReloaded),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
    return connection;
}

BOOL CHSVColorWheelPage::OnInitDialog()
{
    // Once: a wheel that could not be made is not tried again.
    if (m_bInitialised || GetWheel() != nullptr)
        return m_bInitialised ? TRUE : FALSE;
    UpdateData(false);
    m_backupClut.strName = kUnsavedCLUTName;
    m_backupClut.sHSVStart = m_settings.m_start;
    m_backupClut.sHSVEnd = m_settings.m_end;
    m_backupClut.nDirection = m_settings.m_nDirection;
    m_backupClut.nColors = m_settings.m_nColors;
    ComputeColorTable();
    if (!CreateEditorWindows())
        return FALSE;
    // Taken before pending colours are applied, so UndoChanges goes back to the settings from
    // before them.
    m_undo = {m_settings.m_start, m_settings.m_end, m_settings.m_nDirection, m_settings.m_nColors};
    // Must be set before the pending colours are replayed, because OnColorInfoUpdate would
    // otherwise just store them as pending again.
    m_bInitialised = true;
    if (m_pending) {
        // A copy, because reset() destroys the value inside the optional before it is used.
        const SColorInfo pending = *m_pending;
        m_pending.reset();
        OnColorInfoUpdate(pending);
    }
    // The placeholder child just supplies the rectangle. It is hidden because paintEvent draws the
    // strip on the page itself, and a visible child would lie over it.
    m_rcPreview = m_pPreviewPlace->geometry();
    m_pPreviewPlace->hide();
    FillClutNames();
    SelectClut(0);
    return TRUE;
}

void CHSVColorWheelPage::showEvent(QShowEvent* event)
{
    OnInitDialog();
    CPropertyPageExt::showEvent(event);
}

std::optional<SColorInfo> CHSVColorWheelPage::CurrentColorInfo()
{
    // Reads the controls into m_settings first; if that fails there is no result, and callers stop
    // without publishing or saving.
    if (!UpdateData(true))
        return std::nullopt;
    // Starts from m_colorInfo so that fields the wheel does not edit keep their last values.
    SColorInfo info = m_colorInfo;
    info.sHSVStart = m_settings.m_start;
    info.sHSVEnd = m_settings.m_end;
    info.nColors = m_settings.m_nColors;
    info.nDirection = m_settings.m_nDirection;
    return info;
}

// The argument is ignored. Returns 0 with m_colorInfo unchanged and nobody notified when the
// controls cannot be read, else 1.
int CHSVColorWheelPage::UpdateParams(int)
{
    const auto info = CurrentColorInfo();
    if (!info)
        return 0;
    m_colorInfo = *info;
    NotifyColorInfoUpdate(m_colorInfo);
    return 1;
}

int CHSVColorWheelPage::OnColorInfoUpdate(const SColorInfo& info)
{
    if (!m_bInitialised) {
        // A later update replaces an earlier one, so the last colours received before
        // initialisation win.
        m_pending = info;
        return 1;
    }
    if (m_bReentry)
        return 1;
    // Set while the colours are taken: what this page publishes meanwhile goes back to nobody.
    m_bReentry = true;
    const tagsHSVColor start = InRange(info.sHSVStart);
    const tagsHSVColor end = InRange(info.sHSVEnd);
    // Only the value component is stored directly; hue and saturation go through UpdateHueSat
    // below, with 1 for the start colour and 2 for the end. The incoming colour count is not taken
    // over, so the page keeps its own.
    m_settings.m_start.fValue = start.fValue;
    m_settings.m_end.fValue = end.fValue;
    m_settings.m_nDirection = info.nDirection != 0 ? 1 : 0;
    UpdateData(false);
    UpdateHueSat(start.fHue, start.fSaturation, 1);
    UpdateHueSat(end.fHue, end.fSaturation, 2);
    if (CHSVWnd* wheel = GetWheel()) {
        wheel->SetStartMarkerPos();
        wheel->SetEndMarkerPos();
    }
    // Publishes the adopted colours. A listener that answers by calling OnColorInfoUpdate is
    // turned away by m_bReentry, which keeps two linked editors from calling each other without
    // end.
    UpdateParams(1);
    m_bReentry = false;
    return 1;
}

// Unlike OnColorInfoUpdate, this takes the whole record, including the colour count brought into
// range, and does not call UpdateParams itself.
void CHSVColorWheelPage::SetColorInfo(const SColorInfo& info, CWnd* owner)
{
    m_colorInfo = info;
    m_colorInfoIn = info;
    m_pColorInfoOwner = owner;
    m_settings.m_start = InRange(info.sHSVStart);
    m_settings.m_end = InRange(info.sHSVEnd);
    m_settings.m_nDirection = info.nDirection != 0 ? 1 : 0;
    m_settings.m_nColors = ColoursInRange(info.nColors);
    RefreshEditor();
}

void CHSVColorWheelPage::UndoChanges(int flag)
{
    m_settings.m_start = m_undo.start;
    m_settings.m_end = m_undo.end;
    m_settings.m_nDirection = m_undo.direction;
    m_settings.m_nColors = m_undo.colours;
    RefreshEditor();
    UpdateParams(1);
    if (flag != 1)
        UpdateParams(flag);
}

void CHSVColorWheelPage::mousePressEvent(QMouseEvent* event)
{
    // The editor base sees the mouse event first, and the page's default handling runs only when
    // the base did not use it. Move and release follow the same order.
    if (!OnHostMousePress(*event))
        CPropertyPageExt::mousePressEvent(event);
}

void CHSVColorWheelPage::mouseMoveEvent(QMouseEvent* event)
{
    if (!OnHostMouseMove(*event))
        CPropertyPageExt::mouseMoveEvent(event);
}

void CHSVColorWheelPage::mouseReleaseEvent(QMouseEvent* event)
{
    if (!OnHostMouseRelease(*event))
        CPropertyPageExt::mouseReleaseEvent(event);
}

// The library.

void CHSVColorWheelPage::FillClutNames()
{
    // Read before clear(), which loses the selection. The position is kept, not the name: with
    // index 5 selected and 4 entries after the refill, the last one, index 3, is chosen.
    const int selected = m_pCombo->currentIndex();
    m_pCombo->clear();
    for (const std::wstring& name : m_library.GetNames())
        m_pCombo->addItem(QString::fromStdWString(name));
    if (selected >= 0)
        m_pCombo->setCurrentIndex(std::min(selected, m_pCombo->count() - 1));
}

void CHSVColorWheelPage::SelectClut(int index)
{
    m_pCombo->setCurrentIndex(index);
    // Called explicitly because QComboBox emits activated for a user's choice, not for
    // setCurrentIndex.
    OnSelchangeClutCombo();
}

void CHSVColorWheelPage::OnSelchangeClutCombo()
{
    m_nPaintFlags |= kPaintPreview;
    update(m_rcPreview);
    UpdateClutButtons();
}

void CHSVColorWheelPage::UpdateClutButtons()
{
    const bool enable = m_library.CanSaveOrDelete(m_pCombo->currentIndex());
    m_pSave->setEnabled(enable);
    m_pDelete->setEnabled(enable);
}

// m_library calls this through the callback given in the constructor when it needs a name. A
// cancelled dialog and a name that cannot be fetched both come back as no value.
std::optional<std::wstring> CHSVColorWheelPage::AskClutName()
{
    CColorTableNameDlg dialog(this);
    // The page's library answers the name check.
    dialog.SetParentWindow(this, true);
    std::wstring name;
    if (GetUserDialogs().DoModal(dialog) != IDOK || !dialog.GetColorTableName(name))
        return std::nullopt;
    return name;
}

bool CHSVColorWheelPage::IsColorTableNameUnique(const std::wstring& name, bool) const
{
    using hsvwheelrules::SameNoCase;
    // Reserved names are refused first, then the default table's name, then those in the loaded
    // list. The bool parameter has no effect on the answer.
    if (SameNoCase(name, kUnsavedCLUTName) || IsBuiltInCLUTName(name))
        return false;
    if (SameNoCase(name, fotrix::CDisplayParams::m_sDefaultCLUT.strName))
        return false;
    return std::none_of(fotrix::CDisplayParams::m_lstCLUTInfo.begin(), fotrix::CDisplayParams::m_lstCLUTInfo.end(),
                        [&](const tagsCLUTInfo& clut) { return SameNoCase(name, clut.strName); });
}

void CHSVColorWheelPage::OnNewClut()
{
    const auto info = CurrentColorInfo();
    if (!info)
        return;
    if (const auto index = m_library.New(*info)) {
        // The list is refilled before selecting, since the index refers to the library as it
        // stands after the change.
        FillClutNames();
        SelectClut(*index);
    }
}

void CHSVColorWheelPage::OnDeleteClut()
{
    if (const auto index = m_library.Delete(m_pCombo->currentIndex())) {
        FillClutNames();
        // Clamped to the last entry, as the returned index may lie past the end of the shortened
        // list.
        SelectClut(std::min(*index, m_pCombo->count() - 1));
    }
}

BOOL CHSVColorWheelPage::SaveClut()
{
    const auto info = CurrentColorInfo();
    if (!info)
        return FALSE;
    const auto index = m_library.Save(m_pCombo->currentIndex(), *info);
    if (!index)
        return FALSE;
    FillClutNames();
    SelectClut(*index);
    return TRUE;
}

void CHSVColorWheelPage::OnSaveClut()
{
    SaveClut();
}

void CHSVColorWheelPage::OnMakeDefault()
{
    const auto info = CurrentColorInfo();
    if (!info)
        return;
    if (const auto index = m_library.MakeDefault(m_pCombo->currentIndex(), *info)) {
        FillClutNames();
        SelectClut(*index);
    }
}

void CHSVColorWheelPage::OnPrmFileChange(CMutationEvent&)
{
    // Before initialisation nothing needs refreshing, because OnInitDialog fills the list itself.
    if (!m_bInitialised)
        return;
    FillClutNames();
    // The selected position may now hold a different table, so the preview and the buttons are
    // brought up to date even if the index did not move.
    OnSelchangeClutCombo();
}

QPushButton* CHSVColorWheelPage::GetButton(int id) const
{
    for (QPushButton* b : {m_pNew, m_pSave, m_pDelete, m_pMakeDefault}) {
        if (b->property("controlId").toInt() == id)
            return b;
    }
    return nullptr;
}

tagsCLUTInfo CHSVColorWheelPage::PreviewClut() const
{
    const int index = m_pCombo->currentIndex();
    // Combo entry 0 is not in the list, so list positions are shifted by one. With 3 tables, index
    // 1 gives list entry 0 and index 3 gives entry 2, while 0, 4 or no selection (-1) fall through
    // to the default.
    const int count = static_cast<int>(fotrix::CDisplayParams::m_lstCLUTInfo.size());
    // "********" and the default entry show the default table.
    if (index >= 1 && index <= count)
        return fotrix::CDisplayParams::m_lstCLUTInfo[static_cast<std::size_t>(index - 1)];
    return CAppPrefPersistence::GetInstance().GetDefaultCLUT();
}

QImage CHSVColorWheelPage::RenderPreview() const
{
    // Without room inside the edges there is nothing to draw. The usual 125 by 24 strip leaves 121
    // by 20 for the colours.
    if (m_rcPreview.width() <= 2 * hsvcolorwheelpage::kEdge || m_rcPreview.height() <= 2 * hsvcolorwheelpage::kEdge)
        return {};
    QImage picture(m_rcPreview.size(), QImage::Format_RGB32);
    picture.fill(QColorFromColorRef(GetSysColor(COLOR_3DFACE)));
    const tagsCLUTInfo clut = PreviewClut();
    // Must hold as many entries as the count passed to CreateColorTable. That count is the strip's
    // width, not the table's own number of colours.
    std::vector<RGBQUAD> table(static_cast<std::size_t>(m_rcPreview.width()));
    fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), clut.sHSVStart, clut.sHSVEnd, clut.nDirection,
                                                     m_rcPreview.width(), nullptr);
    QPainter dc(&picture);
    const QRect whole(QPoint(0, 0), m_rcPreview.size());
    _DrawClut(dc, whole.adjusted(hsvcolorwheelpage::kEdge, hsvcolorwheelpage::kEdge, -hsvcolorwheelpage::kEdge,
                                 -hsvcolorwheelpage::kEdge),
              table.data());
    DrawSunkenEdge(dc, whole);
    return picture;
}

void CHSVColorWheelPage::paintEvent(QPaintEvent* event)
{
    CPropertyPageExt::paintEvent(event);
    if (!m_bInitialised || m_rcPreview.isEmpty())
        return;
    // The null test covers the first paint; later paints reuse the image until a selection change
    // sets the flag again.
    if ((m_nPaintFlags & kPaintPreview) != 0 || m_preview.isNull()) {
        m_preview = RenderPreview();
        m_nPaintFlags &= ~kPaintPreview;
    }
    QPainter dc(this);
    dc.drawImage(m_rcPreview.topLeft(), m_preview);
}

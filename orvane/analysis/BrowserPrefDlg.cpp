/*
 * Edits the three thumbnail settings (colour, map mode, size) kept in the first three values of
 * the preference store's index record. The static getter and setter and SBrowserListControls do
 * the work, so another dialog can show the same settings. Add must run before Show or Read,
 * because both use the control pointers it fills. The flow is store, Show, user, Read, and back to
 * the store when OK finds a difference.
 */
#include "orvane/analysis/BrowserPrefDlg.h"

#include <algorithm>
#include <iterator>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "orvane/controls/ControlCodes.h"
#include "orvane/frames/AppPrefPersistence.h"

namespace orq_browser_pref {

// The row number is what gets stored, so moving a row changes the meaning of settings already
// saved.
constexpr const char* kMapModes[] = {"Linear", "Limited", "Equalized", "Light Shade", "Physical", "Logarithmic",
                                     "Standard Deviation", "Limited Range"};
constexpr const char* kSizes[] = {"32 x 32", "46 x 46", "64 x 64", "90 x 90", "128 x 128"};
// A row added here without raising the count in the header, or the reverse, stops the build.
static_assert(std::size(kMapModes) == SBrowserListSettings::kMapModeCount);
static_assert(std::size(kSizes) == SBrowserListSettings::kThumbnailSizeCount);

// Qt takes -1 as "nothing selected". With 8 map modes, 7 stays 7 and 8 becomes -1.
int IndexIn(int value, int count)
{
    return value >= 0 && value < count ? value : -1;
}

}  // namespace orq_browser_pref

using namespace orq_browser_pref;

SBrowserListSettings CBrowserPrefDlg::GetBrowserListSettings()
{
    tagSIndex index;
    CAppPrefPersistence::GetInstance().GetIndex(index);
    // No range check here: a stored value outside the lists is returned as it is, and Show deals
    // with it.
    return {static_cast<int>(index.dwValues[0]), static_cast<int>(index.dwValues[1]), static_cast<int>(index.dwValues[2])};
}

void CBrowserPrefDlg::SetBrowserListSettings(const SBrowserListSettings& settings)
{
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    tagSIndex index;
    // SetIndex takes a whole record, so the current one is read first and the values after the
    // third go back unchanged.
    prefs.GetIndex(index);
    index.dwValues[0] = static_cast<DWORD>(settings.nColorMode);
    index.dwValues[1] = static_cast<DWORD>(settings.nMapMode);
    index.dwValues[2] = static_cast<DWORD>(settings.nThumbnailSize);
    prefs.SetIndex(index);
}

SBrowserListControls SBrowserListControls::Add(QWidget& dialog, QFormLayout& form)
{
    // The dialog is the Qt parent of the controls and deletes them; the struct's pointers are good
    // as long as the dialog lives.
    SBrowserListControls controls;
    controls.pColorMode = new QCheckBox(QStringLiteral("&Colour thumbnails"), &dialog);
    SetControlId(controls.pColorMode, CBrowserPrefDlg::IDC_COLOR_MODE);
    form.addRow(controls.pColorMode);
    controls.pMapMode = new QComboBox(&dialog);
    SetControlId(controls.pMapMode, CBrowserPrefDlg::IDC_MAP_MODE);
    for (const char* mode : kMapModes)
        controls.pMapMode->addItem(QString::fromLatin1(mode));
    form.addRow(QStringLiteral("&Map mode:"), controls.pMapMode);
    controls.pThumbnailSize = new QComboBox(&dialog);
    SetControlId(controls.pThumbnailSize, CBrowserPrefDlg::IDC_THUMBNAIL_SIZE);
    for (const char* size : kSizes)
        controls.pThumbnailSize->addItem(QString::fromLatin1(size));
    form.addRow(QStringLiteral("&Thumbnail size:"), controls.pThumbnailSize);
    return controls;
}

void SBrowserListControls::Show(const SBrowserListSettings& settings) const
{
    pColorMode->setChecked(settings.nColorMode != 0);
    pMapMode->setCurrentIndex(IndexIn(settings.nMapMode, pMapMode->count()));
    pThumbnailSize->setCurrentIndex(IndexIn(settings.nThumbnailSize, pThumbnailSize->count()));
}

SBrowserListSettings SBrowserListControls::Read(const SBrowserListSettings& before) const
{
    // Starting from before keeps a setting whose combo box has no selection: a stored map mode of
    // 9 shows as -1 and is returned as 9.
    SBrowserListSettings after = before;
    after.nColorMode = pColorMode->isChecked() ? 1 : 0;
    if (pMapMode->currentIndex() >= 0)
        after.nMapMode = pMapMode->currentIndex();
    if (pThumbnailSize->currentIndex() >= 0)
        after.nThumbnailSize = pThumbnailSize->currentIndex();
    return after;
}

CBrowserPrefDlg::CBrowserPrefDlg(QWidget* parent) : CDialogBody(parent)
{
    setWindowTitle(QStringLiteral("Browser Preferences"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_controls = SBrowserListControls::Add(*this, *form);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(m_pOk, IDOK);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(m_pCancel, IDCANCEL);
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    layout->addLayout(buttons);
    ConnectOkCancel(m_pOk, m_pCancel);
}

BOOL CBrowserPrefDlg::OnInitDialog()
{
    m_controls.Show(GetBrowserListSettings());
    m_bChanged = false;
    return TRUE;
}

void CBrowserPrefDlg::OnOK()
{
    // The store is read again here, so the comparison is with what it holds now and not with what
    // OnInitDialog showed.
    const SBrowserListSettings before = GetBrowserListSettings();
    const SBrowserListSettings after = m_controls.Read(before);
    m_bChanged = !(after == before);
    if (m_bChanged)
        SetBrowserListSettings(after);
    CDialogBody::OnOK();
}

#pragma once
// The browser preferences of the analysis frame: how the browser draws its thumbnails (in
// colour or grey, the map mode, the size). The same three settings as the browser's own settings
// dialog, kept in the preference store's index record. User-interface thread only.

#include "orvane/controls/DialogBody.h"
#include "platform/WinTypes.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QPushButton;

// The browser list settings of the preference store (the index record's first three values).
struct SBrowserListSettings {
    int nColorMode = 1;       // 1 thumbnails in colour, 0 grey
    int nMapMode = 1;         // the contrast's map mode of the thumbnails
    int nThumbnailSize = 2;   // 0 to 4: 32, 46, 64, 90, 128 pixels square

    static constexpr int kMapModeCount = 8;
    static constexpr int kThumbnailSizeCount = 5;

    bool operator==(const SBrowserListSettings&) const = default;
};

// The three controls of the browser list settings, as the browser's dialogs show them.
struct SBrowserListControls {
    QCheckBox* pColorMode = nullptr;
    QComboBox* pMapMode = nullptr;
    QComboBox* pThumbnailSize = nullptr;

    // Made in dialog and put into form, with their control ids.
    static SBrowserListControls Add(QWidget& dialog, QFormLayout& form);
    void Show(const SBrowserListSettings& settings) const;
    // What the controls say; an entry left unselected keeps what before had.
    SBrowserListSettings Read(const SBrowserListSettings& before) const;
};

class CBrowserPrefDlg : public CDialogBody {
public:
    static constexpr UINT IDD = 0x1948;
    static constexpr int IDC_COLOR_MODE = 0x1D81;
    static constexpr int IDC_MAP_MODE = 0x1D82;
    static constexpr int IDC_THUMBNAIL_SIZE = 0x1D83;

    static SBrowserListSettings GetBrowserListSettings();
    static void SetBrowserListSettings(const SBrowserListSettings& settings);

    explicit CBrowserPrefDlg(QWidget* parent = nullptr);

    // The controls show the stored settings.
    BOOL OnInitDialog() override;
    // Stores what changed; IsChanged tells whether anything did.
    void OnOK() override;
    bool IsChanged() const { return m_bChanged; }

    QCheckBox* GetColorMode() const { return m_controls.pColorMode; }
    QComboBox* GetMapMode() const { return m_controls.pMapMode; }
    QComboBox* GetThumbnailSize() const { return m_controls.pThumbnailSize; }
    QPushButton* GetOkButton() const { return m_pOk; }
    QPushButton* GetCancelButton() const { return m_pCancel; }

private:
    SBrowserListControls m_controls;     // children of the dialog
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    bool m_bChanged = false;
};

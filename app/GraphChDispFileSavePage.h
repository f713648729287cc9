#pragma once
// The file-save pages of the chart displays' property sheets: what the display's save item writes
// (file name, folder, comments, automatic saving, the index of the next file) and, for
// spectroscopy, where and how many files the automatic saving keeps. The page only edits and
// shows these values; the save item checks them where it writes.
//
// Threads: the user-interface thread.

#include <functional>
#include <string>

#include "orvane/graphframe/TracelPropPage.h"
#include "platform/WinTypes.h"

class CMeasureSaveWZ4;
class CMutationEvent;
class CScanAreaWindowItem;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CGraphChDispFileSavePage : public CTracelPropPage {
public:
    static constexpr UINT IDD = 10212;
    static constexpr UINT IDC_FILE_NAME = 1034;
    static constexpr UINT IDC_SAVE_FOLDER = 10216;
    static constexpr UINT IDC_BROWSE_FOLDER = 10217;
    static constexpr UINT IDC_COMMENTS = 10219;
    static constexpr UINT IDC_AUTO_SAVE = 10213;
    static constexpr UINT IDC_USE_SCAN_FOLDER = 59454;
    static constexpr UINT IDC_FILE_INDEX = 10221;
    static constexpr UINT IDC_INDEX_BY_TIME = 59497;

    // The scan-area window whose scan save item gives the global folder, asked when it is needed.
    using ScanWindowSource = std::function<CScanAreaWindowItem*()>;

    CGraphChDispFileSavePage(CMeasureSaveWZ4* pSaveItem, ScanWindowSource scanWindow, QWidget* parent = nullptr);
    // Stops listening to the program's root node.
    ~CGraphChDispFileSavePage() override;
    CGraphChDispFileSavePage(const CGraphChDispFileSavePage&) = delete;
    CGraphChDispFileSavePage& operator=(const CGraphChDispFileSavePage&) = delete;

    // Every control from the save item.
    virtual void UpdateControls();
    QWidget* GetControl(UINT id) const;
    CMeasureSaveWZ4* GetSaveItem() const { return m_pSaveItem; }
    // The folder shown: the scan save item's while the global folder is used.
    std::wstring GetShownFolder() const;

    // Data-modified 48 (the global folder changed) and 51 (a save item's property, its id the new
    // value) at the root.
    void OnGlobalSavePathEvent(CMutationEvent& event);
    void OnSavePathEvent(CMutationEvent& event);
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

protected:
    // The rows start below what the page has placed; the kinds add theirs after Layout's last row.
    QLineEdit* AddEdit(UINT id, const char* pszCaption, int y);
    QCheckBox* AddCheck(UINT id, const char* pszText, int y);
    // An edit or check that writes the save item's property as the user changes it; the check
    // runs after next.
    QLineEdit* AddTextEdit(UINT id, const char* pszCaption, int y, int nPropertyId);
    QCheckBox* AddBoolCheck(UINT id, const char* pszText, int y, int nPropertyId, std::function<void()> after = {});
    int GetNextRow() const { return m_nNextRow; }
    void SetNextRow(int y) { m_nNextRow = y; }
    // While the page fills its controls, their signals change nothing.
    bool IsFilling() const { return m_bFilling; }
    void SetFilling(bool bFilling) { m_bFilling = bFilling; }

private:
    void Layout();
    void OnBrowseFolder();
    void OnComments();
    void UpdateFolder();
    void UpdateIndex();

    CMeasureSaveWZ4* m_pSaveItem;   // the model's
    ScanWindowSource m_scanWindow;
    int m_nNextRow = 0;
    bool m_bFilling = false;
};

// The spectroscopy display's page: also the automatic-saving folder (104), its switch (105; a save
// item without it leaves the count always editable), the image files (106) and how many files it
// keeps (107, 1 to 10,000).
class CSpecChDispFileSavePage : public CGraphChDispFileSavePage {
public:
    static constexpr UINT IDC_AUTO_FOLDER = 1035;
    static constexpr UINT IDC_AUTO_ENABLE = 10223;
    static constexpr UINT IDC_AUTO_IMAGE = 10229;
    static constexpr UINT IDC_KEEP_LAST = 1037;
    static constexpr int kMinKeepLast = 1;
    static constexpr int kMaxKeepLast = 10000;

    CSpecChDispFileSavePage(CMeasureSaveWZ4* pSaveItem, ScanWindowSource scanWindow, QWidget* parent = nullptr);
    void UpdateControls() override;

private:
    void OnKeepLastEdited();
};

#pragma once
// Converts a batch of old WZ2 data files into WZ4 files: the user picks a source folder, moves
// the files to convert into the conversion list and picks where the WZ4 files go. Existing
// targets are overwritten only when the user says so. User-interface thread only.

#include <string>
#include <vector>

#include "orvane/controls/DialogBody.h"
#include "platform/WinTypes.h"

class QLineEdit;
class QListWidget;
class QPushButton;

class CWZ2FileConverterDlg : public CDialogBody {
public:
    static constexpr UINT IDD = 6;
    static constexpr int IDC_SOURCE_FOLDER = 0x2351;
    static constexpr int IDC_SOURCE_SELECT = 0x2352;
    static constexpr int IDC_MOVE_ALL = 0x2353;
    static constexpr int IDC_DESTINATION_FOLDER = 0x2354;
    static constexpr int IDC_DESTINATION_SELECT = 0x2355;
    static constexpr int IDC_CONVERT = 0x2356;
    static constexpr int IDC_SOURCE_LIST = 0x2357;
    static constexpr int IDC_CONVERT_LIST = 0x239A;
    static constexpr int IDC_MOVE_SELECTED = 0x23D9;
    static constexpr int IDC_REMOVE_ALL = 0x23DB;
    static constexpr int IDC_REMOVE = 0x23DD;
    // Texts of the resource catalogue.
    static constexpr UINT IDS_CAPTION = 0x75E2;
    static constexpr UINT IDS_NOTHING_TO_REMOVE = 0x75E3;
    static constexpr UINT IDS_NO_SOURCE_FOLDER = 0x75E4;
    static constexpr UINT IDS_NOTHING_TO_CONVERT = 0x75E5;
    static constexpr UINT IDS_CONVERT_IN_PLACE = 0x75E6;   // %s: the source folder
    static constexpr UINT IDS_COMPLETED_CAPTION = 0x178A;
    static constexpr UINT kSourceFolderHelpTopic = 0xFC9;
    static constexpr UINT kSourceSelectHelpTopic = 0xFCA;

    explicit CWZ2FileConverterDlg(QWidget* parent = nullptr);

    // The WZ4 name of a source file name: ".WZ4" appended without an extension, the last
    // character of ".WZ2" made "4", any other extension but ".WZ4" replaced by ".WZ4".
    static std::wstring TargetName(const std::wstring& name);

    BOOL OnInitDialog() override;
    void OnSourceSelectButton();
    void OnDestinationSelectButton();
    void OnMoveSelectedFilesButton();
    void OnMoveAllFilesButton();
    void OnRemoveFilesButton();
    void OnRemoveAllFilesButton();
    void OnConvertToWZ3Button();
    // The source list: every file of the source folder (no folders), by name.
    void FillSourceList();

    QLineEdit* GetSourceFolder() const { return m_pSourceFolder; }
    QLineEdit* GetDestinationFolder() const { return m_pDestinationFolder; }
    QListWidget* GetSourceList() const { return m_pSourceList; }
    QListWidget* GetConvertList() const { return m_pConvertList; }
    QPushButton* GetButton(int id) const;
    // The names of the conversion list, in order.
    std::vector<std::wstring> GetConvertNames() const;

private:
    void UpdateButtons();
    int Tell(UINT textId, UINT type);
    static void ReplaceList(QListWidget& list, const std::vector<std::wstring>& names);

    QLineEdit* m_pSourceFolder = nullptr;   // children of the dialog
    QLineEdit* m_pDestinationFolder = nullptr;
    QListWidget* m_pSourceList = nullptr;
    QListWidget* m_pConvertList = nullptr;
    std::vector<QPushButton*> m_buttons;
};

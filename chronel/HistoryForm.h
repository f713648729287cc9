#pragma once
// A viewer window: a top-level window "Chronel" that opens a recorded history (of a page or of a
// folder) into its control, lives until the user closes it and is deleted then.

#include <string>

#include <QMainWindow>

#include "zam/TWin.h"

class CKyvPage;
class IHistory;

namespace Chronel {

class ChronelControl;

class HistoryForm : public QMainWindow, public CTWin {
public:
    static constexpr int kClientWidth = 1230;
    static constexpr int kClientHeight = 773;

    explicit HistoryForm(QWidget* parent = nullptr);
    ~HistoryForm() override;

    // Opens the page's history showing the acquisition of the pixels; false (nothing loaded) when
    // it cannot be opened or names no experiment file.
    bool ShowHistory(CKyvPage& page, int nFirstPixel, int nLastPixel, IHistory* pCallback);
    // Opens the history of the folder showing its first second; false as above.
    bool ShowHistory(const std::wstring& strFolder, IHistory* pCallback);
    void ResetInterfacePtr();
    void CheckAndShowParameterChannel();

    ChronelControl* GetControl() const { return m_pControl; }

private:
    bool Open(const std::wstring& strFolder, const std::wstring& strIndexName, int nFirstPixel, int nLastPixel,
              IHistory* pCallback);

    ChronelControl* m_pControl = nullptr;   // child
};

}  // namespace Chronel

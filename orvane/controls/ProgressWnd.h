#pragma once
// A pop-up progress window with a text, a bar and an optional cancel button, which can make its
// owner modal while a long operation runs on the user-interface thread: the operation calls
// PeekAndPump often, which keeps the windows alive and notes Escape or a click on Cancel.

#include <string>

#include <QPointer>
#include <QWidget>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressWnd : public CTWin {
public:
    static constexpr int kCancelId = 10;
    static constexpr int kTextId = 11;
    static constexpr int kProgressId = 12;
    static constexpr int kWidth = 390;

    CProgressWnd();
    ~CProgressWnd() override;   // destroys the window, enabling what it disabled

    // Makes the window: a top-level window owned by parent (the application's main window when
    // null), 390 wide, centred and shown at position 0. 0 when it cannot be made.
    BOOL Create(QWidget* parent, const wchar_t* title = nullptr, BOOL smooth = TRUE, BOOL cancelButton = TRUE);
    // Makes the window when needed; modal disables the highest enabled owner (the window itself
    // when its owner is disabled) until the window goes.
    BOOL ShowProgressWnd(QWidget* parent, BOOL modal = FALSE, BOOL cancelButton = TRUE);

    void SetText(const std::wstring& text);
    void SetRange(int lower, int upper, int step = 1);
    // The bar's previous position; without a window the stored position, and nothing changes.
    int SetPos(int position);
    int StepIt();
    void Show();
    void Hide();
    // Hides, forgets the cancel and destroys the window, then brings its owner forward.
    void CloseWindow();
    virtual BOOL DestroyWindow();
    // Delivers what is waiting for the windows; FALSE when the application is quitting.
    BOOL PeekAndPump();
    BOOL IsCancelled() const { return m_bCancelled; }
    void OnCancel() { m_bCancelled = TRUE; }

    // The window and its controls; null without a window.
    QWidget* GetWindow() const { return m_window.data(); }
    QLabel* GetTextCtrl() const { return m_text.data(); }
    QProgressBar* GetProgressCtrl() const { return m_progress.data(); }
    QPushButton* GetCancelButton() const { return m_cancel.data(); }

private:
    class CEscapeFilter;

    void SetWindowSize(int lines, int width);
    void UpdatePercentage();

    QWidget* m_pDisabledWnd = nullptr;   // disabled for modal operation
    QPointer<QWidget> m_disabledGuard;
    BOOL m_bCancelled = FALSE;
    BOOL m_bCancelButton = TRUE;
    BOOL m_bModal = FALSE;
    int m_nPosition = 0;
    int m_nPercentage = -1;   // last shown
    int m_nStep = 1;
    int m_nUpper = 100;
    int m_nLower = 0;
    int m_nLines = 3;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_parent;
    QPointer<QLabel> m_text;
    QPointer<QProgressBar> m_progress;
    QPointer<QPushButton> m_cancel;
    std::wstring m_strTitle = L"Progress";
    std::wstring m_strText;
    std::wstring m_strCancel = L" Cancel ";
    BOOL m_bSmooth = TRUE;
    BOOL m_bShowPercentage = TRUE;
    bool m_bQuitting = false;
};

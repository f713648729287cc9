#pragma once
// The host of an XY graph window inside a form: it owns the window handed to it, or a new
// oscilloscope graph window, shows it as its child "m_pWnd" and keeps it filling its area.
//
// Threads: the user-interface thread.

#include <memory>

#include <QWidget>

class CTracelWnd;

namespace App {

class TracelControl : public QWidget {
public:
    // Null makes a new oscilloscope graph window.
    explicit TracelControl(std::unique_ptr<CTracelWnd> pWnd = nullptr, QWidget* pParent = nullptr);
    // The window goes with the control.
    ~TracelControl() override;
    TracelControl(const TracelControl&) = delete;
    TracelControl& operator=(const TracelControl&) = delete;

    CTracelWnd* GetWnd() const { return m_pWnd.get(); }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    std::unique_ptr<CTracelWnd> m_pWnd;
};

}  // namespace App

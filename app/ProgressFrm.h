#pragma once
// "Initialization in Progress": a bar that moves on by its step every 200 ms and closes the form
// when it is full.
//
// Threads: the user-interface thread.

#include <QTimer>

#include "orvane/controls/DialogBody.h"

class QProgressBar;

namespace App {

class ProgressFrm : public CDialogBody {
public:
    static constexpr int kMaximum = 50;
    static constexpr int kStep = 5;
    static constexpr int kIntervalMs = 200;

    explicit ProgressFrm(QWidget* parent = nullptr);
    // One step of the bar; at the maximum the timer stops and the form closes.
    void OnTick();
    QProgressBar* Bar() const { return m_pBar; }
    const QTimer& Timer() const { return m_timer; }

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    QProgressBar* m_pBar = nullptr;
    QTimer m_timer;
};

}  // namespace App

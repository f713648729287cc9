#pragma once
// The snapshot panel of an experiment.
//
// Threads: the user-interface thread.

#include <QWidget>

#include "zam/TWin.h"

class QListWidget;

namespace App {

// The snapshot panel of an experiment: the list of changes and the log; the log follows its last
// line when the panel is resized.
class ExperimentSnapshotControl : public QWidget, public CTWin {
public:
    explicit ExperimentSnapshotControl(QWidget* parent = nullptr);
    QListWidget* Changes() const { return m_pChanges; }
    QListWidget* Log() const { return m_pLog; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    QListWidget* m_pChanges = nullptr;
    QListWidget* m_pLog = nullptr;
};

}  // namespace App

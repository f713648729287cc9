#pragma once
// The file dialog that saves a session, with a check box that embeds the experiment in it.
//
// Threads: the user-interface thread.

#include <QFileDialog>

#include "orvane/controls/DialogBody.h"

class QCheckBox;

namespace App {

class SessionSaveDlg : public CDialogBodyT<QFileDialog> {
public:
    explicit SessionSaveDlg(QWidget* parent = nullptr);
    bool IsEmbedExperiment() const;
    void SetEmbedExperiment(bool bEmbed);
    QCheckBox* EmbedCheck() const { return m_pEmbed; }

private:
    QCheckBox* m_pEmbed = nullptr;
};

}  // namespace App

#pragma once
// The body every dialog of the display library stands on: a Qt dialog and a CTWin, run in MFC's
// order. DoModal initialises the controls (OnInitDialog), then runs the dialog through the dialogs
// in place; OK ends in OnOK, Cancel, Escape and the close button in OnCancel. A template over the
// Qt base, so that file dialogs (QFileDialog) share it. User-interface thread only.

#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QDialog>

#include "orvane/foundation/Help.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

template <class TBase>
class CDialogBodyT : public TBase, public CTWin {
public:
    explicit CDialogBodyT(QWidget* parent = nullptr) : TBase(parent), CTWin(this) {}

    // OnInitDialog, then the dialog through the dialogs in place: IDOK when accepted, else IDCANCEL.
    virtual int DoModal()
    {
        OnInitDialog();
        return GetUserDialogs().DoModal(*this);
    }

    // Fills the controls before the dialog shows.
    virtual BOOL OnInitDialog() { return TRUE; }
    // The controls taken; ends the dialog with IDOK.
    virtual void OnOK() { TBase::accept(); }
    // Ends the dialog with IDCANCEL.
    virtual void OnCancel() { TBase::reject(); }

    // Qt's path for Escape and the close button, so that they end as Cancel does.
    void reject() override { OnCancel(); }

protected:
    // Clicks of these buttons (either may be null) end in OnOK and OnCancel.
    void ConnectOkCancel(QAbstractButton* ok, QAbstractButton* cancel)
    {
        if (ok != nullptr)
            QObject::connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
        if (cancel != nullptr)
            QObject::connect(cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    }
    // F1 in the dialog opens the topic of the control asked about in file.
    void InstallHelpTopics(EHelpFile file, std::vector<SHelpTopic> topics = {})
    {
        ::InstallHelpKey(*this, file, std::move(topics));
    }
};

using CDialogBody = CDialogBodyT<QDialog>;

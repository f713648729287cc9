#pragma once
// The stand-alone HSV colour-table editor: the two colours of a table on the wheel and in number
// fields, the value bar, the direction and the number of colours (1 to 256). OK keeps the settings
// when every field is in range.

#include <QDialog>

#include "orvane/image/HSVEditorBase.h"
#include "zam/TWin.h"

class CHSVDialog : public QDialog, public CTWin, public CHSVEditorBase {
public:
    static constexpr UINT IDD = 6470;

    explicit CHSVDialog(QWidget* parent = nullptr);
    ~CHSVDialog() override;

    // Shows the fields, computes the table and makes the wheel, strip, value bar and marker;
    // once, at the latest when the dialog is first shown. FALSE when the wheel cannot be made.
    BOOL OnInitDialog();
    bool IsInitialised() const { return m_bInitialised; }

    // Reads the fields; 0 when one is out of range. Nobody listens to the dialog.
    int UpdateParams(int flag) override;

    // OK: closes only when every field is in range.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_bInitialised = false;
};

#pragma once
// The frame of one parameter control on a generated page: the parameter's display name over the
// control, the parameter's descriptor, and the parameter's name as the frame's name, by which the
// pages find the control again. The special holder of the multi-pass items puts label and
// control side by side in 171 x 25. User-interface thread only.

#include <string>

#include <QWidget>

#include "kzo/model/ClassRef.h"
#include "kzo/model/KzoParamInfo.h"
#include "zam/TWin.h"

class QLabel;
class QBoxLayout;

namespace App {

class PropertyHolder : public QWidget, public CTWin {
public:
    // A holder's height; a page row is the holder and the spacing of the flow.
    static constexpr int kHolderHeight = 42;

    // Named strName (the parameter's name), labelled with strLabel.
    PropertyHolder(CKzoParamInfo* pDescriptor, const std::wstring& strName, const std::wstring& strLabel,
                   QWidget* pParent = nullptr);
    PropertyHolder(const PropertyHolder&) = delete;
    PropertyHolder& operator=(const PropertyHolder&) = delete;

    // Takes the control as its child, in place of the one before (which goes).
    void SetControl(QWidget* pControl);
    QWidget* GetControl() const { return m_pControl; }
    std::wstring GetName() const { return objectName().toStdWString(); }
    void SetLabel(const std::wstring& strLabel);
    std::wstring GetLabel() const;
    // A check box carries its own text: its holder shows none.
    void SetLabelVisible(bool bVisible);
    bool IsLabelVisible() const;
    CKzoParamInfo* GetDescriptor() const { return m_pDescriptor.get(); }
    // The width of the control and so of the holder.
    virtual void SetControlWidth(int nWidth);

protected:
    // For the special holder: the label beside the control.
    PropertyHolder(CKzoParamInfo* pDescriptor, const std::wstring& strName, const std::wstring& strLabel,
                   QWidget* pParent, bool bSideBySide);

private:
    CClassRefPtr<CKzoParamInfo> m_pDescriptor;
    QLabel* m_pLabel = nullptr;      // child
    QWidget* m_pControl = nullptr;   // child
    QBoxLayout* m_pLayout = nullptr;
};

class SpecialPropertyHolder : public PropertyHolder {
public:
    static constexpr int kWidth = 171;
    static constexpr int kHeight = 25;

    SpecialPropertyHolder(CKzoParamInfo* pDescriptor, const std::wstring& strName, const std::wstring& strLabel,
                          QWidget* pParent = nullptr);
    // Its size is its own.
    void SetControlWidth(int) override {}
};

}  // namespace App

#pragma once
// "Value Settings" of a number field: the parameter's unit (where its descriptor lets it be
// changed) and its include and exclude ranges, each with its switch. The ranges are typed in the
// unit shown. Modal through DoModal. User-interface thread only.

#include <string>

#include "orvane/controls/DialogBody.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace App {

class CompositeEditControl;

class CompositeEditSettingsDlg : public CDialogBody {
public:
    // A unit is at most this long and holds no control character.
    static constexpr int kMaxUnitLength = 16;

    struct SRange {
        double dLimit1 = 0;
        double dLimit2 = 0;
        bool bOn = false;
        bool operator==(const SRange&) const = default;
    };
    struct SSettings {
        std::wstring strUnit;
        SRange include;
        SRange exclude;
    };

    CompositeEditSettingsDlg(SSettings settings, bool bUnitEditable, int nDecimals, QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    // Takes the fields; a unit that is not one stays as it was, a range typed backwards is put in
    // order.
    void OnOK() override;

    const SSettings& GetSettings() const { return m_settings; }
    // Whether the text may name a unit: printable, at most kMaxUnitLength long; empty is no unit.
    static bool IsValidUnit(const std::wstring& strUnit);

    QLineEdit* GetUnitEdit() const { return m_pUnit; }
    QCheckBox* GetIncludeCheck() const { return m_pInclude; }
    QCheckBox* GetExcludeCheck() const { return m_pExclude; }
    CompositeEditControl* GetIncludeEdit(int nLimit) const { return nLimit == 0 ? m_pInclude1 : m_pInclude2; }
    CompositeEditControl* GetExcludeEdit(int nLimit) const { return nLimit == 0 ? m_pExclude1 : m_pExclude2; }
    QPushButton* GetOkButton() const { return m_pOk; }
    QPushButton* GetCancelButton() const { return m_pCancel; }

private:
    SSettings m_settings;
    bool m_bUnitEditable;
    QLineEdit* m_pUnit = nullptr;   // children
    QCheckBox* m_pInclude = nullptr;
    QCheckBox* m_pExclude = nullptr;
    CompositeEditControl* m_pInclude1 = nullptr;
    CompositeEditControl* m_pInclude2 = nullptr;
    CompositeEditControl* m_pExclude1 = nullptr;
    CompositeEditControl* m_pExclude2 = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};

}  // namespace App

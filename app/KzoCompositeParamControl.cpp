/*
 * Shows a composite parameter as a titled group box with rows for its visible sub-parameters. The
 * constructor makes the rows through an inner KzoParamControls; UpdateValues refreshes them, and
 * WriteLayout and ReadLayout store and restore their arrangement. The box has a fixed height,
 * which UpdateHeight must work out again whenever the set of shown rows changes.
 */
#include "app/KzoCompositeParamControl.h"

#include <string>

#include <QString>
#include <QVBoxLayout>

#include "app/KzoParamControls.h"
#include "app/PropertyHolder.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Format.h"

namespace App {

KzoCompositeParamControl::KzoCompositeParamControl(const CKzoParam& param, const CKzoParamInfo* pInfo,
                                                   KzoParamControls& owner, QWidget* pParent)
    : QGroupBox(QString::fromStdWString(param.m_strName), pParent), CTWin(this), m_nParamID(param.m_nID)
{
    setObjectName(QString::fromStdWString(param.m_strName));
    m_pLayout = new QVBoxLayout(this);
    m_pLayout->setContentsMargins(2, 2, 2, 2);
    m_pLayout->setSpacing(KzoParamControls::kGroupRowSpacing - 2);
    // Copied, so that the composite's id is set on the handler of the inner controls and not on
    // the owner's.
    KzoParamControlHandler handler = owner.GetHandler();
    handler.SetCompositeID(m_nParamID);
    m_pControls = std::make_unique<KzoParamControls>(this, std::move(handler));
    // The sub-parameters' descriptors come with the composite's.
    CKzoParam copy = param;
    if (pInfo != nullptr && pInfo->m_pSubParamInfos != nullptr) {
        for (const auto& [nSubID, pSubInfo] : *pInfo->m_pSubParamInfos) {
            CKzoParam sub;
            // A sub-parameter gets a row only if it has a descriptor, that descriptor is visible,
            // and the parameter holds a value for its id.
            if (!pSubInfo || !pSubInfo->m_bVisible || !copy.GetParameter(nSubID, sub))
                continue;
            if (KzoParamControls::SControl* pMade = m_pControls->CreateParameterControl(sub, pSubInfo.get()))
                m_pLayout->addWidget(pMade->pHolder);
        }
    }
    m_pLayout->addStretch(1);
    UpdateHeight();
}

KzoCompositeParamControl::~KzoCompositeParamControl() = default;

void KzoCompositeParamControl::UpdateValues(const CKzoParam& param)
{
    CKzoParam copy = param;
    // Goes by the existing rows: a sub-parameter missing from param leaves its row as it was, and
    // no row is added.
    for (KzoParamControls::SControl& control : m_pControls->GetControls()) {
        CKzoParam sub;
        if (copy.GetParameter(control.nID, sub))
            m_pControls->UpdateControlValue(sub);
    }
}

void KzoCompositeParamControl::UpdateHeight()
{
    int nHeight = kTitleHeight;
    for (const KzoParamControls::SControl& control : m_pControls->GetControls()) {
        // Three rows with one hidden give kTitleHeight plus twice the sum of holder height and
        // spacing. isVisible would not do here: it is false for every row while the box itself is
        // not shown.
        if (!control.pHolder->isHidden())
            nHeight += PropertyHolder::kHolderHeight + KzoParamControls::kGroupRowSpacing;
    }
    setFixedHeight(nHeight);
    if (QWidget* pHolder = parentWidget(); pHolder != nullptr && pHolder->layout() != nullptr)
        pHolder->setFixedHeight(nHeight);
}

void KzoCompositeParamControl::WriteLayout(IXmlWriter& writer) const
{
    writer.StartTag(L"CompositeProperty");
    writer.Attribute(L"Name", objectName().toStdWString().c_str());
    writer.Attribute(L"Height", platform::Format(L"%d", height()).c_str());
    writer.CloseStartTag(0);
    m_pControls->WriteControlLayout(writer, height());
    writer.EndTag();
}

bool KzoCompositeParamControl::ReadLayout(CTXmlReader& reader)
{
    std::wstring strName;
    reader.GetNodeName(strName);
    // Any other node is refused before a control or the layout is touched.
    if (reader.GetDomNodeType() != CTXmlReader::kElement || strName != L"CompositeProperty")
        return false;
    VisitChildElements(reader, [&](const std::wstring& strElement) {
        if (strElement == L"CompositeParameter")
            m_pControls->ReadControlLayout(reader);
    });
    for (const KzoParamControls::SControl& control : m_pControls->GetControls())
        m_pLayout->removeWidget(control.pHolder);
    // Reading may change the order of the controls, so the rows, taken out above, go back in that
    // order. Counting from 0 keeps them ahead of the stretch added in the constructor.
    int nIndex = 0;
    for (const KzoParamControls::SControl& control : m_pControls->GetControls())
        m_pLayout->insertWidget(nIndex++, control.pHolder);
    UpdateHeight();
    return true;
}

}  // namespace App

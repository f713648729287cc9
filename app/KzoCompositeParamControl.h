#pragma once
// The titled group of one composite parameter's controls (for an excite item, the hardware item's
// parameter): its sub-parameters' controls stacked, writing into the composite with the owner's
// sender; the notifications about the composite reach its inner controls. User-interface thread
// only.

#include <cstdint>
#include <memory>

#include <QGroupBox>

#include "zam/TWin.h"

class CKzoParam;
class CKzoParamInfo;
class CTXmlReader;
class IXmlWriter;
class QVBoxLayout;

namespace App {

class KzoParamControls;

class KzoCompositeParamControl : public QGroupBox, public CTWin {
public:
    // The title and the margins around the stacked controls.
    static constexpr int kTitleHeight = 20;

    // The controls of param's sub-parameters, writing through a handler like the owner's.
    KzoCompositeParamControl(const CKzoParam& param, const CKzoParamInfo* pInfo, KzoParamControls& owner,
                             QWidget* pParent = nullptr);
    ~KzoCompositeParamControl() override;
    KzoCompositeParamControl(const KzoCompositeParamControl&) = delete;
    KzoCompositeParamControl& operator=(const KzoCompositeParamControl&) = delete;

    int32_t GetParamID() const { return m_nParamID; }
    KzoParamControls& GetControls() { return *m_pControls; }
    // Every inner control takes its sub-parameter's value from the composite.
    void UpdateValues(const CKzoParam& param);
    // The height for the visible inner controls.
    void UpdateHeight();

    // "CompositeProperty" with "Name" and "Height", holding the inner controls' "CompositeParameter".
    void WriteLayout(IXmlWriter& writer) const;
    // From a "CompositeProperty" element; false when it is another.
    bool ReadLayout(CTXmlReader& reader);

private:
    int32_t m_nParamID;
    QVBoxLayout* m_pLayout = nullptr;
    std::unique_ptr<KzoParamControls> m_pControls;
};

}  // namespace App

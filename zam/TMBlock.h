#pragma once
// A block of the block-model editor: a rounded box with a picture, its name underneath, input
// pins on the left and output pins on the right. The base is a demonstration block; the
// application derives one block class per model item.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "zam/TDRectObject.h"
#include "zam/TMBlockPin.h"
#include "zam/Wnd.h"

class CTMConnector;

class CTMBlock : public CTDRectObject {
public:
    // Each entry holds one reference to its pin.
    using PinArray = std::vector<CTRefPtr<CTMBlockPin>>;

    // Pin hit codes.
    static constexpr unsigned kHitInPin = 1024;
    static constexpr unsigned kHitOutPin = 1536;
    static constexpr unsigned kHitPinEnd = 2048;
    // Margin a block keeps inside its container.
    static constexpr float kContainerMargin = 5.0f;

    // At 0, 0, 10 x 10; laid out on its first drawing.
    CTMBlock();
    // A member-wise copy would share the pins and their connectors; models are cloned through XML.
    CTMBlock(const CTMBlock&) = delete;
    CTMBlock& operator=(const CTMBlock&) = delete;
    ~CTMBlock() override;

    // Where the block and pin pictures are looked up; the program's folder unless set (an empty
    // path sets it back).
    static void SetPictureFolder(const std::filesystem::path& folder);
    static std::filesystem::path GetPictureFolder();

    void Draw(CTDGC& gc) override;
    // Keeps the block inside its container shrunk by the margin; 0 without container.
    int ValidateMove(float& dx, float& dy) override;
    // The parent of the block's layer: the diagram or a container block.
    CTDObject* GetContainerParent() override;
    unsigned HitTest(const Gdiplus::Matrix& m, const CTPointF& point) override;
    int SetCursor(unsigned hitCode) override;
    CTDObjectTool* CreateObjectTool() const override;
    // Removes the block's connectors first.
    int OnRemove() override;

    virtual CTMBlockPin* CreatePinInfo();
    virtual void UpdatePinInfo();
    virtual void AddPinInfo();
    virtual void ResetPinInfo();
    virtual void UpdatePinPosition();
    virtual int IsStartItem() const;
    // A container block places block inside itself; 0 here.
    virtual int AddBlock(CTMBlock* block, const CTPointF& point);
    virtual int AddConnector(CTMConnector* connector);
    virtual int RemoveConnector(CTMConnector* connector);
    virtual int IsStateItem() const { return 0; }
    virtual int IsScriptItem() const { return 0; }
    virtual int IsDescriptionItem() const { return 0; }
    // A container block searches its inner blocks for a pin at point; -1 here.
    virtual int HitTestPin(const CTPointF& point, unsigned freeEnd, CTMBlock* origin, CTMBlockPin** pin,
                           CTMBlock** block);
    virtual int GetInPinCount() { return 3; }
    virtual int GetOutPinCount() { return 2; }
    virtual std::wstring GetName() { return L"Block"; }
    // The block's picture, owned by the block; null without one.
    virtual const QImage* GetImage();
    virtual void OnDisconnect();
    virtual int IsCompositeItem() const { return 0; }

    PinArray& GetInPin() { return m_inPins; }
    PinArray& GetOutPin() { return m_outPins; }
    // Visible pins among the inputs (which 1) or the outputs.
    int GetVisibleCount(int which) const;
    void GetNameSize(CSize& out, float width, float height);
    void GetParentRect(CTRectF& out);
    void DrawImage(CTDGC& gc);
    void DrawPin(CTDGC& gc, const PinArray& pins, int isOutput);
    // Removes every connector of pins through the removal protocol; 0 at the first refusal.
    int DeleteConnectors(PinArray& pins);

    const CSize& GetNameSizeValue() const { return m_nameSize; }
    COLORREF GetFillColor() const { return m_crFill; }
    void SetFillColor(COLORREF color) { m_crFill = color; }
    COLORREF GetTextColor() const { return m_crText; }
    void SetTextColor(COLORREF color) { m_crText = color; }
    int NeedsPinInfo() const { return m_bPinInfo; }
    void SetPinInfoFlag(int on) { m_bPinInfo = on; }

    ZAM_CLASS_TYPE(CTMBlock);

    PinArray m_inPins;
    PinArray m_outPins;
    CSize m_nameSize{0, 0};
    CSize m_imageSize{0, 0};
    COLORREF m_crFill = 0xB2B2B2;
    COLORREF m_crText = 0;
    [[maybe_unused]] int m_nReserved = 0;
    int m_bPinInfo = 1;

    // The base block's own picture, tried once.
    std::unique_ptr<QImage> m_pImage;
    bool m_bImageTried = false;
};

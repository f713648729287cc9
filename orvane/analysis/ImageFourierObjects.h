#pragma once
// The filter regions the user draws on the power spectrum of the Fourier view: discs and
// ellipses (drawn as filled ellipses) and rectangles, made by a group on a press on empty space
// and moved and sized through a selection tool whose default object is that group. Coordinates
// are the pane's pixels. The group owns its regions. User-interface thread only.

#include <memory>
#include <vector>

#include "orvane/image/KyvGrpObject.h"
#include "orvane/image/KyvObjectTool.h"
#include "orvane/image/KyvRectRegion.h"

class CImageFourierObject : public CKyvRectRegion {
public:
    static constexpr const wchar_t* kName = L"Fourier Filter Region";
    static constexpr DWORD kColor = 0x96007D7D;   // ARGB
    static constexpr float kStartSize = 0.01f;     // of the pane's image, both ways
    // Shapes of the point list.
    static constexpr int kCircle = 0;
    static constexpr int kRectangle = 1;
    static constexpr int kEllipse = 2;

    explicit CImageFourierObject(int shape);
    int GetShapeType() const { return m_nShape; }

private:
    int m_nShape = kCircle;
};

class CImageFourierEllipseObject : public CImageFourierObject {
public:
    explicit CImageFourierEllipseObject(int shape) : CImageFourierObject(shape) {}
    // A filled, anti-aliased ellipse in the region's rectangle.
    void Draw(QPainter* pDC) override;
};

class CImageFourierRectObject : public CImageFourierObject {
public:
    CImageFourierRectObject() : CImageFourierObject(kRectangle) {}
};

class CImageFourierSelectionTool;

class CImageFourierGrpObject : public CKyvGrpObject {
public:
    CImageFourierGrpObject();
    ~CImageFourierGrpObject() override;

    void SetSelectionTool(CImageFourierSelectionTool* tool) { m_pTool = tool; }
    // The shape new regions take (0 circle, 1 rectangle, 2 ellipse).
    void SetShapeType(int shape) { m_nShape = shape; }
    int GetShapeType() const { return m_nShape; }
    // The image part of the pane, whose size gives the new region's start size.
    void SetImageSize(float width, float height);
    // A press on empty space: a region there, selected at once and sized by the drag.
    int On_LButtonDown(UINT flags, CPoint point) override;

    const std::vector<std::unique_ptr<CImageFourierObject>>& GetRegions() const { return m_regions; }
    void RemoveLast();
    void RemoveAll();
    // Removes the selected regions; how many.
    int RemoveSelected();

private:
    void Remove(size_t index);

    CImageFourierSelectionTool* m_pTool = nullptr;
    int m_nShape = CImageFourierObject::kCircle;
    float m_fImageWidth = 100.0f;
    float m_fImageHeight = 100.0f;
    std::vector<std::unique_ptr<CImageFourierObject>> m_regions;
};

class CImageFourierSelectionTool : public CKyvSelectionTool {
public:
    CImageFourierSelectionTool();
    // A press during a drag does nothing; otherwise the region under the pointer takes it (the
    // selected one to move or size it, another one once selected), empty space the group.
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    bool IsPressed() const { return m_bPressed; }

private:
    bool m_bPressed = false;
};

/*
 * Declares the records as public fields with zero or empty defaults, which callers read and set
 * directly. Each class names its element in kElement and overrides the same read and write hooks,
 * which the source file drives from attribute tables. The two records with a history also override
 * CreateNode and OnReadXmlFinish, through which child records are made and put in their
 * TRecordList. A new field is neither saved nor restored until its table has an entry.
 */
#pragma once
// The cursor-mode parts of an image window's session record: one element per cursor mode, the
// section view with its earlier lines and the angle lattice with its earlier grid points.
// User-interface thread only.

#include <string>

#include "orvane/foundation/XmlDataNode.h"
#include "orvane/frames/OrqSessionAttributes.h"

class COrqPointCursorModeSession : public CKyvDataNode {
public:
    // Part of the stored format: changing it means elements already written under the old name no
    // longer match.
    static constexpr const wchar_t* kElement = L"PointCursorMode";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    float m_fX = 0.0f;
    float m_fY = 0.0f;
};

class COrqLineCursorModeSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"LineCursorMode";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    // Two points, (X1, Y1) and (X2, Y2), in no enforced order.
    float m_fX1 = 0.0f, m_fY1 = 0.0f, m_fX2 = 0.0f, m_fY2 = 0.0f;
};

// A child record of the section view, made by that class's CreateNode while reading.
class COrqSectionViewPrevLineSession : public CKyvDataNode {
public:
    // Plural, yet each element holds one line: reading three such elements makes three records.
    static constexpr const wchar_t* kElement = L"PreviousLines";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    // Declared X1, X2, Y1, Y2, while the section view has X1, Y1, X2, Y2; copy between the two by
    // name, not by position.
    float m_fX1 = 0.0f, m_fX2 = 0.0f, m_fY1 = 0.0f, m_fY2 = 0.0f;
    std::wstring m_strLabel;
    // Zero, the default, is black as a COLORREF.
    COLORREF m_crColor = 0;
};

class COrqSectionViewCursorModeSession : public CKyvDataNode {
public:
    // The "Cur" prefix belongs to the stored name, though the other cursor modes here have none.
    static constexpr const wchar_t* kElement = L"CurSectionViewCursorMode";
    const wchar_t* GetNodeName() const override { return kElement; }
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    float m_fX1 = 0.0f, m_fY1 = 0.0f, m_fX2 = 0.0f, m_fY2 = 0.0f;
    int m_nCrossSectionPoints = 0;
    BOOL m_bDualScan = FALSE;
    BOOL m_bRelatedPage = FALSE;
    std::wstring m_strSectionLabel;
    int m_nLineMode = 0;
    COLORREF m_crSectionColor = 0;
    // Earlier lines, added by OnReadXmlFinish as each child element ends. They are separate from
    // the current line in the fields above.
    orq_session::TRecordList<COrqSectionViewPrevLineSession> m_lstPreviousLines;
};

class COrqAngleLatticePrevGridSession : public CKyvDataNode {
public:
    // One grid point for each element, in spite of the collective name.
    static constexpr const wchar_t* kElement = L"PreviousGrid";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    float m_fX = 0.0f, m_fY = 0.0f;
    COLORREF m_crColor = 0;
};

class COrqAngleLatticeCursorModeSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"AngleLatticeCursorMode";
    const wchar_t* GetNodeName() const override { return kElement; }
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    // Three points, where the line and section records have two.
    float m_fX1 = 0.0f, m_fY1 = 0.0f, m_fX2 = 0.0f, m_fY2 = 0.0f, m_fX3 = 0.0f, m_fY3 = 0.0f;
    float m_fCorrectA = 0.0f, m_fCorrectB = 0.0f, m_fAngle = 0.0f, m_fPeriodA = 0.0f, m_fPeriodB = 0.0f;
    COLORREF m_crLatticeColor = 0;
    BOOL m_bLatticePoints = FALSE;
    // Filled while reading in the same way as the section view's list, one record for each
    // "PreviousGrid" element.
    orq_session::TRecordList<COrqAngleLatticePrevGridSession> m_lstPreviousGrid;
};

class COrqSpectraViewCursorModeSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"SpectraViewCursorMode";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    float m_fX1 = 0.0f, m_fY1 = 0.0f;
    BOOL m_bShowGrid = FALSE;
    // Zero on all four sides until read or set, which is an empty rectangle. The order is top,
    // left, right, bottom.
    int m_nRectTop = 0, m_nRectLeft = 0, m_nRectRight = 0, m_nRectBottom = 0;
};

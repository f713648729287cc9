/*
 * Draws a group's children and answers coordinate queries in one of two ways. A group with its own
 * rectangle adds no object matrix and reports that rectangle; a transparent one hands the query to
 * its parent, so its children see the parent's space as if the group were not there. Without a
 * draw-object parent, a forwarded query leaves its argument as it was.
 */
#include "orvane/image/KyvGrpObject.h"

const wchar_t* const CKyvGrpObject::NODE_TYPE = L"KyvGrpObject";

int CKyvGrpObject::IsKindOF(const wchar_t* type) const
{
    return type == NODE_TYPE ? 1 : CKyvDrawObject::IsKindOF(type);
}

void CKyvGrpObject::Draw(QPainter* pDC)
{
    if (m_bVisible == 0)
        return;
    for (CEventNode* node = GetFirst(); node != nullptr; node = node->GetNext()) {
        if (auto* child = dynamic_cast<CKyvDrawObject*>(node))
            child->Draw(pDC);
    }
}

void CKyvGrpObject::GetObjectMatrix(Gdiplus::Matrix& m)
{
    if (!IsTransparent())
        return;
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->GetObjectMatrix(m);
}

void CKyvGrpObject::GetMatrix(int kind, Gdiplus::Matrix& m)
{
    if (!IsTransparent())
        return;
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->GetMatrix(kind, m);
}

void CKyvGrpObject::GetParentMatrix(Gdiplus::Matrix& m)
{
    CKyvDrawObject* parent = GetParentDrawObject();
    if (parent == nullptr)
        return;
    if (IsTransparent())
        parent->GetParentMatrix(m);
    else
        parent->GetObjectMatrix(m);
}

void CKyvGrpObject::GetParentsMatrix(Gdiplus::Matrix& m)
{
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->GetMatrixToRoot(m);
}

void CKyvGrpObject::GetMatrixToRoot(Gdiplus::Matrix& m)
{
    if (!IsTransparent()) {
        CKyvDrawObject::GetMatrixToRoot(m);
        return;
    }
    // The base version applies GetObjectMatrix after the parents' matrix; for a transparent group
    // that is the parent's own matrix, which would then count twice.
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->GetMatrixToRoot(m);
}

void CKyvGrpObject::GetRect(CTRectF& r)
{
    if (!IsTransparent()) {
        r = CTRectF(m_fX, m_fY, m_fWidth, m_fHeight);
        return;
    }
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->GetRect(r);
}

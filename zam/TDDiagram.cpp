/*
 * Serves as the root container of a drawing: its rectangle holds the drawing size, which SetSize
 * stores and GetSize reads back, and drawing it only draws its children.
 */
#include "zam/TDDiagram.h"

const CTType CTDDiagram::ms_ClassType(&CTDContainerObject::GetClassType(), L"CTDDiagram",
                                      &CTDDiagram::CreateObject);

CTDDiagram::CTDDiagram()
{
    m_rect = CTRectF(0.0f, 0.0f, 2000.0f, 1024.0f);
}

void CTDDiagram::Draw(CTDGC& gc)
{
    DrawChild(gc);
}

void CTDDiagram::SetSize(float width, float height)
{
    m_rect.Width = width;
    m_rect.Height = height;
}

int CTDDiagram::OnInitialUpdate()
{
    return CTDContainerObject::OnInitialUpdate() ? 1 : 0;
}

void CTDDiagram::GetSize(float& width, float& height) const
{
    width = m_rect.Width;
    height = m_rect.Height;
}

#include "app/KzoConnectorObject.h"

#include <QColor>
#include <QPen>

#include "zam/TGraphics.h"
#include "zam/TMBlock.h"
#include "zam/TMBlockPin.h"
#include "zam/TGraphicsPath.h"

namespace App {

const CTType CKzoConnectorObject::ms_ClassType(&CTMConnector::GetClassType(), L"CKzoConnectorObject",
                                               &CKzoConnectorObject::CreateObject);

namespace {

Qt::PenStyle PenStyleOf(int dashStyle)
{
    switch (dashStyle) {
    case CTMConnector::DashStyleSolid:
        return Qt::SolidLine;
    case CTMConnector::DashStyleDash:
        return Qt::DashLine;
    case CTMConnector::DashStyleDashDot:
        return Qt::DashDotLine;
    case CTMConnector::DashStyleDashDotDot:
        return Qt::DashDotDotLine;
    default:
        return Qt::DotLine;
    }
}

}  // namespace

// The counted ends are complete here.
CKzoConnectorObject::~CKzoConnectorObject() = default;

void CKzoConnectorObject::DrawSelection(CTDGC& gc)
{
    CTGraphicsPath path;
    GetSelectionPath(path);
    if (path.isEmpty())
        return;
    QPen pen(QColor::fromRgba(GetColor()));
    pen.setWidthF(3);
    pen.setStyle(PenStyleOf(GetDashStyle(GetLineStyle())));
    gc.strokePath(path, pen);
}

}  // namespace App

/*
 * Outlines a selected connector and writes it to the layout file. Writing goes from each end's
 * block and pin to the model item and pin behind them, whose ids and types identify the ends, and
 * then to the ids inside container pins. Attributes come first, then the closing of the start tag,
 * then the child elements; that order has to stay.
 */
#include "app/KzoConnectorObject.h"

#include <QColor>
#include <QPen>

#include "app/KzoItemObject.h"
#include "app/KzoItemPin.h"
#include "app/UIIHLFile.h"
#include "kzo/model/KzoPin.h"
#include "ovik/TXmlWriter.h"
#include "platform/Format.h"
#include "zam/TGraphics.h"
#include "zam/TMBlock.h"
#include "zam/TMBlockPin.h"
#include "zam/TGraphicsPath.h"

namespace App {

const CTType CKzoConnectorObject::ms_ClassType(&CTMConnector::GetClassType(), L"CKzoConnectorObject",
                                               &CKzoConnectorObject::CreateObject);

namespace {

// A style without a case of its own falls to the dotted line, so an unknown value still draws
// something.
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
    // The colour is read with its alpha, so an alpha of 0 would leave the outline invisible.
    QPen pen(QColor::fromRgba(GetColor()));
    pen.setWidthF(3);
    pen.setStyle(PenStyleOf(GetDashStyle(GetLineStyle())));
    gc.strokePath(path, pen);
}

int CKzoConnectorObject::Write(CUIIHLFile& file)
{
    auto* start = dynamic_cast<CKzoItemObject*>(GetSourceBlock());
    auto* end = dynamic_cast<CKzoItemObject*>(GetTargetBlock());
    auto* startPin = dynamic_cast<CKzoItemPin*>(GetSourcePin());
    auto* endPin = dynamic_cast<CKzoItemPin*>(GetTargetPin());
    // Both ends are checked before the tag is opened, so an incomplete connector leaves no partial
    // element. The 1 is also what a normal write returns; 0 is kept for a file without a writer.
    if (!start || !end || !startPin || !endPin || !start->GetItem() || !end->GetItem() || !startPin->GetKzoPin() ||
        !endPin->GetKzoPin())
        return 1;
    CTXmlWriter* writer = file.GetWriter();
    if (!writer)
        return 0;
    writer->StartTag(L"Connector");
    writer->INTAttribute(L"StartItem-Id", start->GetItem()->GetId());
    writer->INTAttribute(L"StartPin-Id", startPin->GetKzoPin()->GetId());
    writer->INTAttribute(L"StartPin-Type", startPin->GetKzoPin()->GetType());
    writer->INTAttribute(L"EndItem-Id", end->GetItem()->GetId());
    writer->INTAttribute(L"EndPin-Id", endPin->GetKzoPin()->GetId());
    writer->INTAttribute(L"EndPin-Type", endPin->GetKzoPin()->GetType());
    const CTPointF& startOffset = GetStartControlOffset();
    // An offset is left out only when both coordinates are exactly zero; (0, 5) writes X and Y
    // both.
    if (startOffset.X != 0.0f || startOffset.Y != 0.0f) {
        writer->DoubleAttribute(L"StartCtrl-X", static_cast<double>(startOffset.X));
        writer->DoubleAttribute(L"StartCtrl-Y", static_cast<double>(startOffset.Y));
    }
    const CTPointF& endOffset = GetEndControlOffset();
    if (endOffset.X != 0.0f || endOffset.Y != 0.0f) {
        writer->DoubleAttribute(L"EndCtrl-X", static_cast<double>(endOffset.X));
        writer->DoubleAttribute(L"EndCtrl-Y", static_cast<double>(endOffset.Y));
    }
    writer->CloseStartTag(0);
    WriteChildItemIDs(file, startPin->GetKzoPin(), true);
    WriteChildItemIDs(file, endPin->GetKzoPin(), false);
    writer->EndTag();
    return 1;
}

void CKzoConnectorObject::WriteChildItemIDs(CUIIHLFile& file, CKzoPin* pPin, bool bStart)
{
    // This check also makes the cast to CKzoContPin below valid, so it has to come first.
    if (!pPin || !pPin->IsContainerPin())
        return;
    std::list<int> ids;
    static_cast<const CKzoContPin*>(pPin)->GetChildConnectionItemIDs(ids);
    if (ids.empty())
        return;
    // The file must have a writer here; Write has already returned when there is none.
    CTXmlWriter& writer = *file.GetWriter();
    writer.Tag(bStart ? L"StartPin-SubItemIDs" : L"EndPin-SubItemIDs");
    for (const int id : ids) {
        writer.Tag(bStart ? L"StartPin-SubItemId" : L"EndPin-SubItemId");
        writer.Text(platform::Format(L"%d", id).c_str());
        writer.EndTag();
    }
    writer.EndTag();
}

}  // namespace App

#pragma once
// What the image window and the 3-D view keep alike in their session records: the page's id, the
// window's place on the frame and the page's colour list.

#include <optional>
#include <string>
#include <vector>

#include <QRect>

#include "orvane/foundation/ImageSessions.h"
#include "orvane/frames/OrqSessionAttributes.h"
#include "platform/WinTypes.h"

class CKyvPage;
class QMdiSubWindow;

namespace image_window_records {

// The page's id as the records keep it, without braces.
std::wstring PageIdOf(const CKyvPage& page);

// The window's place and show state as a record keeps them.
void StorePlacement(const QMdiSubWindow& window, WINDOWPLACEMENT& placement);
// The record's place, when a screen can show it (larger edges come from damaged records).
std::optional<QRect> StoredPlacement(const WINDOWPLACEMENT& placement);

// The page's colour list into the record's, and back.
void StoreColorList(CKyvPage& page, orq_session::TRecordList<CImageColorInfoSession>& records);
std::vector<SColorInfo> StoredColorList(const orq_session::TRecordList<CImageColorInfoSession>& records);

}  // namespace image_window_records

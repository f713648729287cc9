#pragma once
// Numbers of the region, section, correlation and spectra analyses: the catalogue ids of the
// texts they show, and the line types of the line pages they make.

namespace fotrix {

constexpr unsigned int kMsgAnalysisCaption = 6026;         // caption of the image-combination messages
constexpr unsigned int kMsgCombineFactorZero = 30107;      // A + c·B with c = 0
constexpr unsigned int kMsgCombineMismatch = 30117;        // A + c·B of pages with other Z units or sizes
constexpr unsigned int kMsgHistogram2DMismatch = 30119;    // 2-D histogram of pages of other sizes
constexpr unsigned int kMsgCorrelateNewPage = 30120;       // correlation of a page without stored data
constexpr unsigned int kMsgTemplateTooLarge = 30121;       // template not inside or not smaller than the image
constexpr unsigned int kMsgTemplateTooSmall = 30122;       // template below 2 x 2
constexpr unsigned int kMsgCorrelationNoMemory = 30123;    // correlation page could not be made
constexpr unsigned int kMsgAverageNoImage = 30124;         // correlation average without its image
constexpr unsigned int kMsgAverageNoPoints = 30125;        // no points, or points that do not fit the image
constexpr unsigned int kMsgNoSpectraPositions = 30127;     // no spectra with positions for the image

// Line types (nLineType) of the line pages made from images.
constexpr int kLineTypeHistogram = 1;
constexpr int kLineTypeCrossSection = 2;
constexpr int kLineTypeXAverage = 9;
constexpr int kLineTypeYAverage = 10;

}   // namespace fotrix

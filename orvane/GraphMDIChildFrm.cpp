/*
 * Builds the frame as both an MDI child and a named event node.
 */
#include "orvane/GraphMDIChildFrm.h"

const wchar_t* const CGraphMDIChildFrm::NODE_NAME = L"CGraphMDIChildFrm";

CGraphMDIChildFrm::CGraphMDIChildFrm(QWidget* parent) : COrvaneMDIChildWnd(parent), CEventNode(NODE_NAME) {}

CGraphMDIChildFrm::~CGraphMDIChildFrm() = default;

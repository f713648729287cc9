#pragma once
// The panes of each kind of window's status bar, with their modes: what a window's preference
// record starts from before stored values are read over it. Built once when the library loads,
// read-only afterwards.

#include <vector>

#include "orvane/controls/CustomStatusBar.h"

using SBPaneTable = std::vector<CCustomStatusBar::SPaneItem>;
using SBPaneModeTable = std::vector<CCustomStatusBar::SPaneModeItem>;

// Modes.
extern const SBPaneModeTable g_csOrqFrame_MemUsage_SBPaneModeItem;
extern const SBPaneModeTable g_csQuonFrame_DSPState_SBPaneModeItem;
extern const SBPaneModeTable g_csQuonFrame_LoopHoldState_SBPaneModeItem;
extern const SBPaneModeTable g_csQuonFrame_TipRetractState_SBPaneModeItem;
extern const SBPaneModeTable g_csImageLineGraphWnd_IntervalNotifer_SBPaneModeItem;
extern const SBPaneModeTable g_csNoisePowerGraphWnd_IntervalNotifer_SBPaneModeItem;
extern const SBPaneModeTable g_csSpecGraphWnd_IntervalNotifer_SBPaneModeItem;

// The analysis program: main frame, image and graph windows.
extern const SBPaneTable g_csOrqFrameSBPaneItem;
extern const SBPaneTable g_csImageSBPaneItem;
extern const SBPaneTable g_csGraphSBPaneItem;

// The real-time program: main frame and graph windows.
extern const SBPaneTable g_csQuonFrameSBPaneItem;
extern const SBPaneTable g_csImageLineGraphWndSBPaneItem;
extern const SBPaneTable g_csNoisePowerGraphWndSBPaneItem;
extern const SBPaneTable g_csSpecGraphWndSBPaneItem;
extern const SBPaneTable g_csEChemGraphWndSBPaneItem;
extern const SBPaneTable g_csOscGraphWndSBPaneItem;

/*
 * Defines the panes that each window's status bar starts with, and the modes some of them can
 * take. Mode and Pane fill in one entry each, and the tables are lists of such entries. Position
 * matters in both kinds, since the bar's panes and a pane's modes are addressed by index. Colours
 * are COLORREF values with red in the lowest byte, so 0x0000FF is red and 0x00FF00 is green.
 */
#include "orvane/controls/StatusBarPaneTables.h"

namespace {

using SPaneItem = CCustomStatusBar::SPaneItem;
using SPaneModeItem = CCustomStatusBar::SPaneModeItem;

// A mode whose only colour of its own is its background, which is also what reset restores.
SPaneModeItem Mode(const wchar_t* name, COLORREF back, int data = 0)
{
    SPaneModeItem mode;
    mode.m_strName = name;
    mode.m_crBackColor = back;
    // The same value goes into the current and the default colour, so a new mode counts as
    // unchanged until the user picks another.
    mode.m_crDefaultBackColor = back;
    mode.m_nData = data;
    return mode;
}

// A visible pane in the system colours.
SPaneItem Pane(const wchar_t* name, UINT id, int width, UINT style = 0, const SBPaneModeTable* modes = nullptr)
{
    SPaneItem pane;
    pane.m_strName = name;
    pane.m_nID = id;
    pane.m_nWidth = width;
    pane.m_nStyle = style;
    // The assignment copies the table, so each pane has modes of its own and recolouring one
    // leaves the shared table as it was.
    if (modes != nullptr)
        pane.m_modes = *modes;
    return pane;
}

// The message pane of the real-time graph windows: the bar's own width, stretching.
SPaneItem Prompt()
{
    return Pane(L"Prompt", 0, -1, SBPS_STRETCH);
}

}  // namespace

// Modes are defined first: the pane tables below copy them while the library loads.

const SBPaneModeTable g_csOrqFrame_MemUsage_SBPaneModeItem = {
    Mode(L"Normal", kSystemColor),
    Mode(L"Critical", 0x0000FF),
};

// Offline is mode 0 and Online mode 1; swapping the lines would swap what those indexes select.
const SBPaneModeTable g_csQuonFrame_DSPState_SBPaneModeItem = {
    Mode(L"Offline", 0x0000FF),
    Mode(L"Online", 0x00FF00),
};

const SBPaneModeTable g_csQuonFrame_LoopHoldState_SBPaneModeItem = {
    Mode(L"OFF", 0xFF7084),
    Mode(L"ON", 0xFFFFBB),
};

const SBPaneModeTable g_csQuonFrame_TipRetractState_SBPaneModeItem = {
    Mode(L"OFF", 0xB9DAFF),
    Mode(L"ON", 0x578B2E),
};

// "None" comes first, in the system colour, and is the one entry here with a data value of 1; the
// others keep 0.
const SBPaneModeTable g_csImageLineGraphWnd_IntervalNotifer_SBPaneModeItem = {
    Mode(L"None", kSystemColor, 1),
    Mode(L"Tip Move", 0xB9DAFF),
    Mode(L"Line Time", 0x80FFFF),
    Mode(L"Scan Delay", 0x0080FF),
    Mode(L"Drift Calculation Time", 0xFFFF80),
};

// Colours belong to a table, not to a name: "Stabilization Interval" is 0x0080FF here and 0xFFFF80
// in the next table.
const SBPaneModeTable g_csNoisePowerGraphWnd_IntervalNotifer_SBPaneModeItem = {
    Mode(L"None", kSystemColor, 1),
    Mode(L"Spectrum Delay", 0xFFFF80),
    Mode(L"Acquisition Time", 0x80FFFF),
    Mode(L"Stabilization Interval", 0x0080FF),
    Mode(L"Processing Time", 0x008000),
};

const SBPaneModeTable g_csSpecGraphWnd_IntervalNotifer_SBPaneModeItem = {
    Mode(L"None", kSystemColor, 1),
    Mode(L"Stabilization Interval", 0xFFFF80),
    Mode(L"Drift Scanning time", 0x0080FF),
    Mode(L"Drift calculation time", 0x80FFFF),
};

// The first pane is written out instead of using Prompt(), because it starts at a width of 50
// rather than -1.
const SBPaneTable g_csOrqFrameSBPaneItem = {
    Pane(L"Prompt", 0, 50, SBPS_STRETCH),
    Pane(L"CTColor Scale", 0xE707, 123),
    Pane(L"Message", 0xAFD4, 400),
    Pane(L"Memory Usage", 0xB3B2, 210, 0, &g_csOrqFrame_MemUsage_SBPaneModeItem),
};

// None of these panes has modes or stretches, and each leaves its width at -1.
const SBPaneTable g_csImageSBPaneItem = {
    Pane(L"Scan Size", 0xE706, -1),
    Pane(L"Cursor Mode", 0xAD7F, -1),
    Pane(L"Cursor Mode Mouse", 0xAD80, -1),
    Pane(L"Active View", 0xAD94, -1),
    Pane(L"Image Drift X", 0xADB8, -1),
    Pane(L"Image Drift Y", 0xADB9, -1),
    Pane(L"Image Drift XRate", 0x1CAE, -1),
    Pane(L"Image Drfit YRate", 0x1CAF, -1),
};

const SBPaneTable g_csGraphSBPaneItem = {
    Pane(L"Select X", 0xE7D8, -1),
    Pane(L"Select Y", 0xE7D9, -1),
    Pane(L"Drift dX", 0xE816, -1),
    Pane(L"Drift dY", 0xE817, -1),
    Pane(L"Drift Time", 0xE818, -1),
};

// The loop-hold pane shows the tip-retract table's colours and the tip-retract pane the
// loop-hold table's: stored bars carry them so.
const SBPaneTable g_csQuonFrameSBPaneItem = {
    Pane(L"Prompt", 0, 215, SBPS_STRETCH),
    Pane(L"Loop Hold State", 0xACCC, 90, 0, &g_csQuonFrame_TipRetractState_SBPaneModeItem),
    Pane(L"Tip Retract State", 0xACCD, 90, 0, &g_csQuonFrame_LoopHoldState_SBPaneModeItem),
    Pane(L"DSP State", 0xAC01, 76, 0, &g_csQuonFrame_DSPState_SBPaneModeItem),
    Pane(L"PRM Filename", 0xAD62, 136),
    Pane(L"ACQ Time", 0xE79B, 115),
    Pane(L"Data Size", 0xE79C, 130),
    Pane(L"Scan Size", 0xAD24, 104),
    Pane(L"Scan Count", 0xABFD, 110),
};

// The two notifiers share a name and a mode table, so only their ids, 0xADFD and 0xB3B3, tell them
// apart.
const SBPaneTable g_csImageLineGraphWndSBPaneItem = {
    Prompt(),
    Pane(L"Notifier", 0xADFD, -1, 0, &g_csImageLineGraphWnd_IntervalNotifer_SBPaneModeItem),
    Pane(L"Notifier", 0xB3B3, -1, 0, &g_csImageLineGraphWnd_IntervalNotifer_SBPaneModeItem),
    Pane(L"Line Number", 0xAD64, -1),
};

const SBPaneTable g_csNoisePowerGraphWndSBPaneItem = {
    Prompt(),
    Pane(L"Notifier", 0xADFE, -1, 0, &g_csNoisePowerGraphWnd_IntervalNotifer_SBPaneModeItem),
    Pane(L"Spectra Count", 0xADFC, -1),
};

// The ids match those of the noise power table, but the notifier takes its modes from the spectrum
// graph's own table.
const SBPaneTable g_csSpecGraphWndSBPaneItem = {
    Prompt(),
    Pane(L"Notifier", 0xADFE, -1, 0, &g_csSpecGraphWnd_IntervalNotifer_SBPaneModeItem),
    Pane(L"Spectra Count", 0xADFC, -1),
};

// 0xADFC is the cycle count here and the spectra count in the two tables above, so an id
// identifies a pane only within its own bar.
const SBPaneTable g_csEChemGraphWndSBPaneItem = {
    Prompt(),
    Pane(L"Cycle Count", 0xADFC, -1),
};

// The message pane alone, as a table of one entry.
const SBPaneTable g_csOscGraphWndSBPaneItem = {
    Prompt(),
};

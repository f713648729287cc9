#pragma once
// The body of a viewer window: the channel browser docked left ("History Browser"), the settings
// panel docked right ("Graph Settings") and the graph view between them, with the view's tool
// bar across the top. It loads a history: the channels of its experiment file into the browser,
// the history itself into the chart.

#include <map>
#include <string>

#include <QMainWindow>

#include "chronel/IhlChannelWalk.h"
#include "chronel/KzoHistoryPtr.h"
#include "zam/TWin.h"

class IHistory;
class QDockWidget;

namespace Chronel {

class GraphSettings;
class HistoryBrowser;
class HistoryView;

class ChronelControl : public QMainWindow, public CTWin {
public:
    // A recorded signal the browser offers.
    struct SSignalEntry {
        int nItemType = 0;
        int nPinType = 0;
        std::wstring strChannel;
        std::wstring strSignal;
    };

    explicit ChronelControl(QWidget* parent = nullptr);

    // Keeps the history, fills the browser from its experiment file (beside it, or unpacked from
    // its archive into a temporary folder that is removed afterwards) and hands the history to the
    // chart.
    void ShowHistory(const std::wstring& strIndexPath, int nFirstPixel, int nLastPixel, KzoHistoryPtr pHistory,
                     IHistory* pCallback);
    // The channels of one experiment file's walk.
    void LoadItems(const std::vector<CIhlChannelWalk::SChannel>& channels);
    void AddDefaultItems();
    bool ValidChannel(int nItemType) const;
    bool ValidSignal(int nItemType, int nPinType) const;
    // Checks "Notifications", which shows the notification pane.
    void CheckAndShowParameterChannel();
    void ResetInterfacePtr();

    const std::map<int, SSignalEntry>& GetSignalEntries() const { return m_mapIdtoSignal; }
    HistoryBrowser* GetBrowser() const { return m_pBrowser; }
    HistoryView* GetView() const { return m_pView; }
    GraphSettings* GetSettings() const { return m_pSettings; }
    QDockWidget* GetBrowserPanel() const { return m_pBrowserPanel; }
    QDockWidget* GetSettingsPanel() const { return m_pSettingsPanel; }

private:
    static void TogglePanel(QDockWidget* pPanel);

    CKzoHistory* m_pKzoHistory = nullptr;   // owned by the chart's graph
    std::map<int, SSignalEntry> m_mapIdtoSignal;
    HistoryBrowser* m_pBrowser = nullptr;
    HistoryView* m_pView = nullptr;
    GraphSettings* m_pSettings = nullptr;
    QDockWidget* m_pBrowserPanel = nullptr;
    QDockWidget* m_pSettingsPanel = nullptr;
};

}  // namespace Chronel

/*
 * Connects the browser, the chart view and the settings panel and loads a history into them. Ticks
 * in the browser reach the view through the handlers set in the constructor. ShowHistory reads the
 * experiment file and fills the browser while it still holds the history, then moves the history
 * on to the view, so m_pKzoHistory is a plain pointer that owns nothing. ValidSignal answers from
 * that pointer, which is why it is set before the file is walked.
 */
#include "chronel/ChronelControl.h"

#include <filesystem>
#include <system_error>

#include <QDockWidget>
#include <QToolBar>

#include "chronel/GraphSettings.h"
#include "chronel/HistoryBrowser.h"
#include "chronel/HistoryGraphControl.h"
#include "chronel/HistoryView.h"
#include "platform/Text.h"

namespace Chronel {

namespace chronel_control {

constexpr int kBrowserWidth = 230;
constexpr int kSettingsWidth = 250;

QDockWidget* NewPanel(const QString& title, QWidget* pContent, QWidget* parent)
{
    auto* pPanel = new QDockWidget(title, parent);
    // QMainWindow tells docks apart by object name when it saves or restores its layout, so each
    // panel needs a different title.
    pPanel->setObjectName(title);
    // Floating is left out, so a panel can be closed or moved to another edge but not torn off.
    pPanel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    pPanel->setWidget(pContent);
    return pPanel;
}

}  // namespace chronel_control

using namespace chronel_control;

ChronelControl::ChronelControl(QWidget* parent) : QMainWindow(parent), CTWin(this)
{
    setObjectName(QStringLiteral("ChronelControl"));
    // A control inside the viewer's window, not a window of its own.
    setWindowFlags(Qt::Widget);
    setDockOptions(QMainWindow::AnimatedDocks);

    m_pView = new HistoryView(this);
    setCentralWidget(m_pView);
    addToolBar(Qt::TopToolBarArea, m_pView->GetToolBar());

    m_pBrowser = new HistoryBrowser;
    m_pBrowserPanel = NewPanel(QStringLiteral("History Browser"), m_pBrowser, this);
    addDockWidget(Qt::LeftDockWidgetArea, m_pBrowserPanel);
    m_pSettings = new GraphSettings;
    m_pSettingsPanel = NewPanel(QStringLiteral("Graph Settings"), m_pSettings, this);
    addDockWidget(Qt::RightDockWidgetArea, m_pSettingsPanel);
    // Sizes pair with docks by position: 230 for the browser, 250 for the settings.
    resizeDocks({m_pBrowserPanel, m_pSettingsPanel}, {kBrowserWidth, kSettingsWidth}, Qt::Horizontal);

    // Until this call the settings panel has no chart, and its handlers do nothing.
    m_pSettings->SetGraphControl(m_pView->GetGraphControl());
    m_pView->SetGraphSettings(m_pSettings);
    m_pView->SetPanelSwitches([this] { TogglePanel(m_pBrowserPanel); }, [this] { TogglePanel(m_pSettingsPanel); });

    // Channel "A" with signal "B" is added under the label "A B"; removal needs only the two type
    // numbers.
    m_pBrowser->SetAfterCheckParamOrSignal(
        [this](const std::wstring& channel, const std::wstring& signal, int nItemType, int nPinType, bool checked) {
            if (checked)
                m_pView->AddChannel(nItemType, nPinType, channel + L" " + signal, L"unit");
            else
                m_pView->RemoveChannel(nItemType, nPinType);
        });
    m_pBrowser->SetNotificationEventHandler([this](bool checked) {
        if (checked)
            m_pView->AddNotificationChannel();
        else
            m_pView->RemoveNotificationChannel();
    });
}

void ChronelControl::TogglePanel(QDockWidget* pPanel)
{
    // isVisible() is also false while a parent is hidden, so a toggle before the window is shown
    // asks for the panel to be shown.
    pPanel->setVisible(!pPanel->isVisible());
}

void ChronelControl::ShowHistory(const std::wstring& strIndexPath, int nFirstPixel, int nLastPixel,
                                 KzoHistoryPtr pHistory, IHistory* pCallback)
{
    m_pKzoHistory = pHistory.get();
    m_mapIdtoSignal.clear();
    std::wstring strIHLPath;
    // With a null history the path stays empty and the flag false, so both the walk and the
    // clean-up are skipped.
    const bool bTemporary = pHistory && pHistory->UnZipIHLFile(strIHLPath);
    if (!strIHLPath.empty()) {
        CIhlChannelWalk walk([this](int nItemType, int nPinType) { return ValidSignal(nItemType, nPinType); });
        // A file that is not XML offers no channel; the chart still shows the records.
        walk.ReadFile(strIHLPath);
        LoadItems(walk.GetChannels());
    }
    // Only an unpacked copy lies in a folder of its own, made for it.
    if (bTemporary) {
        const std::filesystem::path folder = std::filesystem::path(platform::ToUtf8(strIHLPath)).parent_path();
        std::error_code ec;
        // A bare file name has an empty parent and a file in the root has "/"; neither ends in a
        // name, so neither is removed. With the error code given, a failed removal does not stop
        // the load.
        if (folder.has_filename())
            std::filesystem::remove_all(folder, ec);
    }
    // Runs after LoadItems, so the notification node is added after the file's channels, and also
    // when there is no file.
    AddDefaultItems();
    m_pView->LoadHistory(strIndexPath, nFirstPixel, nLastPixel, std::move(pHistory), pCallback);
    // Comes after the load so that the panel shows the values the chart has then.
    m_pSettings->InitControlValues();
}

void ChronelControl::LoadItems(const std::vector<CIhlChannelWalk::SChannel>& channels)
{
    for (const CIhlChannelWalk::SChannel& channel : channels) {
        QTreeWidgetItem* pNode = nullptr;
        for (const CIhlChannelWalk::SSignal& signal : channel.vecSignals) {
            // Keys run 1, 2, 3 across all channels, and start again at 1 because ShowHistory
            // clears the map.
            const int key = static_cast<int>(m_mapIdtoSignal.size()) + 1;
            m_mapIdtoSignal[key] = SSignalEntry{channel.nItemType, signal.nPinType, channel.strName, signal.strName};
            // The node is made at the first signal, so a channel without signals adds none.
            if (pNode == nullptr)
                pNode = m_pBrowser->AddChannel(channel.nItemType, channel.strName);
            m_pBrowser->AddSignalNode(pNode, signal.nPinType, signal.strName);
        }
    }
}

void ChronelControl::AddDefaultItems()
{
    m_pBrowser->AddNotificationNode();
}

bool ChronelControl::ValidChannel(int nItemType) const
{
    return CIhlChannelWalk::ValidChannel(nItemType);
}

bool ChronelControl::ValidSignal(int /*nItemType*/, int nPinType) const
{
    // The sign is tested before the cast, since -1 would become 4294967295 as a DWORD.
    return m_pKzoHistory != nullptr && nPinType >= 0 && m_pKzoHistory->IsChannelPresent(static_cast<DWORD>(nPinType));
}

void ChronelControl::CheckAndShowParameterChannel()
{
    m_pBrowser->CheckNotificationNode();
}

void ChronelControl::ResetInterfacePtr()
{
    m_pView->ResetInterfacePtr();
}

}  // namespace Chronel

#pragma once
// What the viewer's tests share: a recorded history folder written through the history library's
// writing side (a ramp and a sine of one signal with a pause between, notifications and parameter
// changes at known times, the pixel times of a 16 x 8 page, an experiment file beside the folder
// or only in its archive), a caller that keeps the pages it is handed, and the moves a person
// makes on the viewer's window.

#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include "chronel/History.h"
#include "qmvfileformat/KyvPage.h"
#include "platform/WinTypes.h"
#include "platform/testing/TestFolder.h"

class QAction;
class QTreeWidgetItem;
class QWidget;

class CHistoryGraphInterface;

namespace Chronel {
class HistoryForm;
class HistoryGraphControl;
}

namespace chronel_test {

namespace fs = std::filesystem;

// The recording: absolute start, 1000 samples a second.
inline constexpr ULONGLONG kStart = 5'000'000'000ull;
inline constexpr float kRate = 1000.0f;
inline constexpr ULONGLONG kTicksPerSample = 100'000;
inline constexpr ULONGLONG kSecond = 100'000'000;
// The ramp: samples 0, 1, 2 ... (32-bit integers) times 0.5 from the start, 600 of them.
inline constexpr int kRampSamples = 600;
inline constexpr float kRampGain = 0.5f;
// The sine after a pause of 0.2 s: 700 floats times 2 from 0.8 s.
inline constexpr ULONGLONG kSineStart = 80'000'000;
inline constexpr int kSineSamples = 700;
inline constexpr float kSineGain = 2.0f;
inline constexpr ULONGLONG kStop = 150'000'000;   // relative

// The experiment's items and pins.
inline constexpr int kAdcItem = 4100;        // "Adc": pins "Ramp" and "Aux" recorded, "Idle" not
inline constexpr int kRampPin = 301;
inline constexpr int kAuxPin = 305;
inline constexpr int kIdlePin = 399;
inline constexpr int kIdleItem = 4200;       // "Idle Item": no pin recorded
inline constexpr int kHwComposite = 8563;    // recorded pin 302, and an inner model
inline constexpr int kInnerItem = 4400;      // "Inner Lockin" inside the composite: pin "X" (304)
inline constexpr int kInnerPin = 304;
inline constexpr int kConfigurator = 9127;   // recorded pin 303
inline constexpr int kCompositePin = 302;
inline constexpr int kConfiguratorPin = 303;

// Notifications and parameter changes, relative times (clear of the zoom selector's lines at
// 0.1, 0.2 and 0.3 s).
struct SRecord {
    ULONGLONG time;
    const wchar_t* text;
};
inline constexpr SRecord kNotifications[] = {
    {25'000'000, L"Approach done"}, {50'000'000, L"Scan started"}, {90'000'000, L"Scan stopped"}};
inline constexpr SRecord kParamChanges[] = {{35'000'000, L"Z Controller->Setpoint"}, {70'000'000, L"Scan->Speed"}};

// The page: pixel p acquired from 0.1 s + p x 2 ms, 2 ms each.
inline constexpr const wchar_t* kPixelIndexFile = L"page_0.pixelindex";
inline constexpr ULONGLONG kFirstPixelTime = 10'000'000;
inline constexpr ULONGLONG kTicksPerPixel = 200'000;

// The experiment file beside the history, only in its archive, not XML, or not named at all.
enum class EIhl { Beside, ZipOnly, Malformed, None };

// The experiment file of the fixture.
std::string FixtureIhl();
// The ramp's raw sample at relative time t (the index truncated).
int32_t RampSampleAt(ULONGLONG t);

// A recording written into a folder of the test; Path() is the history folder.
class CHistoryFixture {
public:
    explicit CHistoryFixture(EIhl ihl = EIhl::Beside);
    const fs::path& Path() const { return m_recording; }
    std::wstring Folder() const;
    const fs::path& Root() const { return m_folder.Path(); }

private:
    lumo_test::TestFolder m_folder{"chronel"};
    fs::path m_recording;
};

// A caller that keeps what it is handed.
class CRecordingHistory : public IHistory {
public:
    ~CRecordingHistory();
    int OnOpenZommPage(std::list<CKyvPage*> pages) override;

    int calls = 0;
    std::vector<std::unique_ptr<CKyvPage>> pages;
};

// The viewer windows that are open.
std::vector<Chronel::HistoryForm*> OpenForms();
// Closes every viewer window and lets them go.
void CloseAllForms();

// The top-level node of that text, or a child of it.
QTreeWidgetItem* FindNode(Chronel::HistoryForm& form, const QString& text, const QString& child = QString());
// Toggles a node's check box the way a person does: a click on the node, then the space bar.
void ToggleNode(Chronel::HistoryForm& form, QTreeWidgetItem* node);
// Clicks the tool-bar button of the caption.
void ClickTool(Chronel::HistoryForm& form, const QString& caption);
// Types the text into the field (all of it replaced) and presses Enter.
void TypeInto(QWidget& field, const QString& text);
// The window's chart and the widget it is drawn in.
CHistoryGraphInterface& Chart(Chronel::HistoryForm& form);
Chronel::HistoryGraphControl& GraphControl(Chronel::HistoryForm& form);
// The graph as painted now.
QImage PaintGraph(Chronel::HistoryForm& form);

}  // namespace chronel_test

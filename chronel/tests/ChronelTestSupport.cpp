/*
 * Gives the viewer's tests a recorded history with known contents and helpers that work its window
 * as a user would. CHistoryFixture writes an experiment file and then a recording through Record,
 * whose samples follow simple formulas, so a test can compute the expected value at a given time.
 * The other helpers find open forms, tree nodes, tool buttons and the chart by object name or
 * caption and send them mouse and key events. Lookups of nodes and tools tolerate missing widgets,
 * whereas Chart, GraphControl and PaintGraph need a fully built form.
 */
#include "chronel/tests/ChronelTestSupport.h"

#include <cmath>
#include <fstream>
#include <numbers>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "chronel/ChronelControl.h"
#include "chronel/HistoryForm.h"
#include "chronel/HistoryGraphControl.h"
#include "chronel/HistoryView.h"
#include "kzo/items/Signal.h"
#include "kzohistory/HistoryRecords.h"
#include "kzohistory/KyvFile.h"
#include "kzohistory/KzoHistory.h"
#include "platform/Text.h"

namespace chronel_test {

namespace {

std::wstring Wide(const fs::path& path)
{
    return platform::FromUtf8(path.string());
}

void WriteText(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// The time is relative to kStart. The unit is always volts, and the sample rate is set separately
// after construction.
SSignalPtr Block(ULONGLONG relative, ESignalDataType type, const void* samples, uint32_t count, float gain,
                 const wchar_t* label)
{
    auto signal = std::make_shared<tagSSignal>(kStart + relative, count, type, samples, gain, L"V", label);
    signal->m_fSampleRate = kRate;
    return signal;
}

// Writes the whole recording: signals first, then notifications, parameter changes and one pixel
// run, and last the stop time and Close. Nothing can be added after that, so new test data belongs
// before StopRecording.
void Record(CKzoHistory& history)
{
    // The ramp as acquisition delivers it, in blocks of 100 samples.
    for (int block = 0; block < kRampSamples / 100; ++block) {
        // Each sample's value is its own index in the ramp, and the block's time follows from the
        // same index: block 3 holds 300 to 399 and starts at 300 * kTicksPerSample. RampSampleAt
        // depends on this.
        std::vector<int32_t> samples(100);
        for (int i = 0; i < 100; ++i)
            samples[size_t(i)] = block * 100 + i;
        history.AddSignal(kRampPin, L"Ramp", Block(ULONGLONG(block) * 100 * kTicksPerSample, SIGNAL_DATA_INT32,
                                                   samples.data(), 100, kRampGain, L"Ramp"),
                          false);
    }
    // After the pause, floats of another gain: a block of other properties.
    std::vector<float> sine(kSineSamples);
    // One period is 100 samples, so sample 25 is the crest at 1 and sample 75 the trough at -1,
    // before the gain.
    for (int i = 0; i < kSineSamples; ++i)
        sine[size_t(i)] = float(std::sin(2.0 * std::numbers::pi * i / 100.0));
    history.AddSignal(kRampPin, L"Ramp", Block(kSineStart, SIGNAL_DATA_FLOAT, sine.data(), kSineSamples, kSineGain, L"Ramp"),
                      false);
    // A constant signal: each of the 1500 samples is 7, with a gain of 1.
    const std::vector<int32_t> aux(1500, 7);
    history.AddSignal(kAuxPin, L"Aux", Block(0, SIGNAL_DATA_INT32, aux.data(), 1500, 1.0f, L"Aux"), false);
    const std::vector<int32_t> few(10, 1);
    // These pins get ten samples each, so the history has data for them and their items are not
    // left out merely for want of a signal.
    for (int pin : {kCompositePin, kConfiguratorPin, kInnerPin}) {
        const std::wstring label = L"Pin" + std::to_wstring(pin);
        history.AddSignal(DWORD(pin), label, Block(0, SIGNAL_DATA_INT32, few.data(), 10, 1.0f, label.c_str()), false);
    }
    for (const SRecord& record : kNotifications)
        history.AddNotificationData(SNotifData(kStart + record.time, 1, record.text), false);
    for (const SRecord& record : kParamChanges) {
        SParamData change;
        change.m_ullTimeStamp = kStart + record.time;
        change.SetString(0, record.text);
        change.SetString(1, L"nA");
        change.SetString(2, L"0.5");
        history.AddParamData(change, false);
    }
    SRTPixel2TimeInfo run;
    run.m_Info = {0, kStart + kFirstPixelTime, kTicksPerPixel};
    run.m_bNewRun = true;
    history.AddPixelTimeInfo(kPixelIndexFile, run);
    history.StopRecording(kStart + kStop);
    history.Close();
}

}  // namespace

// Mixes good items with ones the channel walk has to pass over. Pin "x" and item "abc" have no
// numeric TypeID, item 4500 lacks its TypeName, and item 4600 has a second pin without a Name.
// Item 8563 embeds a model with item 4400 inside, which exercises the recursion. Item 4700 lies
// under ActionSpace, outside the HardwareSpace path that the walk follows.
std::string FixtureIhl()
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<ConfigurationVector Version="2.12">
  <HardwareSpace>
    <Items>
      <Item TypeID="4100" TypeName="Adc" Id="1">
        <PinProperties>
          <Pin TypeID="301" Name="Ramp"/>
          <Pin TypeID="399" Name="Idle"/>
          <Pin TypeID="x" Name="Unreadable"/>
          <Pin TypeID="305" Name="Aux"/>
        </PinProperties>
      </Item>
      <Item TypeID="4200" TypeName="Idle Item" Id="2">
        <PinProperties><Pin TypeID="501" Name="A"/><Pin TypeID="502" Name="B"/></PinProperties>
      </Item>
      <Item TypeID="8563" TypeName="Composite" Id="3">
        <PinProperties><Pin TypeID="302" Name="Out"/></PinProperties>
        <ConfigurationVector>
          <HardwareSpace>
            <Items>
              <Item TypeID="4400" TypeName="Inner Lockin" Id="4">
                <PinProperties><Pin TypeID="304" Name="X"/></PinProperties>
              </Item>
            </Items>
          </HardwareSpace>
        </ConfigurationVector>
      </Item>
      <Item TypeID="9127" TypeName="Configurator" Id="5">
        <PinProperties><Pin TypeID="303" Name="State"/></PinProperties>
      </Item>
      <Item TypeID="abc" TypeName="Unreadable Type" Id="6">
        <PinProperties><Pin TypeID="301" Name="Ramp"/></PinProperties>
      </Item>
      <Item TypeID="4500" Id="7">
        <PinProperties><Pin TypeID="301" Name="Ramp"/></PinProperties>
      </Item>
      <Item TypeID="4600" TypeName="Nameless Pin" Id="8">
        <PinProperties><Pin TypeID="305" Name="Aux"/><Pin TypeID="301"/></PinProperties>
      </Item>
    </Items>
  </HardwareSpace>
  <ActionSpace><Items><Item TypeID="4700" TypeName="Procedure"><PinProperties><Pin TypeID="301" Name="Ramp"/></PinProperties></Item></Items></ActionSpace>
</ConfigurationVector>
)";
}

// Takes ticks from the start of the recording and is meant for times within the ramp. The integer
// division gives all times within one sample's step the same value: from 5 * kTicksPerSample up to
// just before 6 * kTicksPerSample it returns 5.
int32_t RampSampleAt(ULONGLONG t)
{
    return int32_t(t / kTicksPerSample);
}

// The mode decides what the history is given and what lies beside it. None passes an empty path
// and copies nothing, ZipOnly passes the file but puts no copy in the recording folder, and the
// other modes do both. Malformed text breaks off inside a tag, so it is not well-formed XML.
CHistoryFixture::CHistoryFixture(EIhl ihl)
{
    const fs::path experiment = m_folder / "expt.ihl";
    WriteText(experiment, ihl == EIhl::Malformed ? std::string("<ConfigurationVector><HardwareSpace><Items><Item TypeID=")
                                                 : FixtureIhl());
    m_recording = m_folder / "History_1";
    {
        // The inner scope destroys the writing history before the experiment file is copied into
        // its folder and before a test opens the recording.
        CKzoHistory history(Wide(m_recording), ihl == EIhl::None ? std::wstring() : Wide(experiment), kStart,
                            FILE_ACCESS_WRITE);
        Record(history);
    }
    if (ihl != EIhl::ZipOnly && ihl != EIhl::None)
        fs::copy_file(experiment, m_recording / "expt.ihl");
}

std::wstring CHistoryFixture::Folder() const
{
    return Wide(m_recording);
}

CRecordingHistory::~CRecordingHistory() = default;

// Counts each call, even one with an empty list, and adds the pages to those from earlier calls,
// so a test can check both the number of calls and everything handed over.
int CRecordingHistory::OnOpenZommPage(std::list<CKyvPage*> handed)
{
    ++calls;
    for (CKyvPage* page : handed)
        pages.emplace_back(page);
    return 1;
}

// A form that has been closed but not yet deleted can still be among the top-level widgets, so
// only visible ones count as open.
std::vector<Chronel::HistoryForm*> OpenForms()
{
    std::vector<Chronel::HistoryForm*> forms;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<Chronel::HistoryForm*>(widget); form && form->isVisible())
            forms.push_back(form);
    return forms;
}

void CloseAllForms()
{
    // The loop runs over a list of its own, so closing a form does not disturb the iteration.
    for (Chronel::HistoryForm* form : OpenForms())
        form->close();
    // Deferred deletions normally wait for the event loop. Sending them here destroys forms that
    // were scheduled for deletion before the function returns, so they do not linger into the next
    // test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// With an empty child the first top-level node of that text is returned. Otherwise the search goes
// on past a matching node that lacks the child, and gives null when none has it.
QTreeWidgetItem* FindNode(Chronel::HistoryForm& form, const QString& text, const QString& child)
{
    QTreeWidget* tree = form.findChild<QTreeWidget*>(QStringLiteral("BrowserTree"));
    if (tree == nullptr)
        return nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree->topLevelItem(i);
        if (node->text(0) != text)
            continue;
        if (child.isEmpty())
            return node;
        for (int j = 0; j < node->childCount(); ++j)
            if (node->child(j)->text(0) == child)
                return node->child(j);
    }
    return nullptr;
}

void ToggleNode(Chronel::HistoryForm& form, QTreeWidgetItem* node)
{
    QTreeWidget* tree = form.findChild<QTreeWidget*>(QStringLiteral("BrowserTree"));
    if (tree == nullptr || node == nullptr)
        return;
    // An item under a collapsed parent has no visible rectangle, and the rectangle is in viewport
    // coordinates, so expanding and scrolling must come before visualItemRect. The click makes the
    // item current, and the space key then toggles its check box.
    tree->expandAll();
    tree->scrollToItem(node);
    const QRect rect = tree->visualItemRect(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::keyClick(tree->viewport(), Qt::Key_Space);
}

void ClickTool(Chronel::HistoryForm& form, const QString& caption)
{
    QToolBar* bar = form.findChild<QToolBar*>(QStringLiteral("Tools"));
    QAction* action = form.findChild<QAction*>(caption);
    if (bar == nullptr || action == nullptr)
        return;
    // Clicks the button on the bar and does not trigger the action directly, so a disabled button
    // stays without effect, as it would for a user.
    QWidget* button = bar->widgetForAction(action);
    if (button != nullptr)
        QTest::mouseClick(button, Qt::LeftButton);
}

// Selecting everything first makes the typed text replace the old one. Return ends the edit, which
// makes a spin box emit editingFinished, the signal the view's time fields act on.
void TypeInto(QWidget& field, const QString& text)
{
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Return);
}

CHistoryGraphInterface& Chart(Chronel::HistoryForm& form)
{
    return GraphControl(form).GetChart();
}

// The control and its view are dereferenced unchecked, so the form must already have both.
Chronel::HistoryGraphControl& GraphControl(Chronel::HistoryForm& form)
{
    return *form.GetControl()->GetView()->GetGraphControl();
}

QImage PaintGraph(Chronel::HistoryForm& form)
{
    // Calling grab renders the widget at once, so the image does not depend on a pending repaint
    // having been processed.
    return form.GetControl()->GetView()->GetGraphControl()->grab().toImage();
}

}  // namespace chronel_test

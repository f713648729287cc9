// The address control of a parameter typed into as a user does.
#include <string>
#include <vector>

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/IPAddressEditControl.h"

namespace App {
namespace {

// Checks which texts the address control takes as IPv4, then types into a live control. The first
// test runs a table through the static Normalised, and the second uses the keyboard and the focus
// to see when the handler is told and when the old text returns.
TEST(IPAddressEdit, AcceptsOnlyDottedIPv4Addresses)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* normalised;   // null: refused
    };
    const Case cases[] = {
        {L"192.168.0.10", L"192.168.0.10"}, {L" 10.0.0.01 ", L"10.0.0.1"}, {L"255.255.255.255", L"255.255.255.255"},
        {L"256.1.1.1", nullptr},            {L"1.2.3", nullptr},           {L"1.2.3.4.5", nullptr},
        {L"1..3.4", nullptr},               {L"a.b.c.d", nullptr},         {L"-1.2.3.4", nullptr},
        {L"0001.2.3.4", nullptr},           {L"", nullptr},                {L"1.2.3.4/24", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.text).toStdString());
        const auto result = IPAddressEditControl::Normalised(c.text);
        if (c.normalised == nullptr)
            EXPECT_FALSE(result.has_value());
        else
            EXPECT_EQ(result, std::wstring(c.normalised));
    }
}

TEST(IPAddressEdit, TypedAddressIsToldOnEnterAndNonsenseGoesBack)
{
    QWidget host;
    auto* pLayout = new QVBoxLayout(&host);
    auto* pEdit = new IPAddressEditControl(&host);
    auto* pOther = new IPAddressEditControl(&host);
    pLayout->addWidget(pEdit);
    pLayout->addWidget(pOther);
    std::vector<std::wstring> told;
    pEdit->AddAddressChangedHandler([&](IPAddressEditControl&, const std::wstring& strAddress) { told.push_back(strAddress); });
    EXPECT_TRUE(pEdit->SetAddress(L"10.0.0.1"));
    // Three parts only: refused by the return value.
    EXPECT_FALSE(pEdit->SetAddress(L"10.0.0"));
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    pEdit->setFocus();
    pEdit->selectAll();
    QTest::keyClicks(pEdit, "192.168.1.20");
    QTest::keyClick(pEdit, Qt::Key_Return);
    EXPECT_EQ(told, std::vector<std::wstring>{L"192.168.1.20"});

    pEdit->selectAll();
    QTest::keyClicks(pEdit, "300.1.1.1");
    // Leaving the field without Enter ends the edit; 300 is out of range, so the last good address
    // comes back untold.
    pOther->setFocus();
    EXPECT_EQ(pEdit->text(), "192.168.1.20");
    EXPECT_EQ(told.size(), 1u);
}

}  // namespace
}  // namespace App

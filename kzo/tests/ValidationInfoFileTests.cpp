/*
 * Checks how pin rules get from an XML file into the rule manager, and how the manager stores
 * them. Each test writes a small document with Write, reads it through CKzoValidationInfoFile,
 * then asks the manager by pin type, mostly through Rule. The manager is one shared instance, so
 * the fixture destroys it before and after each test and no rule leaks from one to the next.
 */
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/model/KzoValidationInfoFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <string>

namespace {

class ValidationInfoFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        CKzoPinValidationInfoManager::Destroy();
        m_dir = std::filesystem::temp_directory_path() /
                ("kzo-rules-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        CKzoPinValidationInfoManager::Destroy();
        std::filesystem::remove_all(m_dir);
    }

    std::wstring Write(const std::string& xml)
    {
        const auto path = m_dir / "ValidationRule.xml";
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << xml;
        return path.wstring();
    }

    static std::list<EKzoPinType> Rule(EKzoPinType type)
    {
        const CKzoPinValidationInfo* pInfo = CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(type);
        // The list {-1} stands for a pin type without any rule, which keeps it apart from a rule
        // that allows nothing and gives an empty list.
        return pInfo ? pInfo->GetConnectablePins() : std::list<EKzoPinType>{-1};
    }

    std::filesystem::path m_dir;
};

}  // namespace

TEST_F(ValidationInfoFileTest, ReadsEveryPinRuleAndKeepsTheFirstOfAPinType)
{
    const std::wstring path = Write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- rules -->\n"
        "<ValidationRule>\n"
        "  <Item Name=\"ADC\">\n"
        "    <Pin Type=\"12\">\n"
        "      <ConnectablePin><Pin Type=\"13\"/><Pin Type=\"15\"/></ConnectablePin>\n"
        "      <ParamValidation><Pin Type=\"99\"/></ParamValidation>\n"
        "      <ConnectablePin><Pin Type=\"17\"/></ConnectablePin>\n"
        "    </Pin>\n"
        "    <Pin Type=\"14\"/>\n"
        "  </Item>\n"
        "  <Item>\n"
        "    <Pin Type=\"12\"><ConnectablePin><Pin Type=\"21\"/></ConnectablePin></Pin>\n"
        "    <Pin><ConnectablePin><Pin Type=\"23\"/></ConnectablePin></Pin>\n"
        "  </Item>\n"
        "</ValidationRule>\n");
    CKzoValidationInfoFile file;
    // Pin 12 collects both of its ConnectablePin blocks, giving 13, 15 and 17, while 99 sits under
    // another element and is left out. The later rule for 12 with 21 is dropped, and the Pin
    // without a Type adds nothing.
    ASSERT_TRUE(file.ReadValidationInfoFile(path));
    EXPECT_EQ(Rule(12), (std::list<EKzoPinType>{13, 15, 17}));
    EXPECT_EQ(Rule(14), std::list<EKzoPinType>{});
    EXPECT_EQ(Rule(23), std::list<EKzoPinType>{-1});
    EXPECT_TRUE(CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(12)->IsConnectable(17));
    EXPECT_FALSE(CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(12)->IsConnectable(99));
}

TEST_F(ValidationInfoFileTest, AnotherRootCountsAsReadWithoutRules)
{
    const std::wstring path = Write(
        "<?xml version=\"1.0\"?>\n"
        "<Workspace><Item><Pin Type=\"12\"><ConnectablePin><Pin Type=\"13\"/></ConnectablePin></Pin></Item>"
        "</Workspace>\n");
    CKzoValidationInfoFile file;
    EXPECT_TRUE(file.ReadValidationInfoFile(path));
    EXPECT_EQ(CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(12), nullptr);
}

TEST_F(ValidationInfoFileTest, MissingOrMalformedFileIsNotRead)
{
    CKzoValidationInfoFile file;
    EXPECT_FALSE(file.ReadValidationInfoFile((m_dir / "absent.xml").wstring()));
    // The text is cut off inside Item, so parsing fails.
    EXPECT_FALSE(file.ReadValidationInfoFile(Write("<ValidationRule><Item>")));
    EXPECT_EQ(CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(12), nullptr);
}

TEST_F(ValidationInfoFileTest, StoreKeepsTheFirstRuleAndForgetsAllOnRemove)
{
    CKzoPinValidationInfoManager* pManager = CKzoPinValidationInfoManager::Instance();
    EXPECT_TRUE(pManager->AddPinValidationInfo(12, {13}));
    EXPECT_FALSE(pManager->AddPinValidationInfo(12, {14}));
    EXPECT_EQ(Rule(12), std::list<EKzoPinType>{13});
    pManager->RemoveAllItems();
    EXPECT_EQ(pManager->GetPinValidationInfo(12), nullptr);
    // Once the store is emptied, pin 12 counts as new and takes the list that was refused above.
    EXPECT_TRUE(pManager->AddPinValidationInfo(12, {14}));
}

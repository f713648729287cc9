#pragma once
// Test seams for the block-model editor: a model diagram that records the notifications it gets
// and answers as scripted, block kinds the application derives (state, composite, script items,
// blocks with other pins or names), and a picture folder written by the test.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QColor>

#include "zam/TDGroupObject.h"
#include "zam/TMBlock.h"
#include "zam/TMConnectNotify.h"
#include "zam/TMModelDiagram.h"

class CRecordingModelDiagram : public CTMModelDiagram {
public:
    struct SRecord {
        unsigned nCode = 0;
        const CTTreeNode* pNode = nullptr;
        bool bHasRecord = false;
        STMConnectNotify record;
    };

    unsigned OnNotify(unsigned code, CTTreeNode* from, SNotify* data) override;
    // Drops a connector's ends first, as the application's diagram does.
    int RemoveChildObject(CTDObject* obj, int flag) override;

    std::vector<unsigned> Codes() const;

    std::vector<SRecord> m_records;
    std::map<unsigned, unsigned> m_answers;   // code -> answer; 0 when not listed
};

// A block with chosen pin counts and name.
class CTestBlock : public CTMBlock {
public:
    CTestBlock(int inputs = 3, int outputs = 2, std::wstring name = L"Block")
        : m_nInputs(inputs), m_nOutputs(outputs), m_name(std::move(name))
    {
    }
    int GetInPinCount() override { return m_nInputs; }
    int GetOutPinCount() override { return m_nOutputs; }
    std::wstring GetName() override { return m_name; }

    int m_nInputs;
    int m_nOutputs;
    std::wstring m_name;
};

class CCompositeBlock : public CTestBlock {
public:
    int IsCompositeItem() const override { return 1; }
};

class CScriptBlock : public CTestBlock {
public:
    int IsScriptItem() const override { return 1; }
};

// A container block: blocks placed on it go into an inner layer.
class CStateBlock : public CTestBlock {
public:
    int IsStateItem() const override { return 1; }
    int AddBlock(CTMBlock* block, const CTPointF& point) override;
    int AddConnector(CTMConnector* connector) override;

    CTDGroupObject& Layer();

    CTDGroupObject* m_pLayer = nullptr;   // a child of the block once made
    std::vector<CTMBlock*> m_added;       // not owned
};

// A folder holding the four pin pictures (9 x 10, one colour each) and nothing else; the blocks
// read it for as long as the object lives.
class CScopedPictureFolder {
public:
    // With pictures false the folder stays empty.
    explicit CScopedPictureFolder(bool pictures = true);
    ~CScopedPictureFolder();
    CScopedPictureFolder(const CScopedPictureFolder&) = delete;
    CScopedPictureFolder& operator=(const CScopedPictureFolder&) = delete;

    static QColor InputColor() { return QColor(200, 0, 0); }
    static QColor OutputColor() { return QColor(0, 0, 200); }

private:
    std::filesystem::path m_folder;
};

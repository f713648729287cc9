#pragma once
// A parent window that records what its children tell it and answers notifications with a set
// result (nonzero vetoes).

#include <vector>

#include <QWidget>

#include "orvane/ChildNotify.h"
#include "orvane/PrivateMessage.h"
#include "zam/TWin.h"

class RecordingNotifyParent : public QWidget, public CTWin, public IChildNotify, public IPrivateMessageReceiver {
public:
    struct SNotification {
        NMHDR header;
        void* record = nullptr;
    };
    struct SCommand {
        UINT id = 0;
        UINT code = 0;
        CWnd* from = nullptr;
    };
    struct SMessage {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };

    explicit RecordingNotifyParent(QWidget* parent = nullptr);

    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT id, UINT code, CWnd* from) override;
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    intptr_t answer = 0;          // what OnNotify gives
    LRESULT messageResult = 0;    // what OnPrivateMessage gives
    std::vector<SNotification> notifications;
    std::vector<SCommand> commands;
    std::vector<SMessage> messages;
};

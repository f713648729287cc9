/*
 * Builds actions from command ids and fills a menu bar from a table. AddCommandMenus leaves
 * creating each action to its make argument, which receives the id and text that MakeCommandAction
 * also takes.
 */
#include "orvane/controls/CommandMenu.h"

#include <string>
#include <utility>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "orvane/controls/CommandIcons.h"
#include "qmvfileformat/LoadString.h"

QAction* MakeCommandAction(QObject* owner, UINT id, const char* text, std::function<void(UINT)> run)
{
    auto* action = new QAction(QString::fromUtf8(text), owner);
    action->setData(id);
    if (const QIcon icon = CommandThemeIcon(id); !icon.isNull())
        action->setIcon(icon);
    const std::wstring prompt = CLoadString(id).GetResourceString();
    // Without a line feed find returns npos and substr keeps the whole prompt.
    if (!prompt.empty())
        action->setStatusTip(QString::fromStdWString(prompt.substr(0, prompt.find(L'\n'))));
    // The id is captured by value, and owner as the context object ends the connection when it is
    // destroyed.
    QObject::connect(action, &QAction::triggered, owner, [run = std::move(run), id] { run(id); });
    return action;
}

void AddCommandMenus(QMenuBar& bar, std::span<const SCommandMenu> menus,
                     const std::function<QAction*(UINT id, const char* text)>& make, const std::function<void()>& aboutToShow)
{
    for (const SCommandMenu& entry : menus) {
        QMenu* menu = bar.addMenu(QString::fromUtf8(entry.title));
        for (const SCommandItem& item : entry.items) {
            if (item.id == 0)
                menu->addSeparator();
            else
                menu->addAction(make(item.id, item.text));
        }
        QObject::connect(menu, &QMenu::aboutToShow, &bar, aboutToShow);
    }
}

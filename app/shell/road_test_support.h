#pragma once

// What the whole-program road tests share: the laptop's screen they run on, the demo operator's
// session on their own zuv_server, the client state a road starts and ends with, and the module
// selector with a module opened from it by Enter.

#include "app/session/app_session.h"
#include "app/shell/app_selector_screen.h"
#include "platform/zuv_scoped_override.h"
#include "testing/zuv_server_process.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace zuv::test {

// A 1366 x 768 screen at 96 dpi for the offscreen platform, written as zuv_<name>_road_screen.json
// in the temporary folder: called before the test main makes the application.
bool roadLaptopScreen(const char* name);

// The demo data's server schema, as the login brings it for the local database.
QString roadServerBaseSql();

// Operator 00 on the demo firm in 2026, signed in with token, with both years of the demo books.
AppSession roadDemoSession(const ZuvServerProcess& server, const QString& token);

// The client as a login leaves it: code lists, globals and the session's lifecycle reset, the
// local database closed with the demo firm's schema remembered. When the override goes the
// lifecycle is forgotten again and the module pages are those before it.
ZuvScopedOverride startRoadClient();
// The selector's services as the program gives them, the year question answered yes.
AppSelectorScreen::Services roadSelectorServices();
// Back to nothing: the selector deleted (its work let end), the local database closed.
void endRoadClient(QPointer<AppSelectorScreen>& selector);

template <typename T>
T* shownWidget(const std::function<bool(T*)>& match = {})
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (T* w : top->findChildren<T*>())
            if (w->isVisible() && (!match || match(w)))
                return w;
    return nullptr;
}

// The module selector of the session in the host's layout, once its start-up is done.
AppSelectorScreen* roadSelector(const AppSession& session, QWidget& host, int ms = 60000);

// The selector's row of the module with this title, the arrows' target; -1 when it offers none.
int roadModuleRow(AppSelectorScreen* selector, const QString& title);

// The module opened from the selector by Enter on its row, once it has the keyboard; nullptr (with
// the test failed) when the selector offers none or it does not come.
template <typename Module>
Module* openRoadModule(AppSelectorScreen* selector, const QString& title)
{
    const int row = roadModuleRow(selector, title);
    EXPECT_GE(row, 0) << "the selector offers " << title.toStdString();
    if (row < 0)
        return nullptr;
    QListWidget* list = selector->moduleList();
    list->setFocus();
    list->setCurrentRow(row);
    QTest::keyClick(list, Qt::Key_Return);
    Module* module = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        module = shownWidget<Module>();
        const QWidget* focused = QApplication::focusWidget();
        return module && focused && module->isAncestorOf(focused);
    }, 30000)) << title.toStdString() << " has the keyboard";
    return module;
}

} // namespace zuv::test

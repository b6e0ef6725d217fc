#pragma once

// For the goods report pages' tests: an entry of a tool button's menu chosen by keys.

#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace zuv::test {

// Space on the button opens its menu; Down `entry` + 1 times and Return choose. The menu runs its
// own loop, so its keys are sent once it shows.
inline void chooseFromMenu(QToolButton* button, int entry)
{
    QMenu* menu = button->menu();
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, menu, [menu, entry, &chooser] {
        if (!menu->isVisible())
            return;
        chooser.stop();
        for (int i = 0; i <= entry; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    chooser.start(20);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
}

} // namespace zuv::test

#pragma once

// Tests of the screens with code fields: a code typed as the operator types it.

#include "code_lists/common/zuv_code_list_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace zuv::test {

// A code typed over a code field's text and taken by Enter.
inline void typeCode(ZuvDictionarySelector* selector, const QString& code)
{
    QLineEdit* edit = selector->field()->edit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, code);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The short notice shown at the bottom of the window, or empty while none shows.
inline QString transientMessage(const QWidget* window)
{
    auto* bar = window->findChild<QLabel*>(QStringLiteral("zuvTransientMessage"));
    return bar && bar->isVisible() ? bar->text() : QString();
}

} // namespace zuv::test

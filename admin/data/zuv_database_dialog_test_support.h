#pragma once

#include <QTest>

// What the database dialogs' tests read of the dialog on top: its texts, its buttons, its widgets.

#include "ui/desktop/desktop_test_support.h"

#include <QLabel>
#include <QPushButton>

namespace zuv::admin::test {

// The texts of the visible labels of the dialog on top, joined by line breaks.
inline QString topmostTexts(QWidget* window)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window);
    if (!surface)
        return {};
    QStringList texts;
    for (QLabel* label : surface->findChildren<QLabel*>())
        if (label->isVisible())
            texts.append(label->text());
    return texts.join(u'\n');
}

// A visible widget of the dialog on top, by its object name (any when empty).
template<typename W>
W* topmostChild(QWidget* window, const QString& name = {})
{
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window);
    if (!surface)
        return nullptr;
    for (W* w : surface->findChildren<W*>())
        if (w->isVisible() && (name.isEmpty() || w->objectName() == name))
            return w;
    return nullptr;
}

inline QPushButton* topmostButton(QWidget* window, const QString& text)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window);
    if (!surface)
        return nullptr;
    for (QPushButton* b : surface->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// Waits until the dialog on top shows the button with the keyboard's focus on it, as a user sees
// it before pressing Enter.
inline bool waitForFocusedButton(QWidget* window, const QString& text)
{
    return QTest::qWaitFor([&] {
        QPushButton* b = topmostButton(window, text);
        return b && b->hasFocus();
    });
}

} // namespace zuv::admin::test

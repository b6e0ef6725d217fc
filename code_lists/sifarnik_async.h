#pragma once

// Small helpers the code-list screens share for awaiting server calls and showing their failures.

#include "platform/zuv_awaited.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zuv::sifarnik_ui {

inline QString errorText(const std::exception& e)
{
    return zuvErrorText(e);
}

template <typename T>
QCoro::Task<T> awaited(QFuture<T> future)
{
    return zuvAwaited(std::move(future));
}

// Gives `field` the keyboard focus once its dialog is on screen: the program's dialogs leave a form
// without a focused field, and a form is typed into at once.
inline void focusWhenShown(QWidget* field)
{
    struct OnShow : QObject
    {
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show) {
                QPointer<QWidget> target(static_cast<QWidget*>(watched));
                QTimer::singleShot(0, target, [target] {
                    if (target && target->isVisible())
                        target->setFocus(Qt::OtherFocusReason);
                });
                watched->removeEventFilter(this);
                deleteLater();
            }
            return false;
        }
    };
    field->installEventFilter(new OnShow(field));
}

} // namespace zuv::sifarnik_ui

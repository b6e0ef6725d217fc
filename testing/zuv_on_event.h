#pragma once

// Reads a screen at the moment one of its widgets meets an event: the busy mark that turns while a
// call runs is shown (a busy button disabled) when the call starts, so what the screen offers then
// is what the user meets while it waits. A call on the pool can end before the screen's coroutine
// first waits, and a look taken after the starting call returns would find the work over; a look
// taken here never does.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace zuv::test {

class ZuvOnEvent : public QObject
{
public:
    // `look` runs each time `widget` meets an event of `type` (QEvent::Show: it is shown;
    // QEvent::EnabledChange: it is enabled or disabled), before anything after that runs.
    ZuvOnEvent(QWidget* widget, QEvent::Type type, std::function<void()> look)
        : m_widget(widget)
        , m_type(type)
        , m_look(std::move(look))
    {
        widget->installEventFilter(this);
    }
    ~ZuvOnEvent() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }

    // How many such events the widget has met since.
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == m_type) {
            ++m_count;
            m_look();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    QEvent::Type m_type;
    std::function<void()> m_look;
    int m_count = 0;
};

} // namespace zuv::test

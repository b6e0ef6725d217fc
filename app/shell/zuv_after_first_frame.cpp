#include "app/shell/zuv_after_first_frame.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zuv {

namespace {

// Watches the window that holds the widget for its next paint. The window is looked up when the paint
// comes, as a view is often made before it is put into its window; any widget of it painting counts,
// as opaque children may leave nothing of the window itself to paint. The watch goes with the
// context or the widget, whichever first.
class FrameWatch : public QObject
{
public:
    FrameWatch(QWidget* widget, QObject* context, std::function<void()> action)
        : QObject(context)
        , m_widget(widget)
        , m_action(std::move(action))
    {
        qApp->installEventFilter(this);
        connect(widget, &QObject::destroyed, this, &QObject::deleteLater);
        if (widget->isVisible())
            widget->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_action && m_widget && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_widget->window()) {
            qApp->removeEventFilter(this);
            // After the frame is on screen: the paint that is running is not held up.
            QTimer::singleShot(0, parent(), std::exchange(m_action, {}));
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    std::function<void()> m_action;
};

} // namespace

void zuvAfterFirstFrame(QWidget* widget, QObject* context, std::function<void()> action)
{
    if (!context || !action)
        return;
    if (!widget) {
        QTimer::singleShot(0, context, std::move(action));
        return;
    }
    new FrameWatch(widget, context, std::move(action));
}

} // namespace zuv

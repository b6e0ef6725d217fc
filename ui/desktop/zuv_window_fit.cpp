#include "ui/desktop/zuv_window_fit.h"

#include "ui/desktop/zuv_preferences.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

namespace zuv {

namespace {

// Writes the window's geometry once the user has stopped moving or resizing it.
class GeometryKeeper : public QObject
{
public:
    static constexpr const char* kName = "zuvGeometryKeeper";

    GeometryKeeper(QWidget* window, QString id)
        : QObject(window)
        , m_window(window)
        , m_id(std::move(id))
        , m_shown(window->isVisible())
    {
        setObjectName(QString::fromLatin1(kName));
        m_save.setSingleShot(true);
        m_save.setInterval(300);
        connect(&m_save, &QTimer::timeout, this, [this] { save(); });
        window->installEventFilter(this);
    }

    void save()
    {
        if (!m_window || !m_window->isVisible())
            return;
        const bool maximized = m_window->isMaximized();
        QVariantMap stored = ZuvPreferences::value(ZuvWindowFit::key(m_id)).toMap();
        stored.insert(QStringLiteral("maximized"), maximized);
        // A maximised window keeps the normal geometry it goes back to.
        const QRect normal = maximized ? m_window->normalGeometry() : m_window->geometry();
        if (normal.isValid()) {
            stored.insert(QStringLiteral("x"), normal.x());
            stored.insert(QStringLiteral("y"), normal.y());
            stored.insert(QStringLiteral("width"), normal.width());
            stored.insert(QStringLiteral("height"), normal.height());
        }
        // A store that cannot be written leaves the window as it is; nothing is lost but the size.
        (void)ZuvPreferences::setValue(ZuvWindowFit::key(m_id), stored);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window) {
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Move:
            case QEvent::WindowStateChange:
                m_save.start();
                break;
            case QEvent::Show:
                // Before it was shown the frame was a guess and the toolkit placed a dialog by
                // its own rule: once shown, the window is fitted with its real frame.
                if (!m_shown) {
                    m_shown = true;
                    QTimer::singleShot(0, this, [this] {
                        if (m_window && m_window->isVisible() && !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                            ZuvWindowFit::fitToScreen(m_window, m_window->size());
                    });
                }
                break;
            case QEvent::Hide:
            case QEvent::Close:
                if (m_save.isActive()) {
                    m_save.stop();
                    save();
                }
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
    QString m_id;
    QTimer m_save;
    bool m_shown = false;
};

// The keepers of a window (found by name: the class has no meta-object of its own).
QList<GeometryKeeper*> keepersOf(QWidget* window)
{
    QList<GeometryKeeper*> keepers;
    for (QObject* child : window->findChildren<QObject*>(QString::fromLatin1(GeometryKeeper::kName), Qt::FindDirectChildrenOnly))
        keepers.append(static_cast<GeometryKeeper*>(child));
    return keepers;
}

} // namespace

QString ZuvWindowFit::key(const QString& id)
{
    return QStringLiteral("zuv.window.") + id;
}

QRect ZuvWindowFit::availableFor(const QWidget* window)
{
    const QScreen* screen = nullptr;
    if (window && window->isVisible())
        screen = window->screen();
    if (!screen && window && window->parentWidget())
        screen = window->parentWidget()->window()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

void ZuvWindowFit::fitToScreen(QWidget* window, const QSize& wanted, Placement placement)
{
    if (!window)
        return;
    const QRect area = availableFor(window);
    // The window manager's frame (title bar, borders) lies outside the geometry: room for it.
    const QSize frame = window->isVisible() ? window->frameGeometry().size() - window->geometry().size() : QSize(8, 32);
    const QSize room(std::max(1, area.width() - std::max(0, frame.width())), std::max(1, area.height() - std::max(0, frame.height())));
    const QSize minimum = window->minimumSize();
    if (minimum.width() > room.width() || minimum.height() > room.height())
        window->setMinimumSize(minimum.boundedTo(room));
    const QSize size = wanted.expandedTo(window->minimumSize()).boundedTo(room);
    window->resize(size);
    // A dialog not yet shown is centred over its parent by Qt itself, inside the screen.
    const bool placed = window->isVisible() || window->testAttribute(Qt::WA_Moved) || qobject_cast<QDialog*>(window);
    QRect frameRect(window->pos(), size + frame);
    if (placement == Placement::Centre || !placed || !area.contains(frameRect)) {
        QRect placedRect(QPoint(), size + frame);
        placedRect.moveCenter(area.center());
        window->move(placedRect.topLeft());
    }
}

void ZuvWindowFit::stopKeeping(QWidget* window)
{
    if (!window)
        return;
    for (GeometryKeeper* keeper : keepersOf(window)) {
        keeper->save();
        delete keeper;
    }
}

void ZuvWindowFit::keep(QWidget* window, const QString& id, const QSize& wanted)
{
    if (!window)
        return;
    const QVariantMap stored = ZuvPreferences::value(key(id)).toMap();
    const QSize size(stored.value(QStringLiteral("width")).toInt(), stored.value(QStringLiteral("height")).toInt());
    if (size.isValid() && !size.isEmpty()) {
        const QPoint at(stored.value(QStringLiteral("x")).toInt(), stored.value(QStringLiteral("y")).toInt());
        window->move(at);
        fitToScreen(window, size);
    } else {
        fitToScreen(window, wanted);
    }
    if (stored.value(QStringLiteral("maximized")).toBool())
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    // One id at a time: a window that shows another module remembers under that one.
    for (GeometryKeeper* keeper : keepersOf(window))
        delete keeper;
    new GeometryKeeper(window, id);
}

} // namespace zuv

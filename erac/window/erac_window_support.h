#pragma once

// Helpers the files of the e-invoice window share; not part of the library's interface.

#include <QCoro/QCoroTimer>
#include <QDate>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "erac/register/erac_ubl.h"
#include "ui/table/zuv_table_config.h"

namespace zuv::erac_window {

// The SEF statuses the search offers, in the order it offers them.
inline const QList<QPair<QString, QString>>& statusLabels()
{
    static const QList<QPair<QString, QString>> labels{{QStringLiteral("30"), QStringLiteral("Poslat")},
        {QStringLiteral("50"), QStringLiteral("Odobren")}, {QStringLiteral("45"), QStringLiteral("Opozvan / otkazan")},
        {QStringLiteral("90"), QStringLiteral("Odbijen")}, {QStringLiteral("60"), QStringLiteral("Storniran")},
        {QStringLiteral("70"), QStringLiteral("Greška")}, {QStringLiteral("40"), QStringLiteral("Slanje u toku")}};
    return labels;
}

inline QString formatDate(const QDate& d)
{
    return QStringLiteral("%1.%2.%3").arg(d.day(), 2, 10, QChar(u'0')).arg(d.month(), 2, 10, QChar(u'0')).arg(d.year());
}

inline QCoro::Task<void> pause(int milliseconds)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(milliseconds);
    co_await timer;
}

// Resumes once the widget has been painted, so that what it shows is on screen before the work
// that follows; at once for a widget that is gone or hidden, and after a second at the latest when
// the window system never paints it.
inline QCoro::Task<void> afterPainted(QPointer<QWidget> widget)
{
    if (!widget || !widget->isVisible())
        co_return;
    QTimer painted;
    painted.setSingleShot(true);
    struct PaintWatch : QObject
    {
        QTimer* timer = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The timer fires once the paint has finished and the loop runs again.
            if (event->type() == QEvent::Paint)
                timer->start(0);
            return false;
        }
    } watch;
    watch.timer = &painted;
    widget->installEventFilter(&watch);
    painted.start(1000);
    co_await painted;
    if (widget)
        widget->removeEventFilter(&watch);
}

inline ZuvTableColumn gridColumn(const char* key, const QString& title, double width, bool right = false)
{
    ZuvTableColumn c;
    c.key = QString::fromLatin1(key);
    c.title = title;
    c.width = width;
    if (right)
        c.align = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// The local name of the XML tag that starts at `at`, and whether it is a closing tag.
inline QStringView xmlTagLocalName(QStringView text, qsizetype at, bool* closing)
{
    return ubl::tagLocalName(text, at, closing);
}

inline int intOf(const QJsonValue& v)
{
    return v.isDouble() ? v.toInt() : v.toString().toInt();
}

} // namespace zuv::erac_window

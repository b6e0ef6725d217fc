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
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "erac/register/erac_ubl.h"
#include "ui/table/zuv_table_config.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_sort_title.h"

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

// How a button of the window weighs: the main action filled, a secondary one tonal, the others
// outlined.
enum class EracButtonLook { Filled, Tonal, Outlined };

inline void setButtonLook(QPushButton* button, EracButtonLook look)
{
    static const QString filled = QStringLiteral(
        "QPushButton { background: #1f5fa8; color: white; border: 2px solid #1f5fa8; border-radius: 6px; padding: 5px 14px; font-weight: bold; }"
        "QPushButton:focus { border-color: #0b2f5c; }"
        "QPushButton:disabled { background: #c5cfdb; border-color: #c5cfdb; color: #f4f6f9; }");
    static const QString tonal = QStringLiteral(
        "QPushButton { background: #dce6f3; color: #0b2f5c; border: 2px solid #dce6f3; border-radius: 6px; padding: 5px 14px; }"
        "QPushButton:focus { border-color: #1f5fa8; }"
        "QPushButton:disabled { background: #eceff3; border-color: #eceff3; color: #9aa0a6; }");
    static const QString outlined = QStringLiteral(
        "QPushButton { background: transparent; color: #1f5fa8; border: 1px solid #7f8c9d; border-radius: 6px; padding: 6px 15px; }"
        "QPushButton:focus { border: 2px solid #1f5fa8; padding: 5px 14px; }"
        "QPushButton:disabled { color: #9aa0a6; border-color: #c8ccd2; }");
    button->setStyleSheet(look == EracButtonLook::Filled ? filled : look == EracButtonLook::Tonal ? tonal : outlined);
    zuvDrawIconInLabelColour(button, look == EracButtonLook::Filled);
}

// A sortable header's mark: up or down on the sort column, a smaller grey two-way arrow on the others.
inline ZuvSortTitleLook sortTitleLook()
{
    return {.colour = QColor(0x33, 0x33, 0x33), .size = QSize(16, 16), .unsortedArrow = true,
            .unsortedColour = QColor(0x8a, 0x8f, 0x96), .unsortedSize = QSize(13, 13)};
}

inline int intOf(const QJsonValue& v)
{
    return v.isDouble() ? v.toInt() : v.toString().toInt();
}

} // namespace zuv::erac_window

#pragma once

// What the e-dispatch register's files share: the state of one box and the date as the page
// shows it. Only the page's own files include it.

#include "zeva/zeva_tabs_page.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace zuv {

struct ZevaTabsPage::Box
{
    ZevaTabDef def;
    QList<ZevaRow> rows;
    std::optional<ZevaRow> selected;
    QLabel* title = nullptr;
    QLabel* readOnly = nullptr;
    QPushButton* syncButton = nullptr;
    QComboBox* magacin = nullptr;
    QCheckBox* unassigned = nullptr;
    QStackedWidget* stack = nullptr;
    ZuvTable* grid = nullptr;
    QLabel* empty = nullptr;
    QLabel* filterInfo = nullptr;
    QPushButton* newNote = nullptr;
    QPushButton* prepared = nullptr;
    QPushButton* search = nullptr;
    QList<QRadioButton*> tip;
};

namespace zeva {

inline QString fmtDate(const QDate& d)
{
    return QStringLiteral("%1.%2.%3").arg(d.day(), 2, 10, QChar(u'0')).arg(d.month(), 2, 10, QChar(u'0')).arg(d.year());
}

} // namespace zeva

} // namespace zuv

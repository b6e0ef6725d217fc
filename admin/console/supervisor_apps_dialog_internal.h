#pragma once

// Shared by the two files of the console (operators, firms); private to them.

#include "app/session/login_http.h"

#include "ui/table/zuv_table_config.h"

#include <QTableWidgetItem>

#include <exception>

namespace zuv::admin::apps_detail {

inline QString exceptionText(const std::exception_ptr& e)
{
    return cleanErrorMessage(e).trimmed();
}

// A cell that shows and selects but is not edited.
inline QTableWidgetItem* plainItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// A read-only column of the console's grids: its key, title and width.
inline ZuvTableColumn viewColumn(const char* key, const char* title, int width)
{
    ZuvTableColumn c;
    c.key = QString::fromLatin1(key);
    c.title = QString::fromUtf8(title);
    c.width = width;
    return c;
}

} // namespace zuv::admin::apps_detail

#pragma once

// Shared by the two files of the console (operators, firms); private to them.

#include "app/session/login_http.h"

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

} // namespace zuv::admin::apps_detail

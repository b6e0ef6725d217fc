#pragma once

// What the goods window's source files share among themselves; not for other folders.

#include "goods/robno_app.h"
#include "ui/table/zuv_table_row.h"

#include <QDate>

#include <functional>

namespace zuv::robno_app_detail {

inline QString cell(const ZuvTableRow& row, const QString& key)
{
    return zuvFieldText(row.value(key)).trimmed();
}

inline QString rawCell(const ZuvTableRow& row, const QString& key)
{
    return zuvFieldText(row.value(key));
}

// The business year as a number; the current year when it is none.
inline int businessYear(const AppSession& session)
{
    bool ok = false;
    const int year = session.displayPosGod().trimmed().toInt(&ok);
    return ok ? year : QDate::currentDate().year();
}

} // namespace zuv::robno_app_detail

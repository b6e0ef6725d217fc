#pragma once

// What the editing parts of the grid (the cell, the row, the look-ups) share: the text of a
// failure, a wait for the next frame and the comparison of two field values.

#include "platform/app_error.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTimer>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <exception>

namespace zuv::table_detail {

inline QString messageOf(const std::exception& e)
{
    if (auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

inline QCoro::Task<void> nextFrame()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

inline bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a == b && a.isValid() == b.isValid())
        return true;
    return zuvFieldText(a) == zuvFieldText(b);
}

} // namespace zuv::table_detail

#pragma once

// The date as the e-dispatch register shows it, in its page and in its synchronisation.

#include <QChar>
#include <QDate>
#include <QString>

namespace zuv::zeva {

inline QString fmtDate(const QDate& d)
{
    return QStringLiteral("%1.%2.%3").arg(d.day(), 2, 10, QChar(u'0')).arg(d.month(), 2, 10, QChar(u'0')).arg(d.year());
}

} // namespace zuv::zeva

#pragma once

// The VAT rates of the firm's tariff numbers on a day, as the goods ledger reads them: the tariff
// rows every posting reads (robPostingTariffs), a tariff without dates valid from the start at its
// plain row's rate, a tariff with dates only by its dates, and the warehouses' tariff adjustments.
// The rows are read once, on first use.

#include "auto_posting/engine/auto_posting_local_engine.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace zuv::sql {
class Database;
}

namespace zuv::appserver {

// The firm year's rows as a goods posting reads them: a stored figure as {"$number": text} (a text
// that is no decimal stays as it is, so the run names it instead of taking it for 0), a date as
// {"$date": ISO} or null, a code list with every stored column upper-cased and internal ones left
// out.
QJsonObject robPostingNumber(const QString& text);
QJsonValue robPostingDate(const QString& text);
QJsonValue robPostingFigure(const QString& text);
QJsonArray robPostingCodeList(sql::Database& firmYearDb, const QString& table);

// The tariffs as a posting reads them: the goods rows of s_tbr with the validity dates and rate
// items of the tariff code list's own table.
QJsonArray robPostingTariffs(sql::Database& firmYearDb);

class RobTariffRates
{
public:
    explicit RobTariffRates(sql::Database& firmYearDb);

    // The rate of the tariff number `fax` (an article's FAX) in the warehouse on the date. Fails
    // with the goods ledger's AppError when the number names no single tariff key.
    ZuvNumber rate(const QString& fax, const QString& warehouse, const QDate& date);
    // Whether some tariff row has the number (its first four places, blanks aside).
    bool knows(const QString& fax);
    // The tariff number whose rate in the warehouse on the date is `rate`, the lowest such number
    // as the tariff list writes it; empty when no tariff has that rate then.
    QString tariffOf(const ZuvNumber& rate, const QString& warehouse, const QDate& date);

private:
    void load();

    sql::Database& m_db;
    bool m_loaded = false;
    ZuvRecord m_tables;  // S_TBR by dates and S_MAG, as the goods ledger's rate reads them
    QStringList m_codes; // every tariff number once, sorted
};

} // namespace zuv::appserver

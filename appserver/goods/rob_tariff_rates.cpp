#include "appserver/goods/rob_tariff_rates.h"

#include "appserver/goods/rob_support.h"
#include "appserver/http/code_list_tables.h"

#include "auto_posting/engine/auto_posting_local_stock.h"
#include "goods/posting/posting_data.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"

#include <QJsonObject>

#include <algorithm>

namespace zuv::appserver {

RobTariffRates::RobTariffRates(sql::Database& firmYearDb)
    : m_db(firmYearDb)
{
}

void RobTariffRates::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const QJsonArray rows = robPostingTariffs(m_db);
    QStringList seen;
    // The number as the goods row of s_tbr writes it (those rows come first), else as its dates do.
    for (const QJsonValue& v : rows) {
        const QString code = v.toObject().value(QStringLiteral("SIFRA")).toString();
        if (!code.trimmed().isEmpty() && !seen.contains(code.trimmed())) {
            seen << code.trimmed();
            m_codes << code;
        }
    }
    std::sort(m_codes.begin(), m_codes.end());
    ZuvList warehouses;
    const QStringList columns = m_db.columns(QStringLiteral("s_mag"));
    // A warehouse's tariff adjustment, where the firm's warehouses keep one.
    const QString adjustment = columns.contains(QStringLiteral("rvg")) ? QStringLiteral("COALESCE(rvg, '')") : QStringLiteral("''");
    if (!columns.isEmpty()) {
        for (const QStringList& r : m_db.query(QStringLiteral("SELECT sifra, %1 FROM s_mag").arg(adjustment)))
            warehouses.emplace_back(apMap({{"SIFRA", r[0]}, {"RVG", r[1]}}));
    }
    m_tables = apMap({{"S_TBR", AutoPostingLocalStock::datedTariffs(decodePosting(rows))}, {"S_MAG", apList(std::move(warehouses))}});
}

ZuvNumber RobTariffRates::rate(const QString& fax, const QString& warehouse, const QDate& date)
{
    load();
    return AutoPostingLocalStock::tariff(apMap({{"FAX", fax}}), warehouse, date, m_tables);
}

bool RobTariffRates::knows(const QString& fax)
{
    load();
    return std::any_of(m_codes.begin(), m_codes.end(), [&](const QString& code) { return code.trimmed() == fax.left(4).trimmed(); });
}

QString RobTariffRates::tariffOf(const ZuvNumber& wanted, const QString& warehouse, const QDate& date)
{
    load();
    for (const QString& code : m_codes) {
        try {
            if (rate(code, warehouse, date) == wanted)
                return code;
        } catch (const AppError&) {
            // A number the ledger cannot read a single rate for is no tariff of any rate.
        }
    }
    return {};
}

} // namespace zuv::appserver

QJsonObject zuv::appserver::robPostingNumber(const QString& text)
{
    return QJsonObject{{"$number", robDecimal(text).toString()}};
}

QJsonValue zuv::appserver::robPostingDate(const QString& text)
{
    const QDate d = robParseDate(text);
    return d.isValid() ? QJsonValue(QJsonObject{{"$date", d.toString(Qt::ISODate)}}) : QJsonValue();
}

// A code list as posting rows: every stored column upper-cased, internal columns left out. The
// table name comes from the fixed list above; the columns from the table itself.
QJsonArray zuv::appserver::robPostingCodeList(sql::Database& db, const QString& table)
{
    QJsonArray rows;
    const QString name = table.toLower();
    if (!db.tableExists(name))
        return rows;
    QStringList columns;
    for (const QString& c : db.columns(name)) {
        if (!c.startsWith(u'_'))
            columns << c;
    }
    if (columns.isEmpty())
        return rows;
    for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(u','), name))) {
        QJsonObject row;
        for (int i = 0; i < columns.size(); ++i)
            row.insert(columns[i].toUpper(), r[i].isNull() ? QJsonValue() : QJsonValue(r[i]));
        rows.append(row);
    }
    return rows;
}

// A stored figure as a posting number; a text that is no decimal stays as it is, so the run that
// reads it names it instead of taking it for 0.
QJsonValue zuv::appserver::robPostingFigure(const QString& text)
{
    const std::optional<QString> decimal = robDecimalText(text.trimmed().isEmpty() ? QStringLiteral("0") : text);
    return decimal ? QJsonValue(robPostingNumber(*decimal)) : QJsonValue(text);
}

// The tariffs as a posting reads them: the goods rows of s_tbr and, beside them, the validity
// dates ("*") and rate items ("P") the tariff code list keeps in its own table, dates typed and
// figures as numbers, so that the date valid on a document's day gives its accounts and rates.
// The tariff's warehouse rows ("O") only group the dates in the code list.
QJsonArray zuv::appserver::robPostingTariffs(sql::Database& db)
{
    QJsonArray rows;
    for (const QJsonValue& v : robPostingCodeList(db, QStringLiteral("S_TBR"))) {
        QJsonObject row = v.toObject();
        if (row.contains(QStringLiteral("DATUM")))
            row.insert(QStringLiteral("DATUM"), robPostingDate(row.value(QStringLiteral("DATUM")).toString()));
        rows.append(row);
    }
    const QString items = tariffItemsTable();
    if (!db.tableExists(items))
        return rows;
    static const QStringList figures = {"RBR", "STOPA", "NKP_1", "NKP_2", "NKP_3"};
    for (const QJsonValue& v : robPostingCodeList(db, items)) {
        QJsonObject row = v.toObject();
        const QString tip = row.value(QStringLiteral("TIP")).toString().trimmed();
        if (tip != u"*" && tip != u"P")
            continue;
        row.insert(QStringLiteral("TIP"), tip);
        row.insert(QStringLiteral("DATUM"), robPostingDate(row.value(QStringLiteral("DATUM")).toString()));
        for (const QString& f : figures) {
            if (row.contains(f))
                row.insert(f, robPostingFigure(row.value(f).toString()));
        }
        rows.append(row);
    }
    return rows;
}

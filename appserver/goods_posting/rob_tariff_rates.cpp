#include "appserver/goods_posting/rob_tariff_rates.h"

#include "appserver/goods_posting/rob_kontiranje_schema.h"

#include "auto_posting/engine/auto_posting_local_stock.h"
#include "goods/posting/posting_data.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"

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

#pragma once

#include "code_lists/sifarnik_list_rules.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace zuv {

class SifarnikListPage;
struct ZuvTableConfig;

// The grid of a code-list page: its columns (what each shows, how it is typed, chosen and
// checked), the keys it answers, and the saves and deletions of the rows typed in it, each through
// the server first. It reads and drives the page it belongs to through the page's interface.
class SifarnikListGrid : public QObject
{
public:
    explicit SifarnikListGrid(SifarnikListPage& page);
    ~SifarnikListGrid() override;

    // The columns the grid shows (the chart of accounts has its own).
    QList<SifarnikGridColumn> columns() const;
    // Builds the page's table anew over the rows the page shows.
    void rebuild();
    // The prices of a goods picker are asked again after a load.
    void clearPrices() { m_prices.clear(); }
    // Saves one record through the server (none: a new one) and reloads; failures become a notice.
    QCoro::Task<> save(std::optional<QVariantMap> loaded, QVariantMap values);

private:
    // The price cell of an article: asked once per code until the next load.
    struct Price
    {
        bool failed = false;
        QString text;
    };
    const Price& priceOf(const QVariantMap& row);
    void addGoodsColumns(ZuvTableConfig& config);
    QCoro::Task<std::optional<QString>> checkCell(QVariantMap row, QString key, QVariant value);
    QCoro::Task<QVariantMap> newRowValues();
    QCoro::Task<> saveRow(QVariantMap stored, QVariantMap edited);
    QCoro::Task<> deleteRow(QVariantMap row);
    QCoro::Task<> confirmAndDeleteSelected();

    SifarnikListPage& m_page;
    QHash<QString, Price> m_prices;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zuv

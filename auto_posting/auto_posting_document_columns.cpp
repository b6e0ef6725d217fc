/*
 * Describes the columns of the document list: each one names a row field by its key, and partner,
 * amount and date add functions that make the shown text or tooltip from the row's raw value when
 * it is asked for.
 */
#include "auto_posting/auto_posting_document_columns.h"

#include "auto_posting/auto_posting_rows.h"
#include "fiscal/receipts/fisk_receipt.h"

#include <QJsonValue>

namespace zuv {

ZuvTableColumn autoPostingListColumn(const char* key, const char* title, double width, bool numeric)
{
    ZuvTableColumn c;
    // Keys are plain Latin-1 names of row fields, while titles are read as UTF-8, so they may have
    // Serbian letters.
    c.key = QLatin1String(key);
    c.title = QString::fromUtf8(title);
    c.width = width;
    c.numeric = numeric;
    return c;
}

QList<ZuvTableColumn> autoPostingDocumentColumns()
{
    ZuvTableColumn partner = autoPostingListColumn("partner", "Partner", 292);
    // Falls back to the partner's text when the row has no tooltip of its own.
    partner.tooltip = [](const ZuvTableRow& row) -> std::optional<QString> {
        const QString tooltip = row.value(QStringLiteral("partner_tooltip")).toString();
        return tooltip.isEmpty() ? row.value(QStringLiteral("partner")).toString() : tooltip;
    };
    ZuvTableColumn amount = autoPostingListColumn("amount", "Iznos", 115, true);
    amount.align = Qt::AlignRight | Qt::AlignVCenter;
    amount.display = [](const ZuvTableRow& row) -> std::optional<QString> {
        return formatFiscalAmount(QJsonValue::fromVariant(row.value(QStringLiteral("amount"))));
    };
    ZuvTableColumn date = autoPostingListColumn("date", "Datum", 84);
    date.display = [](const ZuvTableRow& row) -> std::optional<QString> {
        return postingDateText(row.value(QStringLiteral("date")));
    };
    return {autoPostingListColumn("_mark", "", 40), autoPostingListColumn("document", "Dokument", 170), partner, amount,
            autoPostingListColumn("pib", "PIB[:JBKJS]", 150), date, autoPostingListColumn("origin", "Izvor", 84)};
}

} // namespace zuv

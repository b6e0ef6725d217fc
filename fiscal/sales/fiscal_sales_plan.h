#pragma once

#include "fiscal/sales/fiscal_sales_export.h"
#include "fiscal/sales/fiscal_sales_options.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zuv {

// One receipt line summed into an item or a document line.
struct FiscalSourceItem
{
    QString pfr;
    int index = 0;
};

// A summed goods item of a proposed document: the import preview's and the server's summary.
struct FiscalSalesItem
{
    QString sourceName; // as on the receipt, unit suffix included; "Promet po stopi 20%" by rate
    QString sourceCode;
    QString rate;
    QString category;
    QString quantity;  // number text
    QString gross;     // money text
    QString unitPrice; // the first line's; the gross by rate
    QList<FiscalSourceItem> sourceItems;
};

// One proposed goods document of a fiscal sales export: a wire format the server stores and the
// posting and detail dialogs read back.
struct FiscalSalesDocument
{
    QString date; // working day, yyyy-MM-dd
    QString warehouse;
    QString kind;         // invoice type and transaction type: PROMET-PRODAJA ...
    QString documentKind; // one character
    QString buyer;        // PIB or PIB:JBKJS when separated for one buyer
    ZuvJsonValue consumerPartner;
    QString vnal;
    QList<FiscalReceipt> receipts;
    QStringList cashPrefixes;
    QList<FiscalSalesItem> items;
    QString source = QStringLiteral("RIZUZ");
    FiscalSalesOptions options;
    QString id;
    QString gross;
    QString number;
    QString xmlHash;
    QString state;

    ZuvJsonMap toJson() const;
    static FiscalSalesDocument fromJson(const ZuvJsonMap& map);
};

struct FiscalPlanExclusion
{
    FiscalReceipt receipt;
    QString reason;
};

// Which goods documents an export becomes: per working day, warehouse, order kind and kind of
// receipt (per register, buyer or receipt where the options ask for it).
class FiscalSalesPlan
{
public:
    QList<FiscalSalesDocument> groups;
    QList<FiscalPlanExclusion> excluded;

    // Throws FiscalSalesFormatError with the message the import dialog shows.
    static FiscalSalesPlan build(const FiscalSalesExport& exported, const QHash<QString, QString>& warehousesByCash,
                                 const FiscalSalesOptions& options, const QString& firmPib, const std::optional<QString>& periodStart,
                                 const QHash<QString, QString>& orderKindsByCash, const std::optional<QString>& periodEnd,
                                 const QString& workYear);
};

// The document id: the first 15 hex digits of the SHA-256 of the compact JSON of
// [sorted PFR numbers, date, warehouse, kind, buyer, options], in decimal.
QString fiscalSalesDocumentId(QStringList pfrs, const QString& date, const QString& warehouse, const QString& kind,
                              const QString& buyer, const ZuvJsonMap& options);

// The document's items and gross made again from its receipts and options, as the plan makes them:
// the server recomputes an imported document so that nothing summed on a workstation is stored.
void fiscalSalesSummarise(FiscalSalesDocument& document);

// The working day of a receipt moment (yyyy-MM-ddTHH:mm:ss.000) less the day offset, on the wall
// clock with no zone: a summer-time change moves no receipt into another day.
QString fiscalSalesWorkingDay(const QString& dateTime, int offsetMinutes);

} // namespace zuv

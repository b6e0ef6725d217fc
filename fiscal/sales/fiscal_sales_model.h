#pragma once

#include "fiscal/sales/fiscal_sales_export.h"
#include "fiscal/sales/fiscal_sales_options.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <utility>

namespace zuv {

// The warehouses whose sales a cash register books: a register listed at two warehouses has two.
struct FiscalCashMapping
{
    QString cashPrefix;
    QStringList warehouses;
};

// The seven kinds of payment of a fiscal receipt, by position.
enum class FiscalPaymentKind { Other, Cash, Card, Check, WireTransfer, Voucher, MobileMoney };

// The kind a receipt payment's type names, by number or any of its names in any case.
std::optional<FiscalPaymentKind> fiscalPaymentKind(const QString& type);
// Other, Cash, Card ...: the names the payment mapping option uses.
QString fiscalPaymentKindName(FiscalPaymentKind kind);
// What the payment options dialog shows ("Platna kartica").
QString fiscalPaymentKindDisplayName(FiscalPaymentKind kind);

// Cash register identifiers kept in the warehouses' telephone field (TEL), split at ";" and ",";
// pieces that are no 8-character identifier are ignored. Identifiers in order of first appearance.
QList<FiscalCashMapping> fiscalCashMappings(const QList<QVariantMap>& warehouses);

// The NKP_ payment fields of a planned document: field name -> two-decimal total, in the order of
// the mapping. Empty unless copy_card_cheque is set; the mapping is checked even then.
ZuvJsonMap fiscalSalesPaymentValues(const FiscalSalesOptions& options, const QList<FiscalReceipt>& receipts);

// "Mleko 1l (KOM)" -> ("Mleko 1l ", "KOM"); a name without a known unit in brackets at its end
// stays whole with no unit.
std::pair<QString, QString> fiscalSalesNameUnit(const QString& name);

// "PIB" or "PIB:JBKJS" of a firm (10:) or public-sector (12:) buyer id; empty for any other buyer.
QString fiscalSalesBuyerKey(const QString& buyerId);

// The receipts of the given registers whose calendar date lies in [first, last] (yyyy-MM-dd).
QList<FiscalReceipt> fiscalSalesSelectedReceipts(const QList<FiscalReceipt>& receipts, const QSet<QString>& cashPrefixes,
                                                 const QString& first, const QString& last);

} // namespace zuv

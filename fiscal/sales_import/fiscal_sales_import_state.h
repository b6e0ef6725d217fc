#pragma once

// What the fiscal sales import dialog works on, without the screen: the loaded export, one row
// per cash register with its warehouse and order kind, the period, the receipts that take part,
// and the proposed documents with the receipts earlier imports already recorded.
//
//   FiscalSalesImportState state;
//   state.load(xml, exported, options, warehouses, orderKinds);
//   state.setWarehouse(QStringLiteral("AB12CD34"), QStringLiteral("   2"));
//   FiscalSalesPlan plan = state.buildPlan(firmPib, year);   // FiscalSalesFormatError with its text

#include "fiscal/sales/fiscal_sales_plan.h"

#include <QSet>
#include <QVariantMap>
#include <optional>

namespace zuv {

struct FiscalCashRow
{
    QString cash;
    bool enabled = false;
    QString warehouse; // SIFRA, empty for none
    QString vnal;      // empty: the options' order kind
    QString reason;
    int count = 0;     // receipts of the period
};

class FiscalSalesImportState
{
public:
    void load(QString xml, FiscalSalesExport exported, FiscalSalesOptions options, QList<QVariantMap> warehouses,
              QList<QVariantMap> orderKinds);

    const QString& xml() const { return m_xml; }
    const std::optional<FiscalSalesExport>& exported() const { return m_export; }
    const FiscalSalesOptions& options() const { return m_options; }
    FiscalSalesOptions& options() { return m_options; }
    const QList<QVariantMap>& warehouses() const { return m_warehouses; }
    QList<QVariantMap>& warehouses() { return m_warehouses; }
    const QList<QVariantMap>& orderKinds() const { return m_orderKinds; }
    QString periodStart() const { return m_periodStart; }
    QString periodEnd() const { return m_periodEnd; }

    // The receipts not yet recorded elsewhere, in file order.
    QList<FiscalReceipt> filteredSource() const;
    // Those of every register in the period.
    QList<FiscalReceipt> periodReceipts() const;
    // Those that take part: registers switched on with a warehouse, in the period, no copies or
    // training receipts.
    QList<FiscalReceipt> selectedReceipts() const;
    // The rows with the period's counts.
    QList<FiscalCashRow> cashRows() const;
    // "PIB: … · Računa za obradu: n / m · Kasa: k".
    QString summary() const;

    // A new warehouse switches the register on, none switches it off; each clears the proposal.
    void setWarehouse(const QString& cash, const QString& warehouse);
    void setOrderKind(const QString& cash, const QString& vnal);
    void setEnabled(const QString& cash, bool enabled);
    // dd.mm.yyyy texts; the options keep the last valid period. The error text, or nothing.
    std::optional<QString> setPeriod(const QString& from, const QString& to);

    FiscalSalesPlan buildPlan(const QString& firmPib, const QString& year) const;

    const std::optional<FiscalSalesPlan>& plan() const { return m_plan; }
    void setPlan(FiscalSalesPlan plan) { m_plan = std::move(plan); }
    const QSet<QString>& seenPfr() const { return m_seenPfr; }
    void addSeen(const QString& pfr) { m_seenPfr.insert(pfr); }
    const QString& overlapRevision() const { return m_overlapRevision; }
    void setOverlapRevision(QString revision) { m_overlapRevision = std::move(revision); }
    void invalidatePlan();

    // The cash prefixes, in table order, of the rows switched on with a warehouse and at least one
    // receipt in the plan.
    QStringList registersToMap() const;
    // Whether the warehouse's TEL already assigns the register to it.
    bool warehouseListsRegister(const QString& warehouse, const QString& cash) const;
    QVariantMap* warehouseRow(const QString& code);
    QString warehouseName(const QString& code) const;
    // The stored code of the warehouse the text names, its blanks aside.
    std::optional<QString> warehouseCode(const QString& text) const;
    QString orderKindName(const QString& code) const;
    bool orderKindAllowed(const QString& code) const;

private:
    FiscalCashRow* row(const QString& cash);

    QString m_xml;
    std::optional<FiscalSalesExport> m_export;
    FiscalSalesOptions m_options;
    QList<QVariantMap> m_warehouses;
    QList<QVariantMap> m_orderKinds;
    QList<FiscalCashRow> m_cashes;
    QString m_periodStart;
    QString m_periodEnd;
    std::optional<FiscalSalesPlan> m_plan;
    QSet<QString> m_seenPfr;
    QString m_overlapRevision;
};

} // namespace zuv

/*
 * Holds the working state of a receipt import: the loaded export, a row of choices per cash
 * register, the period, and the plan derived from them. load fills everything and proposes a
 * warehouse per register; the setters then change one choice and drop the plan, because it depends
 * on those choices. Receipts pass through filteredSource, which removes the ones already marked as
 * seen, and then through period and register selection for counts and totals. buildPlan takes the
 * same filtered receipts and hands them, with the register choices, to FiscalSalesPlan::build.
 */
#include "fiscal/sales_import/fiscal_sales_import_state.h"

#include "fiscal/sales/fiscal_sales_model.h"
#include "platform/zuv_date_display.h"

#include <algorithm>

namespace zuv {
namespace {

// Rows may carry column names in either case, so the upper-case key is tried first and the
// lower-case one second. A column missing under both gives an empty string.
QString field(const QVariantMap& row, const char* upper)
{
    const QString key = QString::fromLatin1(upper);
    const QVariant value = row.contains(key) ? row.value(key) : row.value(key.toLower());
    return value.toString();
}

// Text that does not parse as an ISO date yields an empty string.
QString dayText(const QString& isoDate)
{
    return QDate::fromString(isoDate, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

void FiscalSalesImportState::load(QString xml, FiscalSalesExport exported, FiscalSalesOptions options,
                                  QList<QVariantMap> warehouses, QList<QVariantMap> orderKinds)
{
    m_xml = std::move(xml);
    m_options = std::move(options);
    m_warehouses = std::move(warehouses);
    m_orderKinds = std::move(orderKinds);
    m_cashes.clear();
    // Clears the seen receipt numbers too, so receipts of the new export are not filtered by a
    // check made on the previous one.
    invalidatePlan();
    QStringList dates;
    for (const FiscalReceipt& r : exported.invoices)
        dates.append(r.date);
    // Sorting as text gives chronological order because ISO dates put the year first; the first
    // and last entries then bound what setPeriod accepts.
    std::sort(dates.begin(), dates.end());
    m_periodStart = dates.isEmpty() ? QString() : dates.first();
    m_periodEnd = dates.isEmpty() ? QString() : dates.last();
    if (!dates.isEmpty()) {
        m_options.set(QStringLiteral("receipt_period"), true);
        m_options.set(QStringLiteral("from"), m_periodStart);
        m_options.set(QStringLiteral("to"), m_periodEnd);
    }
    // Maps each register prefix to the warehouses that list it, and the size of that list decides
    // the proposal below.
    QHash<QString, QStringList> listed;
    for (const FiscalCashMapping& m : fiscalCashMappings(m_warehouses))
        listed.insert(m.cashPrefix, m.warehouses);
    QStringList seen;
    for (const FiscalReceipt& r : exported.invoices) {
        // One row per register, in order of first appearance in the export.
        if (seen.contains(r.cashPrefix))
            continue;
        seen.append(r.cashPrefix);
        const QStringList at = listed.value(r.cashPrefix);
        FiscalCashRow row;
        row.cash = r.cashPrefix;
        // Only an unambiguous match is preselected. With one listed warehouse the row is enabled
        // and filled; with none it stays disabled without a reason; with two it stays disabled and
        // asks the user to choose.
        row.enabled = at.size() == 1;
        row.warehouse = at.size() == 1 ? at.first() : QString();
        row.vnal = m_options.text(QStringLiteral("vnal"));
        row.reason = at.size() > 1 ? QStringLiteral("Više magacina — izaberite") : QString();
        m_cashes.append(row);
    }
    // Moved last because the loops above still read exported.invoices.
    m_export = std::move(exported);
}

QList<FiscalReceipt> FiscalSalesImportState::filteredSource() const
{
    if (!m_export)
        return {};
    if (m_seenPfr.isEmpty())
        return m_export->invoices;
    QList<FiscalReceipt> kept;
    for (const FiscalReceipt& r : m_export->invoices)
        if (!m_seenPfr.contains(r.pfr))
            kept.append(r);
    return kept;
}

// Passes every register, enabled or not, so that cashRows can show a count for registers the user
// has switched off.
QList<FiscalReceipt> FiscalSalesImportState::periodReceipts() const
{
    QSet<QString> all;
    for (const FiscalCashRow& c : m_cashes)
        all.insert(c.cash);
    return fiscalSalesSelectedReceipts(filteredSource(), all, m_options.text(QStringLiteral("from")),
                                       m_options.text(QStringLiteral("to")));
}

// Narrower than periodReceipts: a register needs to be enabled and have a warehouse, and receipts
// of type KOPIJA or OBUKA are left out. The count in a cash row can therefore exceed what that
// register adds to the summary.
QList<FiscalReceipt> FiscalSalesImportState::selectedReceipts() const
{
    QSet<QString> chosen;
    for (const FiscalCashRow& c : m_cashes)
        if (c.enabled && !c.warehouse.isEmpty())
            chosen.insert(c.cash);
    QList<FiscalReceipt> selected;
    for (const FiscalReceipt& r : fiscalSalesSelectedReceipts(filteredSource(), chosen, m_options.text(QStringLiteral("from")),
                                                              m_options.text(QStringLiteral("to"))))
        if (r.invoiceType != u"KOPIJA" && r.invoiceType != u"OBUKA")
            selected.append(r);
    return selected;
}

QList<FiscalCashRow> FiscalSalesImportState::cashRows() const
{
    QHash<QString, int> counts;
    for (const FiscalReceipt& r : periodReceipts())
        ++counts[r.cashPrefix];
    // Counts go into a copy, so m_cashes keeps only the choices and the count follows the current
    // period and filter on each call.
    QList<FiscalCashRow> rows = m_cashes;
    for (FiscalCashRow& row : rows)
        row.count = counts.value(row.cash);
    return rows;
}

QString FiscalSalesImportState::summary() const
{
    if (!m_export)
        return {};
    QStringList tins;
    for (const FiscalReceipt& r : m_export->invoices)
        if (!tins.contains(r.tin))
            tins.append(r.tin);
    // The second number is the whole export, including entries that ended up as issues, regardless
    // of period or register choices.
    return QStringLiteral("PIB: %1 · Računa za obradu: %2 / %3 · Kasa: %4")
        .arg(tins.join(QStringLiteral(", ")))
        .arg(selectedReceipts().size())
        .arg(m_export->invoices.size() + m_export->issues.size())
        .arg(m_cashes.size());
}

// The pointer refers into m_cashes and must not be kept across load, which clears that list. An
// unknown register gives nullptr, which the setters treat as nothing to do.
FiscalCashRow* FiscalSalesImportState::row(const QString& cash)
{
    for (FiscalCashRow& c : m_cashes)
        if (c.cash == cash)
            return &c;
    return nullptr;
}

void FiscalSalesImportState::setWarehouse(const QString& cash, const QString& warehouse)
{
    FiscalCashRow* r = row(cash);
    if (!r)
        return;
    // Enabling follows the warehouse only when it really changes. A disabled row on "01" stays
    // disabled if "01" is set again, becomes enabled with "02", and is disabled by an empty value.
    // The comparison has to come before the assignment.
    if (r->warehouse != warehouse)
        r->enabled = !warehouse.isEmpty();
    r->warehouse = warehouse;
    // "Više magacina — izaberite" is answered once one is chosen.
    if (!warehouse.isEmpty())
        r->reason.clear();
    invalidatePlan();
}

void FiscalSalesImportState::setOrderKind(const QString& cash, const QString& vnal)
{
    if (FiscalCashRow* r = row(cash)) {
        r->vnal = vnal;
        invalidatePlan();
    }
}

void FiscalSalesImportState::setEnabled(const QString& cash, bool enabled)
{
    if (FiscalCashRow* r = row(cash)) {
        r->enabled = enabled;
        invalidatePlan();
    }
}

std::optional<QString> FiscalSalesImportState::setPeriod(const QString& from, const QString& to)
{
    // Runs before validation, so even a rejected period discards the plan, while the stored from
    // and to stay as they were.
    invalidatePlan();
    const std::optional<QDate> first = zuvParseDateOnly(from);
    const std::optional<QDate> last = zuvParseDateOnly(to);
    if (!first || !last)
        return QStringLiteral("Unesite oba datuma perioda (dd.mm.gggg).");
    const QString a = first->toString(Qt::ISODate);
    const QString b = last->toString(Qt::ISODate);
    // Compared in ISO form, where text order equals date order: "2024-01-31" sorts before
    // "2024-02-01", but "31.01.2024" would sort after "01.02.2024". If the export had no receipts,
    // both bounds are empty and any period is refused.
    if (a < m_periodStart || b > m_periodEnd || a > b)
        return QStringLiteral("Period mora biti unutar %1 – %2, a Od ne sme biti posle Do.").arg(dayText(m_periodStart), dayText(m_periodEnd));
    m_options.set(QStringLiteral("from"), a);
    m_options.set(QStringLiteral("to"), b);
    return std::nullopt;
}

bool FiscalSalesImportState::orderKindAllowed(const QString& code) const
{
    // A blank code is refused up front; otherwise it would match an order kind row whose VNAL is
    // blank.
    if (code.trimmed().isEmpty())
        return false;
    return std::any_of(m_orderKinds.begin(), m_orderKinds.end(),
                       [&](const QVariantMap& k) { return field(k, "VNAL").trimmed() == code.trimmed(); });
}

QString FiscalSalesImportState::orderKindName(const QString& code) const
{
    for (const QVariantMap& k : m_orderKinds)
        if (field(k, "VNAL").trimmed() == code.trimmed())
            return field(k, "NAZIV");
    return {};
}

// Matches the code exactly, without trimming, and returns a pointer into m_warehouses through
// which the caller can modify the row.
QVariantMap* FiscalSalesImportState::warehouseRow(const QString& code)
{
    for (QVariantMap& w : m_warehouses)
        if (field(w, "SIFRA") == code)
            return &w;
    return nullptr;
}

// Turns typed text into the code as stored, ignoring surrounding spaces. The stored form, padding
// included, is what warehouseRow and warehouseName need, since they compare exactly.
std::optional<QString> FiscalSalesImportState::warehouseCode(const QString& text) const
{
    for (const QVariantMap& w : m_warehouses)
        if (field(w, "SIFRA").trimmed() == text.trimmed())
            return field(w, "SIFRA");
    return std::nullopt;
}

QString FiscalSalesImportState::warehouseName(const QString& code) const
{
    for (const QVariantMap& w : m_warehouses)
        if (field(w, "SIFRA") == code)
            return field(w, "NAZIV");
    return {};
}

// Returns the plan without storing it, and throws FiscalSalesFormatError if an active register has
// no permitted order kind.
FiscalSalesPlan FiscalSalesImportState::buildPlan(const QString& firmPib, const QString& year) const
{
    QHash<QString, QString> warehouses;
    QHash<QString, QString> kinds;
    for (const FiscalCashRow& c : m_cashes) {
        if (c.enabled && !c.warehouse.isEmpty()) {
            // The register's own kind wins over the general option; the fallback is resolved here
            // only for the check.
            const QString kind = c.vnal.isEmpty() ? m_options.text(QStringLiteral("vnal")) : c.vnal;
            if (!orderKindAllowed(kind))
                throw FiscalSalesFormatError(QStringLiteral("Izaberite dozvoljenu robnu vrstu naloga za kasu ") + c.cash + u'.');
        }
        // Switched-off registers are still passed, with an empty warehouse, so the plan knows
        // about them.
        warehouses.insert(c.cash, c.enabled ? c.warehouse : QString());
        if (!c.vnal.isEmpty())
            kinds.insert(c.cash, c.vnal);
    }
    FiscalSalesExport source;
    source.invoices = filteredSource();
    if (m_export)
        source.xmlHash = m_export->xmlHash;
    // An empty bound is passed as nullopt rather than as an empty date string.
    const QString from = m_options.text(QStringLiteral("from"));
    const QString to = m_options.text(QStringLiteral("to"));
    return FiscalSalesPlan::build(source, warehouses, m_options, firmPib, from.isEmpty() ? std::nullopt : std::optional<QString>(from),
                                  kinds, to.isEmpty() ? std::nullopt : std::optional<QString>(to), year);
}

// Once the seen numbers are gone, filteredSource returns the full export again, so the overlap
// check has to be repeated before the next plan.
void FiscalSalesImportState::invalidatePlan()
{
    m_plan.reset();
    m_seenPfr.clear();
    m_overlapRevision.clear();
}

// Lists registers that are active and also have receipts in the current plan; without a plan the
// result is empty.
QStringList FiscalSalesImportState::registersToMap() const
{
    QSet<QString> planned;
    if (m_plan)
        for (const FiscalSalesDocument& d : m_plan->groups)
            for (const FiscalReceipt& r : d.receipts)
                planned.insert(r.cashPrefix);
    QStringList cashes;
    for (const FiscalCashRow& c : m_cashes)
        if (c.enabled && !c.warehouse.isEmpty() && planned.contains(c.cash))
            cashes.append(c.cash);
    return cashes;
}

bool FiscalSalesImportState::warehouseListsRegister(const QString& warehouse, const QString& cash) const
{
    for (const QVariantMap& w : m_warehouses) {
        if (field(w, "SIFRA") != warehouse)
            continue;
        // Mapping a single row at a time ties the prefix to this warehouse, and the search
        // continues if another row has the same code.
        for (const FiscalCashMapping& m : fiscalCashMappings({w}))
            if (m.cashPrefix == cash)
                return true;
    }
    return false;
}

} // namespace zuv

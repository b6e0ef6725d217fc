/*
 * Builds the caption and the request date for the goods reports, and fills in the running balances
 * of stock card rows. robReportContextOf narrows the warehouses and reads the typed dates, then
 * hands both to robReportContext for the wording. Nothing here keeps state between calls.
 */
#include "goods/reports/rob_report_context.h"

#include "platform/zuv_date_display.h"

#include <QStringList>

namespace zuv {

namespace {

QString two(int n)
{
    // Pads on the left and never cuts: 3 gives "03", 12 stays "12".
    return QString::number(n).rightJustified(2, u'0');
}

QString shownDate(const QDate& date)
{
    return two(date.day()) + u'.' + two(date.month()) + u'.' + QString::number(date.year());
}

} // namespace

QString robReportContext(const QDate& start, const QDate& end, const QList<RobMagacin>& warehouses, bool all)
{
    QString part = QStringLiteral("svi magacini");
    if (!all) {
        QStringList texts;
        for (const RobMagacin& m : warehouses)
            texts << m.displayText();
        part = texts.join(QStringLiteral(", "));
    }
    return QStringLiteral("Period: ") + shownDate(start) + QStringLiteral(" — ") + shownDate(end) + QStringLiteral("  |  Magacin: ")
           + part;
}

QString robReportContextOf(const QList<RobMagacin>& offered, const QString& chosen, const QString& fromText, const QString& toText)
{
    // A code that matches no offered warehouse leaves this list empty, and the caption then ends
    // right after "Magacin: ".
    QList<RobMagacin> listed;
    for (const RobMagacin& m : offered)
        if (chosen.isEmpty() || m.sifra == chosen)
            listed << m;
    const std::optional<QDate> from = zuvParseDateOnly(fromText.trimmed());
    const std::optional<QDate> to = zuvParseDateOnly(toText.trimmed());
    return from && to ? robReportContext(*from, *to, listed, chosen.isEmpty()) : QString();
}

QString robIsoDate(const QDate& date)
{
    return QString::number(date.year()) + u'-' + two(date.month()) + u'-' + two(date.day());
}

QList<RobKarticaRow> robApplyRunningBalances(QList<RobKarticaRow> rows)
{
    ZuvNumber quantity = ZuvNumber::fromInt(0);
    ZuvNumber value = ZuvNumber::fromInt(0);
    for (RobKarticaRow& row : rows) {
        // The row's own movement counts before its balance is stored: 10 in, then 4 out, gives 10
        // and 6.
        quantity = quantity + (row.ulaz - row.izlaz);
        value = value + (row.duguje - row.potrazuje);
        row.stanje = quantity;
        row.saldo = value;
    }
    return rows;
}

} // namespace zuv

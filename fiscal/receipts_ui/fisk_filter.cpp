/*
 * Turns typed filter text into comparable values and picks the receipts that match. A date is
 * first brought to dd.mm.yyyy and then to yyyymmdd, whose text order is also its date order.
 * apply() converts the filter once and keeps the rows that meet every condition set. A part that
 * converts to nothing restricts nothing, so a caller that wants to refuse a bad date has to check
 * it with fiskDateToYmd beforehand.
 */
#include "fiscal/receipts_ui/fisk_filter.h"

#include <QRegularExpression>

namespace zuv {

namespace {

QString digitsOnly(QString text)
{
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]"));
    return text.remove(nonDigits);
}

} // namespace

QString fiskNormalizeSerbianDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // The closing dot is optional and the separators may differ, as in "5/3-26.".
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})[\\.\\-/](\\d{1,2})[\\.\\-/](\\d{2,4})\\.?$"));
    const auto m = pattern.match(t);
    if (!m.hasMatch())
        return t;
    const int day = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    int year = m.captured(3).toInt();
    // A two-digit year belongs to this century: 26 becomes 2026 and 99 becomes 2099. A three-digit
    // year passes the pattern but fails the range check below, so the text comes back as typed.
    if (year < 100)
        year += 2000;
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1900)
        return t;
    return QStringLiteral("%1.%2.%3").arg(day, 2, 10, QChar(u'0')).arg(month, 2, 10, QChar(u'0')).arg(year);
}

QString fiskDateToYmd(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression eight(QStringLiteral("^\\d{8}$"));
    if (eight.match(t).hasMatch())
        return t;
    static const QRegularExpression shown(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\.?$"));
    const auto m = shown.match(fiskNormalizeSerbianDate(t));
    // A month or day out of range is no date (13.13.2026 would otherwise bound the period).
    if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(1).toInt() > 31 || m.captured(2).toInt() < 1
        || m.captured(2).toInt() > 12)
        return {};
    // Year first and both other parts padded: "5.3.2026" gives "20260305".
    return m.captured(3) + QStringLiteral("%1%2").arg(m.captured(2).toInt(), 2, 10, QChar(u'0')).arg(m.captured(1).toInt(), 2, 10, QChar(u'0'));
}

bool FiskFilter::isEmpty() const
{
    // Looks at the typed text and not at what it converts to: a PIB part of "abc" makes the filter
    // set although it holds no digits to match.
    return dateFrom.trimmed().isEmpty() && dateTo.trimmed().isEmpty() && pibPart.trimmed().isEmpty() && namePart.trimmed().isEmpty();
}

FiskFilter FiskFilter::normalized() const
{
    return {fiskNormalizeSerbianDate(dateFrom), fiskNormalizeSerbianDate(dateTo), pibPart.trimmed(), namePart.trimmed()};
}

QString FiskFilter::displayText() const
{
    if (isEmpty())
        return QStringLiteral("Filter: nije postavljen");
    QStringList parts;
    const QString from = dateFrom.trimmed();
    const QString to = dateTo.trimmed();
    if (!from.isEmpty() || !to.isEmpty())
        parts.append(QStringLiteral("Period: ") + (from.isEmpty() ? QStringLiteral("...") : from) + QStringLiteral(" - ")
                     + (to.isEmpty() ? QStringLiteral("...") : to));
    if (!pibPart.trimmed().isEmpty())
        parts.append(QStringLiteral("PIB: ") + pibPart.trimmed());
    if (!namePart.trimmed().isEmpty())
        parts.append(QStringLiteral("Naziv: ") + namePart.trimmed());
    return QStringLiteral("Filter: ") + parts.join(QStringLiteral(" | "));
}

QList<FiskReceipt> FiskFilter::apply(const QList<FiskReceipt>& rows) const
{
    const FiskFilter f = normalized();
    if (f.isEmpty())
        return rows;
    const QString from = fiskDateToYmd(f.dateFrom);
    const QString to = fiskDateToYmd(f.dateTo);
    const QString pib = digitsOnly(f.pibPart);
    const QString name = f.namePart.toLower();
    QList<FiskReceipt> out;
    for (const FiskReceipt& r : rows) {
        // Bounds are inclusive and compared as text, which relies on the receipt's date being
        // yyyymmdd. A receipt without a date drops out as soon as either bound is set.
        const QString datum = r.datum().trimmed();
        if (!from.isEmpty() && (datum.isEmpty() || datum < from))
            continue;
        if (!to.isEmpty() && (datum.isEmpty() || datum > to))
            continue;
        // Both sides are reduced to digits, so "10 12-3" is searched as "10123" and found inside
        // "101012345".
        if (!pib.isEmpty() && !digitsOnly(r.fpib()).contains(pib))
            continue;
        if (!name.isEmpty() && !r.fnaziv().toLower().contains(name))
            continue;
        out.append(r);
    }
    return out;
}

} // namespace zuv

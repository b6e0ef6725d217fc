/*
 * Works out years, order ranges, error texts and deletion plans from the values passed in, without
 * asking a server or touching a database. Years travel as text and are read in two ways:
 * validBusinessYear() takes exactly four digits, while yearValue() accepts whatever trims to a
 * whole number and serves for comparing. The functions that look for a problem return nullopt when
 * there is none. For a failed copy, copyRefusalOf() sorts the exception into a kind that
 * copyRefusalHeadline() puts into words, and copyRefusalText() tidies the list of tables. For a
 * deletion, withDeleteChoice() keeps the ticks consistent and databaseDeletePlan() turns them into
 * requests.
 */
#include "admin/databases/selected_business_year.h"

#include "app/server/http_client.h"
#include "platform/server_reason.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace zuv::admin {

namespace {

bool digitsOnly(const QString& s)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(s).hasMatch();
}

// Keeps the last character, so "000" becomes "0" and not an empty string, whose length would spoil
// the comparison in openingBalanceRangeProblem().
QString withoutLeadingZeros(QString s)
{
    while (s.size() > 1 && s.startsWith(u'0'))
        s.remove(0, 1);
    return s;
}

// Returns nullopt for text that is no whole number, so callers pass over such entries instead of
// counting them as year 0.
std::optional<int> yearValue(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

bool validBusinessYear(const QString& year)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}$"));
    return pattern.match(year).hasMatch();
}

std::optional<QString> selectedBusinessYearProblem(const QString& year, const QStringList& existing)
{
    // The form is checked first, so the second message always names a proper year.
    if (!validBusinessYear(year))
        return QStringLiteral("Izaberite poslovnu godinu pre otvaranja baze.");
    if (existing.contains(year))
        return QStringLiteral("Baza za izabranu poslovnu godinu ") + year + QStringLiteral(" već postoji na ovom serveru. Nova baza nije otvorena.");
    return std::nullopt;
}

// Gives the first free year from the wanted one upwards: 2025 with 2025 and 2026 taken gives 2027.
// Text that is no year comes back unchanged, and an empty string means that nothing is free up to
// 9999.
QString proposedBusinessYear(const QString& year, const QStringList& existing)
{
    if (!validBusinessYear(year))
        return year;
    for (int y = year.toInt(); y <= 9999; ++y) {
        if (!existing.contains(QString::number(y)))
            return QString::number(y);
    }
    return {};
}

// Finds the nearest earlier year, not just the one before: 2026 with 2022, 2024 and 2027 gives
// 2024. The list may be in any order, and entries that are no numbers are skipped.
std::optional<QString> previousBusinessYear(const QString& year, const QStringList& existing)
{
    if (!validBusinessYear(year))
        return std::nullopt;
    std::optional<int> best;
    for (const QString& e : existing) {
        const std::optional<int> v = yearValue(e);
        if (v && *v < year.toInt() && (!best || *v > *best))
            best = v;
    }
    return best ? std::optional<QString>(QString::number(*best)) : std::nullopt;
}

// Prefers the latest year that is not after the current one, else the earliest of all. With 2027
// as the current year, 2024, 2026 and 2028 give 2026, while 2028 and 2030 give 2028.
QString initialBusinessYear(const QStringList& years, int currentYear)
{
    QList<int> values;
    for (const QString& y : years) {
        if (const std::optional<int> v = yearValue(y))
            values.append(*v);
    }
    if (values.isEmpty())
        return {};
    // Both steps below need ascending order: the loop keeps the last year that fits, and first()
    // must be the earliest.
    std::sort(values.begin(), values.end());
    std::optional<int> upToNow;
    for (int v : values) {
        if (v <= currentYear)
            upToNow = v;
    }
    return QString::number(upToNow.value_or(values.first()));
}

// Accepts years sent as numbers or as text. Anything else leaves the text empty and fails the
// check, and a value that is no array gives an empty list. Order and duplicates stay as received.
QStringList businessYearsOfReply(const QJsonValue& years)
{
    QStringList list;
    for (const QJsonValue& v : years.toArray()) {
        QString text;
        if (v.isDouble())
            text = QString::number(v.toDouble(), 'f', 0);
        else if (v.isString())
            text = v.toString().trimmed();
        if (validBusinessYear(text))
            list.append(text);
    }
    return list;
}

QStringList openingBalanceTargetYears(const QStringList& years, const QString& sourceYear)
{
    const std::optional<int> source = yearValue(sourceYear);
    QList<int> later;
    for (const QString& y : years) {
        const std::optional<int> v = yearValue(y);
        // Without a readable source year nothing counts as later, so the list stays empty.
        if (v && source && *v > *source)
            later.append(*v);
    }
    std::sort(later.begin(), later.end());
    QStringList list;
    for (int v : later)
        list.append(QString::number(v));
    return list;
}

// Returns the year to carry over from and the year to open. If the next year exists, the selected
// one is the source: 2025 with 2026 present gives 2025 and 2026. Otherwise the selected year is
// the target and the nearest earlier one the source: 2026 with only 2024 and 2026 gives 2024 and
// 2026.
std::optional<std::pair<QString, QString>> openingBalanceYears(const QString& selected, const QStringList& years)
{
    const std::optional<int> source = yearValue(selected.trimmed());
    if (!source)
        return std::nullopt;
    const QString next = QString::number(*source + 1);
    if (years.contains(next))
        return std::make_pair(selected.trimmed(), next);
    // From here on the selected year would be the target, so it must exist itself.
    if (!years.contains(selected.trimmed()))
        return std::nullopt;
    if (const std::optional<QString> previous = previousBusinessYear(selected.trimmed(), years))
        return std::make_pair(*previous, selected.trimmed());
    return std::nullopt;
}

QString openingBalanceOrderKind(const QList<std::pair<QString, QString>>& kinds, const QString& preferred)
{
    for (const auto& [code, name] : kinds) {
        // Spaces are ignored in the comparison, but the code is returned as stored, so it still
        // matches the firm's own records.
        if (code.trimmed() == preferred.trimmed())
            return code;
    }
    // Firms number their kinds; the opening balance's is known by its name, with or without the
    // diacritic.
    for (const auto& [code, name] : kinds) {
        const QString named = name.simplified().toLower();
        if (named == u"početno stanje" || named == u"pocetno stanje")
            return code;
    }
    return kinds.isEmpty() ? QString() : kinds.first().first;
}

// An empty limit leaves that side open, so there is nothing to compare.
std::optional<QString> openingBalanceRangeProblem(const QString& from, const QString& to)
{
    const QString a = from.trimmed(), b = to.trimmed();
    if (a.isEmpty() || b.isEmpty())
        return std::nullopt;
    int order = 0;
    if (digitsOnly(a) && digitsOnly(b)) {
        const QString x = withoutLeadingZeros(a), y = withoutLeadingZeros(b);
        // Without leading zeros the longer number is the greater one, and equal lengths compare as
        // text. "0010" and "9" become "10" and "9", so the range is refused although "0010" sorts
        // first as text. No conversion to int is made, so long numbers cannot overflow.
        order = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : QString::compare(x, y);
    } else {
        order = QString::compare(a, b);
    }
    if (order > 0)
        return QStringLiteral("Pocetak opsega je veci od kraja.");
    return std::nullopt;
}

QString copyRefusalText(const QString& received)
{
    QString text = received;
    const QString lower = text.toLower();
    // The first phrase of this list that occurs in the text decides where to cut, and what follows
    // it is taken as the list of tables.
    for (const char* phrase : {"nisu prazne:", "ne postoje tabele:", "struktura tabela se razlikuje između godina:"}) {
        const QString p = QString::fromUtf8(phrase);
        const qsizetype at = lower.indexOf(p);
        if (at >= 0) {
            text = text.mid(at + p.size()).trimmed();
            break;
        }
    }
    QStringList pieces;
    for (const QString& piece : text.split(u',')) {
        if (!piece.trimmed().isEmpty())
            pieces.append(piece.trimmed());
    }
    // With no names left there is nothing to arrange, so the text is returned as it stands after
    // the cut.
    if (pieces.isEmpty())
        return text;
    QStringList lines;
    // Puts six names on a line, so seven names give one line of six and one of one.
    for (qsizetype i = 0; i < pieces.size(); i += 6)
        lines.append(pieces.mid(i, 6).join(QStringLiteral(", ")));
    return lines.join(u'\n');
}

// The exception is thrown again because its type can only be examined in a catch. The pointer must
// hold one: rethrowing a null exception_ptr is undefined. An HttpError is judged by its kind alone
// and does not reach the reason checks.
CopyRefusal copyRefusalOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const server::HttpError& e) {
        return e.kind() == server::HttpError::Kind::Timeout ? CopyRefusal::TimedOut : CopyRefusal::Other;
    } catch (const AppError& e) {
        if (e.hasReason(kReasonYearNotEmpty))
            return CopyRefusal::YearNotEmpty;
        if (e.hasReason(kReasonYearTablesMissing))
            return CopyRefusal::TablesMissing;
        if (e.hasReason(kReasonYearTablesDiffer))
            return CopyRefusal::TablesDiffer;
    } catch (...) {
        // a failure of any other kind is a refusal of no known reason (Other, below)
    }
    return CopyRefusal::Other;
}

QString copyRefusalHeadline(CopyRefusal refusal, const QString& year)
{
    const QString shown = year.isEmpty() ? QStringLiteral("####") : year;
    // Has no default branch, so a compiler can warn when a new kind is added without a text.
    switch (refusal) {
    case CopyRefusal::YearNotEmpty:
        return QStringLiteral("Poslovna godina ") + shown + QStringLiteral(" sadrzi podatke");
    case CopyRefusal::TablesMissing:
        return QStringLiteral("Poslovnoj godini ") + shown + QStringLiteral(" nedostaju tabele");
    case CopyRefusal::TablesDiffer:
        return QStringLiteral("Struktura tabela se razlikuje između godina");
    case CopyRefusal::TimedOut:
        return QStringLiteral("Server nije odgovorio na vreme");
    case CopyRefusal::Other:
        break;
    }
    return QStringLiteral("Kopiranje nije uspelo");
}

QString databaseErrorText(const QString& text)
{
    QString t = text.trimmed();
    // Removes the ten characters of the prefix once: "Exception: Baza" becomes "Baza".
    if (t.startsWith(QStringLiteral("Exception:")))
        t = t.mid(10).trimmed();
    return t;
}

// Works on a copy and returns it. Turning on the whole year clears all other ticks, and turning on
// all data clears the parts but keeps the whole-year tick. Turning a choice off changes only that
// choice.
DatabaseDeleteChoices withDeleteChoice(DatabaseDeleteChoices c, DatabaseDeleteChoice which, bool on)
{
    switch (which) {
    case DatabaseDeleteChoice::WholeYear:
        if (on)
            c = DatabaseDeleteChoices{};
        c.wholeYear = on;
        break;
    case DatabaseDeleteChoice::AllData:
        if (on) {
            // Saved first because the reset on the next line clears it along with the rest.
            const bool whole = c.wholeYear;
            c = DatabaseDeleteChoices{};
            c.wholeYear = whole;
        }
        c.allData = on;
        break;
    case DatabaseDeleteChoice::Financial: c.financial = on; break;
    case DatabaseDeleteChoice::Goods: c.goods = on; break;
    case DatabaseDeleteChoice::PcCash: c.pcCash = on; break;
    case DatabaseDeleteChoice::Erac: c.erac = on; break;
    case DatabaseDeleteChoice::Zeva: c.zeva = on; break;
    case DatabaseDeleteChoice::Fisk: c.fisk = on; break;
    case DatabaseDeleteChoice::Dictionaries: c.dictionaries = on; break;
    }
    return c;
}

DatabaseDeletePlan databaseDeletePlan(const DatabaseDeleteChoices& c, bool hasYearDatabase)
{
    DatabaseDeletePlan plan;
    const std::pair<bool, const char*> labels[] = {
        {c.wholeYear, "Brisanje poslovne godine"}, {c.allData, "Svi podaci iz poslovne godine"}, {c.financial, "Finansijsko"},
        {c.goods, "Robno"}, {c.pcCash, "PC kasa"}, {c.erac, "eRačuni"}, {c.zeva, "eOtpremnice"}, {c.fisk, "Fiskalni računi"},
        {c.dictionaries, "Šifarnici"},
    };
    for (const auto& [on, label] : labels) {
        if (on)
            plan.labels.append(QString::fromUtf8(label));
    }
    plan.warning = c.wholeYear ? QStringLiteral("Kompletna baza poslovne godine biće trajno obrisana sa WEB servera.")
                               : QStringLiteral("Izabrani podaci biće trajno obrisani. Struktura baze i tabela ostaje sačuvana.");
    // Fiscal receipts are not part of this condition: chosen alone, they lead only to the web data
    // request below.
    if (hasYearDatabase
        && (c.wholeYear || c.allData || c.financial || c.goods || c.pcCash || c.dictionaries || c.erac || c.zeva)) {
        server::BusinessYearDeletion y;
        y.deleteBusinessYear = c.wholeYear;
        y.allData = c.allData;
        y.financial = c.financial;
        y.goods = c.goods;
        y.pcCash = c.pcCash;
        y.erac = c.erac;
        y.zeva = c.zeva;
        y.dictionaries = c.dictionaries;
        plan.yearData = y;
    }
    // Deleting the whole year sends no separate web data request. Otherwise "all data" stands for
    // all three web parts: with a year database both requests are made, while goods alone give
    // only the first.
    if (!c.wholeYear) {
        server::FirmWebDataDeletion w;
        w.erac = c.allData || c.erac;
        w.zeva = c.allData || c.zeva;
        w.fisk = c.allData || c.fisk;
        w.clearYearDatabase = !hasYearDatabase && c.allData;
        if (!hasYearDatabase || w.erac || w.zeva || w.fisk)
            plan.webData = w;
    }
    return plan;
}

} // namespace zuv::admin

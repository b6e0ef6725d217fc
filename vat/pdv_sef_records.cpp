/*
 * Turns saved SEF records, held as ordered JSON, into the ids, labels, dates and rows that the VAT
 * screens show, and picks the preliminary return to preselect. The functions for status, date,
 * type and administration note take a pointer that may be null, bring the value to one plain text
 * through pdvValueText, and match that text against fixed names or codes. pdvFlatten and
 * pdvSavedPositionRows instead walk a whole document and build row maps, whose keys FIELD, VALUE,
 * POS and the amount columns callers look up by name. Stored preferences are touched only by
 * PdvPreliminaryBinding and pdvPreliminaryTabVisible.
 */
#include "vat/pdv_sef_records.h"

#include "ui/desktop/zuv_preferences.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace zuv {

namespace {

// Text leaves without its JSON quotes, so the text "99" and the number 99 give the same id.
QString valueText(const ZuvJsonValue& value)
{
    if (value.isText())
        return value.text();
    if (value.isNull())
        return QString();
    return QString::fromUtf8(zuvCompactJson(value));
}

// Only ASCII 0 to 9 pass, and empty text is refused. restore() filters with this before sorting,
// because greater() takes a longer text for a larger number.
bool digitsOnly(const QString& id)
{
    return !id.isEmpty() && std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Numeric order of digit texts of any length.
bool greater(const QString& a, const QString& b)
{
    // Leading zeros are dropped, down to one digit, so that length can stand for size: "0100"
    // against "99" becomes three digits against two. Characters are compared only at equal length,
    // and no number type is involved, so a very long id cannot overflow.
    QString x = a, y = b;
    while (x.size() > 1 && x.startsWith(u'0'))
        x.remove(0, 1);
    while (y.size() > 1 && y.startsWith(u'0'))
        y.remove(0, 1);
    return x.size() != y.size() ? x.size() > y.size() : x > y;
}

} // namespace

QString pdvRecordId(const QString& kind, const ZuvJsonMap& row)
{
    const QString field = kind == QLatin1String("PE")   ? QStringLiteral("IndividualVatId")
                          : kind == QLatin1String("ZE") ? QStringLiteral("GroupVatId")
                                                        : QStringLiteral("Id");
    // The first key that matches decides, even when its value is null, which gives "".
    for (const ZuvJsonMapEntry& entry : row.entries())
        if (entry.key.compare(field, Qt::CaseInsensitive) == 0)
            return valueText(entry.value).trimmed();
    return QString();
}

// Names and numbers are first brought to one two-digit code, then the code and the kind choose the
// word. An unknown status comes back as it was given, not as its padded code: "3" becomes "03",
// matches nothing and returns "3".
QString pdvSefStatus(const QString& status, const QString& kind)
{
    QString code = status;
    if (status == QLatin1String("Draft") || status == QLatin1String("New"))
        code = QStringLiteral("00");
    else if (status == QLatin1String("Recorded"))
        code = QStringLiteral("10");
    else if (status == QLatin1String("Replaced") || status == QLatin1String("Corrected"))
        code = QStringLiteral("20");
    else if (status == QLatin1String("Cancelled"))
        code = QStringLiteral("30");
    else
        code = status.rightJustified(2, u'0');
    // ZE and EPP share their words for codes 10 and 30. Code 20 asks for the kind again because
    // the two part there: Zamenjena for ZE, Korigovana for EPP.
    const bool record = kind == QLatin1String("ZE") || kind == QLatin1String("EPP");
    if (code == u"00")
        return QStringLiteral("Nacrt");
    if (code == u"10")
        return record ? QStringLiteral("Važeća") : QStringLiteral("Snimljen");
    if (code == u"20")
        return kind == QLatin1String("ZE") ? QStringLiteral("Zamenjena")
               : kind == QLatin1String("EPP") ? QStringLiteral("Korigovana")
                                              : QStringLiteral("Zamenjen");
    if (code == u"30")
        return record ? QStringLiteral("Poništena") : QStringLiteral("Poništen");
    return status;
}

// The digest is taken over the compact JSON text, so any difference in that text names another
// preference. remember and restore find the same entry only when given the same scope.
QString PdvPreliminaryBinding::preferenceKey(const ZuvJsonMap& scopeWithService)
{
    return QStringLiteral("pdv.preliminary.")
           + QString::fromLatin1(QCryptographicHash::hash(zuvCompactJson(scopeWithService), QCryptographicHash::Sha256).toHex());
}

std::optional<QString> PdvPreliminaryBinding::restore(const ZuvJsonMap& scopeWithService, const QStringList& listedIds)
{
    // Ids that are not all digits, and repeats, are dropped before anything is chosen, so even a
    // remembered id must be all digits to be restored. From 9, 17, x1, 17 the list becomes 9, 17
    // and sorts to 17, 9.
    QStringList ids;
    for (const QString& id : listedIds)
        if (digitsOnly(id) && !ids.contains(id))
            ids.append(id);
    std::sort(ids.begin(), ids.end(), greater);
    const QString remembered = ZuvPreferences::value(preferenceKey(scopeWithService)).toString();
    if (!remembered.isEmpty() && ids.contains(remembered))
        return remembered;
    if (ids.isEmpty())
        return std::nullopt;
    return ids.first();
}

// The id is stored without being compared with any list; restore makes that check on each reading
// and falls back to the highest id when the stored one is no longer listed.
bool PdvPreliminaryBinding::remember(const ZuvJsonMap& scopeWithService, const QString& id)
{
    return ZuvPreferences::setValue(preferenceKey(scopeWithService), id);
}

bool pdvIsIndividualRecord(const QString& sefBox)
{
    const QString box = sefBox.trimmed().toUpper();
    return box == u"PE" || box == u"S";
}

bool pdvPreliminaryTabVisible(const QString& pib, const QString& businessYear)
{
    bool ok = false;
    const int year = businessYear.trimmed().toInt(&ok);
    // From 2027 on the answer needs neither the tax number nor the preference, so both are looked
    // at only for earlier or unreadable years.
    if (ok && year >= 2027)
        return true;
    const QString listed = ZuvPreferences::value(QStringLiteral("pdv-preliminary-early-access")).toString();
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QString own = pib.trimmed();
    // Whole entries are compared, not parts of the text: 10000000 does not match a listed
    // 100000001. An empty tax number is refused outright.
    return !own.isEmpty() && listed.split(separators, Qt::SkipEmptyParts).contains(own);
}

bool pdvEvidencePeriod(const QString& fromText, const QString& toText)
{
    const QDate from = QDate::fromString(fromText.trimmed(), QStringLiteral("dd.MM.yyyy"));
    const QDate to = QDate::fromString(toText.trimmed(), QStringLiteral("dd.MM.yyyy"));
    // An invalid date must be turned away here, before its year, month and day are used. The
    // two-digit format also refuses "1.4.2026".
    if (!from.isValid() || !to.isValid() || from.year() != to.year() || from.day() != 1 || to.day() != to.daysInMonth())
        return false;
    // A quarter starts in month 1, 4, 7 or 10, where (month - 1) % 3 is 0. April to June passes as
    // 3 % 3 = 0 and 6 = 4 + 2; May to July fails as 4 % 3 = 1.
    return from.month() == to.month() || ((from.month() - 1) % 3 == 0 && to.month() == from.month() + 2);
}

} // namespace zuv

namespace zuv {

// Integers and booleans are written out here, text goes without quotes, and whatever remains, such
// as a map or a list, becomes compact JSON.
QString pdvValueText(const ZuvJsonValue* value)
{
    if (!value || value->isNull())
        return QString();
    if (value->isInteger())
        return QString::number(value->toInteger());
    if (value->isBool())
        return value->toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value->isText() ? value->text() : QString::fromUtf8(zuvCompactJson(*value));
}

QString pdvSefStatus(const ZuvJsonValue* status, const QString& kind)
{
    // Null has to stop here: as an empty text it would be padded to "00" further on and shown as
    // Nacrt.
    if (!status || status->isNull())
        return QString();
    return pdvSefStatus(pdvValueText(status), kind);
}

// The pointer leads into the record itself, so it may be used only while that record lives and is
// not changed. With keys that differ only in case, the first one wins.
const ZuvJsonValue* pdvField(const ZuvJsonMap& record, const QString& name)
{
    for (const ZuvJsonMapEntry& entry : record.entries())
        if (entry.key.compare(name, Qt::CaseInsensitive) == 0)
            return &entry.value;
    return nullptr;
}

QString pdvSefDate(const ZuvJsonValue* value)
{
    const QString text = pdvValueText(value);
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text, Qt::ISODate);
    if (moment.isValid()) {
        // A moment with a zone is moved to UTC before its date is taken, so the day can change:
        // 2026-03-05T23:30:00-02:00 is 01:30 UTC on the next day and shows 06.03.2026. A time
        // without a zone keeps its written day.
        if (moment.timeSpec() != Qt::LocalTime)
            moment = moment.toUTC();
        return moment.date().toString(QStringLiteral("dd.MM.yyyy"));
    }
    const QDate date = QDate::fromString(text, Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : text;
}

QString pdvSefType(const ZuvJsonValue* value)
{
    // Each row holds name, code and label. Name and code are compared exactly, so "invoice" is not
    // recognised, while a JSON number 380 is, since it is turned into text first.
    static const char* const types[][3] = {{"Invoice", "380", "Račun"},
                                           {"CreditNote", "381", "Smanjenje"},
                                           {"DebitNote", "383", "Povećanje"},
                                           {"PrepaymentInvoice", "386", "Avans"},
                                           {"InternalAccountForTurnoverOfForeigner", "400", "Interni obr. za promet stranog lica"},
                                           {"OtherInternalStatement", "401", "Ostali interni obračuni"}};
    const QString text = pdvValueText(value);
    for (const auto& t : types)
        if (text == QLatin1String(t[0]) || text == QLatin1String(t[1]))
            return QLatin1String(t[1]) + QStringLiteral(" - ") + QString::fromUtf8(t[2]);
    return text;
}

QString pdvAdministrationDisplay(const ZuvJsonValue* value)
{
    const QString text = pdvValueText(value);
    // This sentence starts with "Da", so it has to be tested before the check for the "Poslato"
    // prefix, which would answer "".
    if (text == QString::fromUtf8("Da — SEF je potvrdio prijem"))
        return QStringLiteral("Poslato");
    if (!text.startsWith(QLatin1String("Poslato")))
        return QString();
    // 7 is the length of "Poslato"; the rest should be an ISO moment. If it cannot be read as one,
    // the bare word is still shown, as for "Poslato juče".
    const QString rest = text.mid(7).trimmed();
    QDateTime moment = QDateTime::fromString(rest, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(rest, Qt::ISODate);
    if (!moment.isValid())
        return QStringLiteral("Poslato");
    return QStringLiteral("Poslato ") + moment.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString pdvSefKindTitle(const QString& kind)
{
    if (kind == u"PE")
        return QStringLiteral("Pojedinačna evidencija");
    if (kind == u"ZE")
        return QStringLiteral("Zbirna evidencija");
    if (kind == u"EPP")
        return QStringLiteral("Evidencija ulaznog PDV-a");
    return QStringLiteral("Preliminarna poreska prijava");
}

QString pdvSefKindLabel(const QString& kind)
{
    if (kind == u"PE")
        return QStringLiteral("pojedinačne evidencije");
    if (kind == u"ZE")
        return QStringLiteral("zbirne evidencije");
    if (kind == u"EPP")
        return QStringLiteral("evidencije ulaznog PDV-a");
    return QStringLiteral("preliminarne prijave");
}

// Both dates must be valid, since the month less one indexes the names. Two dates in different
// months are taken for a quarter without a check, and `from` alone gives its number: July gives (7
// - 1) / 3 + 1 = 3.
QString pdvSefPeriodName(const QDate& from, const QDate& to)
{
    static const char* const months[] = {"Januar", "Februar", "Mart",      "April",   "Maj",      "Jun",
                                         "Jul",    "Avgust",  "Septembar", "Oktobar", "Novembar", "Decembar"};
    if (from.year() == to.year() && from.month() == to.month())
        return QString::fromLatin1(months[from.month() - 1]);
    return QString::number((from.month() - 1) / 3 + 1) + QStringLiteral(". kvartal");
}

// Recurses with the path so far as prefix and adds one row for each plain value. An empty map or
// list adds no row, so {"D": {}} leaves no trace in the result.
QList<ZuvJsonMap> pdvFlatten(const ZuvJsonValue& value, const QString& prefix)
{
    QList<ZuvJsonMap> rows;
    if (value.isMap()) {
        for (const ZuvJsonMapEntry& e : value.map().entries())
            rows += pdvFlatten(e.value, prefix.isEmpty() ? e.key : prefix + QStringLiteral(" / ") + e.key);
        return rows;
    }
    if (value.isList()) {
        int n = 0;
        // The separator is written even after an empty prefix, unlike for map keys: a list at the
        // root gives " / 1", " / 2".
        for (const ZuvJsonValue& element : value.list())
            rows += pdvFlatten(element, prefix + QStringLiteral(" / ") + QString::number(++n));
        return rows;
    }
    ZuvJsonMap row;
    row.set(QStringLiteral("FIELD"), prefix);
    row.set(QStringLiteral("VALUE"), value.isNull() ? QStringLiteral("Nema podatka") : pdvValueText(&value));
    rows.append(row);
    return rows;
}

// Built once, on the first call, and then shared. Sorting in pdvSavedPositionRows goes by an
// entry's place here, and the spelling counts: "6a.2" is found, "6A.2" is not.
const QStringList& pdvReturnPositions()
{
    static const QStringList positions = [] {
        QStringList p;
        const auto run = [&](const QString& head, int count) {
            for (int i = 1; i <= count; ++i)
                p.append(head + u'.' + QString::number(i));
        };
        run(QStringLiteral("1"), 10);
        run(QStringLiteral("2"), 9);
        run(QStringLiteral("3"), 2);
        run(QStringLiteral("4"), 2);
        run(QStringLiteral("5"), 5);
        run(QStringLiteral("6a"), 8);
        run(QStringLiteral("6b"), 9);
        p.append(QStringLiteral("6v"));
        run(QStringLiteral("7"), 3);
        p.append(QStringLiteral("8"));
        run(QStringLiteral("9"), 7);
        run(QStringLiteral("10"), 9);
        run(QStringLiteral("11"), 3);
        return p;
    }();
    return positions;
}

QList<ZuvJsonMap> pdvSavedPositionRows(const ZuvJsonMap& object)
{
    // Two spellings of a position are read: "_1_1_Vat20" gives 1.1 and "Amount11_3" gives 11.3.
    // The second number is optional in both, so "_6v_Amount" gives 6v and "Amount8" gives 8.
    static const QRegularExpression underscore(QStringLiteral("^_(\\d+[a-z]?)(?:_(\\d+))?_"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression amount(QStringLiteral("^Amount(\\d+)(?:_(\\d+))?$"), QRegularExpression::CaseInsensitiveOption);
    QList<ZuvJsonMap> rows;
    QStringList order;
    for (const ZuvJsonMapEntry& e : object.entries()) {
        QRegularExpressionMatch m = underscore.match(e.key);
        const bool byUnderscore = m.hasMatch();
        if (!byUnderscore)
            m = amount.match(e.key);
        if (!m.hasMatch())
            continue;
        const QString position = m.captured(1) + (m.captured(2).isEmpty() ? QString() : u'.' + m.captured(2));
        const QString lower = e.key.toLower();
        QString column;
        // The ending of the key picks the column. A key of the "Amount" form has no such ending
        // and goes to AMOUNT; an underscore key with any other ending, like "_1_1_Note", is
        // skipped before a row is made for it.
        if (lower.endsWith(QLatin1String("taxableamount20")))
            column = QStringLiteral("O20");
        else if (lower.endsWith(QLatin1String("vat20")))
            column = QStringLiteral("P20");
        else if (lower.endsWith(QLatin1String("taxableamount10")))
            column = QStringLiteral("O10");
        else if (lower.endsWith(QLatin1String("vat10")))
            column = QStringLiteral("P10");
        else if (!byUnderscore || lower.endsWith(QLatin1String("_amount")) || lower.endsWith(QLatin1String("_fee")))
            column = QStringLiteral("AMOUNT");
        else
            continue;
        // `order` runs parallel to `rows` until the sort, so an index in one is valid in the
        // other. Fields of one position meet in one row wherever they stand in the object, and a
        // later field for the same column replaces the earlier.
        qsizetype at = order.indexOf(position);
        if (at < 0) {
            order.append(position);
            ZuvJsonMap row;
            row.set(QStringLiteral("POS"), position);
            rows.append(row);
            at = rows.size() - 1;
        }
        rows[at].set(column, e.value);
    }
    const QStringList& canonical = pdvReturnPositions();
    // Positions of the form go by their place in it, ahead of all others, which follow in text
    // order. Every row has POS from its creation, so find() cannot return null here.
    std::stable_sort(rows.begin(), rows.end(), [&](const ZuvJsonMap& a, const ZuvJsonMap& b) {
        const QString pa = a.find(QStringLiteral("POS"))->text(), pb = b.find(QStringLiteral("POS"))->text();
        const qsizetype ia = canonical.indexOf(pa), ib = canonical.indexOf(pb);
        if (ia >= 0 && ib >= 0)
            return ia < ib;
        if (ia >= 0 || ib >= 0)
            return ia >= 0;
        return pa < pb;
    });
    return rows;
}

QString pdvNewRequestId()
{
    // The buffer may start uninitialised because four 32-bit values fill all 16 bytes. toHex
    // writes two digits for each byte, hence 32.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

// The same rule as pdvEvidencePeriod applies to typed text, here for dates already read; a change
// to one has to be made in the other.
bool pdvWholeMonthOrQuarter(const QDate& from, const QDate& to)
{
    if (!from.isValid() || !to.isValid() || from.year() != to.year() || from.day() != 1 || to.day() != to.daysInMonth())
        return false;
    return from.month() == to.month() || ((from.month() - 1) % 3 == 0 && to.month() == from.month() + 2);
}

} // namespace zuv

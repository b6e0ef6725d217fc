/*
 * Turns e-invoice records, given as server JSON or local table rows, into display records, and
 * writes server rows into the local `erac` table. When reading, each field is looked up under
 * several names, the first value that is not blank wins, and the dates, status and subject are
 * worded from it. Rows sharing a business identity are grouped in their given order and merged
 * into one, provided their posting links agree. When writing, a server row is cut to the local
 * columns, its JSON is kept in raw_json, and it takes the place of the rows stored under its SEF
 * identity. No transaction is opened here: a caller that needs a batch written as a whole must
 * hold one.
 */
#include "erac/register/erac_row.h"

#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"

#include <QHash>

#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QVarLengthArray>

namespace zuv {

namespace {

// Upper-case names of the per-status time stamps; latestStatusStamp also tries each in lower case,
// so the same list serves server and local rows.
const QStringList kStampKeys{QStringLiteral("ST_30"), QStringLiteral("ST_40"), QStringLiteral("ST_45"), QStringLiteral("ST_50"),
    QStringLiteral("ST_60"), QStringLiteral("ST_70"), QStringLiteral("ST_90")};

// The columns that tie an invoice to its posting. They must stay lower case: the merge and the
// writer compare them with lower-cased JSON keys and derive the upper-case spelling themselves.
const QStringList kPostingLinks{QStringLiteral("vnal"), QStringLiteral("nalog"), QStringLiteral("rbr"), QStringLiteral("app"),
    QStringLiteral("vrsta"), QStringLiteral("sifoj"), QStringLiteral("broj"), QStringLiteral("stzuv"), QStringLiteral("pper_zuv")};

// Trimmed text for display fields; an invalid or null value gives an empty text. Where blanks at
// the edges matter, as in identities and stored cells, valueText is used instead.
QString text(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString().trimmed() : QString();
}

// Drops the separators of a date or time, so that "2025-02-02 09:15:00.000" becomes
// "20250202091500000" and can be cut by position.
QString digits(const QString& value)
{
    QString out;
    for (QChar c : value)
        if (c.isDigit())
            out.append(c);
    return out;
}

QString twoDecimals(const ZuvDecimal& value)
{
    return zuvAmountText(value);
}

QVariantMap toMap(const QJsonObject& object)
{
    return object.toVariantMap();
}

// The value exactly as held, blanks included. Identity keys and cells go through here, because
// trimming could make two different stored values look equal.
QString valueText(const QVariantMap& row, const QString& key)
{
    const QVariant v = row.value(key);
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Column names cannot be bound as parameters and are placed in the SQL text, so the names of the
// business index must match this pattern before they are used.
const QRegularExpression& plainIdentifier()
{
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return re;
}

} // namespace

namespace {

// Of keys that differ only in case the last in map order counts. Upper-case ASCII letters sort
// before lower-case ones, so with both "ID" and "id" present the value of "id" is kept.
QVariantMap lowerCaseKeys(const QVariantMap& map)
{
    // Local rows have lower-case column names already: no copy is needed.
    bool allLower = true;
    for (auto it = map.begin(); it != map.end() && allLower; ++it)
        for (QChar c : it.key())
            if (c.isUpper()) {
                allLower = false;
                break;
            }
    if (allLower)
        return map;
    QVariantMap lower;
    for (auto it = map.begin(); it != map.end(); ++it)
        lower.insert(it.key().toLower(), it.value());
    return lower;
}

// The exact spelling is tried before the lower-case one. A key present under its exact spelling
// but blank does not fall back to the lower-case copy; the search goes on with the next name. With
// nothing found the result is an empty text, not an invalid value.
QVariant firstOf(const QVariantMap& map, const QVariantMap& lower, const QStringList& keys)
{
    for (const QString& key : keys) {
        const auto own = map.constFind(key);
        const QVariant v = own != map.constEnd() ? *own : lower.value(key.toLower());
        if (!text(v).isEmpty())
            return v;
    }
    return QString();
}

bool hasUpperCaseKey(const QVariantMap& map)
{
    for (auto it = map.begin(); it != map.end(); ++it)
        for (QChar c : it.key())
            // Names are ASCII but for rare ones: those take the full character test.
            if (c.unicode() < 0x80 ? (c.unicode() >= u'A' && c.unicode() <= u'Z') : c.isUpper())
                return true;
    return false;
}

// The fields of one record as fromJson reads them, by name in any case. A record whose names are
// all lower case (every local row) is walked once into a table of slots, so that each of the many
// names asked for costs an array read instead of a search of the map; the slots of the names are
// learnt per thread and kept.
class RecordFields
{
public:
    // Chooses one of three ways to read the record: names of mixed case get a lower-cased copy,
    // names identical to the last record's reuse its slots, and other lower-case names are looked
    // up once each. The map is held by reference and m_values points into it, so it must outlive
    // this object unchanged.
    explicit RecordFields(const QVariantMap& map)
        : m_map(map)
        , m_fast(!sameNamesAsBefore(map) && !hasUpperCaseKey(map))
    {
        if (!m_fast && !m_sameNames) {
            m_lower = lowerCaseKeys(map);
            return;
        }
        // The initializer leaves m_fast false when the names were recognised from the last record;
        // from here on both lower-case ways read through the slots.
        m_fast = true;
        // Slots learnt after this point have numbers from m_known up and no place in m_values. The
        // first record of a thread meets an empty table, so its m_known is 0 and its names are
        // searched in the map while their slots are being learnt.
        m_known = int(slotTable().size());
        m_values.resize(m_known);
        std::fill(m_values.begin(), m_values.end(), nullptr);
        Layout& last = lastLayout();
        if (m_sameNames) {
            qsizetype k = 0;
            for (auto it = map.begin(); it != map.end(); ++it, ++k) {
                if (last.places[k] >= 0 && last.places[k] < m_known)
                    m_values[last.places[k]] = &it.value();
            }
            return;
        }
        // Remembers this record's names and their slots for the next one; -1 marks a column that
        // has no slot so far.
        last.names.clear();
        last.places.clear();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const auto slot = slotTable().constFind(it.key());
            last.names.append(it.key());
            last.places.append(slot != slotTable().constEnd() ? *slot : -1);
            if (slot != slotTable().constEnd())
                m_values[*slot] = &it.value();
        }
        // The layout holds only for this table size: once another name is learnt, a column marked
        // -1 may have a slot, and the next record has to be walked again.
        last.known = m_known;
    }

    // In a record of mixed case the exact spelling wins over the lower-case one. In an
    // all-lower-case record "BOX" and "box" share a slot, so asking for both gives the same value.
    QVariant value(const char* key) const
    {
        if (!m_fast) {
            const QString k = QString::fromLatin1(key);
            const auto own = m_map.constFind(k);
            return own != m_map.constEnd() ? *own : m_lower.value(k.toLower());
        }
        // This call may add the name to the table, which is why the slot is checked against the
        // size taken when the record was walked.
        const int slot = slotOf(key);
        if (slot < m_known)
            return m_values[slot] ? *m_values[slot] : QVariant();
        // A name first asked for after this record was walked.
        return m_map.value(QString::fromLatin1(key).toLower());
    }

private:
    // The names of the last all-lower-case record walked on this thread and their slots. The
    // names are held, so a name whose text is the very same memory is the same name: the rows of
    // one list share their names, and the next row is walked without a search per name.
    struct Layout
    {
        QStringList names;
        QList<int> places;
        int known = -1;
    };
    static Layout& lastLayout()
    {
        static thread_local Layout layout;
        return layout;
    }
    // Matches by the memory of the names and by their order, so equal texts stored elsewhere count
    // as different and merely cost a new walk. Only all-lower-case records leave a layout, so a
    // match also proves that the names need no case test.
    bool sameNamesAsBefore(const QVariantMap& map)
    {
        const Layout& last = lastLayout();
        if (last.known != int(slotTable().size()) || last.names.size() != map.size())
            return false;
        qsizetype k = 0;
        for (auto it = map.begin(); it != map.end(); ++it, ++k) {
            const QString& name = it.key();
            if (name.constData() != last.names[k].constData() || name.size() != last.names[k].size())
                return false;
        }
        m_sameNames = true;
        return true;
    }

    // Lower-cased name to slot, numbered from 0 in the order first asked for. One table per thread
    // needs no lock, and entries are not removed, so a slot once given stays valid.
    static QHash<QString, int>& slotTable()
    {
        static thread_local QHash<QString, int> bySlot;
        return bySlot;
    }
    // The cache is keyed by the address of the text, not by its content, so key must be a string
    // literal or other storage that lives on unchanged. A reused buffer would return the slot of
    // the name it held before. Equal literals at different addresses still meet in one slot
    // through the lower-cased name.
    static int slotOf(const char* key)
    {
        static thread_local QHash<const void*, int> byLiteral;
        const auto known = byLiteral.constFind(key);
        if (known != byLiteral.constEnd())
            return *known;
        const QString lower = QString::fromLatin1(key).toLower();
        auto slot = slotTable().constFind(lower);
        if (slot == slotTable().constEnd())
            slot = slotTable().insert(lower, int(slotTable().size()));
        byLiteral.insert(key, *slot);
        return *slot;
    }

    const QVariantMap& m_map;
    QVariantMap m_lower;
    // Must be declared before m_fast: the initializer of m_fast calls sameNamesAsBefore, which
    // sets this flag, and a later default initialization would reset it to false.
    bool m_sameNames = false;
    bool m_fast = false;
    int m_known = 0;
    // One pointer per known slot, null where the record has no such column. Up to 96 slots need no
    // heap allocation.
    QVarLengthArray<const QVariant*, 96> m_values;
};

} // namespace

QVariant EracRow::first(const QVariantMap& map, const QStringList& keys)
{
    return firstOf(map, lowerCaseKeys(map), keys);
}

// The greatest stamp of all statuses, cut to yyyyMMddHHmmss. At this fixed length comparing texts
// is comparing times: "20250203080000" is later than "20250202235959". Values with fewer than 14
// digits, such as a bare date, are passed over; with no full stamp the result is empty.
QString EracRow::latestStatusStamp(const QVariantMap& map)
{
    QString best;
    for (const QString& key : kStampKeys) {
        const QVariant v = map.contains(key) ? map.value(key) : map.value(key.toLower());
        QString d = digits(text(v));
        if (d.size() < 14)
            continue;
        d.truncate(14);
        if (d > best)
            best = d;
    }
    return best;
}

// "20250203080000" gives "03.02.2025. 08:00:00", and digits past the fourteenth, such as
// milliseconds, are dropped. Exactly 8 digits give "03.02.2025."; any other number of digits
// returns the trimmed text as it came.
QString EracRow::formatDateTime(const QString& value)
{
    const QString t = value.trimmed();
    const QString d = digits(t);
    if (d.size() >= 14)
        return QStringLiteral("%1.%2.%3. %4:%5:%6").arg(d.mid(6, 2), d.mid(4, 2), d.left(4), d.mid(8, 2), d.mid(10, 2), d.mid(12, 2));
    if (d.size() == 8)
        return QStringLiteral("%1.%2.%3.").arg(d.mid(6, 2), d.mid(4, 2), d.left(4));
    return t;
}

// Unlike formatDateTime it puts no point after the year. "2025-02-03T08:00:00" and "20250203" both
// give "03.02.2025"; the first is cut by position, which drops the time. Text of another form is
// returned trimmed.
QString EracRow::formatDate(const QString& value)
{
    const QString t = value.trimmed();
    if (t.size() > 9 && t.contains(u'-'))
        return QStringLiteral("%1.%2.%3").arg(t.mid(8, 2), t.mid(5, 2), t.left(4));
    static const QRegularExpression eight(QStringLiteral("^[0-9]{8}$"));
    if (eight.match(t).hasMatch())
        return QStringLiteral("%1.%2.%3").arg(t.mid(6, 2), t.mid(4, 2), t.left(4));
    return t;
}

// The lookup respects case, hence the separate entries for "NEW" and "New". A code not in the
// table is shown as it is, so an unexpected status stays visible.
QString EracRow::statusTextOf(const QString& code)
{
    const QString c = code.trimmed();
    static const QHash<QString, QString> names{{QStringLiteral("30"), QStringLiteral("Poslat")},
        {QStringLiteral("NEW"), QStringLiteral("Poslat")}, {QStringLiteral("New"), QStringLiteral("Poslat")},
        {QStringLiteral("SE"), QStringLiteral("Poslat")}, {QStringLiteral("SENT"), QStringLiteral("Poslat")},
        {QStringLiteral("Sent"), QStringLiteral("Poslat")}, {QStringLiteral("40"), QStringLiteral("Slanje u toku")},
        {QStringLiteral("45"), QStringLiteral("Opozvan / otkazan")}, {QStringLiteral("50"), QStringLiteral("Odobren")},
        {QStringLiteral("60"), QStringLiteral("Storniran")}, {QStringLiteral("70"), QStringLiteral("Greška")},
        {QStringLiteral("90"), QStringLiteral("Odbijen")}, {QStringLiteral("DRAFT"), QStringLiteral("U pripremi")},
        {QStringLiteral("Draft"), QStringLiteral("U pripremi")}};
    return names.value(c, c);
}

// Code "380" with kind "IR" gives "(380) Račun". An unknown kind leaves "(380)", and without a
// code only the name remains, which may be empty.
QString EracRow::subjectOf(const QString& code, const QString& kind)
{
    static const QHash<QString, QString> names{{QStringLiteral("IR"), QStringLiteral("Račun")},
        {QStringLiteral("KO"), QStringLiteral("Knjižno odobrenje")}, {QStringLiteral("KZ"), QStringLiteral("Knjižno zaduženje")},
        {QStringLiteral("SN"), QStringLiteral("Storno računa")}, {QStringLiteral("AV"), QStringLiteral("Račun za avans")},
        {QStringLiteral("PR"), QStringLiteral("Predračun")}};
    const QString name = names.value(kind.trimmed().toUpper());
    const QString c = code.trimmed();
    if (!c.isEmpty())
        return (QStringLiteral("(") + c + QStringLiteral(") ") + name).trimmed();
    return name;
}

// A code outside the table gives just the code in brackets; the trim removes the blank left by the
// missing name.
QString EracRow::typeCodeSubject(const QString& code)
{
    static const QHash<QString, QString> names{{QStringLiteral("380"), QStringLiteral("Račun")},
        {QStringLiteral("381"), QStringLiteral("Knjižno odobrenje")}, {QStringLiteral("383"), QStringLiteral("Knjižno zaduženje")},
        {QStringLiteral("386"), QStringLiteral("Račun za avans")}};
    return (QStringLiteral("(") + code + QStringLiteral(") ") + names.value(code)).trimmed();
}

EracRow EracRow::fromJson(const QJsonObject& object, bool preserveInvoiceIdentity)
{
    return fromJson(toMap(object), preserveInvoiceIdentity);
}

// Builds the record from a server row or a local one; the order of the names in each request
// decides which column wins. With preserveInvoiceIdentity the invoice id keeps its blanks,
// otherwise it is trimmed like the other texts.
EracRow EracRow::fromJson(const QVariantMap& map, bool preserveInvoiceIdentity)
{
    const RecordFields fields(map);
    // The first name whose trimmed value is not empty wins, so a blank column does not hide a
    // filled one further along the list.
    const auto get = [&](std::initializer_list<const char*> keys) {
        for (const char* k : keys) {
            const QString t = text(fields.value(k));
            if (!t.isEmpty())
                return t;
        }
        return QString();
    };
    EracRow r;
    const QString box = get({"BOX", "box"}).toUpper();
    r.direction = get({"DIRECTION", "direction"}).toUpper();
    // Only boxes I and O hold invoices; S, T and Z hold VAT records and have no direction.
    if (r.direction.isEmpty())
        r.direction = box == u"I" ? QStringLiteral("IN") : box == u"O" ? QStringLiteral("OUT") : QString();
    const QString code = get({"CODE", "code"});
    const QString kind = get({"PREDMET", "predmet"});
    r.status = get({"STATUS", "status"});
    r.statusTimestamp = latestStatusStamp(map);
    QVariant id = QString();
    // The explicit invoice id columns come before the general id. The value is kept as it was
    // found, because the trimming is decided only afterwards.
    for (const char* k : {"INVOICE_ID", "invoice_id", "InvoiceId", "ID", "id"})
        if (const QVariant v = fields.value(k); !text(v).isEmpty()) {
            id = v;
            break;
        }
    r.invoiceId = preserveInvoiceIdentity ? id.toString() : text(id);
    r.invoiceNo = get({"INVOICE_NO", "invoice_no", "InvoiceNumber", "BRDOK", "brdok"});
    r.statusText = get({"STATUS_TEXT", "status_text"});
    // The server's own wording is preferred; the local table has no status_text column, so its
    // rows get the text from the code.
    if (r.statusText.isEmpty())
        r.statusText = statusTextOf(r.status);
    r.subject = get({"SUBJECT", "subject", "INVOICE_SUBJECT", "invoice_subject", "INVOICE_TYPE", "invoice_type"});
    if (r.subject.isEmpty())
        r.subject = subjectOf(code, kind);
    r.partnerName = get({"PARTNER", "partner", "NAZIV", "naziv"});
    r.pib = get({"PIB", "pib"});
    r.jbkjs = get({"JBKJS", "jbkjs", "JBKJT", "jbkjt"});
    r.partnerAddress = get({"PARTNER_PLACE", "partner_place", "MESTO", "mesto", "CITY", "city", "POSTAL_CITY", "postal_city"});
    r.issueDate = formatDate(get({"ISSUE_DATE", "issue_date", "DATIZD", "datizd"}));
    r.dueDate = formatDate(get({"DUE_DATE", "due_date", "DATPL", "datpl"}));
    r.supplyDate = formatDate(get({"SUPPLY_DATE", "supply_date", "TAX_POINT_DATE", "tax_point_date", "DATPROM", "datprom"}));
    r.taxPointCode = get({"TAX_POINT_CODE", "tax_point_code", "DESCRIPTION_CODE", "description_code", "PEROBRP", "perobrp"});
    r.taxObligationDate = formatDate(get({"TAX_OBLIGATION_DATE", "tax_obligation_date", "DATST", "datst"}));
    r.currency = get({"CURRENCY", "currency"});
    // A decimal comma is accepted: "1200,00" is parsed as "1200.00".
    const QString amount = get({"TOTAL_AMOUNT", "total_amount", "IZNOS", "iznos"}).replace(u',', u'.');
    if (!amount.trimmed().isEmpty()) {
        try {
            r.totalAmount = ZuvDecimal::parse(amount.trimmed());
        } catch (const AppError&) {
            // A server or local value that is no number is shown as no amount, as before.
        }
    }
    r.comment = get({"COMMENT_TEXT", "comment_text", "Comment", "KOMENTAR", "komentar"});
    // The status change time stands before the record's own dt_last, which is used only when the
    // earlier names are blank.
    r.lastModified = formatDateTime(get({"LAST_MODIFIED", "last_modified", "ST_LAST", "st_last", "DT_LAST", "dt_last"}));
    r.statusTimestampText = formatDateTime(r.statusTimestamp);
    // The whole source row stays with the record under its original names; paymentReference reads
    // from it later.
    r.raw = map;
    return r;
}

// Replaces only the fields given in c: an absent one keeps its value, while one given as an empty
// text clears the field. Derived fields are not recomputed, so a caller changing status must also
// pass statusText, and likewise statusTimestampText with statusTimestamp.
EracRow EracRow::copyWith(const Changes& c) const
{
    EracRow r = *this;
    const auto set = [](QString& field, const std::optional<QString>& value) {
        if (value)
            field = *value;
    };
    set(r.partnerName, c.partnerName);
    set(r.pib, c.pib);
    set(r.invoiceNo, c.invoiceNo);
    set(r.subject, c.subject);
    set(r.jbkjs, c.jbkjs);
    set(r.partnerAddress, c.partnerAddress);
    set(r.issueDate, c.issueDate);
    set(r.dueDate, c.dueDate);
    set(r.supplyDate, c.supplyDate);
    set(r.taxPointCode, c.taxPointCode);
    set(r.taxObligationDate, c.taxObligationDate);
    set(r.currency, c.currency);
    set(r.comment, c.comment);
    set(r.amountUnreadable, c.amountUnreadable);
    set(r.status, c.status);
    set(r.statusText, c.statusText);
    set(r.lastModified, c.lastModified);
    set(r.statusTimestamp, c.statusTimestamp);
    set(r.statusTimestampText, c.statusTimestampText);
    if (c.raw)
        r.raw = *c.raw;
    if (c.totalAmount)
        r.totalAmount = *c.totalAmount;
    return r;
}

// Tells a missing amount, shown as empty, from one that was found but could not be read, shown
// with the text that was found. The currency follows only a readable amount.
QString EracRow::amountText() const
{
    if (!totalAmount)
        return amountUnreadable.isEmpty() ? QString() : QStringLiteral("Nečitljiv iznos (%1)").arg(amountUnreadable);
    QString t = twoDecimals(*totalAmount);
    if (!currency.isEmpty())
        t += u' ' + currency;
    return t;
}

// Gives "100000001, Kupac d.o.o." when both are known, and whichever one there is without a stray
// comma otherwise.
QString EracRow::partnerPibText() const
{
    if (pib.isEmpty())
        return partnerName;
    return partnerName.isEmpty() ? pib : pib + QStringLiteral(", ") + partnerName;
}

// Zero subjects are shown as nothing. A bare three-digit code, "380" or "(380)", becomes "(380)
// Račun"; the pattern is anchored at both ends, so a subject that already has words is left alone.
QString EracRow::subjectDisplay() const
{
    const QString s = subject.trimmed();
    if (s.isEmpty() || s == u"0" || s == u"(0)")
        return {};
    static const QRegularExpression bare(QStringLiteral("^(?:\\()?([0-9]{3})(?:\\))?$"));
    const auto m = bare.match(s);
    return m.hasMatch() ? typeCodeSubject(m.captured(1)) : s;
}

// The first of these names that is present and not null decides, even when its text is empty. The
// names are matched exactly as spelt, since raw keeps the source's keys.
QString EracRow::paymentReference() const
{
    for (const char* key : {"payment_reference", "bd_poziv", "BD_POZIV"}) {
        const QString k = QString::fromLatin1(key);
        if (raw.contains(k) && !raw.value(k).isNull())
            return raw.value(k).toString();
    }
    return {};
}

// Makes an invoice id usable as a file name. The order matters: "A/12: 3" becomes "A_12_ 3", then
// "A_12__3", and only the last replacement joins the underscores into "A_12_3". An id made solely
// of replaced characters ends up empty.
QString eracSafeInvoiceId(const QString& id)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString t = id.trimmed();
    t.replace(unsafe, QStringLiteral("_"));
    t.replace(blanks, QStringLiteral("_"));
    t.replace(underscores, QStringLiteral("_"));
    while (t.startsWith(u'_'))
        t.remove(0, 1);
    while (t.endsWith(u'_'))
        t.chop(1);
    return t;
}

// ---- write path ----

const QStringList& eracLocalColumns()
{
    // The order is binding: EracServerColumns::values and the placeholders of the INSERT go by
    // position in this list. Each piece of the literal but the last ends with a blank, without
    // which two names would run together in the split.
    static const QStringList columns = QStringLiteral(
        "auto eserv box id id_parent reserve brdok status st_last st_30 st_40 st_45 st_50 st_60 st_70 st_90 code predmet "
        "tip user_id app vrsta sifoj broj vnal nalog rbr pib naziv email path file jbkjs crf datprom datizd perobrp datpl "
        "datst izn_bez iznos osn_20 osn_10 pdv_20 pdv_10 avans_izn avans_pdv stzuv pper_zuv pper_sef bd_poziv komentar "
        "checksum dt_last user_no raw_json")
                                           .split(u' ');
    return columns;
}

bool eracSefBox(const QString& box)
{
    return box == u"I" || box == u"O" || box == u"S" || box == u"T" || box == u"Z";
}

// The key is a JSON array of the index values, for example ["M","O","70003"] for eserv, box and
// id, so no value can run into its neighbour. No key means the row is outside the SEF replica,
// such as a fiscal row with eserv F, and is neither merged nor deleted by identity.
std::optional<QString> eracReplicaIdentity(const QVariantMap& row, const QStringList& indexFields)
{
    const QString eserv = valueText(row, QStringLiteral("eserv"));
    const QString box = valueText(row, QStringLiteral("box"));
    const QString id = valueText(row, QStringLiteral("id"));
    if ((eserv != u"D" && eserv != u"M") || !eracSefBox(box) || id.isEmpty())
        return std::nullopt;
    // Raised only for a row that needs an identity; the other rows have already returned and work
    // without an index.
    if (indexFields.isEmpty())
        throw AppError(QStringLiteral("Nedostaje poslovni indeks ERAC iz BASE_SQL.INI."));
    QJsonArray values;
    for (const QString& f : indexFields)
        values.append(valueText(row, f));
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

// The first row gives everything except the posting links, which are gathered from all the rows.
// One row with vnal 20 and another with nalog 15 give both; vnal 20 against vnal 30 throws,
// because choosing one would lose a posting. Called with a single row, it only aligns raw_json
// with the columns.
QVariantMap mergeEracReplicaRows(const QList<QVariantMap>& rows)
{
    QVariantMap result = rows.value(0);
    for (const QString& field : kPostingLinks) {
        QStringList distinct;
        for (const QVariantMap& r : rows) {
            const QString v = valueText(r, field);
            if (!v.isEmpty() && !distinct.contains(v))
                distinct.append(v);
        }
        if (distinct.size() > 1)
            throw AppError(QStringLiteral("Dokument %1 ima različite veze knjiženja (%2).").arg(valueText(result, QStringLiteral("id")), field));
        if (distinct.size() == 1)
            result.insert(field, distinct.first());
    }
    // The links also live inside the stored JSON, so they are written there too and both copies
    // agree. Text that is not a JSON object is left as it is.
    const QVariant rawJson = result.value(QStringLiteral("raw_json"));
    if (rawJson.typeId() == QMetaType::QString) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(rawJson.toString().toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            QJsonObject object = doc.object();
            for (const QString& field : kPostingLinks) {
                const QString value = valueText(result, field);
                // Updates every spelling already in the object; keys() returns a list of its own,
                // so inserting during the loop is harmless. The upper-case key is then set even if
                // it was absent.
                for (const QString& key : object.keys())
                    if (key.toLower() == field)
                        object.insert(key, value);
                object.insert(field.toUpper(), value);
            }
            result.insert(QStringLiteral("raw_json"), QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        }
    }
    return result;
}

// Works on row numbers and a field reader, so callers need not build maps first. Groups stand in
// the order of their first row. Three rows with ids A, B, A give first = [0, 1] and several = {0:
// [0, 2]}; a group with one row has no entry in several.
EracReplicaGroups eracReplicaGroups(qsizetype count, const std::function<QString(qsizetype, const QString&)>& field,
                                    const QStringList& indexFields)
{
    EracReplicaGroups groups;
    groups.first.reserve(count);
    QHash<QString, qsizetype> groupOf;
    groupOf.reserve(count);
    const QString eservName = QStringLiteral("eserv");
    const QString boxName = QStringLiteral("box");
    const QString idName = QStringLiteral("id");
    for (qsizetype i = 0; i < count; ++i) {
        // The same identity as eracReplicaIdentity, without a JSON document per row.
        const QString eserv = field(i, eservName);
        const QString box = field(i, boxName);
        const bool sef = (eserv == u"D" || eserv == u"M") && eracSefBox(box) && !field(i, idName).isEmpty();
        // Rows outside the SEF replica each form a group of their own, even when their ids are
        // equal.
        if (!sef) {
            groups.first.append(i);
            continue;
        }
        if (indexFields.isEmpty())
            throw AppError(QStringLiteral("Nedostaje poslovni indeks ERAC iz BASE_SQL.INI."));
        // The separator keeps neighbouring values apart: without it "1" with "23" and "12" with
        // "3" would make the same key.
        QString key;
        for (const QString& f : indexFields)
            key += field(i, f) + QChar(0x1f);
        const auto known = groupOf.constFind(key);
        if (known == groupOf.constEnd()) {
            groupOf.insert(key, groups.first.size());
            groups.first.append(i);
            continue;
        }
        // The list starts with the group's first row at the second occurrence, so it holds the
        // whole group in input order and the merge takes its base values from the earliest row.
        QList<qsizetype>& rows = groups.several[*known];
        if (rows.isEmpty())
            rows.append(groups.first[*known]);
        rows.append(i);
    }
    return groups;
}

// Keeps the input order: a merged row stands where the first of its group stood. For a list sorted
// newest first, the newest row therefore supplies the values other than the links.
QList<QVariantMap> uniqueEracReplicaRows(const QList<QVariantMap>& rows, const QStringList& indexFields)
{
    const EracReplicaGroups groups =
        eracReplicaGroups(rows.size(), [&rows](qsizetype i, const QString& f) { return valueText(rows[i], f); }, indexFields);
    QList<QVariantMap> out;
    out.reserve(groups.first.size());
    for (qsizetype g = 0; g < groups.first.size(); ++g) {
        const auto several = groups.several.constFind(g);
        // A row alone has no links to reconcile; it was aligned when it was written.
        if (several == groups.several.constEnd()) {
            out.append(rows[groups.first[g]]);
            continue;
        }
        QList<QVariantMap> same;
        for (qsizetype i : *several)
            same.append(rows[i]);
        out.append(mergeEracReplicaRows(same));
    }
    return out;
}

namespace {

// The local columns of a server row, every one but raw_json; throws without a whole identity.
// The local columns of a server row as a map and, for the statement, as texts in column order
// (raw_json left empty).
struct EracServerColumns
{
    QVariantMap map;
    // Has a place for raw_json as well, so that the writer can fill it in and bind the list as it
    // stands.
    QVariantList values;
};

// Keys that are no local column are dropped here and survive only in raw_json. A missing key and a
// JSON null both give an empty cell, and a number such as 70001 becomes its text. A row with an
// empty eserv, box or id throws.
EracServerColumns eracServerColumnsOf(const QJsonObject& row)
{
    // Each key is lower-cased once and matched to its column; of keys that differ only in case
    // the last in the object's order counts, as in a map of the lower-cased keys.
    const QStringList& columns = eracLocalColumns();
    static const QHash<QString, qsizetype> columnOf = [&columns] {
        QHash<QString, qsizetype> of;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns[i] != u"raw_json")
                of.insert(columns[i], i);
        }
        return of;
    }();
    // The map is filled in key order, each key placed at its end without comparisons.
    static const QList<qsizetype> keyOrder = [&columns] {
        QList<qsizetype> order;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns[i] != u"raw_json")
                order.append(i);
        }
        // Sorted by name because the map below is filled with its end as the position hint, which
        // saves the search only when the keys arrive in ascending order.
        std::sort(order.begin(), order.end(), [&columns](qsizetype a, qsizetype b) { return columns[a] < columns[b]; });
        return order;
    }();
    QList<QJsonValue> given(columns.size());
    for (auto it = row.begin(); it != row.end(); ++it) {
        const auto column = columnOf.constFind(it.key().toLower());
        if (column != columnOf.constEnd())
            given[*column] = it.value();
    }
    EracServerColumns out;
    out.values.resize(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QVariant v = given[i].toVariant();
        out.values[i] = v.isValid() && !v.isNull() ? v.toString() : QString();
    }
    for (qsizetype i : keyOrder)
        out.map.insert(out.map.cend(), columns[i], out.values[i]);
    if (out.map.value(QStringLiteral("eserv")).toString().isEmpty() || out.map.value(QStringLiteral("box")).toString().isEmpty()
        || out.map.value(QStringLiteral("id")).toString().isEmpty())
        throw AppError(QStringLiteral("ERAC zapis nema potpuni identitet."));
    return out;
}

QVariantMap eracServerColumns(const QJsonObject& row)
{
    return eracServerColumnsOf(row).map;
}

QString compactJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}


// The statements of one batch of writes, prepared once.
class EracWriter
{
public:
    // Checks the index names and builds the SQL text; the statements themselves are prepared at
    // first use. Without index fields the DELETE text stays empty and is not reached, since
    // eracReplicaIdentity throws first for a row that would need it.
    EracWriter(sql::Database& db, const QStringList& indexFields)
        : m_db(db)
        , m_index(indexFields)
    {
        QStringList conditions;
        for (const QString& f : indexFields) {
            if (!plainIdentifier().match(f).hasMatch())
                throw AppError(QStringLiteral("Neispravan indeks ERAC."));
            conditions.append(QStringLiteral("\"%1\" = ?").arg(f));
        }
        m_deleteSql = conditions.isEmpty() ? QString() : QStringLiteral("DELETE FROM erac WHERE ") + conditions.join(QStringLiteral(" AND "));
        const QStringList& columns = eracLocalColumns();
        // The verb is left out so that the plain INSERT and INSERT OR REPLACE share one column
        // list, with one placeholder per column.
        m_insertSql = QStringLiteral("INTO erac(%1) VALUES(%2)")
                          .arg(columns.join(u','), QStringList(columns.size(), QStringLiteral("?")).join(u','));
    }

    // A row without a SEF identity relies on the table's own unique keys through OR REPLACE. One
    // with an identity first removes every stored row under it, duplicates included, and then uses
    // a plain INSERT, which fails on a key conflict instead of silently replacing another
    // document.
    void write(const QVariantMap& row)
    {
        if (!eracReplicaIdentity(row, m_index)) {
            insert(m_replace, QStringLiteral("INSERT OR REPLACE "), row);
            return;
        }
        deleteIdentity(row);
        insert(m_insert, QStringLiteral("INSERT "), mergeEracReplicaRows({row}));
    }

    // A row as the server sent it, written as write(normalizeEracServerRow(raw)) writes it; its
    // text is made once, with the posting links aligned as mergeEracReplicaRows aligns a lone row,
    // instead of being written, read back and written again.
    void writeServerRow(QJsonObject raw)
    {
        // The columns are taken before the links are written into raw, so both copies come from
        // the same values. An incomplete identity throws here, before anything is deleted.
        EracServerColumns columns = eracServerColumnsOf(raw);
        const QVariantMap& row = columns.map;
        static const qsizetype rawColumn = eracLocalColumns().indexOf(QStringLiteral("raw_json"));
        // Outside the SEF replica the JSON is stored with its keys and values as sent, without
        // aligning the links.
        if (!eracReplicaIdentity(row, m_index)) {
            columns.values[rawColumn] = compactJson(raw);
            insertValues(m_replace, QStringLiteral("INSERT OR REPLACE "), columns.values);
            return;
        }
        deleteIdentity(row);
        QStringList lowerKeys;
        // A copy of the original keys: raw gains upper-case keys in the loop, while the positions
        // in keys and lowerKeys must keep matching.
        const QStringList keys = raw.keys();
        for (const QString& key : keys)
            lowerKeys.append(key.toLower());
        // A row with "vnal": "20" also gets "VNAL": "20", and spellings that disagreed now all
        // hold the column's value. A link the server did not send is written as an empty text.
        for (const QString& field : kPostingLinks) {
            const QString value = valueText(row, field);
            for (qsizetype k = 0; k < keys.size(); ++k) {
                if (lowerKeys[k] == field)
                    raw.insert(keys[k], value);
            }
            raw.insert(field.toUpper(), value);
        }
        columns.values[rawColumn] = compactJson(raw);
        insertValues(m_insert, QStringLiteral("INSERT "), columns.values);
    }

private:
    // The values are bound in the order of m_index, the order in which the constructor wrote the
    // conditions.
    void deleteIdentity(const QVariantMap& row)
    {
        if (!m_delete)
            m_delete.emplace(m_db, m_deleteSql);
        QVariantList params;
        for (const QString& f : m_index)
            params.append(valueText(row, f));
        m_delete->bindAll(params);
        m_delete->exec();
    }

    void insert(std::optional<sql::Statement>& statement, const QString& verb, const QVariantMap& row)
    {
        QVariantList values;
        for (const QString& c : eracLocalColumns())
            values.append(valueText(row, c));
        insertValues(statement, verb, values);
    }

    // The verb matters only on the first call for a statement; later calls reuse what was
    // prepared. Each statement must therefore be paired with one verb throughout.
    void insertValues(std::optional<sql::Statement>& statement, const QString& verb, const QVariantList& values)
    {
        if (!statement)
            statement.emplace(m_db, verb + m_insertSql);
        statement->bindAll(values);
        statement->exec();
    }

    // Held by reference along with statements prepared on it, so the database must stay open for
    // as long as the writer exists.
    sql::Database& m_db;
    QStringList m_index;
    QString m_deleteSql;
    QString m_insertSql;
    std::optional<sql::Statement> m_delete;
    std::optional<sql::Statement> m_insert;
    std::optional<sql::Statement> m_replace;
};

} // namespace

// Prepares its statements anew on every call, which suits a single row; applyEracLocalRows shares
// them across a batch.
void upsertEracReplicaRow(sql::Database& db, const QVariantMap& row, const QStringList& indexFields)
{
    EracWriter(db, indexFields).write(row);
}

// The row as a map with the full JSON attached. The links are not aligned here; that happens when
// the map is written.
QVariantMap normalizeEracServerRow(const QJsonObject& row)
{
    QVariantMap out = eracServerColumns(row);
    out.insert(QStringLiteral("raw_json"), compactJson(row));
    return out;
}

// Rows are written in the given order, so of two with the same SEF identity the later one remains.
// An error stops at the failing row, and undoing the earlier ones is up to the caller's
// transaction.
void applyEracLocalRows(sql::Database& db, const QList<QJsonObject>& rows, const QStringList& indexFields)
{
    // The business identity is looked up for every row written: without an index a large delta
    // would scan the table once per row.
    if (!rows.isEmpty() && !indexFields.isEmpty()) {
        QStringList quoted;
        for (const QString& f : indexFields) {
            if (!plainIdentifier().match(f).hasMatch())
                throw AppError(QStringLiteral("Neispravan indeks ERAC."));
            quoted.append(u'"' + f + u'"');
        }
        // A plain index, not a unique one, so it can also be created on a table that already holds
        // duplicate identities.
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_erac_business ON erac(%1)").arg(quoted.join(u',')));
    }
    EracWriter writer(db, indexFields);
    for (const QJsonObject& row : rows)
        writer.writeServerRow(row);
}

// All the rows are checked before the first is written, so one foreign row rejects the whole reply
// and leaves the table untouched. Rows with eserv F have no SEF identity and are therefore written
// with INSERT OR REPLACE.
void applyFiscalReplicaRows(sql::Database& db, const QList<QJsonObject>& rows, const QStringList& indexFields)
{
    for (const QJsonObject& row : rows)
        if (row.value(QStringLiteral("eserv")) != QJsonValue(QStringLiteral("F")) || row.value(QStringLiteral("box")) != QJsonValue(QStringLiteral("I")))
            throw AppError(QStringLiteral("Neispravan ERAC odgovor fiskalnog snimanja."));
    applyEracLocalRows(db, rows, indexFields);
}

} // namespace zuv

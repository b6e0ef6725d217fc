/*
 * Builds the status lines of a despatch note or a receipt, newest first, from a detail reply or
 * from rows of the local replica. For the replica it starts from the document's own identifiers,
 * takes in rows that share one, adds their identifiers and repeats until nothing new turns up.
 * Both ways turn events and status codes into titles, bring times to one sortable form and gather
 * the result in a collector that drops duplicates. The starting identifiers come from one shared
 * routine, so the list offered to a replica reader and the linking itself begin from the same
 * values. Nothing is kept between calls except constant tables and patterns.
 */
#include "zeva/detail/zeva_status_history.h"

#include "zeva/detail/zeva_detail_files.h"
#include "zeva/detail/zeva_workflow_rules.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zuv::zevaStatusHistory {

namespace {

using R = ZevaWorkflowRules;

// Field names arrive in differing letter case ("dtime", "DTIME"), so record fields are read
// through this and not by a plain map lookup.
QString ci(const QVariantMap& m, const QString& key)
{
    return R::text(zevaDetailFiles::ciValue(m, key));
}

// The order of the keys is their priority. An empty value does not end the search: with an empty
// "p_stat" and "status" of 3, the result is "3".
QString firstCi(const QVariantMap& m, const QStringList& keys)
{
    for (const QString& k : keys) {
        if (const QString t = ci(m, k); !t.isEmpty())
            return t;
    }
    return {};
}

// Blank texts are skipped and the winner comes back trimmed. The candidates are all worked out
// before the call, so their order sets priority only and saves no lookups.
QString first(const QStringList& texts)
{
    for (const QString& t : texts) {
        if (!t.trimmed().isEmpty())
            return t.trimmed();
    }
    return {};
}

// Everything that does not mention a receipt advice counts as the despatch side, even an empty
// event. Callers must therefore deal with an empty event before asking.
bool receiptEvent(const QString& eventType)
{
    return eventType.toLower().contains(QStringLiteral("receiptadvice"));
}

// Upper case is needed because the box is later compared exactly with codes such as "UO" and "IP".
QString boxOf(const QVariantMap& detail)
{
    return R::text(detail.value(QStringLiteral("box"))).toUpper();
}

bool isReceipt(const QVariantMap& detail)
{
    return ZevaWorkflowRules(detail).isReceiptDocument();
}

// Pads but never cuts: "3" becomes "03", and a longer text stays as it is.
QString pad2(const QString& s)
{
    return s.rightJustified(2, u'0');
}

// Anchored at the start only, so fractions of a second or a zone offset after the time are
// ignored, not converted. The time of day is optional, and its groups are then empty.
const QRegularExpression& isoTime()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?)?"));
    return re;
}

// Accepts one-digit days, months and hours, spaces after the dots and a dot after the year, as in
// "4. 3. 2026. 8:05". The groups run day, month, year, so a sort key must turn them round.
const QRegularExpression& dottedTime()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})\\.\\s*(\\d{1,2})\\.\\s*(\\d{4})\\.?(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?"));
    return re;
}

// The document's basic data come before the register record, whose "o_id" is the last resort. For
// a despatch note that last value is its own id, which is just what the linking must start from.
QString linkedDespatchId(const QVariantMap& detail)
{
    const QVariantMap o = R::asMap(detail.value(QStringLiteral("osnovno")));
    return first({R::text(o.value("o_id")), R::text(o.value("linked_despatch_id")), R::text(o.value("despatch_document_uuid")),
                  ci(R::asMap(detail.value(QStringLiteral("zeva"))), QStringLiteral("o_id"))});
}

QString linkedDespatchNo(const QVariantMap& detail)
{
    const QVariantMap o = R::asMap(detail.value(QStringLiteral("osnovno")));
    return first({R::text(o.value("broj_otpremnice")), R::text(o.value("linked_despatch_no")), R::text(o.value("despatch_document_id")),
                  ci(R::asMap(detail.value(QStringLiteral("zeva"))), QStringLiteral("o_brdok"))});
}

// The lines gathered so far, each key + "|" + title once.
struct Lines
{
    QList<ZevaLocalStatus> list;
    QSet<QString> keys;
    // Titles seen under any time, kept in normalised form even when the line itself was compared
    // exactly. The replica history uses them to tell whether the current status already has a
    // line.
    QSet<QString> normalisedTitles;
    // Returns whether a line was added. Duplicates are judged by the sort key and not the raw
    // time, so "2026-03-14 08:30" and "14.3.2026 8:30" are one moment, and the first line added
    // wins. The flag chooses whether titles are compared exactly or normalised.
    bool add(const QString& time, const QString& title, bool normalise)
    {
        if (title.trimmed().isEmpty())
            return false;
        const QString key = sortKey(time);
        const QString id = key + u'|' + (normalise ? R::normalizeStatusText(title) : title);
        if (keys.contains(id))
            return false;
        keys.insert(id);
        normalisedTitles.insert(R::normalizeStatusText(title));
        list.append({key, title, displayTime(time)});
        return true;
    }
    // Keys put the year first, so comparing them as text orders them by time. The stable sort
    // keeps lines of equal time in the order they were added, and lines without a time have a key
    // of zeros and come last.
    QList<ZevaLocalStatus> sorted()
    {
        std::stable_sort(list.begin(), list.end(), [](const ZevaLocalStatus& a, const ZevaLocalStatus& b) { return a.sortKey > b.sortKey; });
        return list;
    }
};

// The identifiers the linking starts from: the document's register record, its linked note and
// its own replica row.
template <typename AddIds, typename AddOne>
void seed(const QVariantMap& detail, const std::optional<ZevaReplicaRecord>& own, bool forLinkedDespatch, AddIds addIds, AddOne addOne)
{
    addIds(R::asMap(detail.value(QStringLiteral("zeva"))));
    // The first argument is the kind of identifier: 0 despatch id, 1 despatch number, 2 receipt
    // id, 3 receipt number. It must agree with the order of the sets in fromReplica.
    addOne(0, linkedDespatchId(detail));
    addOne(1, linkedDespatchNo(detail));
    if (own) {
        addIds(own->record);
        // The row's number is a receipt number only when a receipt is viewed as itself. The kind
        // matters because matching is done within one kind: receipt number 15 must not link to
        // despatch number 15.
        addOne(isReceipt(detail) && !forLinkedDespatch ? 3 : 1, own->broj);
    }
}

} // namespace

// The kinds are lost in this flat list, while fromReplica compares kind by kind. A row that
// mentions one of these values is thus a candidate, not yet a linked row.
QStringList linkIdentifiers(const QVariantMap& record)
{
    QStringList out;
    for (const char* key : {"o_id", "o_brdok", "p_id", "p_brdok"}) {
        if (const QString v = ci(record, QString::fromLatin1(key)).toLower(); !v.isEmpty())
            out.append(v);
    }
    return out;
}

QStringList seedIdentifiers(const QVariantMap& detail, const std::optional<ZevaReplicaRecord>& own, bool forLinkedDespatch)
{
    QStringList out;
    const auto addIds = [&out](const QVariantMap& record) {
        out.append(linkIdentifiers(record));
        return true;
    };
    const auto addOne = [&out](int, const QString& value) {
        if (const QString v = value.trimmed().toLower(); !v.isEmpty())
            out.append(v);
    };
    seed(detail, own, forLinkedDespatch, addIds, addOne);
    // The same value often arrives twice. A register record with "D-1" and "01/1" gives both, and
    // the linked id and number fall back to them again, so four entries shrink to two.
    out.removeDuplicates();
    return out;
}

// The event decides the text when its ending is known, and the status code is used only otherwise.
// The box code must already be in upper case, because it is compared exactly.
QString statusTitle(const QString& eventType, bool receiptSide, const QString& status, const QString& boxCode)
{
    const QString e = eventType.trimmed().toLower();
    // In both boxes the despatch note came from the other party: "UO" holds incoming notes, and
    // "IP" holds the outgoing receipts written for such notes.
    const bool incoming = boxCode == u"UO" || boxCode == u"IP";
    static const QList<std::pair<QString, QString>> byEvent{
        {".transportationstarted", "Početak vožnje"},  {".deliveryconfirmed", "Fizički prijem"},
        {".despatchadvicecancelled", "Otkazano"},      {".despatchadvicefulfilled", "Realizovano"},
        {".receiptadvicecreated", "Primljeno"},        {".receiptadviceaccepted", "Prihvaćeno"},
        {".receiptadvicerejected", "Odbijeno"},        {".receiptadvicecancelled", "Otkazano"},
        {".receiptadvicefulfilled", "Realizovano"}};
    QString part;
    // Kept apart from the table because its text depends on the side: the same event reads
    // "Primljeno" for an incoming note and "Poslato" for an outgoing one.
    if (e.endsWith(QStringLiteral(".despatchadvicecreated"))) {
        part = incoming ? QStringLiteral("Primljeno") : QStringLiteral("Poslato");
    } else {
        for (const auto& [suffix, text] : byEvent) {
            if (e.endsWith(suffix)) {
                part = text;
                break;
            }
        }
    }
    if (part.isEmpty()) {
        const QString s = status.trimmed().toUpper();
        static const QHash<QString, QString> byCode{{"1", "Poslato"},   {"P", "Poslato"},    {"2", "Uspešno"},
                                                    {"3", "Prihvaćeno"}, {"5", "Otkazano"},  {"6", "Odbijeno"},
                                                    {"7", "Isporučeno"}, {"8", "Realizovano"}, {"9", "Početak vožnje"}};
        // These two codes also depend on the side, so they cannot be in the table. A code unknown
        // to the table is shown as it came, and with no code at all the event name is shown.
        if (s == u"4" || s == u"F")
            part = receiptSide || incoming ? QStringLiteral("Primljeno") : QStringLiteral("Poslato");
        else
            part = byCode.value(s, s.isEmpty() ? eventType.trimmed() : status.trimmed());
    }
    return (receiptSide ? QStringLiteral("Prijemnica") : QStringLiteral("Otpremnica")) + QStringLiteral(": ") + part;
}

// Turns a time into yyyyMMddHHmmss, with zeros for the parts that are not given. "4.3.2026 8:05"
// becomes 20260304080500.
QString sortKey(const QString& time)
{
    const QString t = time.trimmed();
    static const QRegularExpression fourteen(QStringLiteral("^\\d{14}$"));
    if (fourteen.match(t).hasMatch())
        return t;
    const auto orZeros = [](const QString& s) { return s.isEmpty() ? QStringLiteral("00") : s; };
    if (const auto m = isoTime().match(t); m.hasMatch())
        return m.captured(1) + m.captured(2) + m.captured(3) + orZeros(m.captured(4)) + orZeros(m.captured(5)) + orZeros(m.captured(6));
    const auto part = [](const QString& s) { return s.isEmpty() ? QStringLiteral("00") : pad2(s); };
    if (const auto m = dottedTime().match(t); m.hasMatch())
        return m.captured(3) + pad2(m.captured(2)) + pad2(m.captured(1)) + part(m.captured(4)) + part(m.captured(5)) + part(m.captured(6));
    // For an unknown form the digits are kept in their order and filled with zeros on the right up
    // to 14; a longer run is not cut. An empty time gives 14 zeros.
    QString digits;
    for (const QChar c : t) {
        if (c.isDigit())
            digits += c;
    }
    return digits.leftJustified(14, u'0');
}

QString displayTime(const QString& time)
{
    const QString t = time.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression fourteen(QStringLiteral("^\\d{14}$"));
    if (fourteen.match(t).hasMatch())
        return t.mid(6, 2) + u'.' + t.mid(4, 2) + u'.' + t.left(4) + QStringLiteral(" - ") + t.mid(8, 2) + u':' + t.mid(10, 2) + u':' + t.mid(12, 2);
    // Cuts by position, so the sign between date and time may be a blank or "T", and whatever
    // follows the seconds is dropped.
    if (t.size() >= 19 && t.contains(u'-'))
        return t.mid(8, 2) + u'.' + t.mid(5, 2) + u'.' + t.left(4) + QStringLiteral(" - ") + t.mid(11, 8);
    // From 16 to 18 characters there are no full seconds, so only hours and minutes are shown and
    // no ":00" is made up.
    if (t.size() >= 16 && t.size() <= 18 && t.contains(u'-'))
        return t.mid(8, 2) + u'.' + t.mid(5, 2) + u'.' + t.left(4) + QStringLiteral(" - ") + t.mid(11, 5);
    if (const auto m = dottedTime().match(t); m.hasMatch()) {
        QString out = pad2(m.captured(1)) + u'.' + pad2(m.captured(2)) + u'.' + m.captured(3);
        if (!m.captured(4).isEmpty()) {
            out += QStringLiteral(" - ") + pad2(m.captured(4)) + u':' + pad2(m.captured(5));
            if (!m.captured(6).isEmpty())
                out += u':' + pad2(m.captured(6));
        }
        return out;
    }
    // Unrecognised forms are shown as they came, and so is a bare date such as "2026-03-14", which
    // is too short for the cuts above.
    return t;
}

QList<ZevaLocalStatus> fromDetail(const QVariantMap& detail, bool forLinkedDespatch)
{
    const bool wantReceipt = isReceipt(detail) && !forLinkedDespatch;
    const QString box = boxOf(detail);
    const QVariantMap wf = R::asMap(detail.value(QStringLiteral("workflow")));
    Lines lines;
    const auto addEntry = [&](const QString& eventType, const QString& status, const QString& time) {
        if (eventType.toLower().startsWith(QStringLiteral("carrier.")))
            return;
        // An entry without an event cannot tell its side, so it counts for the side being asked
        // for.
        const bool receiptSide = eventType.isEmpty() ? wantReceipt : receiptEvent(eventType);
        if (receiptSide != wantReceipt)
            return;
        lines.add(time, statusTitle(eventType, receiptSide, status, box), false);
    };
    // The wanted side's own status key comes first, but the other side's is still tried before the
    // general ones.
    const QStringList statusKeys = wantReceipt ? QStringList{"p_stat", "o_stat", "status", "status_code", "code"}
                                               : QStringList{"o_stat", "p_stat", "status", "status_code", "code"};
    const QStringList timeKeys{"dtime", "dt_last", "changed_at", "created_at", "date_time", "date"};
    // The same entry may stand in several of these lists; the collector keeps it once.
    const QList<QVariant> lists{detail.value("status_history"), detail.value("workflow_history"), detail.value("history"),
                                wf.value("status_history"), wf.value("history")};
    bool any = false;
    for (const QVariant& list : lists) {
        for (const QVariant& entry : R::asList(list)) {
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap e = entry.toMap();
            const int before = int(lines.list.size());
            addEntry(firstCi(e, {"tip", "event_type", "eventType", "type"}), firstCi(e, statusKeys), firstCi(e, timeKeys));
            // Set only when a line was really added, so lists holding nothing but carrier events
            // or the other side's events still lead to the fallback below.
            any = any || lines.list.size() > before;
        }
    }
    // Without a usable history, the register record's present status makes a single line, under
    // the same rules for side and carrier events.
    if (!any) {
        const QVariantMap zeva = R::asMap(detail.value(QStringLiteral("zeva")));
        const QString status = first({ci(zeva, wantReceipt ? QStringLiteral("p_stat") : QStringLiteral("o_stat")),
                                      R::text(detail.value("status")), ci(zeva, QStringLiteral("status"))});
        const QString type = ci(zeva, QStringLiteral("tip"));
        const QString time = first({ci(zeva, QStringLiteral("dtime")), ci(zeva, QStringLiteral("dt_last")), R::text(detail.value("dt_last"))});
        if (!status.isEmpty() || !type.isEmpty()) {
            const bool receiptSide = type.isEmpty() ? wantReceipt : receiptEvent(type);
            if (receiptSide == wantReceipt && !type.toLower().startsWith(QStringLiteral("carrier.")))
                lines.add(time, statusTitle(type, receiptSide, status, box), false);
        }
    }
    return lines.sorted();
}

QList<ZevaLocalStatus> fromReplica(const QVariantMap& detail, const std::optional<ZevaReplicaRecord>& own,
                                   const QList<ZevaReplicaRecord>& candidates, bool forLinkedDespatch, const QString& statusRaw)
{
    QSet<QString> ids[4]; // despatch ids, despatch numbers, receipt ids, receipt numbers
    // The position of a key is the number of its set above, so the two orders must change
    // together.
    static const QString idKeys[4] = {QStringLiteral("o_id"), QStringLiteral("o_brdok"), QStringLiteral("p_id"), QStringLiteral("p_brdok")};
    const auto addIds = [&ids](const QVariantMap& record) {
        bool added = false;
        for (int i = 0; i < 4; ++i) {
            const QString v = ci(record, idKeys[i]).toLower();
            if (!v.isEmpty() && !ids[i].contains(v)) {
                ids[i].insert(v);
                added = true;
            }
        }
        return added;
    };
    const auto addOne = [&ids](int set, const QString& value) {
        const QString v = value.trimmed().toLower();
        if (!v.isEmpty())
            ids[set].insert(v);
    };
    const QVariantMap zeva = R::asMap(detail.value(QStringLiteral("zeva")));
    seed(detail, own, forLinkedDespatch, addIds, addOne);
    // The identifiers of every record read once; the passes then only compare texts.
    struct Keys
    {
        QString v[4];
    };
    QList<Keys> keys;
    keys.reserve(candidates.size());
    for (const ZevaReplicaRecord& c : candidates) {
        Keys k;
        for (int i = 0; i < 4; ++i)
            k.v[i] = ci(c.record, idKeys[i]).toLower();
        keys.append(k);
    }
    QList<bool> matched(candidates.size(), false);
    bool grew = true;
    // Repeats because a row may be linked only by an identifier that a later row brings in. If a
    // row with "P-9" alone stands before the one joining "P-9" to "01/1", it matches in the second
    // pass. It ends because another pass needs a new identifier, and the rows hold a limited
    // number.
    while (grew) {
        grew = false;
        for (int n = 0; n < keys.size(); ++n) {
            if (matched[n])
                continue;
            const Keys& k = keys[n];
            bool match = false;
            // Empty identifiers must not match, or rows that merely lack the same field would be
            // linked together.
            for (int i = 0; i < 4 && !match; ++i)
                match = !k.v[i].isEmpty() && ids[i].contains(k.v[i]);
            if (!match)
                continue;
            matched[n] = true;
            for (int i = 0; i < 4; ++i) {
                if (!k.v[i].isEmpty() && !ids[i].contains(k.v[i])) {
                    ids[i].insert(k.v[i]);
                    grew = true;
                }
            }
        }
    }
    const QString box = boxOf(detail);
    Lines lines;
    for (int n = 0; n < candidates.size(); ++n) {
        if (!matched[n])
            continue;
        const QVariantMap& r = candidates[n].record;
        const QString type = ci(r, QStringLiteral("tip"));
        // Such a row gives no line, but its identifiers have already taken part in the linking
        // above.
        if (type.isEmpty() || type.toLower().startsWith(QStringLiteral("carrier.")))
            continue;
        const bool receiptSide = receiptEvent(type);
        const QString status = first({ci(r, receiptSide ? QStringLiteral("p_stat") : QStringLiteral("o_stat")), ci(r, QStringLiteral("status")),
                                      candidates[n].statusRaw});
        // The record's own time comes first, then the row's column, and the last change only when
        // both are empty.
        const QString time = first({ci(r, QStringLiteral("dtime")), candidates[n].dtime, ci(r, QStringLiteral("dt_last"))});
        QString title;
        const QString lower = type.toLower();
        // The receipt's number goes into the title, so two receipts created at the same moment
        // remain two lines.
        if (lower.endsWith(QStringLiteral(".receiptadvicecreated"))) {
            const QString no = ci(r, QStringLiteral("p_brdok"));
            title = no.isEmpty() ? QStringLiteral("Kreirana prijemnica") : QStringLiteral("Kreirana prijemnica: ") + no;
        } else if (lower.endsWith(QStringLiteral(".deliveryconfirmed"))) {
            title = QStringLiteral("Otpremnica: Potvrđen fizički prijem");
        } else {
            title = statusTitle(type, receiptSide, status, box);
        }
        lines.add(time, title, true);
    }
    const QVariantMap ownRecord = own ? own->record : QVariantMap();
    // The start of transport may be known only as a field, without an event row. If an event with
    // the same title and time is already there, the collector drops this line.
    const QString sot = first({ci(ownRecord, QStringLiteral("dt_sot")), ci(zeva, QStringLiteral("dt_sot"))});
    if (!sot.isEmpty())
        lines.add(sot, QStringLiteral("Otpremnica: Početak vožnje"), true);
    const QString pot = first({ci(ownRecord, QStringLiteral("dt_pot")), ci(zeva, QStringLiteral("dt_pot"))});
    if (!pot.isEmpty())
        lines.add(pot, QStringLiteral("Otpremnica: Fizički prijem"), true);
    const QString current = first({ci(ownRecord, QStringLiteral("o_stat")), ci(zeva, QStringLiteral("o_stat")), statusRaw});
    if (!current.isEmpty()) {
        const QString title = statusTitle({}, false, current, box);
        const QString time = first({ci(ownRecord, QStringLiteral("dtime")), ci(zeva, QStringLiteral("dtime")), ci(ownRecord, QStringLiteral("dt_last")),
                                    ci(zeva, QStringLiteral("dt_last"))});
        // The check ignores the time, unlike the collector's own: a status already shown by an
        // event is not repeated under another time.
        if (!lines.normalisedTitles.contains(R::normalizeStatusText(title)))
            lines.add(time, title, true);
    }
    return lines.sorted();
}

QString documentTitle(const QVariantMap& detail, bool forLinkedDespatch)
{
    const QString box = boxOf(detail);
    if (forLinkedDespatch) {
        // The box describes the receipt, so the linked note runs the other way: an incoming
        // receipt ("UP") belongs to an outgoing despatch note.
        const QString head = box == u"UP" ? QStringLiteral("Izlazna otpremnica") : box == u"IP" ? QStringLiteral("Ulazna otpremnica")
                                                                                               : QStringLiteral("Otpremnica");
        const QString no = linkedDespatchNo(detail);
        return no.isEmpty() ? head : head + u' ' + no;
    }
    static const QHash<QString, QString> titles{{"IO", "Izlazna otpremnica"}, {"UO", "Ulazna otpremnica"},
                                                {"IP", "Izlazna prijemnica"}, {"UP", "Ulazna prijemnica"}};
    // An unknown box code is shown itself in place of a name.
    const QString head = titles.value(box, box);
    const QVariantMap zeva = R::asMap(detail.value(QStringLiteral("zeva")));
    const QString no = first({R::text(R::asMap(detail.value(QStringLiteral("osnovno"))).value(QStringLiteral("broj_dokumenta"))),
                              ci(zeva, isReceipt(detail) ? QStringLiteral("p_brdok") : QStringLiteral("o_brdok"))});
    return no.isEmpty() ? head : head + u' ' + no;
}

} // namespace zuv::zevaStatusHistory

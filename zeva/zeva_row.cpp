/*
 * Converts a register record between the server's loosely named map, the fields of ZevaRow and the
 * text columns of the replica. fromServerJson finds each field through a list of possible names,
 * chosen by the box for some of them, and keeps the whole map in raw. toDbMap stores the fields
 * together with raw, and fromDbRow reads a stored raw_json through fromServerJson again, using the
 * plain columns only when there is none. replicaIdentity and uniqueZevaRows also look into raw, so
 * a row's identity depends on that map being kept.
 */
#include "zeva/zeva_row.h"

#include "platform/app_error.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace zuv {

namespace {

QString none() { return {}; }

// The key lists of the lenient reader, made once.
const QStringList kBox{"box"};
const QStringList kEi{"ei"};
// The order is the preference, as the first name with a non-empty value wins. With p_stat "3" and
// o_stat "2" in one row, a receipt box shows 3 and a dispatch box 2. The other pairs of lists work
// the same way.
const QStringList kStatusReceipt{"p_stat", "status", "o_stat"};
const QStringList kStatusDispatch{"o_stat", "status", "p_stat"};
const QStringList kBrojReceipt{"p_brdok", "brdok", "broj", "id", "o_brdok"};
const QStringList kBrojDispatch{"o_brdok", "brdok", "broj", "id", "p_brdok"};
const QStringList kPartnerKeys{"naziv", "partner", "kup_naziv", "dob_naziv", "posiljalac", "primalac"};
const QStringList kIssuedKeys{"dt_izd", "issue_date", "dtime"};
const QStringList kShippedReceipt{"dt_pot", "dt_sot", "dt_otpr", "dt_pot", "dtime"};
const QStringList kShippedDispatch{"dt_sot", "dt_otpr", "dt_pot", "dtime"};
const QStringList kIdReceipt{"p_id", "sef_id", "id", "o_id"};
const QStringList kIdDispatch{"o_id", "sef_id", "id", "p_id"};
const QStringList kSifojKeys{"sifoj", "SIFOJ", "o_sifoj", "p_sifoj"};

QString rawText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return none();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // Format 'g' writes a whole number without a fraction, so 5000.0 becomes "5000". Seventeen
        // digits keep every double distinct, at the price of 0.1 reading "0.10000000000000001".
        return QString::number(d, 'g', 17);
    }
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    return value.toString();
}

// Text that is no number counts as 0, so such a row loses to any positive number when duplicates
// are compared.
qint64 autoNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Server rows name their fields in lower-case ASCII; for them the lenient lookup is one find.
bool lowerAsciiKeys(const QVariantMap& map)
{
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        for (const QChar c : it.key()) {
            if (c.unicode() >= 128 || (c >= u'A' && c <= u'Z'))
                return false;
        }
    }
    return true;
}

// ZevaRow::first over a row; with only lower-case ASCII keys every other spelling of an ASCII key
// finds nothing more, so the lower-case find alone gives the same value.
QString pick(const QVariantMap& map, bool lowerKeys, const QStringList& keys)
{
    if (!lowerKeys)
        return ZevaRow::first(map, keys);
    for (const QString& key : keys) {
        // Lowering the name makes "SIFOJ" in the key list repeat the find for "sifoj", which costs
        // a lookup and changes nothing.
        const auto it = map.constFind(key.toLower());
        if (it != map.constEnd() && it->isValid() && !it->isNull()) {
            if (QString t = ZevaRow::text(*it); !t.isEmpty())
                return t;
        }
    }
    return {};
}

// A JSON array keeps the borders between the parts: "a" and "b,c" give another text than "a,b" and
// "c", which plain joining would not.
QString jsonList(const QStringList& values)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

} // namespace

QString ZevaRow::text(const QVariant& value)
{
    return rawText(value).trimmed();
}

// Tries every spelling of one name before going on to the next. An empty value does not end the
// search: with p_stat "" and status "2" the result is "2".
QString ZevaRow::first(const QVariantMap& map, const QStringList& keyList)
{
    const auto take = [](const QVariant& v) { return (!v.isValid() || v.isNull()) ? QString() : text(v); };
    for (const QString& key : keyList) {
        const QString lower = key.toLower();
        const QString upper = key.toUpper();
        for (const QString* variant : {&key, &lower, &upper}) {
            const auto it = map.constFind(*variant);
            if (it != map.constEnd()) {
                const QString t = take(*it);
                if (!t.isEmpty())
                    return t;
            }
        }
        // Reached when the three direct finds gave nothing; it catches mixed spellings such as
        // "O_Brdok" by walking the whole map.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (it.key().compare(key, Qt::CaseInsensitive) != 0)
                continue;
            const QString t = take(*it);
            if (!t.isEmpty())
                return t;
        }
    }
    return {};
}

QString ZevaRow::effectiveStatusRaw(const QVariantMap& row, bool receiptBox)
{
    return first(row, receiptBox ? kStatusReceipt : kStatusDispatch);
}

QString ZevaRow::statusText(const QString& code)
{
    static const QHash<QString, QString> texts{
        {"1", "Poslato"},     {"2", "Uspešno"},    {"3", "Prihvaćeno"},  {"4", "Primljeno"},
        {"5", "Otkazano"},    {"6", "Odbijeno"},   {"7", "Isporučeno"},  {"8", "Realizovano"},
        {"9", "Početak vožnje"}, {"F", "Primljeno"}, {"P", "Poslato"},
    };
    const QString trimmed = code.trimmed();
    // The code is looked up in capitals, so "f" gives "Primljeno". An unknown code is shown as it
    // came, only trimmed.
    return texts.value(trimmed.toUpper(), trimmed);
}

// The event type outranks the code: code "2" with an event containing "TransportationStarted"
// reads "Početak vožnje", not "Uspešno".
QString ZevaRow::statusTextForEvent(const QString& code, const QString& eventType)
{
    const QString event = eventType.trimmed().toLower();
    if (event.contains(u"deliveryconfirmed"))
        return QStringLiteral("Fizički prijem");
    if (event.contains(u"transportationstarted"))
        return QStringLiteral("Početak vožnje");
    return statusText(code);
}

QString ZevaRow::tipText(const QString& letter)
{
    const QString t = letter.trimmed().toUpper();
    if (t == u"I")
        return QStringLiteral("Interna");
    if (t == u"E")
        return QStringLiteral("Eksterna");
    return t;
}

QString ZevaRow::fmtDate(const QString& value)
{
    const QString t = value.trimmed();
    if (t.isEmpty())
        return {};
    // Cuts by position, so "2026-05-17T09:30:00" becomes "17.05.2026 09:30". Midnight is taken as
    // a date without a time. Text of 10 to 18 characters with a dash gives the date alone, and
    // other text passes unchanged.
    if (t.size() >= 19 && t.contains(u'-')) {
        const QString time = t.mid(11, 5);
        QString out = t.mid(8, 2) + u'.' + t.mid(5, 2) + u'.' + t.left(4);
        if (time != u"00:00")
            out += u' ' + time;
        return out;
    }
    if (t.size() >= 10 && t.contains(u'-'))
        return t.mid(8, 2) + u'.' + t.mid(5, 2) + u'.' + t.left(4);
    return t;
}

// Brings time stamps to 14 digits, "2026-03-01T10:15:00" to "20260301101500", so that comparing
// them as text orders them by time; uniqueZevaRows relies on this. Other forms keep just their
// digits and may be shorter.
QString ZevaRow::normalizeDtLast(const QString& value)
{
    const QString t = value.trimmed();
    if (t.isEmpty())
        return {};
    static const auto allDigits = [](const QString& s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (t.size() == 14 && allDigits(t))
        return t;
    if (t.size() >= 19 && t.contains(u'-'))
        return t.mid(0, 4) + t.mid(5, 2) + t.mid(8, 2) + t.mid(11, 2) + t.mid(14, 2) + t.mid(17, 2);
    QString digits;
    for (QChar c : t) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

ZevaRow ZevaRow::fromServerJson(const QVariantMap& row)
{
    ZevaRow r;
    const bool lower = lowerAsciiKeys(row);
    const auto first = [&row, lower](const QStringList& keys) { return pick(row, lower, keys); };
    r.box = first(kBox).toUpper();
    r.ei = first(kEi).toUpper();
    // The box has to be read first, since it decides which name lists serve the number, shipping
    // date, status and id below.
    const bool receipt = isReceiptBox(r.box);
    r.autoNo = first({QStringLiteral("auto")});
    r.broj = first(receipt ? kBrojReceipt : kBrojDispatch);
    r.partner = first(kPartnerKeys);
    r.pib = first({QStringLiteral("pib")});
    r.datumIzdavanja = fmtDate(first(kIssuedKeys));
    r.datumOtpreme = fmtDate(first(receipt ? kShippedReceipt
                                           : kShippedDispatch));
    r.statusRaw = first(receipt ? kStatusReceipt : kStatusDispatch);
    r.sefId = first(receipt ? kIdReceipt : kIdDispatch);
    r.dtLast = normalizeDtLast(first({QStringLiteral("dt_last")}));
    r.dtime = first({QStringLiteral("dtime")});
    r.sifoj = first(kSifojKeys);
    r.statusLabel = statusTextForEvent(r.statusRaw, first({QStringLiteral("tip")}));
    r.tipLabel = tipText(r.ei);
    r.raw = row;
    return r;
}

ZevaRow ZevaRow::fromDbRow(const QVariantMap& stored)
{
    const auto col = [&](const char* name) { return text(stored.value(QString::fromLatin1(name))); };
    QVariantMap raw;
    const QString json = col("raw_json");
    if (!json.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
        if (doc.isObject())
            raw = doc.object().toVariantMap();
    }
    // Also reached when raw_json is unreadable or "{}". The columns already hold finished display
    // texts, so they are copied without formatting, and raw stays empty.
    if (raw.isEmpty()) {
        ZevaRow r;
        r.autoNo = col("auto");
        r.box = col("box");
        r.ei = col("ei");
        r.broj = col("broj");
        r.partner = col("partner");
        r.pib = col("pib");
        r.datumIzdavanja = col("datum_izdavanja");
        r.datumOtpreme = col("datum_otpreme");
        r.statusRaw = col("status_raw");
        r.statusLabel = col("status_text");
        r.tipLabel = col("tip_text");
        r.sefId = col("sef_id");
        r.dtLast = col("dt_last");
        r.dtime = col("dtime");
        r.sifoj = col("sifoj");
        return r;
    }
    // The columns win over the stored map, because a name in lower case is found before other
    // spellings. These three are written over even when empty; dt_last and sifoj only when filled,
    // so an empty column leaves the map's value in place.
    raw.insert(QStringLiteral("auto"), col("auto"));
    raw.insert(QStringLiteral("box"), col("box"));
    raw.insert(QStringLiteral("ei"), col("ei"));
    if (!col("dt_last").isEmpty())
        raw.insert(QStringLiteral("dt_last"), col("dt_last"));
    if (!col("sifoj").isEmpty())
        raw.insert(QStringLiteral("sifoj"), col("sifoj"));
    return fromServerJson(raw);
}

QVariantMap ZevaRow::toDbMap(const QString& firmId, const QString& posGod) const
{
    return {{"firm_id", firmId},
            {"pos_god", posGod},
            {"auto", autoNo},
            {"box", box},
            {"ei", ei},
            {"broj", broj},
            {"partner", partner},
            {"pib", pib},
            {"datum_izdavanja", datumIzdavanja},
            {"datum_otpreme", datumOtpreme},
            {"status_raw", statusRaw},
            {"status_text", statusLabel},
            {"tip_text", tipLabel},
            {"sef_id", sefId},
            {"dt_last", dtLast},
            {"dtime", dtime},
            {"sifoj", sifoj},
            {"raw_json", QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(raw)).toJson(QJsonDocument::Compact))}};
}

QString ZevaRow::replicaIdentity(const QStringList& keyFields) const
{
    // QVariantMap is ordered by key; of two keys differing only in case the later one in that
    // order wins, like the later entry of the server's object.
    const auto fail = [] { throw AppError(QStringLiteral("ZEVA zapis nema prvi poslovni ključ iz BASE_SQL.INI.")); };
    if (keyFields.isEmpty())
        fail();
    QStringList values;
    for (const QString& key : keyFields) {
        const QString k = key.toLower();
        const QVariant* found = nullptr;
        for (auto it = raw.constBegin(); it != raw.constEnd(); ++it) {
            if (it.key().toLower() == k)
                found = &*it;
        }
        // A key field named auto is refused like a missing one. A field that is present but empty
        // is accepted and enters the identity as "", so o_id "A" with p_id "" is a valid pair.
        if (k == u"auto" || !found)
            fail();
        values.append(rawText(*found));
    }
    return jsonList(values);
}

// Keeps one row for each document, at the position where it first appeared but with the content of
// the newest copy. The index holds positions, which stay right while the list grows.
QList<ZevaRow> uniqueZevaRows(const QList<ZevaRow>& rows)
{
    QList<ZevaRow> out;
    QHash<QString, qsizetype> at;
    for (const ZevaRow& row : rows) {
        const bool dispatch = row.box == u"IO" || row.box == u"UO";
        const QString id = ZevaRow::first(row.raw, {dispatch ? QStringLiteral("O_ID") : QStringLiteral("P_ID")});
        // The warehouse is part of the key, so one document in two warehouses stays two rows. Rows
        // without an id or a box are matched by auto instead; their two-part key cannot equal a
        // five-part one.
        const QString key = (!id.isEmpty() && !row.box.isEmpty())
                                ? jsonList({ZevaRow::first(row.raw, {QStringLiteral("ESERV")}), row.box, id,
                                            ZevaRow::isReceiptBox(row.box) ? ZevaRow::first(row.raw, {QStringLiteral("O_ID")}) : QString(),
                                            row.sifoj})
                                : jsonList({QStringLiteral("AUTO"), row.autoNo});
        const auto found = at.constFind(key);
        if (found == at.constEnd()) {
            at.insert(key, out.size());
            out.append(row);
            continue;
        }
        ZevaRow& staying = out[*found];
        // With equal time stamps the higher auto wins, compared as numbers: 10 beats 9, which as
        // text would be the other way round. On a full tie the earlier row stays.
        if (row.dtLast > staying.dtLast || (row.dtLast == staying.dtLast && autoNumber(row.autoNo) > autoNumber(staying.autoNo)))
            staying = row;
    }
    return out;
}

const QStringList& zevaStatusTexts()
{
    // In the order of codes 1 to 9 in statusText; its letters F and P repeat two of these texts
    // and add none.
    static const QStringList texts{"Poslato",  "Uspešno",   "Prihvaćeno",  "Primljeno",     "Otkazano",
                                   "Odbijeno", "Isporučeno", "Realizovano", "Početak vožnje"};
    return texts;
}

} // namespace zuv

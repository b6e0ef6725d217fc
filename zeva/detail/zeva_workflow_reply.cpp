/*
 * Turns HTTP replies about a document into a parsed map or an error text, and derives from such
 * maps whether a step is confirmed, an updated detail, the initial data of a new note and some
 * display texts. detailReply and stepReply take the status and raw bytes; the map they yield has
 * the form that unconfirmedText, which asks confirmedOnSef, and merged read. Values go through the
 * helpers of ZevaWorkflowRules, so a number and its text form can be handled alike. The functions
 * take their inputs by const reference, work on copies and keep nothing between calls except two
 * compiled patterns.
 */
#include "zeva/detail/zeva_workflow_reply.h"

#include "zeva/detail/zeva_detail_files.h"
#include "zeva/detail/zeva_workflow_rules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

namespace zuv::zevaWorkflowReply {

namespace {

using R = ZevaWorkflowRules;

// ZevaReplyOutcome::ok() looks at the error text alone, so the outcome reads as a failure only
// when the text given here is not empty.
ZevaReplyOutcome failed(const QString& text)
{
    return {{}, text};
}

// Lenient on purpose of display: fromUtf8 replaces invalid bytes instead of failing, so a body
// that jsonObject rejects can still be shown in an error text.
QString bodyText(const QByteArray& body)
{
    return QString::fromUtf8(body);
}

// Gives nothing for invalid UTF-8, for a JSON syntax error and for valid JSON whose top level is
// not an object, such as an array; callers can't tell these cases apart.
std::optional<QVariantMap> jsonObject(const QByteArray& body)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so hasError has a meaning only after
    // this line; with auto instead of QString the check below would come too early.
    const QString decoded = utf8.decode(body);
    if (utf8.hasError())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(decoded.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}

// The text inside a `detail` object: the first present, non-null of message, error_message, detail.
std::optional<QString> detailObjectText(const QVariant& detail)
{
    // No value means "not an object", which lets stepReply go on to read the detail as plain text;
    // an object without a usable member gives an empty string instead.
    if (detail.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap m = detail.toMap();
    // The first member that is there and not null decides even when its text is empty:
    // {"message":"","error_message":"x"} gives an empty string, not x.
    for (const char* key : {"message", "error_message", "detail"}) {
        const QVariant v = m.value(QString::fromLatin1(key));
        if (m.contains(QString::fromLatin1(key)) && !v.isNull())
            return R::text(v);
    }
    return QString();
}

// An empty result covers a missing `zeva`, one that is not an object and one without the member,
// so such a reply fails the comparison in detailReply whenever an environment was asked for.
QString eservOf(const QVariantMap& reply)
{
    const QVariant zeva = reply.value(QStringLiteral("zeva"));
    if (zeva.typeId() != QMetaType::QVariantMap)
        return {};
    return R::text(zevaDetailFiles::ciValue(zeva.toMap(), QStringLiteral("ESERV")));
}

// Strict on the type: the string "true" or the number 1 does not count, and a missing member gives
// an invalid variant that fails the type check.
bool okTrue(const QVariantMap& reply)
{
    const QVariant ok = reply.value(QStringLiteral("ok"));
    return ok.typeId() == QMetaType::Bool && ok.toBool();
}

} // namespace

ZevaReplyOutcome detailReply(int status, const QByteArray& body, const QString& box, const QString& eserv)
{
    // The status is judged before the body is parsed, so a failed request shows its whole body
    // behind the code, even when that body is JSON with a detail text.
    if (status < 200 || status > 299)
        return failed(QStringLiteral("HTTP %1: ").arg(status) + bodyText(body));
    const auto reply = jsonObject(body);
    if (!reply)
        return failed(QStringLiteral("API nije vratio JSON objekat."));
    if (!okTrue(*reply)) {
        const QString detail = R::text(reply->value(QStringLiteral("detail")));
        return failed(reply->contains(QStringLiteral("detail")) ? detail : QStringLiteral("API ok=false"));
    }
    // The box is compared without regard to case, so "uo" matches "UO". The environment below must
    // match exactly, but an empty `eserv` from the caller switches that check off.
    const bool boxMatches = R::text(reply->value(QStringLiteral("box"))).toUpper() == box.trimmed().toUpper();
    const bool envMatches = eserv.isEmpty() || eservOf(*reply) == eserv;
    if (!boxMatches || !envMatches)
        return failed(QStringLiteral("Dokument ne odgovara izabranom smeru ili ZEVA okruženju. Osvežite listu."));
    return {*reply, {}};
}

ZevaReplyOutcome stepReply(int status, const QByteArray& body, bool withFile)
{
    // Parsed before the status is looked at, because a 4xx or 5xx reply may carry a JSON `detail`
    // that is a better text than the raw body.
    const auto reply = jsonObject(body);
    if (status < 200 || status > 299) {
        if (reply) {
            const QVariant detail = reply->value(QStringLiteral("detail"));
            // The else belongs to this test, so an object without usable text is never read as
            // plain text: it leaves both branches and ends at the HTTP text with the body below.
            if (const auto inner = detailObjectText(detail)) {
                if (!inner->isEmpty())
                    return failed(*inner);
            } else if (const QString t = R::text(detail); !t.isEmpty()) {
                return failed(t);
            }
        }
        return failed(QStringLiteral("HTTP %1: ").arg(status) + bodyText(body));
    }
    if (!reply)
        return failed(withFile ? QStringLiteral("API nije vratio JSON objekat. Odgovor: ") + bodyText(body)
                               : QStringLiteral("API nije vratio JSON objekat."));
    if (!okTrue(*reply)) {
        const QVariant detail = reply->value(QStringLiteral("detail"));
        if (const auto inner = detailObjectText(detail); inner && !inner->isEmpty())
            return failed(*inner);
        QString t = R::text(detail);
        // A detail object without usable text is shown as compact JSON instead, so
        // {"ok":false,"detail":{"code":7}} gives {"code":7}. The generic text is left for a detail
        // that yields no text at all.
        if (detail.typeId() == QMetaType::QVariantMap)
            t = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(detail.toMap())).toJson(QJsonDocument::Compact));
        return failed(t.isEmpty() ? QStringLiteral("API ok=false") : t);
    }
    return {*reply, {}};
}

// An empty top-level text counts as absent here and lets the `workflow` value through;
// responseBool decides by the presence of the key instead.
QString responseText(const QVariantMap& reply, const QString& key)
{
    const QString own = R::text(reply.value(key));
    if (!own.isEmpty())
        return own;
    return R::text(R::asMap(reply.value(QStringLiteral("workflow"))).value(key));
}

bool responseBool(const QVariantMap& reply, const QString& key)
{
    // A key at the top level settles the answer even when its value is false, so a top-level
    // sef_confirmed of false hides a true one inside `workflow`.
    if (reply.contains(key))
        return R::truth(reply.value(key));
    const QVariantMap wf = R::asMap(reply.value(QStringLiteral("workflow")));
    return wf.contains(key) && R::truth(wf.value(key));
}

// Works in two stages: general flags that confirm whichever action was asked for, then evidence
// that counts for one action only. An action other than the two named ones can be confirmed by the
// general flags alone.
bool confirmedOnSef(const QVariantMap& reply, const QString& action)
{
    for (const char* key : {"sef_confirmed", "confirmed_on_sef", "status_confirmed", "poll_ok", "sync_ok", "sef_status_changed"}) {
        if (responseBool(reply, QString::fromLatin1(key)))
            return true;
    }
    if (action == u"start_drive") {
        // Both parts are needed: the source must be the XML attachment and an index must be there.
        // The index is tested for being empty, not for its value, so "0" is enough.
        if (responseText(reply, QStringLiteral("start_drive_pdf_source")).toLower() == u"xml_attachment"
            && !responseText(reply, QStringLiteral("start_drive_attachment_index")).isEmpty())
            return true;
        return responseBool(reply, QStringLiteral("start_drive_confirmed")) || responseBool(reply, QStringLiteral("drive_started_confirmed"));
    }
    if (action == u"physical_receive") {
        if (responseBool(reply, QStringLiteral("physical_receive_confirmed")) || responseBool(reply, QStringLiteral("physical_received_confirmed")))
            return true;
        // The first status with a text decides, whether it confirms or not, so the order of the
        // keys matters: with o_stat "2" the loop returns false and never reaches a p_stat that
        // says "Fizički prijem".
        for (const char* key : {"o_stat", "p_stat", "status", "status_text", "physical_receive_status"}) {
            const QString t = responseText(reply, QString::fromLatin1(key));
            if (!t.isEmpty())
                return R::normalizeStatusText(t).contains(QStringLiteral("fizicki prijem"));
        }
    }
    return false;
}

QString unconfirmedText(const QVariantMap& reply, const QString& action, const QString& label)
{
    if (confirmedOnSef(reply, action))
        return {};
    // Runs only for an unconfirmed step. The keys go from the most specific to the most general,
    // and each is looked up at the top level and then in `workflow`.
    for (const char* key : {"sef_error", "error_message", "message", "detail"}) {
        if (const QString t = responseText(reply, QString::fromLatin1(key)); !t.isEmpty())
            return t;
    }
    return label + QStringLiteral(" nije potvrđen na SEF-u. Server je vratio lokalni/cache odgovor, zato aplikacija ne sme da prikaže promenjen status.");
}

QVariantMap merged(const QVariantMap& detail, const QVariantMap& reply)
{
    // The update is built on a copy, so the caller's detail stays as it was and members not
    // touched below are carried over.
    QVariantMap out = detail;
    // The workflow record is replaced as a whole, so old members missing from the new record
    // disappear. A reply without an object here leaves the old record in place.
    if (reply.value(QStringLiteral("workflow")).typeId() == QMetaType::QVariantMap)
        out.insert(QStringLiteral("workflow"), reply.value(QStringLiteral("workflow")));
    QVariantMap zeva = R::asMap(out.value(QStringLiteral("zeva")));
    for (const char* key : {"o_stat", "p_stat"}) {
        const QString k = QString::fromLatin1(key);
        // A null status says nothing new and must not wipe the known one. Only the reply's top
        // level is read here, not its `workflow`.
        if (reply.contains(k) && !reply.value(k).isNull())
            zeva.insert(k, reply.value(k));
    }
    out.insert(QStringLiteral("zeva"), zeva);
    return out;
}

namespace {

// Gives the first text that is not empty, so the order of the keys is their priority; an empty
// member is passed over just like a missing one.
QString rowText(const QVariantMap& row, const QStringList& keys)
{
    for (const QString& k : keys) {
        if (const QString t = R::text(row.value(k)); !t.isEmpty())
            return t;
    }
    return {};
}

// Builds a fresh item with a fixed set of members, so other members of the source row are not
// carried over. The caller's quantity keys come first and the general ones step in when none of
// them has a text.
QVariantMap copyItem(const QVariantMap& item, const QStringList& quantityKeys)
{
    QString qty = rowText(item, quantityKeys);
    if (qty.isEmpty())
        qty = rowText(item, {QStringLiteral("kolicina"), QStringLiteral("qty"), QStringLiteral("quantity")});
    QVariantMap out;
    for (const char* key : {"sifra", "naziv", "jm", "akcizna_kategorija", "tip_pakovanja_gramaza", "sifra_robne_marke", "sifra_kupca"})
        out.insert(QString::fromLatin1(key), R::text(item.value(QString::fromLatin1(key))));
    // The quantity stays text as it was read, so "1,5" keeps its decimal comma.
    out.insert(QStringLiteral("kolicina"), qty);
    out.insert(QStringLiteral("barkod"), rowText(item, {QStringLiteral("barkod"), QStringLiteral("gtin")}));
    return out;
}

// Exchanges the despatch and destination halves of the address. Both keys of a pair are written
// even when one was missing, so afterwards the map may hold a key with an invalid value.
void swapAddresses(QVariantMap& destination)
{
    const std::pair<const char*, const char*> pairs[] = {{"ulica_otpreme", "ulica_odredista"},
                                                          {"broj_otpreme", "broj_odredista"},
                                                          {"mesto_otpreme", "mesto_odredista"},
                                                          {"postanski_broj_otpreme", "postanski_broj_odredista"},
                                                          {"sifra_objekta_otpreme", "sifra_objekta_odredista"}};
    for (const auto& [a, b] : pairs) {
        // Saved first, because the next line overwrites the member it came from.
        const QVariant va = destination.value(QString::fromLatin1(a));
        destination.insert(QString::fromLatin1(a), destination.value(QString::fromLatin1(b)));
        destination.insert(QString::fromLatin1(b), va);
    }
}

bool isTrueText(const QVariantMap& osnovno, const char* key)
{
    return R::text(osnovno.value(QString::fromLatin1(key))).toLower() == u"true";
}

} // namespace

QVariantMap newDespatchInitialData(const QVariantMap& detail, const QString& mode)
{
    // Reads from the untouched detail on each call, which lets the modes below exchange the two
    // parties without a temporary.
    const auto map = [&detail](const char* key) { return R::asMap(detail.value(QString::fromLatin1(key))); };
    QVariantMap osnovno = map("osnovno");
    for (const char* key : {"broj_dokumenta", "broj_otpremnice", "broj_prijemnice"})
        osnovno.remove(QString::fromLatin1(key));
    QVariantMap odrediste = map("odrediste");
    // These are the defaults that the modes then override. A mode that matches none of the
    // branches keeps them, with the return flag set and an empty goods list.
    QVariantMap data{{"osnovno", osnovno},          {"posiljalac", map("posiljalac")}, {"primalac", map("primalac")},
                     {"prevoznik", map("prevoznik")}, {"vozac", map("vozac")},         {"vozilo", map("vozilo")},
                     {"transport", map("transport")}, {"odrediste", odrediste},        {"povrat_robe", mode != u"copy_despatch"},
                     {"opasne_materije", isTrueText(osnovno, "opasne_materije")},
                     {"roba_tudje_strane", isTrueText(osnovno, "roba_tudje_strane")}};
    QVariantList roba;
    const QVariantList goods = R::asList(detail.value(QStringLiteral("roba")));
    if (mode == u"copy_despatch") {
        data.insert(QStringLiteral("povrat_robe"), isTrueText(osnovno, "povrat_robe"));
        for (const QVariant& g : goods) {
            // Copied goods are not filtered by quantity: a row with no quantity is kept with an
            // empty one. The quantity from the despatch note goes before the plain one, so 4 wins
            // over 5.
            if (g.typeId() == QMetaType::QVariantMap)
                roba.append(copyItem(g.toMap(), {QStringLiteral("kolicina_sa_otpremnice"), QStringLiteral("isporucena_kolicina"),
                                                 QStringLiteral("delivered_quantity"), QStringLiteral("delivered"), QStringLiteral("kolicina"),
                                                 QStringLiteral("qty"), QStringLiteral("quantity")}));
        }
    } else if (mode == u"receipt_return") {
        data.insert(QStringLiteral("posiljalac"), map("primalac"));
        data.insert(QStringLiteral("primalac"), map("posiljalac"));
        swapAddresses(odrediste);
        // The map in `data` is a copy taken before the exchange, so it must be inserted again for
        // the swapped address to take effect.
        data.insert(QStringLiteral("odrediste"), odrediste);
        for (const QVariant& g : goods) {
            if (g.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap item = copyItem(g.toMap(), {QStringLiteral("primljeno"), QStringLiteral("primljena_kolicina"),
                                                          QStringLiteral("received_quantity"), QStringLiteral("received")});
            // Tested on the copied item so that the fallback counts too: a received "0" drops the
            // row, while a row without a received quantity is judged by its plain `kolicina`.
            if (R::quantity(item.value(QStringLiteral("kolicina")).toString()) != 0)
                roba.append(item);
        }
    } else if (mode == u"internal_return") {
        data.insert(QStringLiteral("tip_otpremnice"), QStringLiteral("Interna"));
        data.insert(QStringLiteral("posiljalac"), map("primalac"));
        // The recipient stands on both sides of an internal note. The old `odrediste` is still in
        // the data, accompanied by the clear_odrediste flag.
        data.insert(QStringLiteral("primalac"), map("primalac"));
        data.insert(QStringLiteral("clear_odrediste"), true);
        const QStringList returned{QStringLiteral("vraceno"),         QStringLiteral("povrat"),          QStringLiteral("odbijena_kolicina"),
                                   QStringLiteral("kratka_kolicina"), QStringLiteral("returned_quantity"), QStringLiteral("returned"),
                                   QStringLiteral("rejected_quantity"), QStringLiteral("short_quantity")};
        for (const QVariant& g : goods) {
            // The row is selected by R::returnedQuantity, while the text that goes into the item
            // is picked by copyItem from the keys in `returned`.
            if (g.typeId() == QMetaType::QVariantMap && R::returnedQuantity(g.toMap()) != 0)
                roba.append(copyItem(g.toMap(), returned));
        }
    }
    data.insert(QStringLiteral("roba"), roba);
    return data;
}

QString streetNumberFromAddress(const QString& address)
{
    const QString part = address.trimmed().section(u',', 0, 0).trimmed();
    // The number must start with a digit after a blank or at the start, and run to the end of the
    // part. "Ulica 1. maja" therefore gives nothing, while "15Б" is accepted because Cyrillic
    // letters are in the set.
    static const QRegularExpression number(QStringLiteral("(?:^|\\s)(\\d[0-9A-Za-zА-Яа-я/\\-]*)$"));
    // Without a match, captured(1) is an empty string, so no separate check is needed.
    return number.match(part).captured(1);
}

QString warehouseDisplay(const QString& code, const QList<QVariantMap>& warehouses)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return {};
    for (const QVariantMap& row : warehouses) {
        // Codes are compared as text, not as numbers, so "01" and "1" are different warehouses.
        if (rowText(row, {QStringLiteral("sifra"), QStringLiteral("id"), QStringLiteral("magacin"), QStringLiteral("sifmag")}) != c)
            continue;
        // A matching row without a name does not end the search, since a later row with the same
        // code may have one.
        if (const QString name = rowText(row, {QStringLiteral("naziv"), QStringLiteral("naziv1"), QStringLiteral("opis")}); !name.isEmpty())
            return c + QStringLiteral(" - ") + name;
    }
    return c;
}

namespace {

// The member's text when it is there and not null; nothing when it is missing or null.
std::optional<QString> presentText(const QVariantMap& map, const QString& key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd() || !it->isValid() || it->isNull())
        return std::nullopt;
    return ZevaWorkflowRules::text(*it);
}

} // namespace

QString receiptNote(const QVariantMap& detail)
{
    const QVariantMap osnovno = ZevaWorkflowRules::asMap(detail.value(QStringLiteral("osnovno")));
    const QVariantMap odrediste = ZevaWorkflowRules::asMap(detail.value(QStringLiteral("odrediste")));
    return presentText(osnovno, QStringLiteral("napomena"))
        .value_or(presentText(detail, QStringLiteral("napomena")).value_or(ZevaWorkflowRules::text(odrediste.value(QStringLiteral("napomena")))));
}

QString deliveryNote(const QVariantMap& detail)
{
    const QVariantMap osnovno = ZevaWorkflowRules::asMap(detail.value(QStringLiteral("osnovno")));
    const QVariantMap odrediste = ZevaWorkflowRules::asMap(detail.value(QStringLiteral("odrediste")));
    // Only the two nested maps are consulted; unlike receiptNote, a member at the top level of the
    // detail is not looked at.
    return presentText(odrediste, QStringLiteral("napomena_o_isporuci"))
        .value_or(ZevaWorkflowRules::text(osnovno.value(QStringLiteral("napomena_o_isporuci"))));
}

bool isPersonalShipment(const QVariantMap& transport)
{
    const QString code = ZevaWorkflowRules::text(transport.value(QStringLiteral("nacin_otpreme_code"))).toLower();
    if (code == u"4" || code == u"5")
        return true;
    // The name is checked even when a code is present, so code 2 with a name containing "lično
    // preuzimanje" is still personal. Lower case on both sides makes the search ignore case.
    const QString name = ZevaWorkflowRules::text(transport.value(QStringLiteral("nacin_otpreme"))).toLower();
    for (const char* words : {"licno preuzimanje", "lično preuzimanje", "licna dostava", "lična dostava"}) {
        if (name.contains(QString::fromUtf8(words)))
            return true;
    }
    return false;
}

// The full name is only consulted when one of the own members is empty; when both are filled,
// `ime` is ignored even if it says something else.
ZevaDriverName driverName(const QVariantMap& driver)
{
    const auto first = [&driver](std::initializer_list<const char*> keys) {
        for (const char* k : keys) {
            if (const QString t = ZevaWorkflowRules::text(driver.value(QString::fromLatin1(k))); !t.isEmpty())
                return t;
        }
        return QString();
    };
    ZevaDriverName n{first({"ime_samo", "first_name"}), first({"prezime", "family_name", "last_name"})};
    const QString full = first({"ime"});
    if ((n.given.isEmpty() || n.family.isEmpty()) && !full.isEmpty()) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList parts = full.split(blanks, Qt::SkipEmptyParts);
        if (n.given.isEmpty())
            n.given = parts.value(0);
        // The part after the first word is taken as the family name, joined by single blanks:
        // "Petar  Petrović Njegoš" gives "Petrović Njegoš". A single word leaves the family name
        // empty.
        if (n.family.isEmpty() && parts.size() >= 2)
            n.family = parts.mid(1).join(u' ');
    }
    if (n.given.isEmpty())
        n.given = full;
    return n;
}

} // namespace zuv::zevaWorkflowReply

/*
 * Turns a business register reply into an ordered list of partner field keys and texts, and then
 * shows that list or merges it into a partner. fromReply() builds the list and preview() prints it
 * through label(). The two merges differ: proposedEdit() works on a copy and lets non-blank
 * register values win, while fillEmpty() changes the caller's map and only where a field is empty.
 * Nothing is kept between calls but the constant label table.
 */
#include "code_lists/partner_register.h"

#include "ui/table/zuv_table_row.h"

#include <QJsonArray>
#include <QJsonValue>

namespace zuv {

// The first match wins. An absent key and a key with an empty text both give an empty result, so
// callers cannot tell them apart here.
QString PartnerRegisterValues::value(const QString& key) const
{
    for (const auto& [k, v] : values) {
        if (k == key)
            return v;
    }
    return {};
}

namespace PartnerRegister {

namespace {

// Accepts a field sent either as text or as a number: 21000 becomes "21000", and 17 significant
// digits keep long whole numbers out of exponent form. Booleans, null, arrays and objects give an
// empty text.
QString textOf(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return {};
}

// An empty string counts as carried; only a missing key or null does not.
bool carries(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    return !v.isUndefined() && !v.isNull();
}

// A partner's place is kept with its postal number in front ("21000 Novi Sad"), as the e-dispatch
// recipient and the documents read it.
QString postaOf(const QString& postalNumber, const QString& place)
{
    const QString number = postalNumber.trimmed();
    const QString town = place.trimmed();
    // A town that already begins with the number is returned as it came, so "21000 Novi Sad" does
    // not get a second 21000.
    if (number.isEmpty() || town.startsWith(number))
        return place;
    return town.isEmpty() ? number : number + u' ' + town;
}

} // namespace

PartnerRegisterValues fromReply(const QJsonObject& reply, const QString& typedPib, const QString& typedMaticni)
{
    QJsonObject firma = reply.value(QStringLiteral("firma")).toObject();
    // toObject() gives an empty object for a missing or wrongly typed value, so the second key is
    // tried in those cases too.
    if (firma.isEmpty())
        firma = reply.value(QStringLiteral("company")).toObject();
    QJsonValue accounts = reply.value(QStringLiteral("racuni"));
    if (!accounts.isArray())
        accounts = reply.value(QStringLiteral("accounts"));

    PartnerRegisterValues out;
    auto add = [&out](const char* key, const QString& value) { out.values.append({QLatin1StringView(key), value}); };
    add("naziv", textOf(firma.value(QStringLiteral("naziv"))));
    // The typed number steps in only when the key is missing or null. A reply with "pib": "" keeps
    // the empty text even if a number was typed.
    add("pib", carries(firma, "pib") ? textOf(firma.value(QStringLiteral("pib"))) : typedPib.trimmed());
    add("matbr", carries(firma, "maticni_broj") ? textOf(firma.value(QStringLiteral("maticni_broj"))) : typedMaticni.trimmed());
    add("adresa", textOf(firma.value(QStringLiteral("adresa"))));
    add("posta", postaOf(textOf(firma.value(QStringLiteral("postanski_broj"))), textOf(firma.value(QStringLiteral("mesto")))));
    add("sifdel", textOf(firma.value(QStringLiteral("delatnost"))));
    const char* const accountKeys[] = {"zirorac", "zirorac2", "zirorac3"};
    const QJsonArray list = accounts.toArray();
    // An entry that is not an object still takes its place with an empty text, so later accounts
    // do not move up a field. With two accounts, zirorac3 is not added at all.
    for (int i = 0; i < 3 && i < list.size(); ++i)
        add(accountKeys[i], list[i].isObject() ? textOf(list[i].toObject().value(QStringLiteral("racun"))) : QString());
    out.status = textOf(firma.value(QStringLiteral("status")));
    // The company's own flag goes before the one beside it, even when it is null. Anything but a
    // JSON boolean leaves the company active.
    const QJsonValue active = firma.contains(QStringLiteral("aktivan")) ? firma.value(QStringLiteral("aktivan"))
                                                                        : reply.value(QStringLiteral("aktivan"));
    out.active = active.isBool() ? active.toBool() : true;
    return out;
}

QString preview(const PartnerRegisterValues& values)
{
    QStringList lines;
    if (!values.active)
        lines.append(QStringLiteral("Status u registru: ") + (values.status.isEmpty() ? QStringLiteral("neaktivan") : values.status));
    for (const auto& [key, value] : values.values) {
        if (value.trimmed().isEmpty())
            continue;
        // The partner dialog's labels; a key it has none for (naziv, adresa, posta) stands as it is.
        lines.append(label(key) + QStringLiteral(": ") + value.trimmed());
    }
    return lines.join(u'\n');
}

// Blank register values are skipped, but the others go in untrimmed, unlike in fillEmpty().
QVariantMap proposedEdit(const QVariantMap& existing, const PartnerRegisterValues& values)
{
    QVariantMap row = existing;
    for (const auto& [key, value] : values.values) {
        if (!value.trimmed().isEmpty())
            row.insert(key, value);
    }
    // Put back last, so that no register value can replace the code. A partner without one gets
    // the key with an invalid QVariant.
    row.insert(QStringLiteral("sifra"), existing.value(QStringLiteral("sifra")));
    return row;
}

QStringList fillEmpty(QVariantMap& partner, const PartnerRegisterValues& values)
{
    QStringList filled;
    for (const auto& [key, value] : values.values) {
        // The partner's value is tested as it stands and the register's after trimming: an empty
        // adresa takes " Glavna 1 " as "Glavna 1", while an adresa of one blank is left alone.
        if (!zuvFieldText(partner.value(key)).isEmpty() || value.trimmed().isEmpty())
            continue;
        partner.insert(key, value.trimmed());
        filled.append(key);
    }
    return filled;
}

QString label(const QString& key)
{
    // Built once, on the first call. Some labels repeat, such as "Adresa" for vl_adr and ag_adr,
    // so a label cannot be turned back into its key.
    static const QList<QPair<QString, QString>> labels{
        {"pib", "PIB"},
        {"matbr", "MATBR"},
        {"pdv", "Učesnik PDV-a"},
        {"id", "JBKJS"},
        {"crf", "CRF"},
        {"zirorac", "1. račun banke"},
        {"zirorac2", "2. račun banke"},
        {"zirorac3", "3. račun banke"},
        {"sifdel", "Šifra delatnosti"},
        {"tel", "1. telefon"},
        {"fax", "2. telefon"},
        {"web", "Web adresa"},
        {"email", "EMail"},
        {"komer", "Komercijalista"},
        {"poljopr", "Poljoprivrednik"},
        {"inopp", "Ino-partner"},
        {"regbr", "Registarski broj"},
        {"konto_d", "JBKJS nosioca javne nabavke"},
        {"konto_k", "Prefiks XML šifre robe"},
        {"cenap", "Limit"},
        {"rabat", "Rabat (%)"},
        {"adr_isp", "Adresa i mesto isporuke"},
        {"pp_prev", "Prevoznik"},
        {"valuta", "Valuta plaćanja (dana)"},
        {"ime_dir", "Direktor"},
        {"ime_okon", "Osoba za kontakt"},
        {"dat_sar", "Početak saradnje"},
        {"dat_god", "Godišnjica firme"},
        {"dat_zip", "Zadnja izmena podataka"},
        {"uslovi", "Uslovi"},
        {"napomena", "Napomena / broj ugovora"},
        {"vl_ime", "Ime i prezime"},
        {"vl_adr", "Adresa"},
        {"vl_tel", "Telefon"},
        {"vl_mob", "Mobilni"},
        {"ag_naziv", "Naziv agencije / dozvola, reg. br."},
        {"ag_ime", "Kontakt osoba / vozač"},
        {"ag_adr", "Adresa"},
        {"ag_tel", "Telefon"},
        {"ag_email", "EMail"},
    };
    for (const auto& [k, l] : labels) {
        if (k == key)
            return l;
    }
    return key;
}

} // namespace PartnerRegister

} // namespace zuv

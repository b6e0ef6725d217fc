/*
 * Holds one external link's rights while they are edited and works out which members a save must
 * send. begin() checks the loaded JSON and splits it into plain members, code-list rights and
 * per-database scopes; the setters change those, and changes() puts them together again and
 * compares the result with the untouched loaded copy. The text of sif_prava is rebuilt member by
 * member, so that entries the editor does not own survive and the stored order holds.
 */
#include "admin/company/external_link_rights.h"

#include "admin/company/company_settings_data.h"
#include "admin/company/operator_link_row.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace zuv::admin {

namespace {

const QString kExternalScopes = QStringLiteral("__external_scopes");
const QStringList kRights{"active", "add", "edit", "delete"};

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
// Borrows Qt's own escaping: the name is serialised inside a one-element array and the brackets
// are cut off, so s_mag becomes ["s_mag"] and then "s_mag" with its quotes.
QString quoted(const QString& name) { return QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact)).mid(1).chopped(1); }

// Null is refused as well: it is neither undefined nor an object.
bool objectOrAbsent(const QJsonValue& v) { return v.isUndefined() || v.isObject(); }

} // namespace

const QList<QPair<QString, QString>>& externalCodeLists()
{
    static const QList<QPair<QString, QString>> lists{{"s_mag", "Magacini"},   {"s_mag_roba_pp", "Roba po magacinima"},
                                                      {"s_roba", "Roba"},      {"s_pp", "Partneri"},
                                                      {"s_pp_posl", "Poslovnice"}, {"s_pp_voz", "Vozila"},
                                                      {"s_pp_roba_pp", "Roba partnera"}, {"s_kom", "Komercijalisti"},
                                                      {"s_kp", "Kontni plan"}};
    return lists;
}

const QList<QPair<QString, QString>>& externalRightFlags()
{
    static const QList<QPair<QString, QString>> flags{
        {"readonly", "Samo pregled"},
        {"sif_dodavanje", "Dodavanje šifarnika"},
        {"sif_izmena", "Izmena šifarnika"},
        {"sif_brisanje", "Brisanje šifarnika"},
        {"god_dok", "Godina dokumenta"},
        {"erac_accept_reject", "eRačuni: prihvatanje/odbijanje"},
        {"erac_storno", "eRačuni: storno"},
        {"erac_povezi_artikle", "eRačuni: povezivanje artikala"},
        {"erac_kontiraj", "eRačuni: kontiranje"},
        {"erac_knjizi_robno", "eRačuni: knjiženje robnog"},
        {"erac_ulazni_pdv", "eRačuni: ulazni PDV"},
        {"erac_saglasnost_umanjenje", "eRačuni: saglasnost za umanjenje"},
    };
    return flags;
}

QString externalDatabaseTitle(const QString& key)
{
    static const QRegularExpression year(QStringLiteral("\\d{4}$"));
    return year.match(key).hasMatch() ? QStringLiteral("Poslovna godina ") + key.right(4) : QStringLiteral("Baza bez poslovne godine");
}

std::optional<ExternalLinkRights> ExternalLinkRights::begin(const QJsonObject& rights, const QJsonObject& scopeOptions, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!objectOrAbsent(scopeOptions.value(QStringLiteral("scopes"))) || !objectOrAbsent(scopeOptions.value(QStringLiteral("effective_scopes"))))
        return fail(QStringLiteral("Izbor poslovnog opsega nije ispravan."));
    ExternalLinkRights r;
    r.m_loaded = rights;
    r.m_edited = rights;
    const QString stored = firmRawText(rights.value(QStringLiteral("sif_prava")));
    QJsonObject sif;
    // Blank or missing text counts as an empty object, so a link without stored rights still opens
    // with defaults; text that is not a JSON object ends the attempt.
    if (!stored.trimmed().isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
        if (!doc.isObject())
            return fail(QStringLiteral("Prava šifarnika nisu ispravna."));
        sif = doc.object();
        // QJsonObject sorts its keys, so the order and the raw text of the stored members are kept
        // apart here for codeListRightsText().
        r.m_stored = jsonMembersAsWritten(stored).value_or(QList<QPair<QString, QString>>{});
    }
    if (!objectOrAbsent(sif.value(kExternalScopes)))
        return fail(QStringLiteral("Poslovni opseg veze nije ispravan."));
    r.m_scopes = sif.value(kExternalScopes).toObject();
    const QJsonObject offered = scopeOptions.value(QStringLiteral("scopes")).toObject();
    for (auto it = offered.begin(); it != offered.end(); ++it)
        r.m_offered.append({it.key(), it.value().toObject()});
    // The stored scope wins for a whole database; the effective one fills in databases the stored
    // scope does not name. A stored 2024 entry therefore stays as it is while an unnamed 2026
    // takes its effective lists.
    const QJsonObject effective = scopeOptions.value(QStringLiteral("effective_scopes")).toObject();
    for (auto it = effective.begin(); it != effective.end(); ++it) {
        if (!r.m_scopes.contains(it.key()))
            r.m_scopes.insert(it.key(), it.value());
    }
    for (const auto& [list, name] : externalCodeLists()) {
        const QJsonValue v = sif.value(list);
        QJsonObject entry;
        // A stored entry decides all four rights: a right that is missing, or holds anything but
        // JSON true, reads as off, and the general flags are not consulted.
        if (v.isObject()) {
            for (const QString& right : kRights)
                entry.insert(right, v.toObject().value(right) == QJsonValue(true));
        } else {
            // Without a stored entry the list starts active, except s_kp, and takes its other
            // rights from the three general flags. With sif_dodavanje 1 and sif_izmena 0, s_mag
            // gets add on and edit off.
            entry = {{"active", list != u"s_kp"},
                     {"add", rights.value(QStringLiteral("sif_dodavanje")) == QJsonValue(1)},
                     {"edit", rights.value(QStringLiteral("sif_izmena")) == QJsonValue(1)},
                     {"delete", rights.value(QStringLiteral("sif_brisanje")) == QJsonValue(1)}};
        }
        r.m_codeLists.insert(list, entry);
    }
    return r;
}

bool ExternalLinkRights::flag(const QString& name) const
{
    // Loaded flags may be JSON true or the number 1; setFlag() writes numbers.
    const QJsonValue v = m_edited.value(name);
    return v == QJsonValue(true) || v == QJsonValue(1);
}

void ExternalLinkRights::setFlag(const QString& name, bool on) { m_edited.insert(name, on ? 1 : 0); }

QString ExternalLinkRights::mode(const QString& name) const
{
    // A missing or non-text value gives an empty string here and so reads as "N"; the stored value
    // itself is left alone.
    const QString m = m_edited.value(name).toString();
    return m == u"A" || m == u"O" || m == u"N" ? m : QStringLiteral("N");
}

void ExternalLinkRights::setMode(const QString& name, const QString& mode) { m_edited.insert(name, linkPostingMode(mode)); }

bool ExternalLinkRights::codeList(const QString& list, const QString& right) const
{
    return m_codeLists.value(list).toObject().value(right) == QJsonValue(true);
}

void ExternalLinkRights::setCodeList(const QString& list, const QString& right, bool on)
{
    QJsonObject entry = m_codeLists.value(list).toObject();
    entry.insert(right, on);
    m_codeLists.insert(list, entry);
}

QStringList ExternalLinkRights::databases() const
{
    QStringList out;
    for (const auto& [key, choices] : m_offered)
        out.append(key);
    return out;
}

QStringList ExternalLinkRights::offered(const QString& database, const QString& kind) const
{
    QStringList out;
    for (const auto& [key, choices] : m_offered) {
        if (key != database)
            continue;
        for (const QJsonValue& v : choices.value(kind).toArray())
            out.append(firmRawText(v));
    }
    return out;
}

bool ExternalLinkRights::inScope(const QString& database, const QString& kind, const QString& code) const
{
    // Codes are compared as text, so a code stored as the number 2 matches "2".
    for (const QJsonValue& v : m_scopes.value(database).toObject().value(kind).toArray()) {
        if (firmRawText(v) == code)
            return true;
    }
    return false;
}

void ExternalLinkRights::setInScope(const QString& database, const QString& kind, const QString& code, bool on)
{
    // A database with no scope yet starts with all three kinds as empty lists, so the written
    // scope names each kind.
    QJsonObject db = m_scopes.value(database).isObject()
                         ? m_scopes.value(database).toObject()
                         : QJsonObject{{"warehouses", QJsonArray()}, {"rob_types", QJsonArray()}, {"fin_types", QJsonArray()}};
    QStringList codes;
    for (const QJsonValue& v : db.value(kind).toArray())
        codes.append(firmRawText(v));
    if (on && !codes.contains(code))
        codes.append(code);
    if (!on)
        codes.removeOne(code);
    db.insert(kind, QJsonArray::fromStringList(codes));
    m_scopes.insert(database, db);
}

QString ExternalLinkRights::text(const QString& name) const { return firmRawText(m_edited.value(name)); }

QString ExternalLinkRights::codeListRightsText() const
{
    // Assembled by hand to hold the order active, add, edit, delete; a QJsonObject would put
    // delete before edit, and changes() compares the finished text.
    const auto listText = [this](const QString& list) {
        QStringList rights;
        for (const QString& right : kRights)
            rights.append(quoted(right) + (codeList(list, right) ? QStringLiteral(":true") : QStringLiteral(":false")));
        return u'{' + rights.join(u',') + u'}';
    };
    QStringList members;
    QStringList written;
    // Walks the stored members in their order: the code lists and the scope are written from the
    // edited state, anything else goes back as its raw text. A name stored twice is written once,
    // at its first place.
    for (const auto& [name, raw] : m_stored) {
        if (written.contains(name))
            continue;
        written.append(name);
        if (m_codeLists.contains(name))
            members.append(quoted(name) + u':' + listText(name));
        else if (name == kExternalScopes)
            members.append(quoted(name) + u':' + compact(m_scopes));
        else
            members.append(quoted(name) + u':' + raw);
    }
    for (const auto& [list, label] : externalCodeLists()) {
        if (!written.contains(list))
            members.append(quoted(list) + u':' + listText(list));
    }
    if (!written.contains(kExternalScopes))
        members.append(quoted(kExternalScopes) + u':' + compact(m_scopes));
    return u'{' + members.join(u',') + u'}';
}

QJsonObject ExternalLinkRights::changes(const QString& apl, const QString& komer, const QString& robDok) const
{
    QJsonObject edited = m_edited;
    edited.insert(QStringLiteral("apl"), apl);
    edited.insert(QStringLiteral("komer"), komer);
    edited.insert(QStringLiteral("rob_dok"), robDok);
    edited.insert(QStringLiteral("sif_prava"), codeListRightsText());
    QJsonObject out;
    // Comparison is by JSON value and type, so an absent member differs from an empty text: with
    // no stored komer, an empty field still sends komer. sif_prava is compared as a whole text and
    // stays out when the stored text already has exactly the form codeListRightsText() writes.
    for (auto it = edited.begin(); it != edited.end(); ++it) {
        if (it.value() != m_loaded.value(it.key()))
            out.insert(it.key(), it.value());
    }
    return out;
}

} // namespace zuv::admin

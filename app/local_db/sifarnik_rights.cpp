/*
 * Turns the operator's rights, a JSON object from the server, into yes/no answers for code-list
 * screens, and holds the code format and length rules for their fields. checkAccess fetches the
 * rights and passes them to canOpen, which looks up the entity's key through rightKey; forTable
 * works on rights the caller already has. Apart from the fetch, the functions are pure: they keep
 * no state between calls, so their order does not matter.
 */
#include "app/local_db/sifarnik_rights.h"

#include "app/server/sifarnici_api_client.h"
#include "platform/zuv_async.h"
#include "app/session/app_session.h"

#include <QHash>

namespace zuv::SifarnikRights {

namespace {
// A missing value, the string "true" and the number 1 all give false, so malformed rights deny
// instead of granting.
bool isTrue(const QJsonValue& v)
{
    return v.isBool() && v.toBool();
}
} // namespace

// Several entity names share one key: "konta", "konto" and "kontni_plan" all lead to "s_kp". The
// lookup is exact and case-sensitive. Other than "s_kp", a key is not itself an entity name, so
// "s_pp" yields none.
std::optional<QString> rightKey(const QString& entity)
{
    static const QHash<QString, QString> keys{
        {"konta", "s_kp"},        {"konto", "s_kp"},       {"kontni_plan", "s_kp"}, {"s_kp", "s_kp"},
        {"partneri", "s_pp"},     {"magacini", "s_mag"},   {"magacini_d", "s_mag"}, {"roba", "s_roba"},
        {"komercijalisti", "s_kom"}, {"poslovnice", "s_pp_posl"}, {"vozila_vozaci", "s_pp_voz"},
        {"grupe", "s_gr"},        {"tarife", "s_tbr"},
    };
    const auto it = keys.constFind(entity);
    if (it == keys.constEnd())
        return std::nullopt;
    return *it;
}

bool canOpen(const QJsonObject& rights, const QString& entity)
{
    // Handled before the key lookup because "cenovnik" has no key and would otherwise open for
    // everyone. The match on R is case-sensitive: "Rr" passes, "r" does not.
    if (entity == u"cenovnik")
        return isTrue(rights.value(QStringLiteral("can_open"))) && rights.value(QStringLiteral("apl")).toString().contains(u'R');
    const auto key = rightKey(entity);
    if (!key)
        return true;
    // Missing levels of the JSON turn into empty objects along the chain, so an absent sif_prava
    // or entry ends as false, without a separate check.
    return isTrue(rights.value(QStringLiteral("can_open")))
           && isTrue(rights.value(QStringLiteral("sif_prava")).toObject().value(*key).toObject().value(QStringLiteral("active")));
}

// The table is named by its sif_prava key ("s_pp"), not by the entity name ("partneri").
QJsonObject forTable(const QJsonObject& rights, const QString& table)
{
    QJsonObject out = rights;
    const QJsonValue prava = rights.value(QStringLiteral("sif_prava"));
    const QJsonValue entry = prava.isObject() ? prava.toObject().value(table) : QJsonValue();
    for (const char* action : {"add", "edit", "delete"}) {
        const QString general = QStringLiteral("can_") + QLatin1StringView(action);
        bool allowed = false;
        // The general flag is an upper bound: an entry can take a right away but never add one.
        // With no entry for the table the general flag stands alone, unlike canOpen, which refuses
        // in that case.
        if (isTrue(rights.value(general)))
            allowed = entry.isObject() ? isTrue(entry.toObject().value(QStringLiteral("active")))
                                             && isTrue(entry.toObject().value(QLatin1StringView(action)))
                                       : true;
        // Written even when false, so each of the three flags in the result is a real boolean
        // whatever the input held.
        out.insert(general, allowed);
    }
    return out;
}

QString normalizeCode(const QString& entity, const QVariant& value)
{
    const QString text = value.isValid() && !value.isNull() ? value.toString() : QString();
    if (entity == u"partneri") {
        const QString t = text.trimmed();
        // Starts false for empty text; otherwise a blank code would pass the loop untouched and be
        // padded to five spaces.
        bool digits = !t.isEmpty();
        for (const QChar c : t)
            digits = digits && c >= u'0' && c <= u'9';
        // " 42 " becomes "   42". rightJustified does not cut, so "123456" stays six digits long.
        if (digits)
            return t.rightJustified(5, u' ');
    }
    // Returns the untrimmed text: for a code such as " A1 " the spaces remain, since trimming
    // served only the digit test.
    return text;
}

// An entity with its own table uses that table alone: a field missing there has no limit, even if
// the common table lists it. So "naziv" is 60 for "konta" but 200 for "partneri", which falls to
// the common table.
std::optional<int> fieldLimit(const QString& entity, const QString& field)
{
    using Table = QHash<QString, int>;
    static const QHash<QString, Table> tables{
        {"konta", {{"sifra", 8}, {"naziv", 60}, {"fax", 1}}},
        {"komercijalisti", {{"sifra", 2}, {"naziv", 60}, {"proviz", 6}, {"grupa", 3}}},
        {"roba", {{"sifra", 13}, {"naziv", 60}, {"matbr", 16}, {"adresa", 40}, {"posta", 30}, {"zirorac", 1}, {"tel", 3},
                  {"fax", 4}, {"grupa", 6}, {"proizv", 5}, {"dobav", 5}, {"marka", 10}, {"sifdel", 8}, {"partija", 20}}},
        {"poslovnice", {{"sifra", 3}, {"naziv", 100}, {"posta", 50}, {"adresa", 70}, {"gln", 13}, {"tel", 30}, {"ime", 30},
                        {"sifpar", 20}, {"intbrr", 20}}},
        {"roba_pp", {{"sifra", 13}, {"sifra2", 25}, {"barkod", 50}, {"naziv", 40}, {"pak", 10}}},
    };
    static const Table other{{"sifra", 13},   {"naziv", 200},   {"adresa", 80},   {"posta", 50},  {"pib", 13},
                             {"matbr", 16},   {"pdv", 1},       {"id", 20},       {"crf", 1},     {"zirorac", 20},
                             {"zirorac2", 20}, {"zirorac3", 20}, {"sifdel", 8},    {"tel", 30},    {"fax", 20},
                             {"web", 60},     {"email", 60},    {"komer", 2},     {"sifra2", 25}, {"barkod", 50},
                             {"pak", 10},     {"gln", 13},      {"ime", 30},      {"sifpar", 20}, {"intbrr", 20},
                             {"grupa", 10},   {"proizv", 5},    {"dobav", 5},     {"marka", 10},  {"partija", 20}};
    const auto t = tables.constFind(entity);
    const Table& table = t == tables.constEnd() ? other : *t;
    const auto it = table.constFind(field);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

QString refusalText(const QString& title)
{
    return QStringLiteral("Nemate pravo pristupa šifarniku „") + title + QStringLiteral("” za ovu firmu.");
}

QFuture<bool> checkAccess(const AppSession& session, const QString& entity)
{
    return checkAccess(session.displayWorkServerUrl(), session.firmId(), session.displayPosGod(), session.bearerToken(), entity);
}

QFuture<bool> checkAccess(const QString& workServerUrl, const QString& firm, const QString& year, const QString& token,
                          const QString& entity)
{
    QString base = workServerUrl;
    // Removes every trailing slash, not just one, so the base reaches the client in a single form.
    while (base.endsWith(u'/'))
        base.chop(1);
    const server::SifarniciApiClient api(base);
    // Captures copies, because the task may outlive the caller's arguments. result() blocks until
    // the reply arrives, so that wait belongs inside the task.
    return runAsync([api, firm, year, token, entity] {
        QJsonObject rights;
        try {
            rights = api.sifarniciPermissions(firm, year, token).result();
        } catch (const std::exception& e) {
            // A failed read becomes a failed future, not false, so the caller can tell "could not
            // ask" from "refused".
            throw AppError(QStringLiteral("Nije moguće proveriti pravo pristupa: ") + QString::fromUtf8(e.what()));
        }
        return canOpen(rights, entity);
    });
}

} // namespace zuv::SifarnikRights

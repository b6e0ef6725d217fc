// Tools: the company register look-up (answered from the server's own copy of the register,
// resources/nbs_register.json).

#include "platform/sql/sifarnik_schema.h"
#include "appserver/http/endpoint_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::support;

namespace {

// The register, read once; it never changes while the server runs.
const QJsonArray& registerFirms()
{
    // Initialised by the first call, also when several threads come at once. If the file can't be
    // opened the exception leaves it uninitialised, and the next call tries again; unreadable JSON
    // gives an empty register.
    static const QJsonArray firms = [] {
        QFile file(QStringLiteral(":/zuv_server/nbs_register.json"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("built-in nbs_register.json is missing");
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("firms")).toArray();
    }();
    return firms;
}

// A bank account in its 18-digit form (bank, number padded to 13 digits, control), when its
// control number is right (ISO 7064 MOD 97-10); else empty.
QString normalAccount(const QString& text)
{
    // The hyphens are optional: without them the first three digits are the bank, the last two the
    // control, and whatever is between them the number.
    static const QRegularExpression parts(QStringLiteral("^([0-9]{3})-?([0-9]{1,13})-?([0-9]{2})$"));
    const auto m = parts.match(QString(text).remove(u' '));
    if (!m.hasMatch())
        return {};
    // 100-123-79 becomes 100, 0000000000123, 79. The padding makes short and full spellings of one
    // account equal.
    const QString digits = m.captured(1) + m.captured(2).rightJustified(13, u'0') + m.captured(3);
    // The remainder is taken digit by digit and so stays within an int. In the example it is 71
    // before the control digits, then 717 % 97 = 38 and 389 % 97 = 1, so the account is accepted.
    int rest = 0;
    for (const QChar c : digits)
        rest = (rest * 10 + c.digitValue()) % 97;
    return rest == 1 ? digits : QString();
}

// Returns the first firm, in register order, that meets every criterion given; an empty one is
// ignored. With all three empty it would return the first firm, so the caller must refuse that
// beforehand.
QJsonObject findCompany(const QString& pib, const QString& mb, const QString& account)
{
    for (const QJsonValue& v : registerFirms()) {
        const QJsonObject firm = v.toObject();
        if (!pib.isEmpty() && firm.value(QStringLiteral("pib")).toString() != pib)
            continue;
        if (!mb.isEmpty() && firm.value(QStringLiteral("maticni_broj")).toString() != mb)
            continue;
        if (!account.isEmpty()) {
            // The register's accounts are brought to the same 18-digit form before comparing. One
            // that fails the control gives an empty text, which never equals the account sought.
            bool has = false;
            for (const QJsonValue& a : firm.value(QStringLiteral("racuni")).toArray())
                has = has || normalAccount(a.toObject().value(QStringLiteral("racun")).toString()) == account;
            if (!has)
                continue;
        }
        return firm;
    }
    return {};
}

} // namespace

ZUV_SERVER_ROUTES(tools)
{
    routes.get(QStringLiteral("/tools/nbs-company"), Access::Authenticated, [](RequestContext& ctx) {
        const QString pib = ctx.query(QStringLiteral("pib")).trimmed();
        const QString mb = ctx.query(QStringLiteral("maticni_broj")).trimmed();
        const QString racun = ctx.query(QStringLiteral("racun")).trimmed();
        if (pib.isEmpty() && mb.isEmpty() && racun.isEmpty())
            throw HttpError(400, QStringLiteral("Unesite PIB, matični broj ili račun banke."));
        // Malformed input is answered with 400 here, so that 404 is left for a well-formed number
        // the register doesn't have.
        if (!pib.isEmpty() && !validPib(pib))
            throw HttpError(400, QStringLiteral("PIB ") + pib + QStringLiteral(" nije ispravan."));
        if (!mb.isEmpty() && !validMaticniBroj(mb))
            throw HttpError(400, QStringLiteral("Matični broj ") + mb + QStringLiteral(" nije ispravan."));
        const QString account = racun.isEmpty() ? QString() : normalAccount(racun);
        // The empty account alone can't tell "not given" from "wrong", so the typed text is looked
        // at too. Otherwise a wrong account would be ignored in the search.
        if (!racun.isEmpty() && account.isEmpty())
            throw HttpError(400, QStringLiteral("Račun ") + racun + QStringLiteral(" nije ispravan."));
        const QJsonObject firm = findCompany(pib, mb, account);
        if (firm.isEmpty())
            throw HttpError(404, QStringLiteral("Firma nije pronađena u registru NBS."));
        // Changed on a copy: the accounts are taken out of it and answered beside the firm, read
        // from the untouched original.
        QJsonObject company = firm;
        company.remove(QStringLiteral("racuni"));
        const bool active = firm.value(QStringLiteral("status")).toString() == u"Aktivan";
        company.insert(QStringLiteral("aktivan"), active);
        return Reply::ok({{"firma", company}, {"racuni", firm.value(QStringLiteral("racuni"))}, {"aktivan", active}});
    });
}

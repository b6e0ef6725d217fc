// Tools: the company register look-up (answered from the server's own copy of the register,
// resources/nbs_register.json) and the firm's price list (read, definition, price of one article).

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
    static const QRegularExpression parts(QStringLiteral("^([0-9]{3})-?([0-9]{1,13})-?([0-9]{2})$"));
    const auto m = parts.match(QString(text).remove(u' '));
    if (!m.hasMatch())
        return {};
    const QString digits = m.captured(1) + m.captured(2).rightJustified(13, u'0') + m.captured(3);
    int rest = 0;
    for (const QChar c : digits)
        rest = (rest * 10 + c.digitValue()) % 97;
    return rest == 1 ? digits : QString();
}

QJsonObject findCompany(const QString& pib, const QString& mb, const QString& account)
{
    for (const QJsonValue& v : registerFirms()) {
        const QJsonObject firm = v.toObject();
        if (!pib.isEmpty() && firm.value(QStringLiteral("pib")).toString() != pib)
            continue;
        if (!mb.isEmpty() && firm.value(QStringLiteral("maticni_broj")).toString() != mb)
            continue;
        if (!account.isEmpty()) {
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

// ---- price list ----

QString decimal2(double v)
{
    return QString::number(v, 'f', 2);
}

QJsonObject priceOf(const QStringList& r)
{
    const double price = r[3].toDouble();
    const double rate = r[4].toDouble();
    return {{"sifra", r[0]}, {"naziv", r[1]}, {"jm", r[2]}, {"cena", decimal2(price)}, {"porez", decimal2(rate)},
            {"cena_sa_porezom", decimal2(price * (100.0 + rate) / 100.0)}};
}

const QString kGoodsColumns = QStringLiteral("trim(sifra), naziv, jm, cena, porez");

void createDefinitionTable(zuv::sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_cenovnik(id INTEGER PRIMARY KEY CHECK (id = 1), "
                              "definicija TEXT NOT NULL DEFAULT '{}', revizija INTEGER NOT NULL DEFAULT 0)"));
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
        if (!pib.isEmpty() && !validPib(pib))
            throw HttpError(400, QStringLiteral("PIB ") + pib + QStringLiteral(" nije ispravan."));
        if (!mb.isEmpty() && !validMaticniBroj(mb))
            throw HttpError(400, QStringLiteral("Matični broj ") + mb + QStringLiteral(" nije ispravan."));
        const QString account = racun.isEmpty() ? QString() : normalAccount(racun);
        if (!racun.isEmpty() && account.isEmpty())
            throw HttpError(400, QStringLiteral("Račun ") + racun + QStringLiteral(" nije ispravan."));
        const QJsonObject firm = findCompany(pib, mb, account);
        if (firm.isEmpty())
            throw HttpError(404, QStringLiteral("Firma nije pronađena u registru NBS."));
        QJsonObject company = firm;
        company.remove(QStringLiteral("racuni"));
        const bool active = firm.value(QStringLiteral("status")).toString() == u"Aktivan";
        company.insert(QStringLiteral("aktivan"), active);
        return Reply::ok({{"firma", company}, {"racuni", firm.value(QStringLiteral("racuni"))}, {"aktivan", active}});
    });

    // Prices of the firm's goods: every article (optionally one group), the price list's definition
    // (read, or saved when one is sent) and the price of one article.
    routes.post(QStringLiteral("/cenovnik/read"), Access::Firm, [](RequestContext& ctx) {
        if (!ctx.access.apl.contains(u'R'))
            throw HttpError(403, QStringLiteral("Nemate pravo na robno poslovanje."));
        const QString group = zuv::sifarnik::jsonText(ctx.body().value(QStringLiteral("grupa"))).trimmed();
        QJsonArray rows;
        for (const QStringList& r : ctx.firmDb().query(QStringLiteral("SELECT %1 FROM s_roba WHERE ? = '' OR trim(grupa) = ? "
                                                                      "ORDER BY CAST(auto AS INTEGER)")
                                                           .arg(kGoodsColumns),
                                                       {group, group}))
            rows.append(priceOf(r));
        return Reply::ok({{"rows", rows}, {"count", rows.size()}});
    });

    routes.post(QStringLiteral("/cenovnik/definition"), Access::Firm, [](RequestContext& ctx) {
        if (!ctx.access.apl.contains(u'R'))
            throw HttpError(403, QStringLiteral("Nemate pravo na robno poslovanje."));
        zuv::sql::Database& db = ctx.firmDb();
        createDefinitionTable(db);
        const QJsonObject& b = ctx.body();
        if (b.contains(QStringLiteral("definicija"))) {
            ctx.requireWritable(QStringLiteral("R"));
            if (!b.value(QStringLiteral("definicija")).isObject())
                throw HttpError(400, QStringLiteral("Definicija cenovnika mora biti objekat."));
            db.execute(QStringLiteral("INSERT INTO _zuv_cenovnik(id, definicija, revizija) VALUES(1, ?, 1) "
                                      "ON CONFLICT(id) DO UPDATE SET definicija = excluded.definicija, revizija = revizija + 1"),
                       {QString::fromUtf8(QJsonDocument(b.value(QStringLiteral("definicija")).toObject()).toJson(QJsonDocument::Compact))});
        }
        const auto rows = db.query(QStringLiteral("SELECT definicija, revizija FROM _zuv_cenovnik WHERE id = 1"));
        return Reply::ok({{"definicija", rows.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(rows[0][0].toUtf8()).object()},
                          {"revizija", rows.isEmpty() ? 0 : rows[0][1].toInt()}});
    });

    routes.post(QStringLiteral("/cenovnik/price"), Access::Firm, [](RequestContext& ctx) {
        if (!ctx.access.apl.contains(u'R'))
            throw HttpError(403, QStringLiteral("Nemate pravo na robno poslovanje."));
        const QString code = zuv::sifarnik::jsonText(ctx.body().value(QStringLiteral("sifra"))).trimmed();
        if (code.isEmpty())
            throw HttpError(400, QStringLiteral("Nedostaje šifra artikla."));
        const auto rows = ctx.firmDb().query(QStringLiteral("SELECT %1 FROM s_roba WHERE trim(sifra) = ?").arg(kGoodsColumns), {code});
        if (rows.isEmpty())
            throw HttpError(404, QStringLiteral("Artikal ") + code + QStringLiteral(" ne postoji."));
        return Reply::ok({{"artikal", priceOf(rows[0])}});
    });
}

/*
 * Turns rows of the tariff list into ordered code and label pairs, and maps what a user types to
 * stored tariff and unit codes. Both zuvGoodsTariffChoices overloads pass through addChoice, so
 * they skip and merge rows alike, and their result is what zuvResolveTariff searches. The unit
 * functions compare with the built-in units, whatever the server's list holds.
 */
#include "code_lists/common/goods_tariffs.h"

#include "app/local_db/sifarnik_ram_table.h"
#include "app/server/unit_measures_client.h"
#include "app/session/app_session.h"

namespace zuv {

namespace {

// A lower-case key that is present wins even when its value is blank; the upper-case one is read
// only when the other is missing.
QString firstOf(const QVariantMap& row, const char* lower, const char* upper)
{
    const QString a = zuvFieldText(row.value(QLatin1StringView(lower)));
    if (row.contains(QLatin1StringView(lower)))
        return a;
    return zuvFieldText(row.value(QLatin1StringView(upper)));
}

// The code is stored untrimmed, so it still equals the one in the table; trimming serves only the
// blank checks.
void addChoice(ZuvOrderedTexts& out, const QString& tip, const QString& code, const QString& name)
{
    if (!tip.trimmed().isEmpty() || code.trimmed().isEmpty())
        return;
    const QString label = code + QStringLiteral(" — ") + name;
    for (auto& c : out) {
        if (c.first == code) {
            c.second = label;
            return;
        }
    }
    out.append({code, label});
}

} // namespace

ZuvOrderedTexts zuvGoodsTariffChoices(const QList<QVariantMap>& rows)
{
    ZuvOrderedTexts out;
    for (const QVariantMap& row : rows)
        addChoice(out, firstOf(row, "tip", "TIP"), firstOf(row, "sifra", "SIFRA"), firstOf(row, "naziv", "NAZIV"));
    return out;
}

ZuvOrderedTexts zuvGoodsTariffChoices(const SifarnikRamTable& table)
{
    ZuvOrderedTexts out;
    const int tip = table.column(QStringLiteral("tip"));
    const int sifra = table.column(QStringLiteral("sifra"));
    const int naziv = table.column(QStringLiteral("naziv"));
    // Without a code column there is nothing to offer. A missing tip column counts as blank, so no
    // row is dropped for it, and a missing name leaves the label as "1 — ".
    if (sifra < 0)
        return out;
    for (qsizetype r = 0; r < table.size(); ++r)
        addChoice(out, tip >= 0 ? table.value(r, tip) : QString(), table.value(r, sifra),
                  naziv >= 0 ? table.value(r, naziv) : QString());
    return out;
}

// Each pass is looser than the one before and runs over the whole list first, so with both "1" and
// "01" listed, typing "01" gives "01". The answer is the code as listed, not as typed.
std::optional<QString> zuvResolveTariff(const ZuvOrderedTexts& choices, const QString& typed)
{
    for (const auto& c : choices) {
        if (c.first == typed)
            return c.first;
    }
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (const auto& c : choices) {
        if (c.first.trimmed() == t)
            return c.first;
    }
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (ok) {
        for (const auto& c : choices) {
            bool cok = false;
            // A failed conversion yields 0, so without cok a typed "0" would match a code made of
            // letters.
            if (c.first.trimmed().toLongLong(&cok) == n && cok)
                return c.first;
        }
    }
    return std::nullopt;
}

QString zuvGoodsGpValue(const QString& text)
{
    const QString t = text.trimmed().toUpper();
    return t == u"N" ? QString() : t;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const QList<ZuvGoodsUnit>& zuvGoodsUnits()
{
    static const QList<ZuvGoodsUnit> units = [] {
        QList<ZuvGoodsUnit> list;
        for (const auto& u : server::UnitMeasuresClient::builtinUnits())
            list.append({u.first, u.second});
        return list;
    }();
    return units;
}

QString zuvGoodsUnitCode(const QString& typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return {};
    for (const ZuvGoodsUnit& u : zuvGoodsUnits()) {
        if (u.code.compare(t, Qt::CaseInsensitive) == 0 || u.label.compare(t, Qt::CaseInsensitive) == 0)
            return u.code;
    }
    return {};
}

QFuture<QMap<QString, QString>> zuvGoodsUnitLabels(const AppSession& session)
{
    return server::UnitMeasuresClient({session.displayWorkServerUrl(), session.firmId(), session.displayPosGod(),
                                       session.bearerToken()})
        .unitMeasureLabels();
}

bool zuvGoodsUnitListed(const QString& typed, const QMap<QString, QString>& units)
{
    // "kom" is looked up as "H87", while an unknown " xyz " is looked up as "XYZ".
    const QString code = zuvGoodsUnitCode(typed);
    return units.contains(code.isEmpty() ? typed.trimmed().toUpper() : code);
}

} // namespace zuv

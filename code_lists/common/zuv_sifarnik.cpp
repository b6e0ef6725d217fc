/*
 * Turns a typed code into the code of an existing row and opens the picker that suits a table.
 * Rows come from the repository's memory, from the shared view or, for salespeople, from the
 * server; the typed text is then tried as it stands, in its formatted form and against codes that
 * differ from that form by trailing blanks. For partners with an account code, the account is
 * resolved first and its amg decides which table applies. The one state kept between calls is a
 * mutex-guarded cache of code counts.
 */
#include "code_lists/common/zuv_sifarnik.h"

#include "app/server/sifarnici_api_client.h"
#include "app/desktop/zuv_native_preview.h"
#include "platform/app_error.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_row_picker.h"
#include "code_lists/common/zuv_shared_dictionary.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"

#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

QString textOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// The lower-case key wins as soon as it is present, even with a null or empty value: {sifra: "",
// SIFRA: "A1"} gives "". Mixed-case keys are not looked for.
QString fieldOf(const QVariantMap& row, const QString& lower, const QString& upper)
{
    if (const auto it = row.constFind(lower); it != row.constEnd())
        return textOf(*it);
    return textOf(row.value(upper));
}

// Leading blanks stay, since they are part of a code.
QString trimRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

// The three steps of a typed code over n codes, of which keep(i) says which take part.
template<typename CodeAt, typename Keep>
std::optional<QString> resolveCodes(qsizetype n, const CodeAt& codeAt, const Keep& keep, const QString& typed,
                                    const SifarnikRepository& repository, const QString& table)
{
    // Compares case and blanks exactly. Several rows with the same code do no harm here, because
    // the answer is the code and not a row.
    const auto findExact = [&](const QString& code) -> bool {
        for (qsizetype i = 0; i < n; ++i) {
            if (keep(i) && codeAt(i) == code)
                return true;
        }
        return false;
    };
    if (findExact(typed))
        return typed;
    const QString formatted = repository.formatManualCode(table, typed);
    if (findExact(formatted))
        return formatted;
    // Codes that, padded on the right with blanks to the formatted length, are the formatted text:
    // its prefixes that leave only blanks behind.
    const qsizetype least = trimRight(formatted).size();
    // With the formatted text "12   " (five characters) the lengths 2 to 5 qualify: "12" and "12 "
    // can match, while "1" would leave the "2" behind.
    const qsizetype most = formatted.size();
    std::optional<QString> found;
    for (qsizetype i = 0; i < n; ++i) {
        if (!keep(i))
            continue;
        const QString& code = codeAt(i);
        if (code.size() < least || code.size() > most || !formatted.startsWith(code))
            continue;
        // The same code standing in two rows also counts as two here, unlike in the exact steps
        // above.
        if (found)
            return std::nullopt; // two rows pad alike: the typed text stands for neither
        found = code;
    }
    return found;
}

// Keys are in lower case, so callers have to lower the table name first. open() shows a table that
// is missing here in the plain row picker, unless one of its earlier branches takes it.
const QHash<QString, QString>& entities()
{
    static const QHash<QString, QString> map{
        {"s_roba", "roba"},         {"s_pp", "partneri"},      {"s_kp", "konta"},           {"s_mag", "magacini"},
        {"s_mag_d", "magacini_d"},  {"s_kom", "komercijalisti"}, {"s_ss", "porez_usluge"},  {"s_obj", "objekti"},
        {"s_s1", "sif_1"},          {"s_s2", "sif_2"},         {"s_s3", "sif_3"},           {"s_gs", "subanalitika"},
        {"s_sub", "subanalitike"},  {"s_sd", "standardna"},    {"s_kl", "kurs"},            {"s_ks", "kamata"},
        {"s_zr", "racuni"},         {"s_aop", "aop"},          {"s_gr", "grupe"},           {"s_tbr", "tarife"},
        {"s_rn", "radni_nalozi"},   {"s_amg", "amortizacione_grupe"}, {"s_rvg", "poreske_grupe"}};
    return map;
}

// How often each code stands in a loaded table, kept for the last snapshot of every table: the
// snapshot is immutable, so the count holds for as long as that snapshot lives.
struct CodeCounts
{
    // Weak, so that the cache does not keep a replaced table alive.
    std::weak_ptr<const SifarnikRamTable> table;
    // Shared, so that a caller can go on using its counts after another thread has replaced the
    // entry.
    std::shared_ptr<const QHash<QString, int>> counts;
};

// The table must not be null. Counting runs outside the lock, so two threads may count the same
// table at the same time; both get equal counts and the later insert simply replaces the earlier
// one.
std::shared_ptr<const QHash<QString, int>> codeCountsOf(const QString& name, const std::shared_ptr<const SifarnikRamTable>& table)
{
    static QMutex mutex;
    static QHash<QString, CodeCounts> cache;
    {
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(name);
        // A destroyed table locks to null and so cannot equal the live one, even if the new table
        // lies at the same address.
        if (it != cache.constEnd() && it->table.lock() == table)
            return it->counts;
    }
    auto counts = std::make_shared<QHash<QString, int>>();
    const int column = table->column(QStringLiteral("sifra"));
    // Without a code column an empty count is cached, and every lookup in it misses.
    if (column >= 0) {
        counts->reserve(table->size());
        for (qsizetype i = 0; i < table->size(); ++i)
            ++(*counts)[table->value(i, column)];
    }
    QMutexLocker lock(&mutex);
    // One entry per table name: the counts of a newer snapshot take the place of the older ones.
    cache.insert(name, {table, counts});
    return counts;
}

// The salespeople the server lists for a search text (all for none): they are kept on the server only.
QCoro::Task<QList<QVariantMap>> serverSalespeople(AppSession s, QString search)
{
    const server::SifarniciApiClient api(s.displayWorkServerUrl());
    // The arguments are named locals, so they live in the coroutine's frame until the reply has
    // arrived.
    const QString entity = QStringLiteral("komercijalisti");
    const QString firm = s.firmId();
    const QString year = s.displayPosGod();
    const QString token = s.bearerToken();
    const QString noParent;
    QFuture<QJsonObject> listing = api.sifarniciList(entity, firm, year, token, noParent, search);
    const QJsonObject reply = co_await listing;
    QList<QVariantMap> rows;
    // A reply without a "data" array gives an empty list, not an error.
    for (const QJsonValue& row : reply.value(QStringLiteral("data")).toArray())
        rows.append(row.toObject().toVariantMap());
    co_return rows;
}

QList<QVariantMap> mapsOf(const SifarnikRamTable& table)
{
    QList<QVariantMap> rows;
    rows.reserve(table.size());
    for (qsizetype i = 0; i < table.size(); ++i)
        rows.append(table.rowMap(i));
    return rows;
}

} // namespace

// ---- ZuvAccountSubanalytic ----

ZuvAccountSubanalytic ZuvAccountSubanalytic::fromAccount(const QVariantMap& account)
{
    // Kept untrimmed, because rows are later matched to it by exact comparison.
    return {fieldOf(account, QStringLiteral("amg"), QStringLiteral("AMG"))};
}

bool ZuvAccountSubanalytic::usesPartners() const
{
    // An amg of blanks alone counts as none.
    return amgCode.trimmed().isEmpty();
}

QString ZuvAccountSubanalytic::table() const
{
    return usesPartners() ? QStringLiteral("s_pp") : QStringLiteral("s_sub");
}

// Partners are matched by code alone. Otherwise tip has to equal the account's amg as well: with
// amg "K1", row "001" of tip "K1" is accepted and row "001" of tip "K2" is not.
bool ZuvAccountSubanalytic::accepts(const QVariantMap& row, const QString& code) const
{
    return ZuvSifarnik::rowCode(row) == code
           && (usesPartners() || fieldOf(row, QStringLiteral("tip"), QStringLiteral("TIP")) == amgCode);
}

// ---- ZuvSifarnik ----

std::optional<QString> ZuvSifarnik::entityFor(const QString& table)
{
    const auto it = entities().constFind(table.toLower());
    if (it == entities().constEnd())
        return std::nullopt;
    return *it;
}

QString ZuvSifarnik::titleFor(const QString& entity)
{
    static const QHash<QString, QString> titles{{"roba", "Šifarnik robe"},
                                                {"partneri", "Poslovni partneri"},
                                                {"konta", "Kontni plan"},
                                                {"magacini", "Magacini"},
                                                {"radni_nalozi", "Radni nalozi"},
                                                {"amortizacione_grupe", "Amortizacione grupe"},
                                                {"poreske_grupe", "Poreske grupe"},
                                                {"grupe", "Grupe robe"},
                                                {"tarife", "Tarifni brojevi"}};
    // An entity without a title of its own shows its name, as "kurs" does.
    return titles.value(entity, entity);
}

// In these tables resolveRam() takes only rows with a blank tip, provided the table has that
// column.
bool ZuvSifarnik::isMasterRowTable(const QString& table)
{
    static const QSet<QString> tables{"s_rn", "s_kl", "s_ks", "s_zr", "s_aop", "s_sd", "s_tbr", "s_cen"};
    return tables.contains(table.toLower());
}

// Looks at sifra only and does not trim, unlike the row picker's codeOf(), which falls back to
// other fields.
QString ZuvSifarnik::rowCode(const QVariantMap& row)
{
    return fieldOf(row, QStringLiteral("sifra"), QStringLiteral("SIFRA"));
}

std::optional<QString> ZuvSifarnik::resolveRows(const SifarnikRepository& repository, const QString& table,
                                                const QList<QVariantMap>& rows, const QString& typed)
{
    // Collected once, because the steps may pass over the codes up to three times. All rows take
    // part; the tip rule of resolveRam() is not applied here.
    QStringList codes;
    codes.reserve(rows.size());
    for (const QVariantMap& row : rows)
        codes.append(rowCode(row));
    return resolveCodes(
        codes.size(), [&codes](qsizetype i) -> const QString& { return codes[i]; }, [](qsizetype) { return true; }, typed,
        repository, table);
}

std::optional<QString> ZuvSifarnik::resolveRam(const SifarnikRepository& repository, const QString& table,
                                               const SifarnikRamTable& rows, const QString& typed,
                                               const std::function<bool(qsizetype row)>& keep)
{
    const int code = rows.column(QStringLiteral("sifra"));
    // With no code column there is nothing to match, and the result is nullopt.
    if (code < 0)
        return resolveCodes(
            0, [](qsizetype) -> QString { return {}; }, [](qsizetype) { return true; }, typed, repository, table);
    const int tip = rows.column(QStringLiteral("tip"));
    const bool masterOnly = isMasterRowTable(table) && tip >= 0;
    // The return type is spelled out so that the lambda hands back a reference; a deduced one
    // would copy a string for every row looked at.
    const auto codeAt = [&rows, code](qsizetype i) -> const QString& { return rows.value(i, code); };
    const auto kept = [&](qsizetype i) {
        if (masterOnly && !rows.value(i, tip).trimmed().isEmpty())
            return false;
        // An empty function keeps every row.
        return !keep || keep(i);
    };
    return resolveCodes(rows.size(), codeAt, kept, typed, repository, table);
}

// Gives the same answer as the scanning overload, but through hashed code counts, so that repeated
// lookups in a large table need no pass over its rows.
std::optional<QString> ZuvSifarnik::resolveRam(const SifarnikRepository& repository, const QString& table,
                                               const std::shared_ptr<const SifarnikRamTable>& rows, const QString& typed)
{
    if (!rows)
        return std::nullopt;
    // The counts cover rows of every tip, so a table with the blank-tip rule has to be scanned.
    if (isMasterRowTable(table) && rows->column(QStringLiteral("tip")) >= 0)
        return resolveRam(repository, table, *rows, typed);
    const auto counts = codeCountsOf(table.toLower(), rows);
    if (counts->contains(typed))
        return typed;
    const QString formatted = repository.formatManualCode(table, typed);
    if (counts->contains(formatted))
        return formatted;
    // The codes that pad to the formatted text are its prefixes that leave only blanks behind.
    std::optional<QString> found;
    int total = 0;
    // For "12   " this tries "12", "12 ", "12  " and "12   ". A formatted text of blanks alone
    // starts at length 0, where an empty code can match.
    for (qsizetype k = trimRight(formatted).size(); k <= formatted.size(); ++k) {
        const QString prefix = formatted.left(k);
        const int n = counts->value(prefix, 0);
        if (n == 0)
            continue;
        total += n;
        // Reached by one code standing in two rows as well as by two different codes that pad
        // alike.
        if (total > 1)
            return std::nullopt;
        found = prefix;
    }
    return found;
}

QCoro::Task<std::optional<QString>> ZuvSifarnik::resolve(SifarnikRepository repository, QString table, QString typed,
                                                         QString accountCode)
{
    // An empty input resolves to an empty code, which the caller can tell from nullopt, the answer
    // for an unknown one.
    if (typed.isEmpty())
        co_return QString();
    // The special tables are compared in lower case exactly, here and in open(), so the name has
    // to be passed that way.
    if (table == u"s_pp" && !accountCode.trimmed().isEmpty())
        co_return co_await resolveSubanalytic(repository, accountCode, typed);
    if (table == u"s_kom") {
        // Salespeople live on the server only: each resolution asks it again.
        QCoro::Task<QList<QVariantMap>> listing = serverSalespeople(repository.session(), typed);
        const QList<QVariantMap> rows = co_await listing;
        co_return resolveRows(repository, table, rows, typed);
    }
    // The table is prepared before it is read; should there still be none, resolveRam() answers
    // nullopt.
    co_await repository.prepareLookup(table);
    const auto rows = repository.ramAlias(table);
    co_return resolveRam(repository, table, rows, typed);
}

QCoro::Task<std::shared_ptr<const SifarnikRamTable>> ZuvSifarnik::subanalyticRows(SifarnikRepository repository,
                                                                                QString table)
{
    // The repository is the coroutine's own parameter and stays in its frame, so the session
    // remains usable across the wait below.
    const AppSession& s = repository.session();
    const auto snapshot =
        ZuvSharedDictionary::snapshot(s.bearerToken(), s.displayWorkServerUrl(), s.firmId(), s.displayPosGod());
    // The shared view spares the loading. When another context is bound, or the table is absent or
    // null in it, the repository loads it instead.
    if (const auto it = snapshot.constFind(table.toLower()); it != snapshot.constEnd() && *it)
        co_return *it;
    co_await repository.prepareLookup(table);
    co_return repository.ramAlias(table);
}

QCoro::Task<ZuvAccountSubanalytic> ZuvSifarnik::subanalyticTarget(SifarnikRepository repository, QString accountCode)
{
    const QString chart = QStringLiteral("s_kp");
    const auto accounts = co_await subanalyticRows(repository, chart);
    const std::optional<QString> code = resolveRam(repository, chart, accounts, accountCode);
    const int column = accounts->column(QStringLiteral("sifra"));
    if (code && column >= 0) {
        // Resolving yields a code and not a row, so the row is searched for; the first one with
        // that code supplies the amg.
        for (qsizetype i = 0; i < accounts->size(); ++i) {
            if (accounts->value(i, column) == *code)
                co_return ZuvAccountSubanalytic::fromAccount(accounts->rowMap(i));
        }
    }
    // An unknown account throws instead of giving nullopt, and the exception passes through
    // resolve() and open() to whoever awaits them.
    throw AppError(QStringLiteral("Konto ne postoji u kontnom planu."));
}

QCoro::Task<std::optional<QString>> ZuvSifarnik::resolveSubanalytic(SifarnikRepository repository, QString accountCode,
                                                                     QString typed)
{
    const ZuvAccountSubanalytic target = co_await subanalyticTarget(repository, accountCode);
    const QString table = target.table();
    const auto rows = co_await subanalyticRows(repository, table);
    if (target.usesPartners())
        co_return resolveRam(repository, table, rows, typed);
    const int tip = rows->column(QStringLiteral("tip"));
    // A reference into the table that rows keeps alive; the filter below uses it only during the
    // call.
    const SifarnikRamTable& t = *rows;
    const QString amg = target.amgCode;
    // Rows of another amg are left out before matching, so the same code under two groups is not
    // ambiguous. Without a tip column no row passes.
    co_return resolveRam(repository, table, t, typed, [&t, tip, amg](qsizetype i) {
        return tip >= 0 && t.value(i, tip) == amg;
    });
}

QCoro::Task<std::optional<QVariantMap>> ZuvSifarnik::open(QWidget* context, SifarnikRepository repository, QString table,
                                                          ZuvSifarnikOpenOptions options)
{
    // The widget may be destroyed during a wait. The guard then turns null, and it is checked
    // after the waits for data, before a picker is opened over it.
    QPointer<QWidget> guard(context);
    const AppSession session = repository.session();
    if (table == u"s_cen")
        co_return co_await openCenovnik(context, session, options.initialCode);
    if (table == u"s_pp" && !options.accountCode.trimmed().isEmpty()) {
        const ZuvAccountSubanalytic target = co_await subanalyticTarget(repository, options.accountCode);
        if (!guard)
            co_return std::nullopt;
        // An account without an amg falls through to the ordinary partner picker at the end.
        if (!target.usesPartners()) {
            ZuvFinancialPickerOptions picker;
            picker.title = QStringLiteral("Subanalitika — ") + target.amgCode;
            picker.parent = {{QStringLiteral("sifra"), target.amgCode}};
            picker.allowedCodes = options.allowedCodes;
            const QString entity = QStringLiteral("subanalitike");
            co_return co_await openFinancialDictionaryPicker(guard, entity, options.initialCode, session, picker);
        }
    }
    // Has to stand before the entity lookup, which also knows s_kom and would lead to the general
    // picker.
    if (table == u"s_kom") {
        // The salespeople's picker lists what the server holds now, within the allowed codes.
        QCoro::Task<QList<QVariantMap>> listing = serverSalespeople(session, QString());
        const QList<QVariantMap> all = co_await listing;
        if (!guard)
            co_return std::nullopt;
        ZuvSifarnikRowsOptions rows;
        rows.title = titleFor(QStringLiteral("komercijalisti"));
        rows.session = zuvDesktopSession(session);
        rows.geometryId = QStringLiteral("sifarnik.komercijalisti.picker");
        // An unset filter lets every row through. The row's code is trimmed before the check, so
        // the allowed codes have to be given without surrounding blanks.
        for (const QVariantMap& row : all)
            if (!options.allowedCodes || options.allowedCodes->contains(ZuvSifarnikRowsDialog::codeOf(row).trimmed()))
                rows.rows.append(row);
        rows.initialCode = options.initialCode;
        co_return co_await ZuvSifarnikRowsDialog::pick(guard, std::move(rows), true);
    }
    const std::optional<QString> entity = entityFor(table);
    if (!entity) {
        co_await repository.prepareLookup(table);
        if (!guard)
            co_return std::nullopt;
        ZuvSifarnikRowsOptions rows;
        rows.title = table.toUpper();
        rows.session = zuvDesktopSession(session);
        rows.geometryId = QStringLiteral("sifarnik.") + table + QStringLiteral(".picker");
        // The rows are copied into maps, so the dialog does not depend on the table while it is
        // open.
        rows.rows = mapsOf(*repository.ramAlias(table));
        rows.initialCode = options.initialCode;
        co_return co_await ZuvSifarnikRowsDialog::pick(guard, std::move(rows), true);
    }
    // Serves the tables with an entity that no branch above has taken, including s_pp without an
    // account code.
    ZuvSifarnikPickerOptions picker;
    picker.initialCode = options.initialCode;
    picker.allowedCodes = options.allowedCodes;
    picker.priceLoader = options.priceLoader;
    const QString title = titleFor(*entity);
    co_return co_await openSifarnikPicker(guard, *entity, session, title, picker);
}

ZuvCodeListField* ZuvSifarnik::field(const QString& label, std::function<void()> pick, const ZuvCodeListFieldOptions& options,
                                     QWidget* parent)
{
    return new ZuvCodeListField(label, std::move(pick), options, parent);
}

} // namespace zuv

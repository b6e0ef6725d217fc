// Look-ups of report parameters: the firm's code lists searched by code or name
// (POST /rob/reports/parameter-lookup); the order kinds and orders are their families'. Only tables of the firm's schema on a fixed list are read;
// search texts only reach SQL as bound values.

#include "platform/sql/sifarnik_schema.h"
#include "appserver/goods/rob_support.h"
#include "appserver/http/request_context.h"

#include <QHash>
#include <QJsonArray>
#include <QMutex>

#include <memory>

using namespace zuv::appserver;
using zuv::FieldDef;
using zuv::TableDef;

namespace {

constexpr int kLookupRows = 100;

// The code lists a report parameter may look up.
const QStringList& lookupTables()
{
    static const QStringList tables{QStringLiteral("s_pp"),  QStringLiteral("s_roba"), QStringLiteral("s_mag"),
                                    QStringLiteral("s_kp"),  QStringLiteral("s_tbr"),  QStringLiteral("s_kom"),
                                    QStringLiteral("s_sub"), QStringLiteral("s_rn"),   QStringLiteral("s_gr"),
                                    QStringLiteral("s_obj"), QStringLiteral("s_sd"),   QStringLiteral("s_aop"),
                                    QStringLiteral("r_vnal"), QStringLiteral("f_vnal")};
    return tables;
}

const TableDef& knownTable(RequestContext& ctx, const QString& table)
{
    const TableDef* def = ctx.server.schema().find(table);
    if (def == nullptr || !zuv::sifarnik::isSafeName(table))
        throw HttpError(400, QStringLiteral("Nepoznat šifarnik: ") + table);
    return *def;
}

// The code and name columns of a code list: SIFRA and NAZIV where the table has them, else its
// first key field and the field after it.
std::pair<QString, QString> codeAndName(const TableDef& def)
{
    const QString code = def.field(QStringLiteral("sifra")) ? QStringLiteral("sifra") : def.fields.value(0).name.toLower();
    const QString name = def.field(QStringLiteral("naziv")) ? QStringLiteral("naziv") : def.fields.value(1).name.toLower();
    return {zuv::sifarnik::safeName(code), zuv::sifarnik::safeName(name)};
}

// The code and name columns of one code list in code order, kept per firm, year and table until
// the firm's change counter moves; a search then reads memory instead of every row of the table.
struct CodeList
{
    QStringList stored; // as the field holds them: the picked code goes back in that form
    QStringList codes;
    QStringList names;
    QStringList folded;  // the name folded as the code-list page searches it, đ as "dj"
    QStringList foldedD; // and with đ as "d"
};

class LookupCache
{
public:
    std::shared_ptr<const CodeList> get(RequestContext& ctx, const TableDef& def, const QString& code, const QString& name)
    {
        zuv::sql::Database& db = ctx.firmDb();
        const qint64 revision = ServerState::currentRevision(db);
        const QString key = ctx.firmId + u'/' + ctx.posGod + u'/' + def.name;
        {
            QMutexLocker lock(&m_mutex);
            const auto it = m_lists.constFind(key);
            if (it != m_lists.constEnd() && it->first == revision)
                return it->second;
        }
        auto list = std::make_shared<CodeList>();
        const auto rows = db.query(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(code, name, zuv::sifarnik::safeName(def.name)));
        for (const QStringList& r : rows) {
            list->stored.append(r[0]);
            list->codes.append(r[0].trimmed());
            list->names.append(r[1].trimmed());
            list->folded.append(robFoldedText(r[1]));
            list->foldedD.append(robFoldedText(r[1], u"d"));
        }
        QMutexLocker lock(&m_mutex);
        m_lists.insert(key, {revision, list});
        return list;
    }

private:
    QMutex m_mutex;
    QHash<QString, std::pair<qint64, std::shared_ptr<const CodeList>>> m_lists;
};

Reply parameterLookup(RequestContext& ctx, LookupCache& cache)
{
    const QString table = ctx.body().value(QStringLiteral("table")).toString().trimmed().toLower();
    if (!lookupTables().contains(table))
        throw HttpError(400, QStringLiteral("Nepoznat šifarnik: ") + ctx.body().value(QStringLiteral("table")).toString());
    const TableDef& def = knownTable(ctx, table);
    const auto [code, name] = codeAndName(def);
    const QString search = ctx.body().value(QStringLiteral("search")).toString().trimmed();
    QJsonArray list;
    bool more = false;
    auto add = [&](const QString& c, const QString& n) {
        if (list.size() == kLookupRows)
            more = true;
        else
            list.append(QJsonObject{{"code", c}, {"name", n}});
    };
    if (ctx.body().value(QStringLiteral("exact")).toBool()) {
        // Codes are stored as the legacy field holds them, padded to its width on either side;
        // the three forms keep the look-up on the key's index.
        const FieldDef* field = def.field(code);
        const int width = field != nullptr ? field->width : 0;
        const auto rows = ctx.firmDb().query(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (?, ?, ?) ORDER BY %1 LIMIT %4")
                                                 .arg(code, name, zuv::sifarnik::safeName(def.name))
                                                 .arg(kLookupRows + 1),
                                             {search, search.rightJustified(width, u' '), search.leftJustified(width, u' ')});
        for (const QStringList& r : rows)
            add(r[0], r[1].trimmed());
    } else {
        // A code that begins with the text, or a name that holds it as the code-list page finds
        // names: without regard to case or diacritics, đ typed as "dj" or "d".
        const std::shared_ptr<const CodeList> codes = cache.get(ctx, def, code, name);
        const QString folded = robFoldedText(search);
        for (qsizetype i = 0; i < codes->codes.size() && !more; ++i)
            if (codes->codes[i].startsWith(search, Qt::CaseInsensitive) || codes->folded[i].contains(folded)
                || codes->foldedD[i].contains(folded))
                add(codes->stored[i], codes->names[i]);
    }
    return Reply::ok({{"rows", list}, {"more", more}});
}

} // namespace

ZUV_SERVER_ROUTES(reports_lookup)
{
    // One cache per server, owned by its route.
    auto cache = std::make_shared<LookupCache>();
    routes.post(QStringLiteral("/rob/reports/parameter-lookup"), Access::Firm,
                [cache](RequestContext& ctx) { return parameterLookup(ctx, *cache); });
    // The order kinds and orders are served by the goods (rob_endpoints.cpp) and finance
    // (finance/fin_nalozi_endpoints.cpp) families.
    // The financial code lists are served by code_lists/sifarnici_financial_endpoints.cpp.
}

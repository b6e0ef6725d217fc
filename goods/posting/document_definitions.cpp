/*
 * Looks up the S_MAG_D row for a warehouse and kind on the first request and answers later ones
 * from m_cache, so the FAX and TEL texts stay as first read. current() puts a one-entry shortcut
 * in front of of(), while option() calls of() directly and picks one character with at().
 */
#include "goods/posting/document_definitions.h"

#include "goods/posting/posting_script.h"

namespace zuv {

namespace {

using Script = PostingScript;

// Read by 1-based position: at() gives '+' for 2, 'D' for 11 and a blank for 12.
const QString kDefaultFax = QStringLiteral(" +NP   N ND");

} // namespace

const DocumentDefinitions::Definition& DocumentDefinitions::of(const QString& warehouse, const QString& kind)
{
    // The zero character keeps pairs apart that join to the same text, such as "1" with "23" and
    // "12" with "3".
    QString cacheKey = warehouse;
    cacheKey += QChar(0);
    cacheKey += kind;
    auto it = m_cache.find(cacheKey);
    if (it != m_cache.end())
        return it->second;
    Definition d;
    const QString code = warehouse + kind;
    for (const ZuvRecord& r : m_run.data.rows(QStringLiteral("S_MAG_D"))) {
        if (Script::s(Script::field(r, u"TIP")) == u"D" && Script::key(Script::field(r, u"SIFRA"), code, 13)) {
            d.row = r;
            break;
        }
    }
    if (!d.row)
        d.row = zuvNewRecord({{QStringLiteral("FAX"), kDefaultFax}, {QStringLiteral("TEL"), QString()}});
    d.fax = Script::s(Script::field(d.row, u"FAX"));
    d.tel = Script::s(Script::field(d.row, u"TEL"));
    return m_cache.emplace(std::move(cacheKey), std::move(d)).first->second;
}

const DocumentDefinitions::Definition& DocumentDefinitions::current()
{
    const QString warehouse = Script::s(Script::field(m_run.doc, u"SIFOJ"));
    const QString kind = Script::s(Script::field(m_run.doc, u"VRSTA"));
    // Compares piece by piece, so a repeated request builds no joined key.
    if (m_current && m_currentKey.size() == warehouse.size() + 1 + kind.size() && m_currentKey.startsWith(warehouse)
        && m_currentKey.at(warehouse.size()) == QChar(0) && m_currentKey.endsWith(kind))
        return *m_current;
    m_current = &of(warehouse, kind);
    m_currentKey = warehouse + QChar(0) + kind;
    return *m_current;
}

QString DocumentDefinitions::option(const ZuvArgs& args, bool us)
{
    const int position = args.has(0) ? int(Script::n(args[0]).toInt()) : 0;
    const QString warehouse = args.has(1) ? Script::s(args[1]) : Script::s(Script::field(m_run.doc, u"SIFOJ"));
    const QString kind = args.has(2) ? Script::s(args[2]) : Script::s(Script::field(m_run.doc, u"VRSTA"));
    const Definition& d = of(warehouse, kind);
    return QString(at(us ? d.tel : d.fax, position));
}

} // namespace zuv

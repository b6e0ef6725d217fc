/*
 * Answers a posting run's repeated look-ups from maps that are thrown away once the table data
 * reports another generation. Items are indexed for all documents in one pass, while relations,
 * warehouse accounts and chart rows are searched key by key and remembered. Both groups note their
 * own generation, so each is refreshed when it is next asked for. The lists returned by reference
 * live in these maps, so none may be held over a look-up that follows a change of generation.
 */
#include "goods/posting/posting_lookups.h"

#include "goods/posting/posting_script.h"

#include <algorithm>

namespace zuv {

namespace {

using Script = PostingScript;

// The zero character between the parts keeps "1" + "23" apart from "12" + "3".
QString documentKey(const ZuvRecord& row)
{
    return postingText(Script::field(row, u"VRSTA")) + QChar(0) + postingText(Script::field(row, u"SIFOJ"))
           + QChar(0) + postingText(Script::field(row, u"BROJ"));
}

} // namespace

void PostingLookups::sortByRbr(std::vector<ZuvRecord>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ZuvRecord& a, const ZuvRecord& b) {
        return Script::n(Script::field(a, u"RBR")) < Script::n(Script::field(b, u"RBR"));
    });
}

const std::vector<ZuvRecord>& PostingLookups::itemsOf(const ZuvRecord& document)
{
    if (m_itemsGeneration != m_data.generation()) {
        m_itemsByDocument.clear();
        for (const ZuvRecord& r : m_data.rows(QStringLiteral("UNOS_S"))) {
            // Kept apart by kind of value too, as sameDocument compares them.
            QString key = documentKey(r);
            // The kind digits give a text 1 and a number 1 different keys even where both read the
            // same. The search key below must be built in the same way, or nothing is found.
            for (const char16_t* f : {u"VRSTA", u"SIFOJ", u"BROJ"})
                key += QChar(u'0' + int(Script::field(r, f).kind()));
            m_itemsByDocument[key].push_back(r);
        }
        m_itemsGeneration = m_data.generation();
    }
    QString key = documentKey(document);
    for (const char16_t* f : {u"VRSTA", u"SIFOJ", u"BROJ"})
        key += QChar(u'0' + int(Script::field(document, f).kind()));
    // Static because the method returns a reference, which must outlive the call when a document
    // has no items.
    static const std::vector<ZuvRecord> none;
    const auto found = m_itemsByDocument.find(key);
    return found == m_itemsByDocument.end() ? none : found->second;
}

// Has to run before any find in the three maps it clears; otherwise an answer from the former
// tables could be returned.
void PostingLookups::checkCaches()
{
    if (m_cachesGeneration == m_data.generation())
        return;
    m_relations.clear();
    m_warehouseAccounts.clear();
    m_chartRows.clear();
    m_cachesGeneration = m_data.generation();
}

const std::vector<ZuvRecord>& PostingLookups::relations(const QString& tip, const QString& code)
{
    checkCaches();
    const QString cacheKey = tip + QChar(0) + code;
    auto found = m_relations.find(cacheKey);
    if (found != m_relations.end())
        return found->second;
    std::vector<ZuvRecord> rows;
    for (const ZuvRecord& r : m_data.rows(QStringLiteral("S_MAG_D"))) {
        if (Script::s(Script::field(r, u"TIP")) == tip && Script::key(Script::field(r, u"SIFRA"), code, 13))
            rows.push_back(r);
    }
    sortByRbr(rows);
    // Adding further keys to an unordered_map does not move its values, so lists handed out
    // earlier stay valid until the next clear.
    return m_relations.emplace(cacheKey, std::move(rows)).first->second;
}

QString PostingLookups::warehouseAccount(const QString& warehouse, int number)
{
    checkCaches();
    const QString cacheKey = warehouse + QChar(0) + QString::number(number);
    auto found = m_warehouseAccounts.find(cacheKey);
    if (found != m_warehouseAccounts.end())
        return found->second;
    QString account;
    for (const ZuvRecord& r : m_data.rows(QStringLiteral("S_MAG_D"))) {
        // The row number is cut to a whole number, so 2.9 matches account 2. The first matching
        // row in table order wins.
        if (Script::s(Script::field(r, u"TIP")) == u"K" && Script::key(Script::field(r, u"SIFRA"), warehouse, 13)
            && Script::n(Script::field(r, u"RBR")).truncated().toInt() == number) {
            account = Script::s(Script::field(r, u"KONTO_K"));
            break;
        }
    }
    // An empty answer is remembered too, so a missing account costs one table scan per generation.
    m_warehouseAccounts.emplace(cacheKey, account);
    return account;
}

ZuvRecord PostingLookups::chartRow(const QString& account)
{
    checkCaches();
    auto found = m_chartRows.find(account);
    if (found != m_chartRows.end())
        return found->second;
    ZuvRecord chart;
    for (const ZuvRecord& r : m_data.rows(QStringLiteral("S_KP"))) {
        if (Script::key(Script::field(r, u"SIFRA"), account, 8)) {
            chart = r;
            break;
        }
    }
    // The empty record is cached as well when no row matched.
    m_chartRows.emplace(account, chart);
    return chart;
}

} // namespace zuv

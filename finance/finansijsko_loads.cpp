/*
 * Coroutines that read kinds, orders and items from the server into the shared FinansijskoData and
 * have the window rebuilt around the reads. types() goes on into headers(), and headers() into
 * items(), since each level's request is built from the selection made just before it. While a
 * request waits, the window may close or a newer read may start, so after the wait the code checks
 * its QPointer and, except in types(), its generation number before it touches m_data. A failed
 * request ends as text in m_data.notice and is not passed on to the caller.
 */
#include "finance/finansijsko_loads.h"

#include "code_lists/common/zuv_user_dictionaries.h"
#include "finance/finansijsko_data.h"
#include "finance/finansijsko_dialogs.h"
#include "finance/finansijsko_grids.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table_controller.h"

#include <QPointer>

namespace zuv {

FinansijskoLoads::FinansijskoLoads(FinansijskoData& data, AppSession session, FinansijskoGrids& grids, std::function<void()> rebuild)
    : m_data(data)
    , m_session(std::move(session))
    , m_api(m_session)
    , m_grids(grids)
    , m_rebuild(std::move(rebuild))
{
}

// Clears first, so that a code gone from the new labels does not stay behind. Setting the flag
// spares later types() calls this read.
void FinansijskoLoads::takeDictionaries(const ZuvUserDictionaries& loaded)
{
    m_data.financialDetails.clear();
    for (const auto& [key, label] : loaded.financialDetails())
        m_data.financialDetails.insert(key, label);
    m_data.financialObject = loaded.financialObject();
    m_dictionariesLoaded = true;
}

QCoro::Task<void> FinansijskoLoads::dictionaries()
{
    QPointer<FinansijskoLoads> self(this);
    // Lowered before the request, so that if it fails the next types() reads the labels again; the
    // old ones stay in m_data meanwhile.
    m_dictionariesLoaded = false;
    // Of two saves close together only the last reload's answer counts.
    const int generation = ++m_dictionariesGeneration;
    try {
        auto reading = loadZuvUserDictionaries(m_session);
        const ZuvUserDictionaries loaded = co_await reading;
        if (!self || generation != m_dictionariesGeneration)
            co_return;
        takeDictionaries(loaded);
    } catch (const std::exception& e) {
        if (!self || generation != m_dictionariesGeneration)
            co_return;
        m_data.notice = QStringLiteral("ZUV.INI: ") + finErrorText(e);
    }
    m_rebuild();
}

QCoro::Task<void> FinansijskoLoads::types(std::optional<QString> keep)
{
    QPointer<FinansijskoLoads> self(this);
    m_data.loading[0] = true;
    m_data.notice.clear();
    m_rebuild();
    try {
        // A failure here lands in the same catch as the kinds, so without the labels the kinds are
        // not requested either.
        if (!m_dictionariesLoaded) {
            auto dictionaries = loadZuvUserDictionaries(m_session);
            const ZuvUserDictionaries loaded = co_await dictionaries;
            if (!self)
                co_return;
            takeDictionaries(loaded);
        }
        auto request = m_api.request(QStringLiteral("/vrste"));
        const QJsonObject reply = co_await request;
        if (!self)
            co_return;
        m_data.types = finRows(reply.value(u"rows"));
        m_data.fields = finRows(reply.value(u"fields"));
        m_data.supervisor = reply.value(u"supervisor").toBool();
        m_data.readonly = reply.value(u"readonly").toBool();
        int index = -1;
        // Without `keep` the loop does not run and index stays -1. There is no break, so of equal
        // codes the last one wins.
        for (int i = 0; keep && i < m_data.types.size(); ++i) {
            if (finText(m_data.types[i], QStringLiteral("VNAL")) == *keep)
                index = i;
        }
        // Likewise the kind found by its code, which need not be the last row after adding it.
        m_data.selected[0] = index >= 0 ? index : m_grids.controller(0)->selectionAfterReload(int(m_data.types.size()), index);
        m_grids.controller(0)->clearPending();
        // Lowered before the orders are read, so that the kinds do not count as loading while
        // their orders are on the way. headers() turns its own failed request into a notice.
        m_data.loading[0] = false;
        auto orders = headers(std::nullopt, false);
        co_await orders;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_data.notice = finErrorText(e);
    }
    if (!self)
        co_return;
    // Needed after a failed read, which jumped over the same assignment above.
    m_data.loading[0] = false;
    m_rebuild();
}

QCoro::Task<void> FinansijskoLoads::headers(std::optional<QString> keep, bool selectPreviousIfMissing)
{
    QPointer<FinansijskoLoads> self(this);
    const int generation = ++m_headersGeneration;
    // An items read still under way belongs to the order being left, and raising its generation
    // drops its reply. That read then no longer lowers loading[2], so it is lowered here.
    ++m_itemsGeneration;
    const QString vnal = m_data.selectedVnal();
    m_data.loading[1] = true;
    m_data.loading[2] = false;
    // Stays empty until the new list is in. FinansijskoWrites::deleteTop compares it with the
    // kind's code, so a list that is empty only because it is loading is not taken for a kind
    // without orders.
    m_data.headersVnal.reset();
    m_data.canUnpost = false;
    m_data.headers.clear();
    m_data.items.clear();
    m_data.markedDocument.reset();
    m_data.selected[1] = m_data.selected[2] = -1;
    m_data.itemIndex = -1;
    m_data.notice.clear();
    if (vnal.isEmpty()) {
        m_data.loading[1] = false;
        m_rebuild();
        co_return;
    }
    m_rebuild();
    try {
        auto request = m_api.request(QString(), false, {{QStringLiteral("vnal"), vnal}});
        const QJsonObject reply = co_await request;
        if (!self || generation != m_headersGeneration)
            co_return;
        m_data.headersVnal = vnal;
        m_data.headers = finRows(reply.value(u"rows"));
        int index = -1;
        for (int i = 0; keep && i < m_data.headers.size(); ++i) {
            if (finText(m_data.headers[i], QStringLiteral("NALOG")) == *keep)
                index = i;
        }
        // Remembered before the fallback below, which may also set index but finds only a
        // neighbour.
        const bool exact = index >= 0;
        if (index < 0 && selectPreviousIfMissing && keep && !m_data.headers.isEmpty()) {
            // The nearest lower number by text order, else the nearest higher one.
            int below = -1;
            int above = -1;
            // With `keep` 0005 and the orders 0003, 0004 and 0007, below moves from 0003 to 0004,
            // above becomes 0007, and 0004 is chosen; with only 0007 and 0009 it is 0007. The
            // comparison is of text, so 10 would come before 9.
            for (int i = 0; i < m_data.headers.size(); ++i) {
                const QString n = finText(m_data.headers[i], QStringLiteral("NALOG"));
                if (n < *keep && (below < 0 || n > finText(m_data.headers[below], QStringLiteral("NALOG"))))
                    below = i;
                if (n > *keep && (above < 0 || n < finText(m_data.headers[above], QStringLiteral("NALOG"))))
                    above = i;
            }
            index = below >= 0 ? below : above;
        }
        // The order found by its number is the one to show, also after adding it: the list comes
        // sorted by number, so a new order is not always its last row.
        m_data.selected[1] = exact ? index : m_grids.controller(1)->selectionAfterReload(int(m_data.headers.size()), index);
        m_grids.controller(1)->clearPending();
        m_data.loading[1] = false;
        auto reading = items(std::nullopt, false);
        co_await reading;
    } catch (const std::exception& e) {
        if (!self || generation != m_headersGeneration)
            co_return;
        m_data.notice = finErrorText(e);
    }
    if (!self || generation != m_headersGeneration)
        co_return;
    m_data.loading[1] = false;
    m_rebuild();
}

QCoro::Task<void> FinansijskoLoads::items(std::optional<qint64> keep, bool silent)
{
    QPointer<FinansijskoLoads> self(this);
    const int generation = ++m_itemsGeneration;
    const QString vnal = m_data.selectedVnal();
    const QString nalog = m_data.selectedNalog();
    const bool hasOrder = m_data.row(FinansijskoData::Orders).has_value();
    if (hasOrder)
        m_grids.copyMemory().open(QStringList{m_session.firmId(), m_session.posGod, vnal, nalog});
    if (!silent) {
        m_data.loading[2] = true;
        m_data.items.clear();
        m_data.itemsRevision.clear();
        m_data.markedDocument.reset();
        m_data.selected[2] = -1;
        m_data.itemIndex = -1;
        m_data.canUnpost = false;
        m_data.notice.clear();
        m_rebuild();
    }
    // With no order selected there is nothing to ask for; the raised generation still drops the
    // reply of an earlier read.
    if (!hasOrder) {
        if (!silent) {
            m_data.loading[2] = false;
            m_rebuild();
        }
        co_return;
    }
    try {
        auto request = m_api.request(QStringLiteral("/stavke"), false, {{QStringLiteral("vnal"), vnal}, {QStringLiteral("nalog"), nalog}});
        const QJsonObject reply = co_await request;
        if (!self || generation != m_itemsGeneration)
            co_return;
        m_data.items = finRows(reply.value(u"rows"));
        m_data.itemsRevision = reply.value(u"revision").toString();
        // An absent warning gives an empty text, so a good read also clears an earlier notice.
        m_data.notice = reply.value(u"sef_link_warning").toString();
        m_data.canUnpost = reply.value(u"can_unpost").toBool();
        const int at = m_data.selected[1];
        // The reply brings the order's header too, and it replaces the listed row. Only BANK_PDFS
        // is carried over from the old row, and a BANK_PDFS in the reply overrides it; other old
        // fields missing from the reply are dropped.
        if (at >= 0 && at < m_data.headers.size()) {
            QJsonObject header;
            if (m_data.headers[at].contains(u"BANK_PDFS"))
                header.insert(QStringLiteral("BANK_PDFS"), m_data.headers[at].value(u"BANK_PDFS"));
            const QJsonObject fresh = reply.value(u"header").toObject();
            for (auto it = fresh.begin(); it != fresh.end(); ++it)
                header.insert(it.key(), it.value());
            m_data.headers[at] = header;
        }
        int index = -1;
        for (int i = 0; keep && i < m_data.items.size(); ++i) {
            if (m_data.items[i].value(u"RBR").toVariant().toLongLong() == *keep)
                index = i;
        }
        m_data.selected[2] = m_grids.controller(2)->selectionAfterReload(int(m_data.items.size()), index);
        m_grids.controller(2)->clearPending();
        m_data.itemIndex = m_data.selected[2];
    } catch (const std::exception& e) {
        if (!self || generation != m_itemsGeneration)
            co_return;
        m_data.notice = finErrorText(e);
    }
    if (!self || generation != m_itemsGeneration)
        co_return;
    if (!silent)
        m_data.loading[2] = false;
    m_rebuild();
}

} // namespace zuv

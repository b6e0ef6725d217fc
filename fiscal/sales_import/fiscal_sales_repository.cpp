/*
 * Carries the import's requests to the automatic posting service and its replies back, and keeps
 * the import's options on the workstation. A request passes through fiscalSalesTransport and
 * wireValue on the way out, and jsonValue turns the answer back into ordered JSON; readDocument is
 * built on that same path. Options are looked up under the firm's key first and then the
 * operator's, but saved only under the firm's. The two refresh methods share refreshTable, and
 * each then has the posting client refresh what it holds.
 */
#include "fiscal/sales_import/fiscal_sales_repository.h"

#include "app/local_db/sifarnik_repository.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "fiscal/sales/fiscal_sales_transport.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_preferences.h"

#include <QCoro/QCoroFuture>

namespace zuv {
namespace {

using Engine = AutoPostingLocalEngine;

// Recurses through lists and maps and sets record fields in the order of the map's entries, since
// key order matters to the server's document ids. A null, alone or inside a list, becomes a
// default ZuvValue, so list positions do not shift.
ZuvValue wireValue(const ZuvJsonValue& value)
{
    switch (value.type()) {
    case ZuvJsonValue::Type::Bool:
        return ZuvValue(value.toBool());
    case ZuvJsonValue::Type::Integer:
        return ZuvValue(static_cast<long long>(value.toInteger()));
    case ZuvJsonValue::Type::Text:
        return ZuvValue(value.text());
    case ZuvJsonValue::Type::List: {
        ZuvList items;
        items.reserve(value.list().size());
        for (const ZuvJsonValue& item : value.list())
            items.push_back(wireValue(item));
        return apList(std::move(items));
    }
    case ZuvJsonValue::Type::Map: {
        ZuvRecord record = zuvNewRecord();
        for (const ZuvJsonMapEntry& entry : value.map().entries())
            record->set(entry.key, wireValue(entry.value));
        return ZuvValue(record);
    }
    case ZuvJsonValue::Type::Null:
        break;
    }
    return {};
}

// The reply as the import's maps: a decimal number the server sent becomes its canonical text,
// since the import's values hold no fractions.
ZuvJsonValue jsonValue(const ZuvValue& value)
{
    if (value.isRecord()) {
        ZuvJsonMap map;
        // A record value can hold a null pointer; it then reads as an empty map.
        if (value.record()) {
            map.reserve(int(value.record()->fields().size()));
            for (const auto& [key, item] : value.record()->fields())
                map.set(key, jsonValue(item));
        }
        return map;
    }
    if (value.isArray()) {
        ZuvJsonList list;
        list.reserve(apItems(value).size());
        for (const ZuvValue& item : apItems(value))
            list.push_back(jsonValue(item));
        return list;
    }
    if (value.isLogical())
        return value.logical();
    if (value.isNil())
        return {};
    // Only whole numbers within 64 bits stay integers: 12 remains 12, while 12.5 or a larger whole
    // number falls through to the text below.
    if (value.isNumber() && value.number().isInteger() && value.number().fitsInt64())
        return qint64(value.number().toInt());
    return Engine::s(value);
}

// Both failures surface as AppError, so callers need not know the parser's own exception. The text
// [1,2] parses well and is refused by the second check, because options must be an object.
FiscalSalesOptions optionsFromText(const QString& text)
{
    ZuvJsonValue stored;
    try {
        stored = zuvParseJson(text.toUtf8());
    } catch (const ZuvJsonFormatError&) {
        throw AppError(QStringLiteral("Sačuvana podešavanja uvoza nisu ispravan JSON zapis."));
    }
    if (!stored.isMap())
        throw AppError(QStringLiteral("Sačuvana podešavanja uvoza nisu JSON objekat."));
    return FiscalSalesOptions(stored.map());
}

} // namespace

FiscalSalesRepository::FiscalSalesRepository(AppSession session)
    : m_session(std::move(session))
{}

// The id is taken by value because it is used again after the wait, when a caller's temporary
// could be gone.
QCoro::Task<FiscalSalesDocument> FiscalSalesRepository::readDocument(QString id) const
{
    const QString operation = QStringLiteral("read");
    ZuvJsonMap arguments;
    arguments.set(QStringLiteral("id"), id);
    const ZuvJsonMap reply = co_await call(operation, arguments);
    // Points into reply, so it is valid only while that local lives.
    const ZuvJsonValue* stored = reply.find(QStringLiteral("document"));
    if (!stored || !stored->isMap())
        throw AppError(QStringLiteral("Dokument fiskalne prodaje ne postoji."));
    FiscalSalesDocument document = FiscalSalesDocument::fromJson(stored->map());
    if (document.id.isEmpty())
        document.id = id;
    co_return document;
}

// Nothing is caught here, so a failure of the service reaches the awaiting caller as it was
// thrown. The converted record and the service object are locals of the coroutine and stay alive
// until the reply arrives.
QCoro::Task<ZuvJsonMap> FiscalSalesRepository::call(QString operation, ZuvJsonMap arguments) const
{
    const ZuvValue sent = wireValue(ZuvJsonValue(fiscalSalesTransport(arguments)));
    const QString name = QStringLiteral("fiscal-sales/") + operation;
    const AutoPostingRepository service(m_session, QStringLiteral("RIZUZ"));
    const ZuvRecord record = sent.record();
    const ZuvRecord reply = co_await service.call(name, record);
    co_return jsonValue(ZuvValue(reply)).map();
}

QString FiscalSalesRepository::optionsKey() const
{
    return QStringLiteral("rizuz.options.") + m_session.workServerUrl + u'.' + m_session.userId + u'.' + m_session.operId;
}

// Extends optionsKey, so a change to that key's form moves the firm's options as well.
QString FiscalSalesRepository::firmOptionsKey() const
{
    return optionsKey() + u'.' + m_session.firmId() + u'.' + m_session.posGod;
}

FiscalSalesOptions FiscalSalesRepository::options() const
{
    // The first key present wins outright: the two texts are not merged, and a malformed firm text
    // fails instead of falling back to the operator's.
    for (const QString& key : {firmOptionsKey(), optionsKey()}) {
        if (ZuvPreferences::contains(key))
            return optionsFromText(ZuvPreferences::value(key).toString());
    }
    return FiscalSalesOptions();
}

void FiscalSalesRepository::saveOptions(const FiscalSalesOptions& options) const
{
    // The operator's key is left alone, so it remains the starting point for other firms and
    // years.
    if (!ZuvPreferences::setValue(firmOptionsKey(), QString::fromUtf8(zuvCompactJson(options.values()))))
        throw AppError(QStringLiteral("Podešavanja uvoza nisu sačuvana na ovom računaru."));
}

// The memory copy is dropped only after the sync has finished, so a failed sync leaves it in
// place, and the preload then runs over the synced table.
QCoro::Task<void> FiscalSalesRepository::refreshTable(QString table) const
{
    const SifarnikRepository lists(m_session);
    co_await lists.syncTable(table, true);
    SifarnikRepository::invalidateRam(table);
    co_await lists.preloadRam(table);
}

QCoro::Task<void> FiscalSalesRepository::refreshWarehouses() const
{
    const QString table = QStringLiteral("s_mag");
    co_await refreshTable(table);
    // Comes before the notification, so listeners that react to it find the dictionaries already
    // refreshed.
    AutoPostingRepository(m_session, QStringLiteral("RIZUZ")).refreshDictionaries();
    SifarnikRepository::notifyTableRefreshed(m_session, table);
}

QCoro::Task<void> FiscalSalesRepository::refreshGoods() const
{
    const QString goods = QStringLiteral("s_roba");
    // The article links are kept locally as "roba_pp".
    const QString links = QStringLiteral("roba_pp");
    co_await refreshTable(goods);
    SifarnikRepository::notifyTableRefreshed(m_session, goods);
    co_await refreshTable(links);
    SifarnikRepository::notifyTableRefreshed(m_session, links);
    // Runs last, when both the goods and their links have been reloaded.
    AutoPostingRepository(m_session, QStringLiteral("RIZUZ")).refreshMetadata();
}

} // namespace zuv

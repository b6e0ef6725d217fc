/*
 * Sends the operator's saves and deletes to the server and then has the affected level read again
 * through the window's reload callbacks. The window's data is held read-only here, so a change
 * shows up only through such a reload, and the reload is skipped when this object has gone
 * meanwhile. saveTop and deleteTop serve both kinds and orders, chosen by the grid number; item
 * changes go through itemChange. Edits of an order's header and all item changes carry the
 * revision they were based on, and a conflict is thrown on to the caller after the reload.
 * cardBalance only asks for a figure and changes nothing.
 */
#include "finance/finansijsko_writes.h"

#include "app/desktop/zuv_native_preview.h"
#include "finance/finansijsko_data.h"
#include "finance/finansijsko_rows.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_posting_refresh.h"

#include <QDate>
#include <QPointer>

namespace zuv {

FinansijskoWrites::FinansijskoWrites(const FinansijskoData& data, AppSession session, FinansijskoReloads reloads)
    : m_data(data)
    , m_session(std::move(session))
    , m_api(m_session)
    , m_reloads(std::move(reloads))
{
}

// Called once a kind's save or delete has gone through, so the warning is flashed and not thrown:
// the write stands and the reload still follows.
void FinansijskoWrites::flashWarning(const QJsonObject& reply) const
{
    if (reply.contains(u"local_sync_warning"))
        m_reloads.flash(reply.value(u"local_sync_warning").toString());
}

// Numbers are compared trimmed, so padding does not hide a match. When the list does not hold the
// order, the revision the row itself was read with is used.
QString FinansijskoWrites::headerRevision(const ZuvTableRow& stored) const
{
    // The window's own copy of the header counts when it holds the order: it is the one read last
    // (after a refused save, the one read again).
    const QString number = finCell(stored, QStringLiteral("NALOG")).trimmed();
    for (const QJsonObject& header : m_data.headers) {
        if (finText(header, QStringLiteral("NALOG")).trimmed() == number)
            return finText(header, QStringLiteral("REVISION"));
    }
    return finCell(stored, QStringLiteral("REVISION"));
}

QCoro::Task<void> FinansijskoWrites::saveTop(int grid, ZuvTableRow stored, ZuvTableRow working)
{
    QPointer<FinansijskoWrites> self(this);
    const QString mode = finFreshRow(stored) ? QStringLiteral("add") : QStringLiteral("edit");
    if (grid == FinansijskoData::Orders) {
        QString number = finCell(working, QStringLiteral("NALOG")).trimmed();
        const QString vnal = m_data.selectedVnal();
        // An order added without a number gets the server's next one for this kind; a number the
        // operator typed is sent as it is.
        if (mode == u"add" && number.isEmpty()) {
            auto next = m_api.request(QStringLiteral("/next"), false, {{QStringLiteral("vnal"), vnal}});
            const QJsonObject reply = co_await next;
            number = reply.value(u"nalog").toString().trimmed();
        }
        // An edit sends the stored number, not the one in the working row, so it cannot renumber
        // an order; of the order's cells only the date comes from what was typed.
        server::JsonFields body{{QStringLiteral("mode"), mode},
                                {QStringLiteral("vnal"), vnal},
                                {QStringLiteral("nalog"), mode == u"add" ? number : finCell(stored, QStringLiteral("NALOG"))},
                                {QStringLiteral("datum"), zuvDateOnly(working.value(QStringLiteral("DATUM")))}};
        if (mode == u"edit")
            body.append({QStringLiteral("revision"), headerRevision(stored)});
        // The conflict is carried out of the handler in this variable because C++ does not allow
        // co_await inside a catch block, and the reload has to be awaited before the error is
        // thrown on.
        std::optional<FinConflictError> stale;
        QJsonObject reply;
        try {
            auto saving = m_api.request(QStringLiteral("/save"), true, body);
            reply = co_await saving;
        } catch (const FinConflictError& e) {
            stale = e;
        }
        if (stale) {
            // Another workstation changed the header since it was read: the header comes again with
            // the selected order's items, while the row being edited keeps what the operator typed,
            // so that a second Enter saves it over what the order holds now.
            if (self && m_data.selectedNalog() == finCell(stored, QStringLiteral("NALOG"))) {
                auto reload = m_reloads.items(std::nullopt, true);
                co_await reload;
            }
            throw *stale;
        }
        // The number in the reply wins over the one sent. If 0012 was sent and the server answers
        // 0013, the reload below looks for 0013; without a number in the reply it looks for 0012.
        if (mode == u"add" && reply.contains(u"nalog"))
            number = reply.value(u"nalog").toString().trimmed();
        if (!self)
            co_return;
        auto reload = m_reloads.headers(mode == u"add" ? number : finCell(stored, QStringLiteral("NALOG")));
        co_await reload;
        co_return;
    }
    // The code is taken from the typed row only when adding, so an edit changes just the name. It
    // is trimmed and put in upper case, " ab " becoming "AB", and the same text is then used to
    // find the kind after the reload.
    const QString code = (mode == u"add" ? finCell(working, QStringLiteral("VNAL")) : finCell(stored, QStringLiteral("VNAL"))).trimmed().toUpper();
    auto saving = m_api.request(QStringLiteral("/vrste/save"), true,
                                {{QStringLiteral("mode"), mode}, {QStringLiteral("vnal"), code}, {QStringLiteral("naziv"), finCell(working, QStringLiteral("NAZIV"))}});
    const QJsonObject reply = co_await saving;
    if (!self)
        co_return;
    flashWarning(reply);
    auto reload = m_reloads.types(code);
    co_await reload;
}

QCoro::Task<void> FinansijskoWrites::deleteTop(int grid, ZuvTableRow r)
{
    QPointer<FinansijskoWrites> self(this);
    if (grid == FinansijskoData::Orders) {
        if (!finCell(r, QStringLiteral("STATUS")).trimmed().isEmpty())
            throw AppError(QStringLiteral("Ozvaničen nalog se ne može obrisati."));
        const QString vnal = m_data.selectedVnal();
        const QString nalog = finCell(r, QStringLiteral("NALOG"));
        const QVariant pdfs = r.value(QStringLiteral("BANK_PDFS"));
        // Noted before the request, from the row as the grid held it; a missing value or one that
        // is not a list counts as no statements.
        const bool hadPdfs = pdfs.typeId() == QMetaType::QVariantList && !pdfs.toList().isEmpty();
        // Told even when the window went meanwhile: the statements are back in their container.
        const ZuvDesktopSession desktop = zuvDesktopSession(m_session);
        auto deleting = m_api.request(QStringLiteral("/delete"), true, {{QStringLiteral("vnal"), vnal}, {QStringLiteral("nalog"), nalog}});
        const QJsonObject reply = co_await deleting;
        // Either sign is enough: the server's count of returned statements, or the list the row
        // carried. The call uses only locals, because this object may be gone by now.
        if (reply.value(u"returned_bank_statements").toDouble() > 0 || hadPdfs)
            ZuvPostingRefresh::returned(desktop, vnal, nalog);
        if (!self)
            co_return;
        auto reload = m_reloads.headers(std::nullopt);
        co_await reload;
        co_return;
    }
    const QString code = finCell(r, QStringLiteral("VNAL")).trimmed();
    // The list of orders speaks only for the kind it was read for. While it is loading, or when it
    // belongs to another kind, headersVnal does not match and the delete ends quietly; otherwise
    // an empty list could pass for a kind without orders.
    if (code != m_data.headersVnal.value_or(QString()).trimmed())
        co_return;
    if (!m_data.headers.isEmpty())
        throw AppError(QStringLiteral("Vrsta naloga ima naloge i ne može se obrisati."));
    if (!m_data.typeDeletable())
        co_return;
    auto deleting = m_api.request(QStringLiteral("/vrste/delete"), true, {{QStringLiteral("vnal"), code}});
    const QJsonObject reply = co_await deleting;
    if (!self)
        co_return;
    flashWarning(reply);
    auto reload = m_reloads.types(std::nullopt);
    co_await reload;
}

// A change of the order's items under the revision they were read at. A change the server refuses
// because the order changed meanwhile (a conflict) reads the order again, so that the operator sees
// what it holds now; any other refusal leaves the row being edited as it is.
QCoro::Task<QJsonObject> FinansijskoWrites::itemChange(QString path, server::JsonFields body)
{
    QPointer<FinansijskoWrites> self(this);
    // Added here for both callers, so they must not put a revision in the body themselves.
    body.append({QStringLiteral("revision"), m_data.itemsRevision});
    // Held as an AppError, so what callers of this method get on a conflict is the plain type;
    // they cannot catch it as FinConflictError, as callers of saveTop can.
    std::optional<AppError> stale;
    QJsonObject reply;
    try {
        auto request = m_api.request(path, true, body);
        reply = co_await request;
    } catch (const FinConflictError& e) {
        stale = e;
    }
    if (stale) {
        if (self) {
            auto reload = m_reloads.items(std::nullopt, true);
            co_await reload;
        }
        throw *stale;
    }
    co_return reply;
}

QCoro::Task<void> FinansijskoWrites::saveItem(ZuvTableRow stored, ZuvTableRow working)
{
    if (!m_data.editable())
        throw AppError(QStringLiteral("Nalog nije dostupan za izmenu."));
    QPointer<FinansijskoWrites> self(this);
    const QString vnal = m_data.selectedVnal();
    const QString nalog = m_data.selectedNalog();
    QJsonObject values;
    std::optional<qint64> keep;
    QString mode;
    QJsonValue rbr;
    // A new row sends its whole content, an existing one only the cells that changed.
    if (finFreshRow(stored)) {
        mode = zuvFieldText(stored.value(kZuvCreateMode));
        for (auto it = working.begin(); it != working.end(); ++it) {
            // Keys with this prefix belong to the grid and not to the item. RBR and ID are left
            // out of the values too; the position travels separately as `rbr`, from kZuvCreateRbr.
            if (it.key().startsWith(u"__ZUV_") || it.key().toUpper() == u"RBR" || it.key().toUpper() == u"ID")
                continue;
            values.insert(it.key(), finWireValue(it.value()));
        }
        // A new item without a date takes the date of its order.
        if (!values.contains(u"DATUM") || values.value(u"DATUM").toString().isEmpty())
            values.insert(QStringLiteral("DATUM"), zuvDateOnly(finText(m_data.row(FinansijskoData::Orders), QStringLiteral("DATUM"))));
        // Covers a missing DATVAL as well as a blank one, since an absent key reads as empty text.
        // The edit branch below does this only when the operator emptied the cell, so an untouched
        // DATVAL is not sent.
        if (values.value(u"DATVAL").toString().trimmed().isEmpty())
            values.insert(QStringLiteral("DATVAL"), QStringLiteral("01.01.1900"));
        rbr = QJsonValue::fromVariant(stored.value(kZuvCreateRbr));
    } else {
        mode = QStringLiteral("edit");
        keep = stored.value(QStringLiteral("RBR")).toLongLong();
        for (auto it = working.begin(); it != working.end(); ++it) {
            if (it.key().startsWith(u"__ZUV_"))
                continue;
            const QVariant before = stored.value(it.key());
            // The second comparison is by text, so a cell whose variant type changed while its
            // text stayed the same does not count as a change.
            if (before == it.value() || zuvFieldText(before) == zuvFieldText(it.value()))
                continue;
            values.insert(it.key(), finWireValue(it.value()));
        }
        if (values.contains(u"DATVAL") && values.value(u"DATVAL").toString().trimmed().isEmpty())
            values.insert(QStringLiteral("DATVAL"), QStringLiteral("01.01.1900"));
        // Nothing was changed, so there is neither a request nor a reload.
        if (values.isEmpty())
            co_return;
        rbr = QJsonValue(double(*keep));
    }
    server::JsonFields body{{QStringLiteral("vnal"), vnal},
                            {QStringLiteral("nalog"), nalog},
                            {QStringLiteral("mode"), mode},
                            {QStringLiteral("rbr"), rbr},
                            {QStringLiteral("values"), values}};
    if (!finFreshRow(stored))
        body.append({QStringLiteral("id"), QJsonValue::fromVariant(stored.value(QStringLiteral("ID")))});
    auto saving = itemChange(QStringLiteral("/stavka/save"), body);
    const QJsonObject reply = co_await saving;
    if (finFreshRow(stored)) {
        bool ok = false;
        // Through text, the reply's position is read whether it comes as the number 12 or as "12".
        // A missing or unreadable one leaves `keep` empty, and the reload then looks for no
        // particular item.
        const qint64 n = reply.value(u"rbr").toVariant().toString().toLongLong(&ok);
        keep = ok ? std::optional(n) : std::nullopt;
    }
    if (!self)
        co_return;
    auto reload = m_reloads.items(keep, true);
    co_await reload;
}

QCoro::Task<void> FinansijskoWrites::deleteItem(ZuvTableRow r)
{
    if (!m_data.editable())
        throw AppError(QStringLiteral("Ozvaničen nalog se ne može menjati."));
    QPointer<FinansijskoWrites> self(this);
    // On a conflict itemChange has already read the items again and throws, so the reload below
    // runs only after a delete that went through.
    auto deleting = itemChange(QStringLiteral("/stavka/delete"),
                               {{QStringLiteral("vnal"), m_data.selectedVnal()},
                                {QStringLiteral("nalog"), m_data.selectedNalog()},
                                {QStringLiteral("id"), QJsonValue::fromVariant(r.value(QStringLiteral("ID")))},
                                {QStringLiteral("rbr"), QJsonValue::fromVariant(r.value(QStringLiteral("RBR")))}});
    co_await deleting;
    if (!self)
        co_return;
    auto reload = m_reloads.items(std::nullopt, true);
    co_await reload;
}

QCoro::Task<QVariant> FinansijskoWrites::cardBalance(ZuvTableRow r)
{
    if (!m_data.editable())
        throw AppError(QStringLiteral("Nalog nije dostupan za izmenu."));
    const QString konto = finCell(r, QStringLiteral("KONTO"));
    if (konto.trimmed().isEmpty())
        throw AppError(QStringLiteral("Unesite konto pre preuzimanja salda."));
    const QString datum = zuvDateOnly(r.value(QStringLiteral("DATUM")));
    const std::optional<QDate> d = zuvParseDateOnly(datum);
    // For the business year 2024, 15.03.2024 passes while 31.12.2023 is refused, as is a date that
    // cannot be parsed. A year setting that is not a number becomes 0, which no valid QDate has,
    // so every date is then refused.
    if (!d || d->year() != m_session.posGod.trimmed().toInt())
        throw AppError(QStringLiteral("Datum dokumenta mora biti u poslovnoj godini."));
    auto request = m_api.request(QStringLiteral("/stavka/saldo-kartice"), true,
                                 {{QStringLiteral("vnal"), m_data.selectedVnal()},
                                  {QStringLiteral("nalog"), m_data.selectedNalog()},
                                  {QStringLiteral("konto"), konto},
                                  {QStringLiteral("subanal"), QJsonValue::fromVariant(r.value(QStringLiteral("SUBANAL")))},
                                  {QStringLiteral("datum"), datum}});
    const QJsonObject reply = co_await request;
    // Tests for the key and not for its value, so a balance of 0 is a valid answer.
    if (!reply.contains(u"saldo"))
        throw AppError(QStringLiteral("Server nije vratio saldo kartice."));
    co_return reply.value(u"saldo").toVariant();
}

} // namespace zuv

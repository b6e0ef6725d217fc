/*
 * Takes one proposed article through four awaited stages: the server's permissions, the edit
 * dialog, the save and a reload of s_roba. Missing rights end it with an AppError, a vanished
 * caller or an unconfirmed dialog with false, and nothing has been saved by then. Session and
 * article are taken by value, so they stay valid across the suspensions.
 */
#include "code_lists/first_fiscal_article.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/server/sifarnici_api_client.h"
#include "code_lists/sifarnik_dialogs.h"
#include "code_lists/sifarnik_list_page.h"
#include "platform/app_error.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

namespace zuv {

QCoro::Task<bool> createFirstFiscalArticle(QWidget* context, AppSession session, QVariantMap article)
{
    QPointer<QWidget> caller(context);
    const server::SifarniciApiClient api(session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
    QFuture<QJsonObject> asking = api.sifarniciPermissions(session.firmId(), session.displayPosGod(), session.bearerToken());
    co_await asking;
    const QJsonObject rights = asking.result();
    // Both rights must be JSON true; a missing key or the number 1 compares unequal and is refused
    // as well.
    if (rights.value(QStringLiteral("can_add")) != QJsonValue(true) || rights.value(QStringLiteral("direct_zuv")) != QJsonValue(true))
        throw AppError(QStringLiteral("Nemate pravo dodavanja prvog artikla."));
    // The widget may have been destroyed or hidden during the wait above; the QPointer is null
    // once it is destroyed.
    if (!caller || !caller->isVisible())
        co_return false;
    SifarnikEditRequest request;
    request.entity = QStringLiteral("roba");
    request.creating = true;
    request.editable = true;
    request.supervisor = rights.value(QStringLiteral("is_supervisor")) == QJsonValue(true);
    request.row.insert(QStringLiteral("sifra"), QStringLiteral("0000000000001"));
    request.row.insert(QStringLiteral("naziv"), article.value(QStringLiteral("name")));
    request.row.insert(QStringLiteral("matbr"), article.value(QStringLiteral("ean")));
    // Only a unit that is present but empty becomes "kom"; without the key the field is not set at
    // all.
    if (article.contains(QStringLiteral("unit"))) {
        const QString unit = article.value(QStringLiteral("unit")).toString();
        request.row.insert(sifarnikGoodsUnitField(session), unit.isEmpty() ? QStringLiteral("kom") : unit);
    }
    const bool confirmed = co_await showSifarnikEditDialog(caller, session, request);
    if (!confirmed)
        co_return false;
    server::SifarnikSaveOptions options;
    options.preserveSourceCode = true;
    QFuture<void> saving = api.sifarniciSave(QStringLiteral("roba"), session.firmId(), session.displayPosGod(),
                                             QJsonObject::fromVariantMap(lastSifarnikEditValues()), session.bearerToken(), options);
    co_await saving;
    saving.waitForFinished(); // rethrows the server's refusal
    QFuture<SifarnikSyncResult> syncing = SifarnikRepository(session).syncTable(QStringLiteral("s_roba"), true);
    co_await syncing;
    syncing.waitForFinished();
    co_return true;
}

} // namespace zuv

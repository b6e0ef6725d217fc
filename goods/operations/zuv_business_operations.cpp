/*
 * Collects the parameters of order and document operations in a form, sends them to the server in
 * two phases and returns its JSON result. The two show functions describe the form as a map of
 * fields, add a resolve callback where choices depend on other fields, and pass both with a build
 * callback to runOperationForm. That loop opens the form, lets build turn the answers into a path
 * and a body, and opens the form again after a failure. The widget can be destroyed during a
 * co_await, so it is tracked by QPointer and checked before reuse. The last two functions bundle
 * these and other dialogs into tables of callbacks.
 */
#include "goods/operations/zuv_business_operations.h"

#include "app/server/api_client.h"
#include "app/server/zuv_code_rules.h"
#include "app/desktop/zuv_native_preview.h"
#include "goods/operations/zuv_business_request.h"
#include "goods/rob_api.h"
#include "goods/operations/rob_fiscal_receipt.h"
#include "goods/operations/rob_order_unpost_dialog.h"
#include "goods/operations/rob_partner_balance_dialog.h"
#include "goods/operations/rob_trebovanje_dialog.h"
#include "goods/operations/zuv_item_operations.h"
#include "goods/robno_app.h"
#include "goods/robno_document_page.h"
#include "reports/screens/zuv_cmd_document_runner.h"
#include "reports/screens/zuv_report_parameters.h"
#include "zeva/zeva_edit_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QDate>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace zuv {

// Builds one field definition as the map the parameter form reads. The five basic keys are present
// in every definition; lookup, depends_on and width appear only when given, so a reader of the map
// must treat them as optional.
QVariantMap zuvOperationField(const QString& name, const QString& label, const QVariant& value, const QString& type, bool required,
                              const QString& lookup, const QString& dependsOn, std::optional<int> width)
{
    QVariantMap f{{QStringLiteral("name"), name},
                  {QStringLiteral("label"), label},
                  {QStringLiteral("value"), value},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("required"), required}};
    if (!lookup.isEmpty())
        f.insert(QStringLiteral("lookup"), lookup);
    if (!dependsOn.isEmpty())
        f.insert(QStringLiteral("depends_on"), dependsOn);
    if (width)
        f.insert(QStringLiteral("width"), *width);
    // Matches R_NALOG and F_NALOG alike, whatever the prefix. R_VNAL and F_VNAL do not end in
    // NALOG and stay without the flag.
    if (lookup.endsWith(QStringLiteral("NALOG")))
        f.insert(QStringLiteral("numeric_fallback"), true);
    return f;
}

namespace {

// The allowed document kinds of a warehouse as the form's choices, in the server's order.
QCoro::Task<QVariantMap> allowedKindChoices(AppSession session, QString sifoj)
{
    // Asked without a kind, the description is read here only for its allowed_docs list; the
    // resolve callback of the business form asks again with a kind to get prices and the next
    // number.
    auto naloziMetaReply = robAwait(RobApi(session.workServerUrl).naloziMeta(session.firmId(), session.posGod, session.token, sifoj));
    const QJsonObject meta = co_await naloziMetaReply;
    // A QVariantMap iterates by key, so the server's order would be lost in it. The order list
    // keeps it beside the map: for kinds sent as 20, 10 the map iterates 10, 20 while
    // order.first() is still 20.
    QVariantMap choices;
    QStringList order;
    for (const QJsonValue& v : meta.value(QStringLiteral("allowed_docs")).toArray()) {
        const QString vrsta = v.toObject().value(QStringLiteral("vrsta")).toString();
        choices.insert(vrsta, vrsta + QStringLiteral(" — ") + v.toObject().value(QStringLiteral("naziv")).toString());
        order.append(vrsta);
    }
    // Callers take order.first() and do not check for an empty list, so this throw is what keeps
    // that call valid.
    if (choices.isEmpty())
        throw server::ApiRequestError(QStringLiteral("Nema dozvoljenih dokumenata za izabrani magacin."));
    co_return QVariantMap{{QStringLiteral("choices"), choices}, {QStringLiteral("order"), order}};
}

// A copy cannot land in an officialized order: out of one, the form proposes the kind's newest
// open order instead, or none when the kind has no open order. Any other order stays as given.
QCoro::Task<QString> proposedCopyOrder(AppSession session, QString vnal, QString nalog)
{
    // Reads the orders of one order kind, so both the source order and its replacement come from
    // the same list.
    auto reading = robAwait(RobApi(session.workServerUrl).nalozi(session.firmId(), session.posGod, session.token, vnal));
    const QList<RobNalog> orders = co_await reading;
    const auto source = std::find_if(orders.begin(), orders.end(), [&](const RobNalog& o) { return o.nalog.trimmed() == nalog.trimmed(); });
    // A blank status marks an order that is still open. An order missing from the list is treated
    // like an open one, and its number goes back exactly as given, not trimmed.
    if (source == orders.end() || source->status.trimmed().isEmpty())
        co_return nalog;
    const RobNalog* newest = nullptr;
    // Sort key of an order: the date first, then the number. The first ten characters are read as
    // 31.12.2024 or, failing that, as 2024-12-31, which drops a time part. A date that fits
    // neither form sorts before valid ones. On equal dates the number decides by value, so 12
    // beats 9, which a text comparison would reverse; a number that is not numeric counts as 0.
    const auto key = [](const RobNalog& o) {
        QDate date = QDate::fromString(o.datum.left(10), QStringLiteral("dd.MM.yyyy"));
        if (!date.isValid())
            date = QDate::fromString(o.datum.left(10), Qt::ISODate);
        return std::pair(date.toJulianDay(), o.nalog.trimmed().toLongLong());
    };
    for (const RobNalog& o : orders) {
        // The strict comparison keeps the earlier entry when two keys are equal. The pointer
        // refers into orders, which is a local and unchanged until the return.
        if (o.status.trimmed().isEmpty() && (!newest || key(*newest) < key(o)))
            newest = &o;
    }
    co_return newest ? newest->nalog.trimmed() : QString();
}

} // namespace

namespace {

// What one pass of an operation form sends: the path, the body and the question's text.
struct OperationRun
{
    // Server path without the host, such as /rob/nalozi/storno.
    QString path;
    QJsonObject body;
    // Turns the server's preview JSON into the text of the confirmation question, so it can only
    // be called once the preview has arrived.
    std::function<QString(const QJsonObject&)> question;
};

// The loop every operation form follows: the form, its answers kept for the next pass, the two
// phases, and a failure shown under `failureTitle` before the form opens again.
QCoro::Task<std::optional<QJsonObject>> runOperationForm(QPointer<QWidget> alive, AppSession session, QVariantMap question,
                                                         ZuvReportParametersOptions options,
                                                         std::function<OperationRun(const QVariantMap&)> build, bool defaultYes,
                                                         QString failureTitle)
{
    // The condition is tested anew on each pass, because the widget can be destroyed while the
    // failure message is open.
    while (alive) {
        auto showZuvReportParametersTask = showZuvReportParameters(alive, question, zuvDesktopSession(session), options);
        const std::optional<QVariantMap> answer = co_await showZuvReportParametersTask;
        // A dismissed form and a destroyed widget both end the operation with an empty result.
        // Nothing has been sent by build's request at this point.
        if (!alive || !answer)
            co_return std::nullopt;
        // A repeated form starts from what was typed.
        QVariantList fields = question.value(QStringLiteral("fields")).toList();
        // Each entry is taken out as a copy, changed and written back, since toMap() does not give
        // access to the map inside the QVariant. Fields the answer does not contain keep their
        // earlier value.
        for (QVariant& f : fields) {
            QVariantMap def = f.toMap();
            const QString name = def.value(QStringLiteral("name")).toString();
            if (answer->contains(name))
                def.insert(QStringLiteral("value"), answer->value(name));
            f = def;
        }
        question.insert(QStringLiteral("fields"), fields);
        QString failure;
        // build runs inside the try too, so an exception thrown while checking the answers is
        // shown and leads back to the form just like a server failure.
        try {
            const OperationRun run = build(*answer);
            std::optional<QJsonObject> done = co_await zuvTwoPhaseOperation(alive, session, run.path, run.body, run.question, defaultYes);
            // An empty result is returned as well and ends the loop. Only an exception brings the
            // form back.
            co_return done;
        } catch (const std::exception& e) {
            // C++ does not allow co_await inside a catch handler, so only the text is kept here
            // and the dialog is shown after the block.
            failure = robErrorText(e);
        }
        if (!alive)
            co_return std::nullopt;
        co_await ZuvConfirmDialog::inform(alive, failure, failureTitle);
    }
    co_return std::nullopt;
}

// Gives a field an empty choice list. The entries come later from the form's resolve callback,
// which returns a new map under the same choices key.
QVariantMap withChoices(QVariantMap field)
{
    field.insert(QStringLiteral("choices"), QVariantMap{});
    return field;
}

// Maps the value of each price column to its label. Both pass through valueText because map keys
// must be text while the JSON may hold numbers. A description without price_columns gives an empty
// map, which the caller has to reject; of two columns with the same value the later label stays.
QVariantMap priceChoices(const QJsonObject& meta)
{
    QVariantMap choices;
    for (const QJsonValue& v : meta.value(QStringLiteral("price_columns")).toArray())
        choices.insert(server::ApiClient::valueText(v.toObject().value(QStringLiteral("value"))),
                       server::ApiClient::valueText(v.toObject().value(QStringLiteral("label"))));
    return choices;
}

// Keeps the current pick while it is still offered, otherwise takes the first key. With choices 1
// and 2, a current 2 stays and a current 3 becomes 1. The map must not be empty, since firstKey()
// needs an entry. First means text order here, so 10 would come before 2.
QString currentOrFirst(const QVariant& current, const QVariantMap& choices)
{
    return choices.contains(current.toString()) ? current.toString() : choices.firstKey();
}

} // namespace

// Asks for the document to reverse and sends it with the target order. The target is fixed by the
// caller and appears only in the title, while the source fields are proposals the user can change.
// Returns an empty optional when the form is dismissed.
QCoro::Task<std::optional<QJsonObject>> showZuvStornoOperation(QWidget* context, AppSession session, QVariantMap target,
                                                               QVariantMap source)
{
    // Kept apart from the field so that build can later tell an untouched number from a typed one.
    const QString sourceBroj = source.value(QStringLiteral("BROJ")).toString();
    const QVariantList fields{zuvOperationField(QStringLiteral("SIFOJ"), QStringLiteral("Magacin izvornog dokumenta"),
                                                source.value(QStringLiteral("SIFOJ")), QStringLiteral("text"), true, QStringLiteral("S_MAG")),
                              withChoices(zuvOperationField(QStringLiteral("VRSTA"), QStringLiteral("Vrsta izvornog dokumenta"),
                                                            source.value(QStringLiteral("VRSTA")))),
                              zuvOperationField(QStringLiteral("BROJ"), QStringLiteral("Broj izvornog dokumenta"), sourceBroj,
                                                QStringLiteral("text"), true, {}, {}, 5)};
    // The title joins order kind and number: VNAL 10 and NALOG 25 end it with 10/25.
    const QVariantMap question{{QStringLiteral("title"), QStringLiteral("Formiraj storno dokument — nalog ")
                                                             + target.value(QStringLiteral("VNAL")).toString() + u'/'
                                                             + target.value(QStringLiteral("NALOG")).toString()},
                               {QStringLiteral("accept_label"), QStringLiteral("Pokreni")},
                               {QStringLiteral("fields"), fields}};

    ZuvReportParametersOptions options;
    // The allowed kinds depend on the warehouse alone, so only a change of SIFOJ needs a new
    // resolve.
    options.resolveOn = {QStringLiteral("SIFOJ")};
    options.layout = ZuvParameterLayout{4, 5, false, 620, true, true};
    // values is taken by value and therefore lives in the coroutine frame across the co_await. The
    // captured session lives in the lambda object instead, so the options holding the callback
    // must outlive a running resolve.
    options.resolve = [session](QVariantMap values, std::optional<QString>) -> QCoro::Task<QVariantMap> {
        auto allowedKindChoicesTask = allowedKindChoices(session, values.value(QStringLiteral("SIFOJ")).toString());
        const QVariantMap kinds = co_await allowedKindChoicesTask;
        const QVariantMap choices = kinds.value(QStringLiteral("choices")).toMap();
        const QString current = values.value(QStringLiteral("VRSTA")).toString();
        // A kind the new warehouse also allows is kept; otherwise the server's first kind replaces
        // it. With 20 and 10 allowed in that order, a current 30 becomes 20.
        const QString value = choices.contains(current) ? current : kinds.value(QStringLiteral("order")).toStringList().first();
        co_return QVariantMap{{QStringLiteral("VRSTA"), QVariantMap{{QStringLiteral("choices"), choices}, {QStringLiteral("value"), value}}}};
    };
    // sourceBroj is captured from the first opening, so a repeated form still compares with the
    // number from the list and not with the one typed in the pass before.
    const auto build = [target, sourceBroj](const QVariantMap& answer) {
        const QString typed = answer.value(QStringLiteral("BROJ")).toString();
        // The number as the list gave it travels unchanged, blanks included.
        const QString broj = typed == sourceBroj ? typed : ZuvCodeValidation::validCn(typed, true, 5);
        const QJsonObject body{{"source", QJsonObject{{"SIFOJ", answer.value(QStringLiteral("SIFOJ")).toString()},
                                                      {"VRSTA", answer.value(QStringLiteral("VRSTA")).toString()},
                                                      {"BROJ", broj}}},
                               {"target", QJsonObject::fromVariantMap(target)}};
        return OperationRun{QStringLiteral("/rob/nalozi/storno"), body, zuvStornoQuestion};
    };
    // defaultYes is false here, whereas the business operations below pass true.
    co_return co_await runOperationForm(context, session, question, options, build, false, QStringLiteral("Storno nije formiran"));
}

// Serves copying, moving and renaming of orders and documents through one form whose fields depend
// on action. financial selects the lookups and the server path. The result is the server's JSON,
// extended by move_to_target for the actions that offer it.
QCoro::Task<std::optional<QJsonObject>> showZuvBusinessOperation(QWidget* context, AppSession session, QString action, QVariantMap source,
                                                                 QString title, bool financial)
{
    // document_copy gets the warehouse, kind, number and price fields. order_copy, order_rename
    // and document_move skip them and ask only for a target order and, for some, a few switches.
    const bool documentFields = !action.startsWith(QStringLiteral("order_")) && action != u"document_move";
    // Decides twice: whether the form shows the move_to_target switch and whether the result
    // carries its answer.
    const bool movesToTarget = action == u"order_copy" || action == u"document_copy" || action == u"document_move";
    // Completes the lookup names, so the same field reads F_NALOG for financial orders and R_NALOG
    // for the others.
    const QString prefix = financial ? QStringLiteral("F_") : QStringLiteral("R_");
    QString targetOrder = source.value(QStringLiteral("NALOG")).toString();
    // Only this case can need another proposal, and the order list is read through RobApi, so
    // financial copies keep the source's order.
    if (!financial && action == u"document_copy") {
        QPointer<QWidget> guard(context);
        try {
            QCoro::Task<QString> proposing = proposedCopyOrder(session, source.value(QStringLiteral("VNAL")).toString(), targetOrder);
            targetOrder = co_await proposing;
        } catch (const std::exception&) {
            // Unread, the source's order stays proposed; the server still refuses an officialized one.
        }
        // context is passed on as a raw pointer, and a QPointer made later from an already
        // destroyed widget could not notice the loss. It has to be checked here, after the wait.
        if (!guard)
            co_return std::nullopt;
    }
    QVariantList fields;
    if (documentFields) {
        fields << zuvOperationField(QStringLiteral("SIFOJ"), QStringLiteral("Ciljni magacin"), source.value(QStringLiteral("SIFOJ")),
                                    QStringLiteral("text"), true, QStringLiteral("S_MAG"))
               << withChoices(zuvOperationField(QStringLiteral("VRSTA"), QStringLiteral("Ciljna vrsta dokumenta"),
                                                source.value(QStringLiteral("VRSTA"))))
               << zuvOperationField(QStringLiteral("BROJ"), QStringLiteral("Novi broj dokumenta"), QString(), QStringLiteral("text"), true,
                                    {}, {}, 5)
               << withChoices(zuvOperationField(QStringLiteral("price_from"), QStringLiteral("Preuzmi cenu iz izvornog dokumenta"),
                                                QStringLiteral("1")))
               << withChoices(zuvOperationField(QStringLiteral("price_to"), QStringLiteral("Prenesi u cenu ciljnog dokumenta"),
                                                QStringLiteral("1")));
    }
    // Comes before NALOG, whose lookup depends on the order kind chosen here.
    fields << zuvOperationField(QStringLiteral("VNAL"), QStringLiteral("Ciljna vrsta naloga"), source.value(QStringLiteral("VNAL")),
                                QStringLiteral("text"), true, prefix + QStringLiteral("VNAL"));
    // A rename needs a number that does not exist yet, so the field starts empty and has no
    // lookup. The other actions choose an existing order, limited by VNAL through depends_on.
    if (action == u"order_rename")
        fields << zuvOperationField(QStringLiteral("NALOG"), QStringLiteral("Novi broj naloga"), QString(), QStringLiteral("text"), true, {},
                                    {}, 5);
    else
        fields << zuvOperationField(QStringLiteral("NALOG"), QStringLiteral("Ciljni nalog"), targetOrder,
                                    QStringLiteral("text"), true, prefix + QStringLiteral("NALOG"), QStringLiteral("VNAL"), 5);
    if (action == u"order_copy")
        fields << zuvOperationField(QStringLiteral("storno"), QStringLiteral("Kopiraj sa storno iznosima"), false, QStringLiteral("bool"))
               << zuvOperationField(QStringLiteral("append_confirmed"), QStringLiteral("Dozvoli dodavanje postojećim stavkama ciljnog naloga"),
                                    false, QStringLiteral("bool"));
    if (movesToTarget)
        fields << zuvOperationField(QStringLiteral("move_to_target"), QStringLiteral("Posle kopiranja pređi u novi nalog"), true,
                                    QStringLiteral("bool"));
    const QVariantMap question{{QStringLiteral("title"), title}, {QStringLiteral("fields"), fields}};

    ZuvReportParametersOptions options;
    options.layout = ZuvParameterLayout{3, 2, false, 460, true, false};
    // Without document fields nothing in the form depends on a server description, so no resolve
    // callback is set.
    if (documentFields) {
        // The next document number and the price columns depend on warehouse and kind together, so
        // a change of either one runs resolve again.
        options.resolveOn = {QStringLiteral("SIFOJ"), QStringLiteral("VRSTA")};
        // The source kind's description is read once, by whichever run comes first.
        auto sourceMeta = std::make_shared<std::optional<QJsonObject>>();
        options.resolve = [session, source, sourceMeta](QVariantMap values, std::optional<QString>) -> QCoro::Task<QVariantMap> {
            const QString sifoj = values.value(QStringLiteral("SIFOJ")).toString();
            if (sifoj.trimmed().isEmpty())
                throw server::ApiRequestError(QStringLiteral("Izaberite ciljni magacin."));
            const RobApi api(session.workServerUrl);
            // If this read throws, the optional stays empty and the next run tries again.
            if (!*sourceMeta) {
                auto naloziMetaReply = robAwait(api.naloziMeta(session.firmId(), session.posGod, session.token,
                                                               source.value(QStringLiteral("SIFOJ")).toString(),
                                                               source.value(QStringLiteral("VRSTA")).toString()));
                *sourceMeta = co_await naloziMetaReply;
            }
            const QVariantMap kinds = co_await allowedKindChoices(session, sifoj);
            const QVariantMap choices = kinds.value(QStringLiteral("choices")).toMap();
            const QString current = values.value(QStringLiteral("VRSTA")).toString();
            // The kind must be settled before the target description is read, because that request
            // is made for this very kind and not for the one still in values.
            const QString vrsta = choices.contains(current) ? current : kinds.value(QStringLiteral("order")).toStringList().first();
            auto naloziMetaReply = robAwait(api.naloziMeta(session.firmId(), session.posGod, session.token, sifoj, vrsta));
            const QJsonObject targetMeta = co_await naloziMetaReply;
            const QVariantMap from = priceChoices(**sourceMeta);
            const QVariantMap to = priceChoices(targetMeta);
            // Must come before currentOrFirst below, which cannot work on an empty map.
            if (from.isEmpty() || to.isEmpty())
                throw server::ApiRequestError(QStringLiteral("Definicija dokumenta ne sadrži cenu za prenos."));
            // BROJ is set to the server's next_broj whatever values holds for it, since a number
            // typed for another kind or warehouse no longer fits. The two price picks stay as they
            // are if the new lists still contain them.
            co_return QVariantMap{
                {QStringLiteral("VRSTA"), QVariantMap{{QStringLiteral("choices"), choices}, {QStringLiteral("value"), vrsta}}},
                {QStringLiteral("BROJ"), QVariantMap{{QStringLiteral("value"), targetMeta.value(QStringLiteral("next_broj")).toVariant()}}},
                {QStringLiteral("price_from"),
                 QVariantMap{{QStringLiteral("choices"), from}, {QStringLiteral("value"), currentOrFirst(values.value(QStringLiteral("price_from")), from)}}},
                {QStringLiteral("price_to"),
                 QVariantMap{{QStringLiteral("choices"), to}, {QStringLiteral("value"), currentOrFirst(values.value(QStringLiteral("price_to")), to)}}}};
        };
    }
    // The answer of the form that the server never sees: the caller follows it.
    auto moveToTarget = std::make_shared<bool>(true);
    // Runs once per pass, so moveToTarget ends up with the answer of the last form sent. The type
    // is tested before the value: a missing field gives an invalid variant and counts as false,
    // and so does the text "true".
    const auto build = [action, source, title, financial, moveToTarget](const QVariantMap& answer) {
        *moveToTarget = answer.value(QStringLiteral("move_to_target")).typeId() == QMetaType::Bool
                        && answer.value(QStringLiteral("move_to_target")).toBool();
        QJsonObject target = QJsonObject::fromVariantMap(answer);
        // Only this key is taken out. storno and append_confirmed, when the form has them, stay in
        // target and are also sent as separate booleans at the top level.
        target.remove(QStringLiteral("move_to_target"));
        const QJsonObject body{{"action", action},
                               {"source", QJsonObject::fromVariantMap(source)},
                               {"target", target},
                               {"storno", answer.value(QStringLiteral("storno")).typeId() == QMetaType::Bool && answer.value(QStringLiteral("storno")).toBool()},
                               {"append_confirmed", answer.value(QStringLiteral("append_confirmed")).typeId() == QMetaType::Bool
                                                        && answer.value(QStringLiteral("append_confirmed")).toBool()}};
        // Gives /fin/nalozi/operation or /rob/nalozi/operation. The title is captured by value
        // because the question is built only after build has returned.
        return OperationRun{QStringLiteral("/") + (financial ? QStringLiteral("fin") : QStringLiteral("rob")) + QStringLiteral("/nalozi/operation"),
                            body, [title](const QJsonObject& preview) { return zuvOperationQuestion(title, preview); }};
    };
    std::optional<QJsonObject> done =
        co_await runOperationForm(context, session, question, options, build, true, QStringLiteral("Operacija nije izvršena"));
    // Adds the switch to the server's answer for the caller to act on. Actions without the switch
    // return the answer unchanged, so the key is absent there.
    if (done && movesToTarget)
        done->insert(QStringLiteral("move_to_target"), *moveToTarget);
    co_return done;
}

// Fills the table through which a goods window starts its dialogs. The callbacks hold no window
// themselves; context and session come in with each call.
RobWindowOperations zuvRobWindowOperations(RobPosReceiptOpener posReceipt)
{
    RobWindowOperations operations;
    // A plain function that returns the coroutine's task. The arguments are moved into parameters
    // taken by value, so they live in the coroutine's frame after this lambda has returned.
    operations.storno = [](QWidget* context, AppSession session, QVariantMap target, QVariantMap source) {
        return showZuvStornoOperation(context, std::move(session), std::move(target), std::move(source));
    };
    // financial is not passed, so the default of the declaration applies.
    operations.business = [](QWidget* context, AppSession session, QString code, QVariantMap source, QString title) {
        return showZuvBusinessOperation(context, std::move(session), std::move(code), std::move(source), std::move(title));
    };
    operations.unpostQuestion = [](QWidget* context, QString vnal, QString nalog, QString documentReason, bool canDocuments) {
        return showRobOrderUnpostDialog(context, std::move(vnal), std::move(nalog), std::move(documentReason), canDocuments);
    };
    operations.partnerBalance = [](QWidget* context, AppSession session, QVariantMap source) {
        return showRobPartnerBalance(context, std::move(session), std::move(source));
    };
    // posReceipt is captured by copy, so the callback does not depend on the lifetime of the
    // argument given to the outer function.
    operations.fiscalReceipt = [posReceipt](QWidget* context, AppSession session, QVariantMap document) {
        return showRobFiscalReceipt(context, std::move(session), std::move(document), posReceipt);
    };
    // Letter o opens the dispatch note editor; other letters run the document command. The result
    // is true only when the editor closes with something other than Cancelled.
    operations.electronic = [](QWidget* context, AppSession session, QString letter, QVariantMap document) -> QCoro::Task<bool> {
        QPointer<QWidget> guard(context);
        const QString vrsta = document.value(QStringLiteral("vrsta")).toString();
        const QString sifoj = document.value(QStringLiteral("sifoj")).toString();
        const QString broj = document.value(QStringLiteral("broj")).toString();
        if (letter != u"o") {
            QCoro::Task<void> running = showZuvCmdDocument(context, letter, session.displayWorkServerUrl(), {vrsta, sifoj, broj}, session);
            co_await std::move(running);
            // The outcome of the command is not passed on: the answer is false even after it has
            // run to its end.
            co_return false;
        }
        // The dispatch note the server prepares from the goods document, then its editor.
        const RobApi api(session.displayWorkServerUrl());
        // Uses the display server, display year and bearer token of the session, while the forms
        // above work with workServerUrl, posGod and token.
        auto preparing = robAwait(api.prepareZeva(session.firmId(), session.displayPosGod(), session.bearerToken(), vrsta, sifoj, broj));
        const QJsonObject initial = co_await preparing;
        // The window may have closed while the server prepared the note, and the editor needs it
        // as its parent.
        if (!guard)
            co_return false;
        QCoro::Task<ZevaEditResult> editing = showZevaEditDialog(context, session, initial.toVariantMap());
        // Compares the awaited result, not the task: co_await binds more tightly than the
        // inequality.
        co_return co_await std::move(editing) != ZevaEditResult::Cancelled;
    };
    // Translates the dialog's struct into the JSON keys its caller expects, for example
    // saveAsTemplate into save_template. A dismissed dialog stays an empty optional and does not
    // become an empty object.
    operations.requisitionChoice = [](QWidget* context, AppSession session, RobDokument document) -> QCoro::Task<std::optional<QJsonObject>> {
        QCoro::Task<std::optional<RobTrebovanjeChoice>> asking = showRobTrebovanjeDialog(context, std::move(session), std::move(document));
        const std::optional<RobTrebovanjeChoice> choice = co_await std::move(asking);
        if (!choice)
            co_return std::nullopt;
        co_return QJsonObject{{QStringLiteral("parameters"), QJsonObject::fromVariantMap(choice->parameters)},
                              {QStringLiteral("single"), choice->single},
                              {QStringLiteral("save_template"), choice->saveAsTemplate},
                              {QStringLiteral("revision"), choice->revision}};
    };
    return operations;
}

// Fills the corresponding table for single items, where rbr is handed through unchanged to the
// dialog functions.
RobItemOperations zuvRobItemOperations()
{
    RobItemOperations items;
    items.run = [](QWidget* context, AppSession session, QString action, int rbr, QVariantMap document, QString title) {
        return showZuvItemOperation(context, std::move(session), std::move(action), rbr, std::move(document), std::move(title));
    };
    // Answers at once, without a dialog or task: copying is possible when the definition yields at
    // least one choice.
    items.canCopy = [](const QString& definition) { return !zuvCopyItemChoices(definition).isEmpty(); };
    items.copyFields = [](QWidget* context, AppSession session, QString definition, int rbr, QVariantMap document) {
        return showZuvCopyItemFields(context, std::move(session), std::move(definition), rbr, std::move(document));
    };
    items.information = [](QWidget* context, AppSession session, QString action, int rbr, QVariantMap document, QString title) {
        return showZuvItemInformation(context, std::move(session), std::move(action), rbr, std::move(document), std::move(title));
    };
    return items;
}

} // namespace zuv

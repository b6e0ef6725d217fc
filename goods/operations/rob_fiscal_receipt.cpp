/*
 * Turns a goods document into a prepared point-of-sale receipt and passes that receipt's id to the
 * opener supplied by the caller. Control runs from showRobFiscalReceipt into handOver, which asks
 * the server for the document's options and then either asks about unlinking a preparation whose
 * source changed, goes on with one that already exists, or has the operator choose register and
 * journal for a new one. The dialogs only collect answers; the from-rob requests are made in
 * handOver. Failures travel as exceptions up to showRobFiscalReceipt, which turns them into a
 * message. The context widget may be destroyed during a wait, so it is held in a QPointer and
 * tested again before further use.
 */
#include "goods/operations/rob_fiscal_receipt.h"

#include "goods/rob_api.h"
#include "pos/pos.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// A plain char literal with a non-ASCII letter, so it has to be read with QString::fromUtf8
// wherever it is used.
constexpr const char* kTitle = "Fiskalni račun iz robnog";

QString text(const QJsonValue& v)
{
    return pos::posValueText(v);
}

// The prepare dialog's answer: the register and the journal (0 for a new one of today).
struct Choice
{
    qint64 cash = 0;
    qint64 day = 0;
};

// Parameters other than the context are taken by value because the coroutine goes on after its
// caller's statement has ended; they live in its frame for as long as the dialog is awaited.
QCoro::Task<std::optional<Choice>> askPrepare(QWidget* context, QVariantMap document, QJsonObject rule, QList<QJsonObject> cashes,
                                              QList<QJsonObject> days)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("robFiscalPrepare"));
        dialog->setTitle(QString::fromUtf8(kTitle));
        auto* content = new QWidget();
        content->setFixedWidth(500);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new QLabel(document.value(QStringLiteral("vrsta")).toString() + u' ' + document.value(QStringLiteral("sifoj")).toString()
                                         + u'/' + document.value(QStringLiteral("broj")).toString() + QStringLiteral(" — ")
                                         + text(rule.value(QStringLiteral("fiscal"))),
                                     content));
        column->addWidget(new QLabel(QStringLiteral("Kasa"), content));
        auto* cash = new QComboBox(content);
        cash->setObjectName(QStringLiteral("robFiscalCash"));
        // The operator sees kasa_id and naziv, but the item's data is the auto value, which later
        // goes to the server as cash_auto.
        for (const QJsonObject& c : cashes)
            cash->addItem(text(c.value(QStringLiteral("kasa_id"))) + QStringLiteral(" — ") + text(c.value(QStringLiteral("naziv"))),
                          c.value(QStringLiteral("auto")).toVariant());
        column->addWidget(cash);
        column->addWidget(new QLabel(QStringLiteral("Dnevnik fiskalnih veza"), content));
        auto* day = new QComboBox(content);
        day->setObjectName(QStringLiteral("robFiscalDay"));
        // This entry has index 0 and data 0, so the journals that follow start at index 1. The
        // zero is what handOver later reads as "send no day_auto".
        day->addItem(QStringLiteral("Novi današnji dnevnik"), 0);
        for (const QJsonObject& d : days)
            day->addItem(text(d.value(QStringLiteral("nalog"))) + QStringLiteral(" — ") + text(d.value(QStringLiteral("datum"))),
                         d.value(QStringLiteral("auto")).toVariant());
        // The first journal is offered first; with none, a new one of today.
        day->setCurrentIndex(days.isEmpty() ? 0 : 1);
        column->addWidget(day);
        auto* note = new QLabel(QStringLiteral("Stavke i opis se čitaju iz robnog dokumenta. Plaćanje i slanje potvrđujete u sledećem dijalogu."),
                                content);
        note->setWordWrap(true);
        column->addWidget(note);
        dialog->setContent(content);
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* prepare = dialog->addAction(QStringLiteral("Pripremi"), ZuvConfirmDialog::ActionStyle::Filled, true);
        // The boxes are read at the moment of the click, so the answer holds what is selected then
        // and not the initial offer.
        QObject::connect(prepare, &QPushButton::clicked, dialog, [dialog, cash, day] {
            dialog->closeWith(QVariantMap{{QStringLiteral("cash"), cash->currentData()}, {QStringLiteral("day"), day->currentData()}});
        });
        return dialog;
    });
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(waiting);
    // Odustani closes with an invalid QVariant, which becomes nullopt here and makes handOver stop
    // before anything is prepared.
    if (!answer.isValid())
        co_return std::nullopt;
    const QVariantMap chosen = answer.toMap();
    // With register 7 and the new journal chosen, the map {cash: 7, day: 0} becomes Choice{7, 0},
    // and the request then carries cash_auto 7 alone.
    co_return Choice{chosen.value(QStringLiteral("cash")).toLongLong(), chosen.value(QStringLiteral("day")).toLongLong()};
}

// The changed-source question: true when the operator unlinks the preparation.
QCoro::Task<bool> askUnlink(QWidget* context, QString message, bool canCancel)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("robFiscalChanged"));
        dialog->setTitle(QStringLiteral("Izvorni dokument je promenjen"));
        dialog->setText(message + QStringLiteral(" Postojeća priprema se ne sme poslati. Odvežite je pa ponovo pripremite račun."));
        dialog->setKeyboardActions(true);
        // Just one action gets true as its last argument: Zatvori when it stands alone, Odveži
        // pripremu when unlinking is allowed.
        dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Text, !canCancel);
        if (canCancel)
            dialog->addCloseAction(QStringLiteral("Odveži pripremu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    });
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(waiting);
    co_return answer.isValid() && answer.toBool();
}

// Finishes only when the message has been closed. handOver also uses it for the plain notice that
// the receipt is prepared, so not every text shown here is a failure.
QCoro::Task<void> showError(QWidget* context, QString message)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("robFiscalError"));
        dialog->setTitle(QString::fromUtf8(kTitle));
        dialog->setText(message);
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Text, true);
        return dialog;
    });
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
}

QCoro::Task<void> handOver(QPointer<QWidget> alive, AppSession session, QVariantMap document, RobPosReceiptOpener posReceipt)
{
    const pos::PosClient repository(session.displayWorkServerUrl(), session.bearerToken(), session.firmId(),
                                    session.displayPosGod());
    // The same key object is extended for the prepare request below, so both requests name the
    // same document.
    const QJsonObject key = QJsonObject::fromVariantMap(document);
    QCoro::Task<QJsonObject> asking = repository.call(QStringLiteral("from-rob/options"), key);
    const QJsonObject options = co_await std::move(asking);
    if (!alive)
        co_return;
    // An empty id means the document has no preparation yet; otherwise the existing one is used
    // and the register question is skipped.
    QString posId = text(options.value(QStringLiteral("pos_id")));
    if (!posId.isEmpty() && options.value(QStringLiteral("source_changed")).toBool()) {
        QCoro::Task<bool> unlinking = askUnlink(alive, text(options.value(QStringLiteral("source_message"))),
                                                options.value(QStringLiteral("can_cancel")).toBool());
        // The await stands first in the condition so that the widget is tested after the dialog
        // has closed. If the window went away meanwhile, no cancel request is sent.
        if (co_await std::move(unlinking) && alive) {
            QCoro::Task<QJsonObject> cancelling = repository.call(QStringLiteral("from-rob/cancel"), QJsonObject{{QStringLiteral("pos_id"), posId}});
            co_await std::move(cancelling);
        }
        // The run ends here whether or not the preparation was unlinked, so the outdated receipt
        // is never opened. Preparing again takes a new start by the operator.
        co_return;
    }
    if (posId.isEmpty()) {
        const QList<QJsonObject> cashes = pos::posRows(options.value(QStringLiteral("cashes")));
        const QList<QJsonObject> days = pos::posRows(options.value(QStringLiteral("days")));
        // Checked before the dialog opens: an empty register box would have no current data, and
        // confirming it would give register 0. An empty journal list is fine, since a new journal
        // is always offered.
        if (cashes.isEmpty())
            throw server::ApiRequestError(QStringLiteral("Nema dostupne kase za ovaj maloprodajni magacin. Podesite prodajno mesto i fiskalni kanal."));
        QCoro::Task<std::optional<Choice>> choosing =
            askPrepare(alive, document, options.value(QStringLiteral("rule")).toObject(), cashes, days);
        const std::optional<Choice> choice = co_await std::move(choosing);
        if (!choice || !alive)
            co_return;
        QJsonObject prepare = key;
        prepare.insert(QStringLiteral("cash_auto"), choice->cash);
        // Zero is a marker inside this code and not a journal, so the field is left out instead of
        // being sent as 0.
        if (choice->day != 0)
            prepare.insert(QStringLiteral("day_auto"), choice->day);
        QCoro::Task<QJsonObject> preparing = repository.call(QStringLiteral("from-rob/prepare"), prepare);
        const QJsonObject prepared = co_await std::move(preparing);
        if (!alive)
            co_return;
        // Only a string is accepted. toString on any other type would give an empty id, and the
        // opener would be started without a receipt.
        if (!prepared.value(QStringLiteral("pos_id")).isString())
            throw server::ApiRequestError(QStringLiteral("Server nije vratio pripremljeni račun."));
        posId = prepared.value(QStringLiteral("pos_id")).toString();
    }
    // Calling an empty std::function throws, so a missing opener is handled as a normal end with a
    // notice. On both ways here the widget was tested after the last wait.
    if (!posReceipt) {
        QCoro::Task<void> telling = showError(alive, QStringLiteral("Račun je pripremljen. Naplatu i slanje završite u kasi."));
        co_await std::move(telling);
        co_return;
    }
    QCoro::Task<void> receipt = posReceipt(alive, session, posId);
    co_await std::move(receipt);
}

} // namespace

QCoro::Task<void> showRobFiscalReceipt(QWidget* context, AppSession session, QVariantMap document, RobPosReceiptOpener posReceipt)
{
    const QPointer<QWidget> alive(context);
    // The text is carried out of the handler because C++ does not allow co_await inside a catch
    // block; the message is shown after it.
    QString failure;
    try {
        QCoro::Task<void> running = handOver(alive, session, document, std::move(posReceipt));
        co_await std::move(running);
    } catch (const std::exception& e) {
        failure = pos::posFailureText(e);
    }
    if (failure.isEmpty() || !alive)
        co_return;
    QCoro::Task<void> showing = showError(alive, failure);
    co_await std::move(showing);
}

} // namespace zuv

/*
 * Polls the central server for offers of firm access and carries the user's answer back. A timer
 * calls check(), a coroutine that goes from token and quiet tests to the request, the choice of
 * one offer, the dialog, the answer and the result dialog. m_busy spans that whole path, so one
 * object runs one check at a time, while the application-wide event filter keeps m_lastActivity
 * current for safe(). The object or the login can change during any wait, so the token is compared
 * again before the flow goes on.
 */
#include "app/shell/zuv_external_offers.h"

#include "app/login/zuv_dialog_wait.h"
#include "app/server/external_links_client.h"
#include "app/session/app_session.h"
#include "app/session/app_session_lifecycle.h"
#include "platform/app_error.h"
#include "platform/zuv_json_number.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>

#include <QCoro/QCoroFuture>

namespace zuv {

namespace {

QString textOf(const QJsonValue& v) { return zuvJsonScalarText(v); }

// The check for offers, or with `answer` (offer id, "accept" or "reject") the user's answer; a JSON
// object or an AppError with its reason.
QCoro::Task<QJsonObject> offersRequest(QString centralServerUrl, QString token,
                                       std::optional<std::pair<QString, QString>> answer = std::nullopt)
{
    // The parameters are taken by value because the coroutine outlives the caller's expression:
    // its frame must own the address, token and answer across the co_await.
    const server::ExternalLinksClient links(centralServerUrl.trimmed(), token);
    QFuture<server::HttpResponse> sending = answer ? links.answerOffer(answer->first, answer->second) : links.pendingOffers();
    const server::HttpResponse response = co_await sending;
    // Both failures become an AppError. check() swallows it for a listing and shows its text for
    // an answer, which is why the wording speaks of the offer.
    if (response.status < 200 || response.status > 299)
        throw AppError(QStringLiteral("Server je vratio ") + QString::number(response.status)
                       + QStringLiteral(". Ponuda možda više nije na čekanju."));
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (!doc.isObject())
        throw AppError(QStringLiteral("Server nije vratio JSON objekat."));
    co_return doc.object();
}

// Walks from the widget up through its parents, since the focus may be on an inner part of a
// field. A combo box counts only when it is editable; a null widget gives false.
bool insideTextField(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
            || qobject_cast<const QAbstractSpinBox*>(w))
            return true;
        if (const auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable())
            return true;
    }
    return false;
}

ZuvDialogSurface* showOfferMessage(QWidget* over, const QString& title, const QString& text, bool offer)
{
    ZuvDialogOptions options;
    // An offer is left through its buttons, while a result may also be dismissed by a click
    // outside it.
    options.barrierDismissible = !offer;
    // Title, text and kind are captured by copy, so the builder does not depend on the caller's
    // references.
    const ZuvDialogBuilder build = [title, text, offer](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(offer ? QStringLiteral("externalOfferDialog") : QStringLiteral("externalOfferResult"));
        dialog->setTitle(title);
        dialog->setText(text);
        // Names come from the server: shown as they are, never read as markup.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == text)
                label->setTextFormat(Qt::PlainText);
        // The second argument is the dialog's result. check() compares these strings and sends
        // "accept" or "reject" to the server unchanged, so they must stay the same in both places.
        if (offer) {
            dialog->addCloseAction(QStringLiteral("Kasnije"), QStringLiteral("later"));
            dialog->addCloseAction(QStringLiteral("Ne"), QStringLiteral("reject"));
            dialog->addCloseAction(QStringLiteral("Da"), QStringLiteral("accept"), ZuvConfirmDialog::ActionStyle::Filled, true);
        } else {
            dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        }
        dialog->setKeyboardActions(true);
        return dialog;
    };
    return showZuvDialog(over, build, options);
}

} // namespace

// The two times start differently on purpose: activity starts at now, so the first kQuietMs after
// construction count as busy, and the next request starts at the epoch, so no spacing delays the
// first one.
ExternalOfferNotifications::ExternalOfferNotifications(QWidget* content, QObject* parent)
    : QObject(parent)
    , m_content(content)
    , m_lastActivity(QDateTime::currentDateTime())
    , m_nextRequestAt(QDateTime::fromMSecsSinceEpoch(0))
{
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { m_foreground = state == Qt::ApplicationActive; });
    m_timer.setInterval(kTickMs);
    // The returned task is dropped; a QCoro task starts at once and runs on to its end without its
    // handle.
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
    m_timer.start();
}

ExternalOfferNotifications::~ExternalOfferNotifications() { qApp->removeEventFilter(this); }

std::optional<ExternalOfferNotifications::Claims> ExternalOfferNotifications::claimsOf(const QString& token)
{
    const std::optional<QJsonObject> payload = tokenPayload(token);
    if (!payload)
        return std::nullopt;
    // Both ids become text, so a payload with the number 10001 and one with the string "10001"
    // compare equal to the ids in an offer.
    return Claims{textOf(payload->value(QStringLiteral("user_id"))), textOf(payload->value(QStringLiteral("oper_id")))};
}

QString ExternalOfferNotifications::listUrl(const QString& centralServerUrl)
{
    return server::ExternalLinksClient::listUrl(centralServerUrl.trimmed());
}

bool ExternalOfferNotifications::eventFilter(QObject* watched, QEvent* event)
{
    // Input anywhere in the content's window counts; nothing is consumed.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress: {
        // Only events delivered to widgets of the content's own window count; input to another
        // top-level window leaves the time unchanged.
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (m_content && widget && widget->window() == m_content->window())
            m_lastActivity = QDateTime::currentDateTime();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Asked twice by check(): before the request and again after the reply, since the user may have
// started typing meanwhile.
bool ExternalOfferNotifications::safe() const
{
    if (!m_foreground || AppSessionLifecycle::longOperationCount() > 0 || ZuvTable::anyEditing())
        return false;
    // An input 2999 ms ago still blocks, one exactly 3000 ms ago no longer does.
    if (m_lastActivity.msecsTo(QDateTime::currentDateTime()) < kQuietMs)
        return false;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    return !focus || (!insideTextField(focus) && !ZuvDialogSurface::of(focus));
}

QCoro::Task<> ExternalOfferNotifications::check()
{
    const QString token = AppSessionLifecycle::notificationToken();
    const std::optional<AppSession> active = AppSessionLifecycle::activeSession();
    // An open session's server wins; before a firm is open the address kept from the login is
    // used.
    const QString central = active && !active->masterServerUrl.isEmpty() ? active->masterServerUrl
                                                                         : AppSessionLifecycle::pendingCentralServerUrl();
    // Runs before the busy test, so a change of login is noticed even while an older check waits
    // in a dialog. The new login starts with no offers marked as shown and no spacing left over.
    if (token != m_lastToken) {
        m_lastToken = token;
        m_shownOfferIds.clear();
        m_nextRequestAt = QDateTime::fromMSecsSinceEpoch(0);
    }
    if (m_busy || token.isEmpty() || central.isEmpty() || !safe() || QDateTime::currentDateTime() < m_nextRequestAt)
        co_return;
    // No co_await lies between the test of m_busy and this line, so two ticks cannot both pass.
    // The next time is set before sending, so a failed request also waits: after one at 12:00:00
    // the next may go at 12:00:15.
    m_busy = true;
    m_nextRequestAt = QDateTime::currentDateTime().addMSecs(kRequestSpacingMs);
    // Members may be touched after a co_await only while self is set, because the object can be
    // destroyed during the wait. Both lambdas refer to self in the coroutine's frame, which
    // outlives them.
    QPointer<ExternalOfferNotifications> self(this);
    const auto stillOurs = [&self, token] { return self && AppSessionLifecycle::notificationToken() == token; };
    const auto done = [&self] {
        if (self)
            self->m_busy = false;
    };

    const std::optional<Claims> claims = claimsOf(token);
    // The reserved user of remote-support sessions never gets offers.
    if (!claims || claims->userId == QLatin1String("00000")) {
        done();
        co_return;
    }
    QJsonObject reply;
    try {
        QCoro::Task<QJsonObject> listing = offersRequest(central, token);
        reply = co_await listing;
    } catch (const std::exception&) {
        done(); // silent: tried again at a later quiet tick
        co_return;
    }
    // The order matters: safe() reads members, so stillOurs() must be tested first. An offer
    // dropped here is not yet marked as shown and can come up at a later check.
    if (!stillOurs() || !safe()) {
        done();
        co_return;
    }
    const QJsonValue offers = reply.value(QStringLiteral("offers"));
    // A missing or null list means no offers; any other value that is not an array ends the check.
    if (!offers.isArray() && !offers.isNull() && !offers.isUndefined()) {
        done();
        co_return;
    }
    // Takes the first offer that is exactly "PENDING", addressed to this user and operator, and
    // not yet shown. Further ones wait for later checks.
    std::optional<QJsonObject> pending;
    for (const QJsonValue& v : offers.toArray()) {
        const QJsonObject o = v.toObject();
        if (v.isObject() && o.value(QStringLiteral("state")).toString() == QLatin1String("PENDING")
            && textOf(o.value(QStringLiteral("external_user_id"))) == claims->userId
            && textOf(o.value(QStringLiteral("external_oper_id"))) == claims->operId
            && !m_shownOfferIds.contains(textOf(o.value(QStringLiteral("offer_id"))))) {
            pending = o;
            break;
        }
    }
    QWidget* over = m_content ? m_content.data() : nullptr;
    if (!pending || !over) {
        done();
        co_return;
    }
    const QString offerId = textOf(pending->value(QStringLiteral("offer_id")));
    // Marked before the dialog opens, so this object does not show the offer again under the same
    // token, whatever the answer or its outcome.
    m_shownOfferIds.insert(offerId);
    const QString text = QStringLiteral("Korisnik ") + textOf(pending->value(QStringLiteral("owner_id"))) + u' '
        + textOf(pending->value(QStringLiteral("owner_name"))) + QStringLiteral(" nudi vam pristup firmi ")
        + textOf(pending->value(QStringLiteral("firm_id"))) + u' ' + textOf(pending->value(QStringLiteral("firm_name")))
        + QStringLiteral(" kao eksternom operateru.\n\nDa li prihvatate pristup?");
    ZuvDialogSurface* offerDialog = showOfferMessage(over, QStringLiteral("Ponuda za pristup firmi"), text, true);
    QCoro::Task<QVariant> answering = awaitDialog(offerDialog);
    const QString answer = (co_await answering).toString();
    // "later" and an empty result end here with nothing sent. So does any answer given after the
    // login changed, which would otherwise go out under the old token.
    if (!stillOurs() || (answer != QLatin1String("accept") && answer != QLatin1String("reject"))) {
        done();
        co_return;
    }
    QString title;
    QString message;
    try {
        QCoro::Task<QJsonObject> sending = offersRequest(central, token, std::pair{offerId, answer});
        const QJsonObject answered = co_await sending;
        if (answer == QLatin1String("accept")) {
            const QJsonValue code = answered.value(QStringLiteral("effective_oper_id"));
            title = QStringLiteral("Pristup prihvaćen");
            // The code is shown as the server returned it, for example 50, or as a dash when it is
            // missing or null.
            message = QStringLiteral("Oznaka u firmi: ") + (code.isNull() || code.isUndefined() ? QStringLiteral("—") : textOf(code))
                + QStringLiteral(". Za ulazak osvežite izbor firmi ili se ponovo prijavite.");
        } else {
            title = QStringLiteral("Ponuda odbijena");
            message = QStringLiteral("Ponuda je odbijena.");
        }
    } catch (const std::exception& e) {
        title = QStringLiteral("Izbor nije potvrđen");
        message = QString::fromUtf8(e.what()) + QStringLiteral("\nProverite ponudu u Eksterni pristupi.");
    }
    // Quiet is not asked for again, because this dialog replies to the user's own click.
    // stillOurs() comes first since it guards the read of m_content.
    if (stillOurs() && m_content) {
        ZuvDialogSurface* result = showOfferMessage(m_content, title, message, false);
        QCoro::Task<QVariant> closing = awaitDialog(result);
        co_await closing;
    }
    // Reached only after the result dialog is closed, so no new offer opens over it.
    done();
}

} // namespace zuv

/*
 * Shows a red warning when the server confirms that a service's API key does not match the
 * company, and hides it when a valid answer says otherwise. The constructor, a repeating timer and
 * reconfigure all lead to refresh, which waits for the reply without blocking and hands the text
 * to showMessage. m_loading keeps checks from overlapping, while m_generation marks replies that
 * belong to an earlier session or service.
 */
#include "erac/window/service_key_status_banner.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/server/service_key_status_client.h"

#include <QCoro/QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringDecoder>

namespace zuv {

ServiceKeyStatusBanner::ServiceKeyStatusBanner(AppSession session, QString service, QWidget* parent)
    : QLabel(parent)
    , m_session(std::move(session))
    , m_service(std::move(service))
{
    setObjectName(QStringLiteral("serviceKeyStatusBanner"));
    setWordWrap(true);
    setStyleSheet(QStringLiteral("QLabel{font-weight:700;color:rgb(183,28,28);background:rgb(255,235,238);padding:6px;}"));
    hide();
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(); });
    m_timer.start();
    refresh();
}

ServiceKeyStatusBanner::~ServiceKeyStatusBanner()
{
    ++m_generation;
}

void ServiceKeyStatusBanner::reconfigure(AppSession session, QString service)
{
    const auto sameSession = [&] {
        return session.firmId() == m_session.firmId() && session.token == m_session.token
               && session.displayWorkServerUrl() == m_session.displayWorkServerUrl();
    };
    // Compared before the moves below empty the arguments; unchanged settings leave a running
    // check and a shown warning alone.
    if (service == m_service && sameSession())
        return;
    m_session = std::move(session);
    m_service = std::move(service);
    // The new generation makes a reply still under way stale. m_loading has to be cleared here,
    // because that reply returns without clearing it and the refresh below would otherwise stop at
    // once.
    ++m_generation;
    m_loading = false;
    showMessage({});
    refresh();
}

void ServiceKeyStatusBanner::showMessage(const QString& message)
{
    setText(message);
    setVisible(!message.isEmpty());
}

QCoro::Task<void> ServiceKeyStatusBanner::refresh()
{
    if (m_loading)
        co_return;
    const QString base = m_session.displayWorkServerUrl();
    if (base == u"-")
        co_return;
    const quint64 generation = m_generation;
    m_loading = true;
    ++m_checks;
    QPointer<ServiceKeyStatusBanner> self(this);
    std::optional<server::HttpResponse> reply;
    try {
        QFuture<server::HttpResponse> sending
            = server::ServiceKeyStatusClient(base, m_session.bearerToken()).status(m_session.firmId(), m_service, kTimeoutMs);
        co_await sending;
        reply = sending.result();
    } catch (const std::exception&) {
        // A failed check changes nothing on screen; the next tick asks again.
    }
    // The widget may be destroyed during the wait, so this comes before any member is read.
    if (!self)
        co_return;
    // A stale reply leaves m_loading as it is, since the flag now belongs to the newer check.
    if (m_generation != generation)
        co_return;
    m_loading = false;
    if (!reply || reply->status != 200)
        co_return;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(reply->body);
    if (utf8.hasError())
        co_return;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject object = document.object();
    if (!document.isObject() || object.value(QStringLiteral("ok")) != QJsonValue(true))
        co_return;
    const QJsonValue message = object.value(QStringLiteral("message"));
    const bool mismatch = object.value(QStringLiteral("confirmed")) == QJsonValue(true)
                          && object.value(QStringLiteral("code")).toString() == u"API_KEY_COMPANY_MISMATCH";
    // Unlike the returns above, which keep the present text, a valid answer without a mismatch or
    // a message takes the warning down.
    if (!mismatch || message.isNull() || message.isUndefined()) {
        showMessage({});
        co_return;
    }
    // A message that is not a string is still shown: the number 12.5 as "12.5", an array or object
    // as compact JSON.
    const QString shown = message.isString() ? message.toString()
                          : message.isDouble() ? QString::number(message.toDouble())
                          : message.isBool()   ? (message.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                               : QString::fromUtf8(QJsonDocument::fromVariant(message.toVariant()).toJson(QJsonDocument::Compact));
    showMessage(shown);
}

ZuvModuleRegistry::ServiceKeyBannerBuilder serviceKeyStatusBannerBuilder()
{
    return [](const AppSession& session, const QString& service, QWidget* parent) -> QWidget* {
        return new ServiceKeyStatusBanner(session, service, parent);
    };
}

} // namespace zuv

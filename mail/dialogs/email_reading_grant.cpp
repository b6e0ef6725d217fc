/*
 * Shows one operator's e-mail permission as a check box once its value is known, and as a refresh
 * button until then. The first show starts load(), and a click on the box starts save(); both are
 * coroutines that set m_busy, wait for the server, store the outcome in m_enabled or m_error and
 * let refresh() redraw from those fields. Since m_busy starts out true, neither control acts
 * before the first load has ended.
 */
#include "mail/dialogs/email_reading_grant.h"

#include "mail/email_operation.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace zuv::mail {

namespace {

const QString kHint = QStringLiteral("Dozvola email očitavanja za sve dostupne firme. Promena se čuva odmah.");

} // namespace

EmailReadingGrant::EmailReadingGrant(EmailReadingAccess access, QString operId, QWidget* parent)
    : QWidget(parent)
    , m_access(std::move(access))
    , m_operId(std::move(operId))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    m_refresh = new QToolButton;
    m_refresh->setAutoRaise(true);
    m_box = new QCheckBox;
    layout->addWidget(m_refresh);
    layout->addWidget(m_box);
    layout->addStretch();
    setFocusProxy(m_box);
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (!m_busy)
            auto loading = load();
    });
    // Listens to clicked, not toggled: setChecked() in refresh() doesn't emit clicked, so a redraw
    // can't start a save.
    connect(m_box, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_busy || !m_enabled) {
            // Qt has already flipped the box by now; this puts it back to m_enabled.
            refresh();
            return;
        }
        auto saving = save(checked);
    });
    refresh();
}

void EmailReadingGrant::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows skip the load, as the exchange yields false only once.
    if (!std::exchange(m_started, true))
        auto loading = load();
}

QCoro::Task<void> EmailReadingGrant::load()
{
    // The widget may be destroyed during the wait, so no member may be touched after it until the
    // guard is checked.
    QPointer<EmailReadingGrant> guard(this);
    m_busy = true;
    refresh();
    QString failure;
    std::optional<bool> known;
    try {
        QCoro::Task<QJsonObject> asking = awaitedPlain(m_access.call(QStringLiteral("access"), {{"oper_id", m_operId}}));
        const QJsonObject reply = co_await std::move(asking);
        // Only a JSON true counts as enabled; a missing or other value still makes the state
        // known, as false.
        known = reply.value(QStringLiteral("enabled")) == QJsonValue(true);
    } catch (const std::exception& e) {
        failure = zuvErrorText(e);
    }
    if (!guard)
        co_return;
    m_error = failure;
    if (known)
        m_enabled = known;
    m_busy = false;
    refresh();
}

QCoro::Task<void> EmailReadingGrant::save(bool value)
{
    QPointer<EmailReadingGrant> guard(this);
    m_busy = true;
    m_error.clear();
    // Until the server accepts, the box shows the old value: a click from false to true looks
    // unchecked during the wait.
    refresh();
    QString failure;
    try {
        QCoro::Task<QJsonObject> granting = awaitedPlain(m_access.call(QStringLiteral("grant"), {{"oper_id", m_operId}, {"enabled", value}}));
        co_await std::move(granting);
    } catch (const std::exception& e) {
        failure = zuvErrorText(e);
    }
    if (!guard)
        co_return;
    if (failure.isEmpty()) {
        m_enabled = value;
    } else {
        m_error = failure;
        notify(failure);
    }
    m_busy = false;
    refresh();
}

void EmailReadingGrant::refresh()
{
    const bool known = m_enabled.has_value();
    m_refresh->setVisible(!known);
    m_box->setVisible(known);
    m_refresh->setIcon(zuvIcon(m_busy ? ZuvIcon::MoreHorizontal : ZuvIcon::Refresh));
    m_refresh->setEnabled(!m_busy);
    // The box stays enabled so that it keeps the focus; a press while busy changes nothing.
    m_box->setChecked(m_enabled.value_or(false));
    const QString tip = m_error.isEmpty() ? kHint : m_error;
    m_refresh->setToolTip(tip);
    m_box->setToolTip(tip);
    setToolTip(tip);
}

// A short line at the bottom of the window that goes away by itself.
void EmailReadingGrant::notify(const QString& text)
{
    QWidget* host = window();
    auto* notice = new QLabel(text, host);
    notice->setObjectName(QStringLiteral("emailReadingGrantNotice"));
    notice->setStyleSheet(QStringLiteral("background: #323232; color: white; padding: 8px 14px; border-radius: 4px;"));
    notice->setWordWrap(true);
    // A 400 px window allows 360 px; one of 220 px still allows 200.
    notice->setMaximumWidth(std::max(200, host->width() - 40));
    notice->adjustSize();
    notice->move((host->width() - notice->width()) / 2, host->height() - notice->height() - 24);
    notice->show();
    notice->raise();
    // With the notice as context, the timer lapses if the window deletes it first.
    QTimer::singleShot(5000, notice, &QObject::deleteLater);
}

} // namespace zuv::mail

#include "admin/company/firm_customer_api.h"

#include "admin/company/customer_api_help.h"
#include "admin/company/customer_document_policy.h"

#include "app/server/http_client.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv::admin {

namespace {

const QList<QPair<QString, QString>>& reportScopes()
{
    static const QList<QPair<QString, QString>> scopes{{"firma", "Osnovni podaci firme"},
                                                       {"lager-lista", "Lager lista"},
                                                       {"bruto-bilans", "Bruto bilans"},
                                                       {"rekapitulacija-partnera", "Rekapitulacija partnera"},
                                                       {"kartica-robe", "Analitička kartica robe"},
                                                       {"kartica-partnera", "Analitička kartica partnera"},
                                                       {"kartica-konta", "Analitička kartica konta"}};
    return scopes;
}

const QString kConnectionLost = QStringLiteral("Veza sa serverom je prekinuta. Status izdavanja nije potvrđen.");

QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FirmCustomerApiError& e) {
        return e.connection ? kConnectionLost : e.text;
    } catch (const server::HttpError&) {
        return kConnectionLost;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return kConnectionLost;
    }
}

// The document policy a sending key needs: loaded, and every list of it naming at least one.
bool policyComplete(const QJsonObject& value)
{
    if (value.value(QStringLiteral("ready")) != QJsonValue(true) || !value.value(QStringLiteral("policy")).isObject())
        return false;
    const QJsonObject policy = value.value(QStringLiteral("policy")).toObject();
    return std::none_of(policy.begin(), policy.end(), [](const QJsonValueConstRef& v) { return v.isArray() && v.toArray().isEmpty(); });
}

} // namespace

FirmCustomerApiClient::FirmCustomerApiClient(QString baseUrl, QString authorization)
    : m_base(std::move(baseUrl))
    , m_authorization(std::move(authorization))
{
    while (m_base.endsWith(u'/'))
        m_base.chop(1);
}

QString FirmCustomerApiClient::uri(const QString& firmId, const QString& suffix) const
{
    return m_base + QStringLiteral("/admin/firme/") + QString::fromLatin1(QUrl::toPercentEncoding(firmId, "!~*'()"))
        + QStringLiteral("/korisnicki-api") + suffix;
}

QString FirmCustomerApiClient::documentation() const { return m_base + QStringLiteral("/korisnicki-api/docs"); }

QString FirmCustomerApiClient::authorizationHeader() const
{
    return m_authorization.toLower().startsWith(QLatin1String("bearer ")) ? m_authorization : QStringLiteral("Bearer ") + m_authorization;
}

QFuture<QJsonObject> FirmCustomerApiClient::send(const QByteArray& method, const QString& firmId, const QString& suffix,
                                                 const std::optional<QJsonObject>& body) const
{
    server::HttpRequest r;
    r.method = method;
    r.url = QUrl(uri(firmId, suffix), QUrl::StrictMode);
    r.headers.append({QByteArray("Authorization"), authorizationHeader().toUtf8()});
    r.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    r.headers.append({QByteArray("Connection"), QByteArray("close")});
    if (body)
        r.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    // 30 s for the reply to begin, then 30 s more for its whole body.
    r.streamed = true;
    r.timeoutMs = 30000;
    r.bodyTimeoutMs = 30000;
    const bool sendingOptions = suffix == u"/slanje-opcije";
    return server::HttpClient::send(r).then([sendingOptions](const server::HttpResponse& response) {
        // The body is read before its status: an empty one (a revoke's 204 too) is no answer.
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw FirmCustomerApiError(QStringLiteral("Server nije vratio ispravan odgovor (%1).").arg(response.status), false);
        const QJsonObject reply = doc.object();
        if (response.status >= 200 && response.status <= 299)
            return reply;
        const QJsonValue detail = reply.value(QStringLiteral("detail"));
        // The web framework's own answer of a server version without the route.
        if (response.status == 404 && sendingOptions && detail == QJsonValue(QStringLiteral("Not Found")))
            throw FirmCustomerApiError(
                QStringLiteral("Ova verzija servera ne podržava slanje robnih dokumenata. Potrebna je nadogradnja API-ja."), false);
        throw FirmCustomerApiError(detail.isString() ? detail.toString()
                                                     : QStringLiteral("API zahtev nije uspeo (%1).").arg(response.status),
                                   false);
    });
}

QFuture<QJsonObject> FirmCustomerApiClient::status(const QString& firmId) const { return send("GET", firmId, {}); }
QFuture<QJsonObject> FirmCustomerApiClient::issue(const QString& firmId, const QJsonObject& permissions) const
{
    return send("POST", firmId, QStringLiteral("/izdaj"), permissions);
}
QFuture<QJsonObject> FirmCustomerApiClient::savePermissions(const QString& firmId, const QJsonObject& permissions) const
{
    return send("PUT", firmId, QStringLiteral("/dozvole"), permissions);
}
QFuture<QJsonObject> FirmCustomerApiClient::reveal(const QString& firmId) const { return send("POST", firmId, QStringLiteral("/prikazi")); }
QFuture<QJsonObject> FirmCustomerApiClient::documentOptions(const QString& firmId) const
{
    return send("GET", firmId, QStringLiteral("/slanje-opcije"));
}
QFuture<QJsonObject> FirmCustomerApiClient::revoke(const QString& firmId) const { return send("DELETE", firmId, {}); }

std::optional<QString> firmApiExpiryFromText(const QString& text, const QDateTime& now)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(\\d{4})\\.?$"));
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!day.isValid())
        return std::nullopt;
    const QDateTime end(day, QTime(23, 59, 59), QTimeZone::utc());
    if (end <= now)
        return std::nullopt;
    return end.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

std::optional<QDateTime> firmApiExpiry(const QJsonValue& expiresAt)
{
    if (expiresAt.isUndefined() || expiresAt.isNull())
        return std::nullopt;
    const QString t = expiresAt.toString().trimmed();
    static const QRegularExpression zoned(QStringLiteral("(Z|[+-]\\d{2}(:?\\d{2})?)$"));
    QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (at.isValid() && !zoned.match(t).hasMatch())
        at = QDateTime(at.date(), at.time(), QTimeZone::utc()); // the server writes its times in UTC
    return at;
}

QString firmApiDateText(const QJsonValue& value)
{
    const QDateTime at = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    if (!at.isValid())
        return QStringLiteral("—");
    return at.toString(QStringLiteral("dd.MM.yyyy")); // the calendar day as written, no conversion
}

FirmCustomerApiPanel::FirmCustomerApiPanel(FirmCustomerApiClient client, QString firmId, bool owner, QWidget* parent)
    : QFrame(parent)
    , m_client(std::move(client))
    , m_firmId(std::move(firmId))
    , m_owner(owner)
{
    setObjectName(QStringLiteral("firmCustomerApiPanel"));
    auto* column = new QVBoxLayout(this);
    // The help stands at the top right in every view, for whoever the panel shows.
    auto* helpRow = new QHBoxLayout;
    helpRow->addStretch(1);
    auto* help = new QPushButton(zuvIcon(ZuvIcon::Help), QStringLiteral("Help — korisnički API"), this);
    help->setObjectName(QStringLiteral("apiHelp"));
    help->setFlat(true);
    connect(help, &QPushButton::clicked, this, [this] {
        QCoro::Task<> showing = showCustomerApiHelp(this);
        Q_UNUSED(showing);
    });
    helpRow->addWidget(help);
    column->addLayout(helpRow);
    m_views = new QStackedWidget(this);
    column->addWidget(m_views, 1);

    auto* notOwner = new QLabel(QStringLiteral("API ključem upravlja supervizor vlasnika firme."), m_views);
    notOwner->setAlignment(Qt::AlignCenter);
    m_views->addWidget(notOwner);
    auto* loading = new ZuvBusyPage(m_views);
    m_loadingIndicator = loading->indicator();
    m_loadingIndicator->setObjectName(QStringLiteral("apiKeyLoading"));
    m_views->addWidget(loading);

    auto* loadedPage = new QWidget;
    auto* body = new QVBoxLayout(loadedPage);
    auto* statusRow = new QHBoxLayout;
    m_statusIcon = new QLabel(loadedPage);
    m_statusIcon->setObjectName(QStringLiteral("apiKeyStatusIcon"));
    m_statusIcon->setFixedSize(22, 22);
    statusRow->addWidget(m_statusIcon);
    m_title = new QLabel(loadedPage);
    m_title->setObjectName(QStringLiteral("apiKeyTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    m_reload = new QPushButton(zuvIcon(ZuvIcon::Refresh), QString(), loadedPage);
    m_reload->setObjectName(QStringLiteral("apiKeyReload"));
    m_reload->setToolTip(QStringLiteral("Osveži status"));
    m_reload->setAccessibleName(QStringLiteral("Osveži status"));
    statusRow->addWidget(m_title, 1);
    statusRow->addWidget(m_reload);
    body->addLayout(statusRow);
    m_dates = new QLabel(loadedPage);
    m_dates->setObjectName(QStringLiteral("apiKeyDates"));
    body->addWidget(m_dates);
    m_revealButton = new QPushButton(zuvIcon(ZuvIcon::Key), QStringLiteral("Prikaži / kopiraj ključ"), loadedPage);
    m_revealButton->setObjectName(QStringLiteral("apiKeyReveal"));
    body->addWidget(m_revealButton, 0, Qt::AlignLeft);
    m_revealNote = new QLabel(QStringLiteral("Ponovni prikaz nije dostupan za ovaj ključ. Ako je sačuvan samo kao hash, potrebno je izdati "
                                             "novi ključ na ažuriranom serveru."),
                              loadedPage);
    m_revealNote->setWordWrap(true);
    body->addWidget(m_revealNote);
    auto* reports = new QGroupBox(QStringLiteral("Dozvoljeni izveštaji"), loadedPage);
    auto* reportsColumn = new QVBoxLayout(reports);
    m_all = new QCheckBox(QStringLiteral("Izaberi sve"), reports);
    m_all->setObjectName(QStringLiteral("apiScopesAll"));
    reportsColumn->addWidget(m_all);
    auto* divider = new QFrame(reports);
    divider->setObjectName(QStringLiteral("apiScopesDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    reportsColumn->addWidget(divider);
    for (const auto& [scope, label] : reportScopes()) {
        auto* check = new QCheckBox(label, reports);
        check->setObjectName(QStringLiteral("apiScope_") + scope);
        reportsColumn->addWidget(check);
        m_scopes.append({scope, check});
        connect(check, &QCheckBox::toggled, this, [this] { refresh(); });
    }
    body->addWidget(reports);
    m_policySlot = new QVBoxLayout;
    body->addLayout(m_policySlot);
    // The three fields side by side, each on a line of its own where the panel is narrow.
    ZuvFlowLayout* fields = ZuvFlowLayout::inNewBox(loadedPage, 12);
    const auto field = [&](const QString& label, const QString& name, QLineEdit* edit = nullptr) {
        auto* cell = new QWidget(fields->parentWidget());
        cell->setMinimumWidth(180);
        auto* box = new QVBoxLayout(cell);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(new QLabel(label, cell));
        if (!edit)
            edit = new QLineEdit(cell);
        edit->setParent(cell);
        edit->setObjectName(name);
        box->addWidget(edit);
        fields->addWidget(cell);
        return edit;
    };
    // The day takes the date fields' overwrite mask: digits fill the places, the dots stay.
    auto* validUntil = new ZuvEditInput;
    validUntil->setDateField(true);
    validUntil->setReplaceOnTyping(false);
    m_validUntil = field(QStringLiteral("Važi do (opciono)"), QStringLiteral("apiValidUntil"), validUntil);
    m_validUntil->setPlaceholderText(QStringLiteral("dd.mm.gggg."));
    m_perMinute = field(QStringLiteral("Poziva u minuti"), QStringLiteral("apiPerMinute"));
    m_maxRows = field(QStringLiteral("Najviše redova"), QStringLiteral("apiMaxRows"));
    for (QLineEdit* digits : {m_perMinute, m_maxRows})
        digits->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), digits));
    body->addWidget(fields->parentWidget());
    auto* limitsNote = new QLabel(QStringLiteral("Izabrane dozvole i limiti primenjuju se pri izdavanju ili zameni ključa."), loadedPage);
    limitsNote->setWordWrap(true);
    body->addWidget(limitsNote);
    m_error = new QLabel(loadedPage);
    m_error->setObjectName(QStringLiteral("apiKeyError"));
    m_error->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_error->setWordWrap(true);
    body->addWidget(m_error);
    m_notice = new QLabel(loadedPage);
    m_notice->setObjectName(QStringLiteral("apiKeyNotice"));
    m_notice->setWordWrap(true);
    m_notice->hide();
    body->addWidget(m_notice);
    ZuvFlowLayout* buttons = ZuvFlowLayout::inNewBox(loadedPage, 8);
    m_save = new QPushButton(zuvIcon(ZuvIcon::Save), QStringLiteral("Sačuvaj dozvole"), loadedPage);
    m_save->setObjectName(QStringLiteral("apiKeySave"));
    m_issue = new QPushButton(zuvIcon(ZuvIcon::Key), QString(), loadedPage);
    m_issue->setObjectName(QStringLiteral("apiKeyIssue"));
    m_revoke = new QPushButton(zuvIcon(ZuvIcon::KeyOff), QStringLiteral("Ukini ključ"), loadedPage);
    m_revoke->setObjectName(QStringLiteral("apiKeyRevoke"));
    auto* docs = new QPushButton(zuvIcon(ZuvIcon::OpenInNew), QStringLiteral("Swagger (API pozivi)"), loadedPage);
    docs->setObjectName(QStringLiteral("apiSwagger"));
    for (QPushButton* b : {m_save, m_issue, m_revoke, docs})
        buttons->addWidget(b);
    body->addWidget(buttons->parentWidget());
    // The indeterminate bar under the buttons while a call or the policy box's choices run.
    m_workingBar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, loadedPage);
    m_workingBar->setObjectName(QStringLiteral("apiKeyWorking"));
    body->addWidget(m_workingBar);
    body->addStretch(1);
    auto* scroll = new QScrollArea(m_views);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(loadedPage);
    m_views->addWidget(scroll);

    auto* failedPage = new QWidget(m_views);
    auto* failedColumn = new QVBoxLayout(failedPage);
    failedColumn->addStretch(1);
    m_failure = new QLabel(failedPage);
    m_failure->setObjectName(QStringLiteral("apiKeyFailure"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    failedColumn->addWidget(m_failure);
    auto* retry = new QPushButton(zuvIcon(ZuvIcon::Refresh), QStringLiteral("Pokušaj ponovo"), failedPage);
    retry->setObjectName(QStringLiteral("apiKeyRetry"));
    failedColumn->addWidget(retry, 0, Qt::AlignCenter);
    failedColumn->addStretch(1);
    m_views->addWidget(failedPage);

    const auto start = [this](auto make) {
        return [this, make] {
            QCoro::Task<> running = make(this);
            Q_UNUSED(running);
        };
    };
    connect(m_reload, &QPushButton::clicked, this, start([](FirmCustomerApiPanel* p) { return p->load(); }));
    connect(retry, &QPushButton::clicked, this, start([](FirmCustomerApiPanel* p) { return p->load(); }));
    connect(m_revealButton, &QPushButton::clicked, this, start([](FirmCustomerApiPanel* p) { return p->reveal(); }));
    connect(m_save, &QPushButton::clicked, this, start([](FirmCustomerApiPanel* p) { return p->issue(true); }));
    connect(m_issue, &QPushButton::clicked, this, start([](FirmCustomerApiPanel* p) { return p->issue(false); }));
    connect(m_revoke, &QPushButton::clicked, this, start([](FirmCustomerApiPanel* p) { return p->revoke(); }));
    connect(m_all, &QCheckBox::clicked, this, [this] {
        bool all = true;
        for (const auto& s : m_scopes)
            all = all && s.second->isChecked();
        for (const auto& s : m_scopes) {
            const QSignalBlocker quiet(s.second);
            s.second->setChecked(!all);
        }
        refresh();
    });
    connect(docs, &QPushButton::clicked, this, [this] {
        if (!QDesktopServices::openUrl(QUrl(m_client.documentation()))) {
            m_message = QStringLiteral("Dokumentacija nije otvorena: ") + m_client.documentation();
            refresh();
        }
    });
    refresh();
    QPointer<FirmCustomerApiPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            QCoro::Task<> loading = self->load();
            Q_UNUSED(loading);
        }
    });
}

bool FirmCustomerApiPanel::hasKey() const { return m_status.value(QStringLiteral("has_key")) == QJsonValue(true); }

bool FirmCustomerApiPanel::expired() const
{
    const std::optional<QDateTime> end = firmApiExpiry(m_status.value(QStringLiteral("expires_at")));
    return end && (!end->isValid() || *end <= QDateTime::currentDateTimeUtc());
}

QStringList FirmCustomerApiPanel::selectedScopes() const
{
    QStringList out;
    for (const auto& [scope, check] : m_scopes) {
        if (check->isChecked())
            out.append(scope);
    }
    if (m_sending)
        out.append(QStringLiteral("slanje-robnih-dokumenata"));
    return out;
}

void FirmCustomerApiPanel::placePolicyBox()
{
    delete m_policy;
    const QJsonValue stored = m_status.value(QStringLiteral("write_policy"));
    auto* box = new CustomerDocumentPolicyBox(m_client, m_firmId, m_sending,
                                              stored.isObject() ? std::optional<QJsonObject>(stored.toObject()) : std::nullopt, this);
    m_policy = box;
    m_policyLoading = false;
    m_policySlot->addWidget(box);
    connect(box, &CustomerDocumentPolicyBox::sendingChanged, this, [this](bool on) {
        m_sending = on;
        if (m_policy)
            m_policy->setSendingEnabled(on);
        refresh();
    });
    connect(box, &CustomerDocumentPolicyBox::loadingChanged, this, [this](bool on) {
        m_policyLoading = on;
        refresh();
    });
}

void FirmCustomerApiPanel::refresh()
{
    // A status load hides the controls and a call greys them: the keys would leave for good.
    const bool waiting = m_loading || m_working || m_policyLoading;
    if (waiting && !m_keys)
        m_keys = std::make_unique<ZuvFocusKeeper>(this);
    m_views->setCurrentIndex(!m_owner ? 0 : m_loading ? 1 : m_loaded ? 2 : 3);
    m_loadingIndicator->setRunning(m_owner && m_loading);
    // The key's own dialog stands over the panel meanwhile; the bar would only run behind it.
    m_workingBar->setRunning((m_working || m_policyLoading) && !m_keyOpen);
    m_failure->setText(m_message);
    m_error->setText(m_message);
    m_error->setVisible(!m_message.isEmpty());
    const bool key = hasKey();
    const bool enabled = m_status.value(QStringLiteral("enabled")) == QJsonValue(true);
    // A shield with its tick while the key works; a crossed-out key otherwise.
    const bool working = key && enabled && !expired();
    m_statusIcon->setPixmap(zuvIcon(working ? ZuvIcon::VerifiedUser : ZuvIcon::KeyOff, working ? QColor(0xFF2E7D32) : QColor())
                                .pixmap(QSize(22, 22)));
    m_statusIcon->setProperty("working", working);
    m_title->setText(key ? (expired() ? QStringLiteral("API ključ je istekao")
                                      : enabled ? QStringLiteral("API ključ je uključen") : QStringLiteral("API pristup je isključen"))
                         : QStringLiteral("API ključ nije izdat"));
    m_dates->setText(QStringLiteral("Izdat: ") + firmApiDateText(m_status.value(QStringLiteral("created_at")))
                     + QStringLiteral("   •   Važi do: ") + firmApiDateText(m_status.value(QStringLiteral("expires_at"))));
    const bool recoverable = m_status.value(QStringLiteral("recoverable")) == QJsonValue(true);
    // Nothing that starts or feeds a call while one runs or the policy box reads its choices.
    const bool busy = m_working || m_policyLoading;
    m_reload->setEnabled(!busy);
    m_revealButton->setVisible(key);
    m_revealButton->setEnabled(!busy && recoverable);
    m_revealNote->setVisible(key && !recoverable);
    int ticked = 0;
    for (const auto& s : m_scopes) {
        ticked += s.second->isChecked() ? 1 : 0;
        s.second->setEnabled(!busy);
    }
    m_all->setCheckState(ticked == 0 ? Qt::Unchecked : ticked == m_scopes.size() ? Qt::Checked : Qt::PartiallyChecked);
    m_all->setEnabled(!busy);
    for (QLineEdit* f : {m_validUntil, m_perMinute, m_maxRows})
        f->setEnabled(!busy);
    m_save->setVisible(key);
    m_save->setEnabled(!busy);
    m_issue->setText(key ? QStringLiteral("Zameni ključ") : QStringLiteral("Izdaj ključ"));
    m_issue->setEnabled(!busy);
    m_revoke->setEnabled(!busy && key);
    if (m_policy)
        m_policy->setHostBusy(m_working);
    // The host stays open while a call runs, the box reads its choices or the key is shown.
    const bool hostBusy = busy || m_keyOpen;
    if (hostBusy != m_hostBusy) {
        m_hostBusy = hostBusy;
        emit busyChanged(hostBusy);
    }
    if (!waiting && m_keys)
        std::exchange(m_keys, nullptr)->restore();
}

void FirmCustomerApiPanel::setWorking(bool on)
{
    m_working = on;
    refresh();
}

QCoro::Task<> FirmCustomerApiPanel::load()
{
    QPointer<FirmCustomerApiPanel> self(this);
    m_loading = true;
    refresh();
    if (!m_owner) {
        m_loading = false;
        refresh();
        co_return;
    }
    try {
        QFuture<QJsonObject> reading = m_client.status(m_firmId);
        const QJsonObject status = co_await reading;
        if (!self)
            co_return;
        m_status = status;
        m_message.clear();
        m_loaded = true;
        const QJsonValue rpm = status.value(QStringLiteral("requests_per_minute"));
        const QJsonValue rows = status.value(QStringLiteral("max_rows"));
        m_perMinute->setText(rpm.isDouble() ? QString::number(rpm.toInteger()) : QStringLiteral("30"));
        m_maxRows->setText(rows.isDouble() ? QString::number(rows.toInteger()) : QStringLiteral("10000"));
        const QJsonValue expires = status.value(QStringLiteral("expires_at"));
        m_validUntil->setText(expires.isNull() || expires.isUndefined() ? QString() : firmApiDateText(expires));
        QStringList scopes;
        for (const QJsonValue& v : status.value(QStringLiteral("scopes")).toArray())
            scopes.append(v.toString());
        if (!hasKey() && scopes.isEmpty())
            scopes.append(QStringLiteral("lager-lista"));
        m_otherScopes.clear();
        m_sending = scopes.contains(QStringLiteral("slanje-robnih-dokumenata"));
        for (const QString& s : scopes) {
            if (s != u"slanje-robnih-dokumenata" && std::none_of(m_scopes.begin(), m_scopes.end(), [&](const auto& p) { return p.first == s; }))
                m_otherScopes.append(s);
        }
        placePolicyBox();
        for (const auto& [scope, check] : m_scopes) {
            const QSignalBlocker quiet(check);
            check->setChecked(scopes.contains(scope));
        }
    } catch (...) {
        if (!self)
            co_return;
        m_loaded = false;
        m_message = failureText(std::current_exception());
    }
    m_loading = false;
    refresh();
}

QCoro::Task<bool> FirmCustomerApiPanel::confirm(QString title, QString text)
{
    ZuvDialogOptions options;
    options.constrainToParent = false;
    ZuvDialogSurface* question = showZuvDialog(this, [=](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("apiKeyQuestion"));
        dialog->setTitle(title);
        dialog->setText(text);
        dialog->setScrollable(false);
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Odustani"), false);
        dialog->addCloseAction(QStringLiteral("Potvrdi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    }, options);
    QCoro::Task<QVariant> answering = zuvDialogResult(question);
    const QVariant answer = co_await answering;
    co_return answer.toBool();
}

QCoro::Task<> FirmCustomerApiPanel::issue(bool saveOnly)
{
    if ((saveOnly && !hasKey()) || !m_loaded || m_loading || m_working || m_policyLoading)
        co_return;
    QPointer<FirmCustomerApiPanel> self(this);
    bool okMinute = false;
    bool okRows = false;
    const int perMinute = m_perMinute->text().toInt(&okMinute);
    const int maxRows = m_maxRows->text().toInt(&okRows);
    QJsonValue expiresAt = QJsonValue::Null;
    if (!m_validUntil->text().trimmed().isEmpty()) {
        const std::optional<QString> end = firmApiExpiryFromText(m_validUntil->text(), QDateTime::currentDateTimeUtc());
        if (!end) {
            m_message = QStringLiteral("Unesite budući datum isteka u obliku dd.mm.gggg.");
            refresh();
            co_return;
        }
        expiresAt = *end;
    }
    const QStringList scopes = selectedScopes();
    if ((scopes.isEmpty() && m_otherScopes.isEmpty()) || !okMinute || perMinute < 1 || perMinute > 120 || !okRows || maxRows < 1
        || maxRows > 50000) {
        m_message = QStringLiteral("Izaberite bar jednu API funkciju. Limit poziva je 1–120, a redova 1–50000.");
        refresh();
        co_return;
    }
    const bool sending = scopes.contains(QStringLiteral("slanje-robnih-dokumenata"));
    if (sending && !policyComplete(m_policy ? m_policy->value() : QJsonObject())) {
        m_message = QStringLiteral("Učitajte izbore i označite bar jedan magacin, oznaku dokumenta i vrstu naloga.");
        refresh();
        co_return;
    }
    if (hasKey() && !saveOnly) {
        QCoro::Task<bool> asking = confirm(QStringLiteral("Zameni API ključ"),
                                           QStringLiteral("Prethodni ključ firme ") + m_firmId
                                               + QStringLiteral(" prestaje da važi. Novi ključ će koristiti izabrane dozvole i limite."));
        const bool yes = co_await asking;
        if (!self || !yes)
            co_return;
    }
    setWorking(true);
    QJsonObject permissions{{"scopes", QJsonArray::fromStringList(scopes)},
                            {"expires_at", expiresAt},
                            {"requests_per_minute", perMinute},
                            {"max_rows", maxRows}};
    if (sending)
        permissions.insert(QStringLiteral("write_policy"), m_policy->value().value(QStringLiteral("policy")));
    QString key;
    bool recoverable = false;
    try {
        if (saveOnly) {
            QFuture<QJsonObject> saving = m_client.savePermissions(m_firmId, permissions);
            co_await saving;
            saving.waitForFinished();
        } else {
            QFuture<QJsonObject> issuing = m_client.issue(m_firmId, permissions);
            const QJsonObject reply = co_await issuing;
            key = reply.value(QStringLiteral("key")).toString();
            recoverable = reply.value(QStringLiteral("recoverable")) == QJsonValue(true);
            if (key.isEmpty())
                throw FirmCustomerApiError(QStringLiteral("Ključ nije primljen. Osvežite status pre novog pokušaja."), false);
        }
    } catch (...) {
        if (!self)
            co_return;
        m_loaded = false;
        m_message = failureText(std::current_exception()) + u' '
            + (saveOnly ? QStringLiteral("Osvežite status pre novog čuvanja.") : QStringLiteral("Osvežite status pre novog izdavanja."));
        setWorking(false);
        co_return;
    }
    if (!self)
        co_return;
    emit keyChanged();
    QCoro::Task<> reloading = load();
    co_await reloading;
    if (!self)
        co_return;
    if (!saveOnly) {
        QCoro::Task<> showing = showKey(key, recoverable);
        co_await showing;
        if (!self)
            co_return;
    } else if (m_loaded) {
        // A notice in the text's own colour for 4 s; the error line stays for failures.
        m_notice->setText(QStringLiteral("Dozvole su sačuvane. API ključ nije promenjen."));
        m_notice->show();
        QTimer::singleShot(4000, m_notice, [notice = m_notice] { notice->hide(); });
    }
    setWorking(false);
}

QCoro::Task<> FirmCustomerApiPanel::reveal()
{
    if (m_working || m_policyLoading)
        co_return;
    QPointer<FirmCustomerApiPanel> self(this);
    setWorking(true);
    QString key;
    try {
        QFuture<QJsonObject> revealing = m_client.reveal(m_firmId);
        const QJsonObject reply = co_await revealing;
        key = reply.value(QStringLiteral("key")).toString();
        if (key.isEmpty())
            throw FirmCustomerApiError(QStringLiteral("Ključ nije primljen."), false);
    } catch (...) {
        if (!self)
            co_return;
        m_message = failureText(std::current_exception());
        setWorking(false);
        co_return;
    }
    if (!self)
        co_return;
    QCoro::Task<> showing = showKey(key, true);
    co_await showing;
    if (self)
        setWorking(false);
}

QCoro::Task<> FirmCustomerApiPanel::revoke()
{
    QPointer<FirmCustomerApiPanel> self(this);
    QCoro::Task<bool> asking = confirm(QStringLiteral("Ukini API ključ"),
                                       QStringLiteral("Isključiti API pristup za firmu ") + m_firmId
                                           + QStringLiteral("? Aplikacije sa ovim ključem više neće moći da preuzimaju podatke."));
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    setWorking(true);
    try {
        QFuture<QJsonObject> revoking = m_client.revoke(m_firmId);
        co_await revoking;
        revoking.waitForFinished();
    } catch (...) {
        if (!self)
            co_return;
        m_message = failureText(std::current_exception());
        setWorking(false);
        co_return;
    }
    if (!self)
        co_return;
    emit keyChanged();
    QCoro::Task<> reloading = load();
    co_await reloading;
    if (self)
        setWorking(false);
}

// The key is held only while its dialog is open; it reaches the clipboard only by "Kopiraj".
QCoro::Task<> FirmCustomerApiPanel::showKey(QString key, bool recoverable)
{
    QPointer<FirmCustomerApiPanel> self(this);
    m_keyOpen = true;
    refresh();
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    ZuvDialogSurface* surface = showZuvDialog(this, [key, recoverable](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("apiKeyDialog"));
        dialog->setTitle(QStringLiteral("API ključ firme"));
        auto* content = new QWidget;
        content->setMinimumWidth(560);
        auto* c = new QVBoxLayout(content);
        auto* note = new QLabel(recoverable ? QStringLiteral("Ključ je šifrovano sačuvan. Supervizor vlasnika firme može ga ponovo prikazati i kopirati.")
                                            : QStringLiteral("Sačuvajte ključ sada. Ova verzija servera ne omogućava ponovni prikaz."),
                                content);
        note->setWordWrap(true);
        c->addWidget(note);
        auto* shown = new QLabel(key, content);
        shown->setObjectName(QStringLiteral("apiKeyText"));
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        c->addWidget(shown);
        auto* copied = new QLabel(content);
        c->addWidget(copied);
        dialog->setContent(content);
        dialog->setKeyboardActions(true);
        QPushButton* copy = dialog->addAction(QStringLiteral("Kopiraj"));
        copy->setIcon(zuvIcon(ZuvIcon::Copy));
        QObject::connect(copy, &QPushButton::clicked, copied, [key, copied] {
            QApplication::clipboard()->setText(key);
            copied->setText(QStringLiteral("Ključ je kopiran."));
            QTimer::singleShot(4000, copied, [copied] { copied->clear(); });
        });
        dialog->addCloseAction(QStringLiteral("Zatvori"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    }, options);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await closed;
    if (!self)
        co_return;
    m_keyOpen = false;
    refresh();
}

QCoro::Task<bool> showFirmCustomerApiDialog(QWidget* context, QString serverUrl, QString token, QString firmId, bool owner)
{
    auto changed = std::make_shared<bool>(false);
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    ZuvDialogSurface* surface = showZuvDialog(context, [=](ZuvDialogSurface* s) {
        // Made on its surface, so that it is measured with a dialog's margins, not a window's.
        auto* frame = new QFrame(s);
        frame->setObjectName(QStringLiteral("firmCustomerApiDialog"));
        frame->setProperty("zuvDialogCard", true);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(frame);
        auto* title = new QLabel(QStringLiteral("API - za druge aplikacije — firma ") + firmId, frame);
        title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        column->addWidget(title);
        auto* panel = new FirmCustomerApiPanel(FirmCustomerApiClient(serverUrl, token), firmId, owner, frame);
        column->addWidget(panel, 1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* close = new QPushButton(QStringLiteral("Zatvori"), frame);
        close->setObjectName(QStringLiteral("firmCustomerApiClose"));
        row->addWidget(close);
        column->addLayout(row);
        zuvFitDialogColumn(frame, QSizeF(720, 600));
        QObject::connect(panel, &FirmCustomerApiPanel::busyChanged, close, [close](bool busy) { close->setEnabled(!busy); });
        QObject::connect(panel, &FirmCustomerApiPanel::keyChanged, frame, [changed] { *changed = true; });
        QObject::connect(close, &QPushButton::clicked, frame, [s, changed] { s->finish(*changed); });
        return frame;
    }, options);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await closed;
    co_return *changed;
}

} // namespace zuv::admin

#pragma once

// The supervisor's side of a firm's customer API key: `FirmCustomerApiClient` calls the key routes
// "/admin/firme/<id>/korisnicki-api*" with the supervisor's token, and `FirmCustomerApiPanel`
// ("API - za druge aplikacije") shows the key's state and lets the firm's owner issue, replace,
// show, copy and revoke it and set its report scopes, limits and validity.

#include <QDateTime>
#include <QFrame>
#include <QFuture>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "ui/widgets/zuv_focus_keeper.h"

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::admin {

class CustomerDocumentPolicyBox;

// A failed key call: `connection` for a dropped connection or a time-out, else the server's words.
struct FirmCustomerApiError : std::runtime_error
{
    FirmCustomerApiError(const QString& message, bool connection)
        : std::runtime_error(message.toStdString())
        , text(message)
        , connection(connection)
    {}
    QString text;
    bool connection;
};

class FirmCustomerApiClient
{
public:
    FirmCustomerApiClient(QString baseUrl, QString authorization);

    // base URL without trailing "/" + "/admin/firme/" + the firm id as one path segment + "/korisnicki-api" + suffix.
    QString uri(const QString& firmId, const QString& suffix = {}) const;
    QString documentation() const;
    // "Bearer " + the token unless it already begins with "bearer ".
    QString authorizationHeader() const;

    QFuture<QJsonObject> status(const QString& firmId) const;
    QFuture<QJsonObject> issue(const QString& firmId, const QJsonObject& permissions) const;
    QFuture<QJsonObject> savePermissions(const QString& firmId, const QJsonObject& permissions) const;
    QFuture<QJsonObject> reveal(const QString& firmId) const;
    // What the firm's database offers a key that sends goods documents ("/slanje-opcije").
    QFuture<QJsonObject> documentOptions(const QString& firmId) const;
    // Revoked also when the server answers 204 with no body.
    QFuture<QJsonObject> revoke(const QString& firmId) const;

private:
    QFuture<QJsonObject> send(const QByteArray& method, const QString& firmId, const QString& suffix,
                              const std::optional<QJsonObject>& body = std::nullopt) const;

    QString m_base;
    QString m_authorization;
};

// The key's last day as the form writes it (dd.mm.yyyy, with or without the closing dot): 23:59:59.000
// UTC of that day; none for a text that is no date or a day already over at `now`.
std::optional<QString> firmApiExpiryFromText(const QString& text, const QDateTime& now);
// The status's `expires_at` as the key's end: a text with a zone is that instant, one without is
// the same wall-clock time in UTC; none when absent or null. An unreadable text gives an invalid time.
std::optional<QDateTime> firmApiExpiry(const QJsonValue& expiresAt);
// dd.MM.yyyy of an ISO date-time as written, "—" for none or an unreadable text.
QString firmApiDateText(const QJsonValue& value);

class FirmCustomerApiPanel : public QFrame
{
    Q_OBJECT
public:
    FirmCustomerApiPanel(FirmCustomerApiClient client, QString firmId, bool owner, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> issue(bool saveOnly);
    QCoro::Task<> reveal();
    QCoro::Task<> revoke();

    bool loading() const { return m_loading; }
    bool working() const { return m_working; }
    bool loaded() const { return m_loaded; }
    QString message() const { return m_message; }
    QJsonObject status() const { return m_status; }

signals:
    void busyChanged(bool busy);
    void keyChanged();

private:
    bool hasKey() const;
    bool expired() const;
    void refresh();
    void setWorking(bool on);
    QCoro::Task<bool> confirm(QString title, QString text);
    QCoro::Task<> showKey(QString key, bool recoverable);
    QStringList selectedScopes() const;
    // A new policy box from the key's stored `write_policy`, after each status read.
    void placePolicyBox();

    FirmCustomerApiClient m_client;
    QString m_firmId;
    bool m_owner = false;
    QJsonObject m_status;
    bool m_loaded = false;
    bool m_loading = true;
    bool m_working = false;
    bool m_keyOpen = false;
    bool m_hostBusy = false; // what the host was last told
    // Where the keys were when the panel started waiting; they go back there when it ends.
    std::unique_ptr<ZuvFocusKeeper> m_keys;
    QString m_message;

    QStackedWidget* m_views = nullptr;
    ZuvBusyIndicator* m_loadingIndicator = nullptr;
    ZuvBusyIndicator* m_workingBar = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_reload = nullptr;
    QLabel* m_dates = nullptr;
    QPushButton* m_revealButton = nullptr;
    QLabel* m_revealNote = nullptr;
    QCheckBox* m_all = nullptr;
    QList<QPair<QString, QCheckBox*>> m_scopes;
    QLineEdit* m_validUntil = nullptr;
    QLineEdit* m_perMinute = nullptr;
    QLineEdit* m_maxRows = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_notice = nullptr; // the transient notice of a save that changed no key
    QPushButton* m_save = nullptr;
    QPushButton* m_issue = nullptr;
    QPushButton* m_revoke = nullptr;
    QStringList m_otherScopes; // received names this panel does not offer: kept, never sent
    QVBoxLayout* m_policySlot = nullptr;
    QPointer<CustomerDocumentPolicyBox> m_policy;
    bool m_sending = false; // the scope "slanje-robnih-dokumenata", which the policy box switches
    bool m_policyLoading = false;
};

// "API - za druge aplikacije" of one firm of the console, over the panel; it cannot be closed while
// the panel is busy. True when the firm's key changed.
QCoro::Task<bool> showFirmCustomerApiDialog(QWidget* context, QString serverUrl, QString token, QString firmId, bool owner);

} // namespace zuv::admin

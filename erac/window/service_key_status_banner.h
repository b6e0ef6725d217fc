#pragma once

#include "app/desktop/zuv_module_registry.h"
#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QTimer>

namespace zuv {

// A red strip with the work server's warning that the firm's state service API key (service
// "ERAC" or "ZEVA") belongs to another company. It asks at once and then every 30 s; whatever
// else happens (no confirmation, another code, a failed request) it shows nothing and takes no
// space, and a failed check leaves what is shown as it was.
class ServiceKeyStatusBanner : public QLabel
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 30000;
    static constexpr int kTimeoutMs = 20000;

    ServiceKeyStatusBanner(AppSession session, QString service, QWidget* parent = nullptr);
    ~ServiceKeyStatusBanner() override;

    // The host's session or service changed: what was shown goes at once, a reply to an earlier
    // check is dropped, and the new one is asked now. The same session and service change nothing.
    void reconfigure(AppSession session, QString service);

    // One check now, unless one is under way.
    QCoro::Task<void> refresh();
    bool loading() const { return m_loading; }
    int checks() const { return m_checks; }

private:
    void showMessage(const QString& message);

    AppSession m_session;
    QString m_service;
    QTimer m_timer;
    bool m_loading = false;
    quint64 m_generation = 0;
    int m_checks = 0;
};

// The strip as pages of other modules (the e-dispatch tabs) place it: the shell gives it to every
// window (ZuvModuleServices).
ZuvModuleRegistry::ServiceKeyBannerBuilder serviceKeyStatusBannerBuilder();

} // namespace zuv

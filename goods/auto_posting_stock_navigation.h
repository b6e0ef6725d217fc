#pragma once

#include "app/session/app_session.h"

#include <QObject>
#include <QVariantMap>

#include <memory>

namespace zuv {

// One request to show a goods document just written elsewhere (auto posting, batch posting and
// its undo): the writer's session scope and the document.
struct AutoPostingStockRequest
{
    QString scope;
    // "vnal", "nalog", "vrsta", "sifoj", "broj"; "refresh_only" true to reload the order only.
    QVariantMap target;
    bool matches(const AppSession& session) const;
};

// The process-wide announcement of stock-navigation requests. Publications and notifications run
// on the screens' thread; every publication is a new request, so a repeated one notifies again.
class AutoPostingStockNavigation : public QObject
{
    Q_OBJECT
public:
    static AutoPostingStockNavigation& instance();
    // Publishes a request with the session's scope and a copy of the target. Never fails.
    static void open(const AppSession& session, const QVariantMap& target);
    // The session-context key: bearer token, work-server URL, firm id and business year, joined by "|".
    static QString scope(const AppSession& session);

    std::shared_ptr<const AutoPostingStockRequest> current() const { return m_current; }

signals:
    void changes();

private:
    std::shared_ptr<const AutoPostingStockRequest> m_current;
};

} // namespace zuv

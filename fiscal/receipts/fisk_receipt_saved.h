#pragma once

// The notice that a received receipt was saved or deleted somewhere in the process: the receipts
// page and the auto-posting window reload when it is about their own firm, server, year and login.

#include "app/session/app_session.h"

#include <QObject>

#include <memory>

namespace zuv {

struct FiskReceiptSaved
{
    AppSession session; // the session of the repository that made the change
    QString firmId;     // the firm whose receipts changed
    QString serverUrl;  // that firm's work server

    // Same token, firm, work server and business year, compared exactly.
    bool matches(const AppSession& other) const;

    // Sets a new notice (every change is a new object, so that listeners hear each one).
    static void announce(const AppSession& session, const QString& firmId, const QString& serverUrl);
};

class FiskReceiptSavedNotifier : public QObject
{
    Q_OBJECT
public:
    static FiskReceiptSavedNotifier& changes();
    std::shared_ptr<const FiskReceiptSaved> latest() const { return m_latest; }

signals:
    void changed(std::shared_ptr<const FiskReceiptSaved> notice);

private:
    friend struct FiskReceiptSaved;
    std::shared_ptr<const FiskReceiptSaved> m_latest;
};

} // namespace zuv

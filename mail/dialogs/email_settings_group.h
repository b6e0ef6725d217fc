#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QPushButton;

namespace zuv::mail {

// The settings menu's "EMail": "Slanje — SMTP" (the operator's own account; for the supervisor the
// user's account and every operator's) and, where a supervisor allowed the intake, "Prijem —
// očitavanje (IMAP)".
QCoro::Task<void> showEmailSettingsGroup(QWidget* context, ZuvDesktopSession session);

class EmailSettingsGroup : public QWidget
{
    Q_OBJECT
public:
    explicit EmailSettingsGroup(ZuvDesktopSession session);

    bool isAsking() const { return m_asking; }
    QPushButton* sendingEntry() const { return m_sending; }
    QPushButton* receivingEntry() const { return m_receiving; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> askAccess();

    ZuvDesktopSession m_session;
    bool m_asking = true;
    QPushButton* m_sending = nullptr;
    QPushButton* m_receiving = nullptr;
};

} // namespace zuv::mail

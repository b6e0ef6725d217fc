#pragma once

#include "mail/email_reading_access.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QToolButton;

namespace zuv::mail {

// The supervisor's switch of one operator's e-mail intake: loaded when first shown, saved at
// once on a change. A refresh button until the state is known; a failed save keeps the old value
// and tells why in the tooltip and a short notice.
class EmailReadingGrant : public QWidget
{
    Q_OBJECT
public:
    EmailReadingGrant(EmailReadingAccess access, QString operId, QWidget* parent = nullptr);

    std::optional<bool> enabled() const { return m_enabled; }
    bool busy() const { return m_busy; }
    QString errorText() const { return m_error; }
    QCheckBox* box() const { return m_box; }
    QToolButton* refreshButton() const { return m_refresh; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> save(bool value);
    void refresh();
    void notify(const QString& text);

    EmailReadingAccess m_access;
    QString m_operId;
    std::optional<bool> m_enabled;
    bool m_busy = true;
    bool m_started = false;
    QString m_error;
    QCheckBox* m_box = nullptr;
    QToolButton* m_refresh = nullptr;
};

} // namespace zuv::mail

#pragma once

#include "app/session/login_connection_error.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace zuv {

class LoginConnectionErrorPanel : public QWidget
{
    Q_OBJECT
public:
    explicit LoginConnectionErrorPanel(QWidget* parent = nullptr);
    // A different error closes the details again.
    void setError(const LoginConnectionError& error);
    // A new failure of the same kind: its details start closed too.
    void closeDetails();
    bool detailsOpen() const;

private:
    QLabel* m_guidance;
    QLabel* m_explanation;
    QPushButton* m_toggle;
    QLabel* m_details;
    QString m_shownDetails;
};

} // namespace zuv

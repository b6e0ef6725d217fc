#pragma once

#include "app/session/login_connection_error.h"

#include <QString>

#include <optional>

class QBoxLayout;
class QLabel;
class QWidget;

namespace zuv {

class LoginConnectionErrorPanel;

// The lines over a login form: the message, the error, and the panel of a server out of reach,
// which is made when the first such failure shows.
class LoginMessagePanels
{
public:
    // Adds the message and the error lines to `layout`, the layout of `form`.
    LoginMessagePanels(QWidget* form, QBoxLayout* layout);

    void show(const QString& message, const QString& error, const std::optional<LoginConnectionError>& connectionError);
    // Every failure is a new error: its details start closed even when they read the same.
    void closeDetails();

private:
    QLabel* m_message = nullptr;
    QLabel* m_error = nullptr;
    LoginConnectionErrorPanel* m_connection = nullptr;
    QBoxLayout* m_layout = nullptr;
};

} // namespace zuv

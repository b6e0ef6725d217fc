/*
 * Keeps a form's message and error lines up to date and puts a panel for connection failures
 * beside them. The two labels are built at once and belong to the form. show() rewrites the whole
 * display at each call, and at most one of the error label and the connection panel is left
 * visible.
 */
#include "app/login/login_message_panels.h"

#include "app/login/login_connection_error_panel.h"

#include <QBoxLayout>
#include <QLabel>

namespace zuv {

LoginMessagePanels::LoginMessagePanels(QWidget* form, QBoxLayout* layout)
    : m_layout(layout)
{
    m_message = new QLabel(form);
    m_message->setObjectName(QStringLiteral("loginMessage"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #1b5e20; font-weight: bold; border: 1px solid #2e7d32; border-radius: 4px; padding: 6px;"));
    m_error = new QLabel(form);
    m_error->setObjectName(QStringLiteral("loginError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold; border: 1px solid #c62828; border-radius: 4px; padding: 6px;"));
    layout->addWidget(m_message);
    layout->addWidget(m_error);
}

void LoginMessagePanels::show(const QString& message, const QString& error, const std::optional<LoginConnectionError>& connectionError)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    m_error->setText(error);
    m_error->setVisible(!connectionError && !error.isEmpty());
    // The panel is made once and kept; later calls only fill, show or hide it. It goes in right
    // after the error label, so it takes that line's place.
    if (connectionError && !m_connection) {
        m_connection = new LoginConnectionErrorPanel(m_error->parentWidget());
        m_layout->insertWidget(m_layout->indexOf(m_error) + 1, m_connection);
    }
    if (!m_connection)
        return;
    if (connectionError)
        m_connection->setError(*connectionError);
    m_connection->setVisible(connectionError.has_value());
}

void LoginMessagePanels::closeDetails()
{
    if (m_connection)
        m_connection->closeDetails();
}

} // namespace zuv

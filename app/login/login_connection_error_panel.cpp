/*
 * Builds the red box shown when the server cannot be reached, with a button that unfolds the
 * error's details. setError folds them again when their text differs from the last one shown, so
 * the same error set twice leaves them as the user had them. The button's text is changed together
 * with the details, so that it names what the next press does.
 */
#include "app/login/login_connection_error_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

LoginConnectionErrorPanel::LoginConnectionErrorPanel(QWidget* parent)
    : QWidget(parent)
    , m_guidance(new QLabel(this))
    , m_explanation(new QLabel(this))
    , m_toggle(new QPushButton(QStringLiteral("Detalji"), this))
    , m_details(new QLabel(this))
{
    setObjectName(QStringLiteral("loginConnectionErrorPanel"));
    // A QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#loginConnectionErrorPanel { background: #fdecea; border: 1px solid #c62828; border-radius: 4px; }"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Server nije dostupan."), this);
    title->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    m_guidance->setWordWrap(true);
    m_explanation->setWordWrap(true);
    m_toggle->setFlat(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->setWordWrap(true);
    m_details->hide();
    layout->addWidget(title);
    layout->addWidget(m_guidance);
    layout->addWidget(m_explanation);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    layout->addWidget(m_details);
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        m_details->setVisible(!m_details->isVisible());
        m_toggle->setText(m_details->isVisible() ? QStringLiteral("Sakrij detalje") : QStringLiteral("Detalji"));
    });
}

void LoginConnectionErrorPanel::closeDetails()
{
    m_details->hide();
    m_toggle->setText(QStringLiteral("Detalji"));
}

void LoginConnectionErrorPanel::setError(const LoginConnectionError& error)
{
    const QString details = error.details();
    if (details != m_shownDetails)
        closeDetails();
    m_shownDetails = details;
    m_guidance->setText(error.guidance());
    m_explanation->setText(error.explanation());
    m_details->setText(details);
}

// Asks for hidden, not visible: a child of a panel not yet shown is never visible, even when its
// details are open.
bool LoginConnectionErrorPanel::detailsOpen() const { return !m_details->isHidden(); }

} // namespace zuv

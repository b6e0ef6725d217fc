#include "app/login/firm_return_page.h"

#include "app/login/login_requests.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_design_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

FirmReturnPage::FirmReturnPage(QWidget* parent)
    : QWidget(parent)
{
    // The column stays in the middle of whatever width the login form area gives the page.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("firmReturnColumn"));
    column->setMaximumWidth(430);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addStretch();
    row->addWidget(column, 1);
    row->addStretch();
    auto* layout = new QVBoxLayout(column);
    QLabel* heading = login::heading(QStringLiteral("Izbor firme"), this);
    heading->setObjectName(QStringLiteral("firmReturnHeading"));
    heading->setAlignment(Qt::AlignCenter);
    // 24 where the program's text is 14.
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(zuvDesignFont(24).pointSizeF());
    heading->setFont(headingFont);
    layout->addWidget(heading);
    // Turns while the firms are loaded, so the wait reads as one.
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("firmReturnProgress"));
    layout->addWidget(m_progress);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("firmReturnText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_text);
    m_retry = new QPushButton(QStringLiteral("Pokušaj ponovo"), this);
    m_retry->setObjectName(QStringLiteral("firmReturnRetry"));
    zuvStyleButton(m_retry, ZuvActionLook::Filled);
    connect(m_retry, &QPushButton::clicked, this, &FirmReturnPage::retryRequested);
    layout->addWidget(m_retry);
    m_logout = new QPushButton(QStringLiteral("Odjava"), this);
    m_logout->setObjectName(QStringLiteral("firmReturnLogout"));
    zuvStyleButton(m_logout, ZuvActionLook::Text);
    connect(m_logout, &QPushButton::clicked, this, &FirmReturnPage::logoutRequested);
    layout->addWidget(m_logout);
    layout->addStretch();
}

bool FirmReturnPage::show(const QString& failure, bool loading)
{
    // Between the two (the choice is open over the page, or the chosen firm opens) the page is quiet.
    const bool failed = !loading && !failure.isEmpty();
    m_text->setText(loading ? QStringLiteral("Učitavanje firmi…") : failure);
    m_text->setStyleSheet(failed ? QStringLiteral("color: #c62828;") : QString());
    const bool offered = m_retry->isVisibleTo(this);
    m_progress->setRunning(loading);
    m_retry->setVisible(failed);
    m_logout->setVisible(failed);
    return failed && !offered;
}

QWidget* FirmReturnPage::focusField() const { return m_retry->isVisibleTo(this) ? m_retry : nullptr; }

} // namespace zuv

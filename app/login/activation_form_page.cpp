/*
 * Builds the activation form and turns a View into the state of its widgets. The page sends
 * nothing itself: buttons, Enter and Esc only emit signals, and the owner reads the trimmed fields
 * and calls show with the new state. The constructor builds the parts from top to bottom in one
 * layout, and the later methods rely on the widgets made there. The code field and its button open
 * only after a code was requested.
 */
#include "app/login/activation_form_page.h"

#include "app/login/login_message_panels.h"
#include "app/login/login_requests.h"
#include "app/session/app_session.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_icon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace zuv {

// The order of the calls is the order on the screen, so the message panels land between the header
// and the choice of server. setFields must follow buildFields, which creates the two line edits it
// fills.
ActivationFormPage::ActivationFormPage(const QString& pib, const QString& email, QWidget* parent)
    : QWidget(parent)
{
    setMaximumWidth(480);
    auto* layout = new QVBoxLayout(this);
    buildHeader(layout);
    m_panels = std::make_unique<LoginMessagePanels>(this, layout);
    buildTarget(layout);
    buildFields(layout);
    setFields(pib, email);
    layout->addStretch();
}

// Defined here and not in the header, because the unique_ptr can delete LoginMessagePanels only
// where that type is complete.
ActivationFormPage::~ActivationFormPage() = default;

void ActivationFormPage::buildHeader(QBoxLayout* layout)
{
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(login::heading(QStringLiteral("ZUV-WEB"), this));
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("enrolmentVersion"));
    m_version->setStyleSheet(QStringLiteral("color: grey;"));
    QFont small = m_version->font();
    // Relative to the inherited font, so the version follows the user's font size: 10 points
    // become 8.5.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_version->setFont(small);
    titleRow->addWidget(m_version, 0, Qt::AlignBottom);
    titleRow->addStretch();
    auto* titles = new QVBoxLayout;
    titles->addLayout(titleRow);
    auto* sub = new QLabel(QStringLiteral("Aktivacija aplikacije"), this);
    sub->setStyleSheet(QStringLiteral("color: grey;"));
    titles->addWidget(sub);
    auto* header = new QHBoxLayout;
    header->addLayout(titles, 1);
    header->addWidget(login::logo(QSize(118, 78), this));
    layout->addLayout(header);
    // The context limits Esc to the moments when the focus is in this page or one of its children,
    // so it does not fire for the rest of the window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ActivationFormPage::backRequested);
}

void ActivationFormPage::buildTarget(QBoxLayout* layout)
{
    layout->addWidget(new QLabel(QStringLiteral("Registracija na serveru"), this));
    m_target = new QComboBox(this);
    // The second argument is the value target() returns, independent of the shown label. The
    // automatic choice must stay first, since clearForNewEnrolment goes back to index 0.
    m_target->addItem(QStringLiteral("Automatski prema PIB-u"), QStringLiteral("auto"));
    m_target->addItem(QStringLiteral("ZUV WEB"), QStringLiteral("central"));
    m_target->addItem(QStringLiteral("Lokalni server korisnika"), QStringLiteral("local"));
    layout->addWidget(m_target);
    // Under the choice of server, the way back to the servers already saved on this device.
    m_backToSaved = new QPushButton(zuvIcon(ZuvIcon::Back), QStringLiteral("Vrati se na sačuvane servere"), this);
    m_backToSaved->setObjectName(QStringLiteral("backToSavedServers"));
    m_backToSaved->setFlat(true);
    connect(m_backToSaved, &QPushButton::clicked, this, &ActivationFormPage::backRequested);
    layout->addWidget(m_backToSaved, 0, Qt::AlignLeft);
    layout->addWidget(login::heading(QStringLiteral("ZUV-WEB"), this, 1.2));
    auto* url = new QLabel(centralServerUrl(), this);
    url->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(url);
}

void ActivationFormPage::buildFields(QBoxLayout* layout)
{
    layout->addWidget(new QLabel(QStringLiteral("PIB"), this));
    m_pibField = new QLineEdit(this);
    m_pibField->setObjectName(QStringLiteral("pib"));
    m_pibField->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(m_pibField);
    layout->addWidget(new QLabel(QStringLiteral("Email"), this));
    m_emailField = new QLineEdit(this);
    m_emailField->setObjectName(QStringLiteral("email"));
    m_emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    layout->addWidget(m_emailField);
    // Enter in a field sends as the field's button would.
    connect(m_pibField, &QLineEdit::returnPressed, m_emailField, qOverload<>(&QWidget::setFocus));
    // Enter does not pass through the button, so its enabled state is checked here; otherwise a
    // second request could start while one is running. The button is created further down, which
    // works because the member is read only when the key is pressed.
    connect(m_emailField, &QLineEdit::returnPressed, this, [this] {
        if (m_requestButton->isEnabled())
            emit codeRequested();
    });
    m_requestButton = new QPushButton(QStringLiteral("Pošalji zahtev za dobijanje koda"), this);
    m_requestButton->setObjectName(QStringLiteral("requestCode"));
    connect(m_requestButton, &QPushButton::clicked, this, &ActivationFormPage::codeRequested);
    layout->addWidget(m_requestButton);
    layout->addWidget(new QLabel(QStringLiteral("Kod iz email poruke"), this));
    m_codeField = new QLineEdit(this);
    m_codeField->setObjectName(QStringLiteral("code"));
    m_codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(m_codeField);
    connect(m_codeField, &QLineEdit::returnPressed, this, [this] {
        // The same check keeps Enter from confirming before a code was requested or while a step
        // runs.
        if (m_confirmButton->isEnabled())
            emit confirmRequested();
    });
    auto* hint = new QLabel(QStringLiteral("Kod važi 5 minuta."), this);
    hint->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(hint);
    m_confirmButton = new QPushButton(QStringLiteral("Potvrdi aktivaciju"), this);
    m_confirmButton->setObjectName(QStringLiteral("confirmCode"));
    connect(m_confirmButton, &QPushButton::clicked, this, &ActivationFormPage::confirmRequested);
    layout->addWidget(m_confirmButton);
}

// Sets the state from the View alone, so the caller passes the full state each time and not just
// what changed. The typed text and the chosen server are left as they are.
void ActivationFormPage::show(const View& view)
{
    m_version->setText(login::versionLine(view.version));
    m_panels->show(view.message, view.error, view.connectionError);
    // Locked from the request for the code on, so that the choice cannot change between asking for
    // the code and confirming it.
    m_target->setEnabled(!view.busy && !view.codeRequested);
    // While a step runs both buttons show the turning circle in place of their labels.
    ZuvButtonBusy::set(m_requestButton, false);
    ZuvButtonBusy::set(m_confirmButton, false);
    // The enabled states are set after the busy look is taken off and before it is put on again.
    // The request button stays enabled after a code was requested, so the user can ask for another
    // one.
    m_requestButton->setEnabled(!view.busy);
    m_codeField->setEnabled(view.codeRequested && !view.busy);
    m_confirmButton->setEnabled(view.codeRequested && !view.busy);
    ZuvButtonBusy::set(m_requestButton, view.busy, ZuvButtonBusy::Label::Hidden);
    ZuvButtonBusy::set(m_confirmButton, view.busy, ZuvButtonBusy::Label::Hidden);
    m_backToSaved->setVisible(view.savedServers);
    m_backToSaved->setEnabled(!view.busy);
}

void ActivationFormPage::closeDetails() { m_panels->closeDetails(); }

// The three getters trim, so spaces pasted along with a value do not reach the server; the fields
// themselves keep what was typed.
QString ActivationFormPage::pib() const { return m_pibField->text().trimmed(); }
QString ActivationFormPage::email() const { return m_emailField->text().trimmed(); }
QString ActivationFormPage::code() const { return m_codeField->text().trimmed(); }

void ActivationFormPage::setFields(const QString& pib, const QString& email)
{
    m_pibField->setText(pib);
    m_emailField->setText(email);
}

// Empties the code too, which setFields leaves alone: a code belongs to the enrolment it was
// mailed for.
void ActivationFormPage::clearForNewEnrolment()
{
    m_target->setCurrentIndex(0);
    m_pibField->clear();
    m_emailField->clear();
    m_codeField->clear();
}

void ActivationFormPage::clearCode() { m_codeField->clear(); }

QString ActivationFormPage::target() const { return m_target->currentData().toString(); }

// Call it after show, because the code field counts only when it is enabled. While a step runs, or
// before a code was requested, the choice is between the other two: an empty PIB gets the focus,
// otherwise the e-mail, even if that is already filled.
QWidget* ActivationFormPage::focusField(bool codeRequested) const
{
    if (codeRequested && m_codeField->isEnabled())
        return m_codeField;
    return pib().isEmpty() ? m_pibField : m_emailField;
}

} // namespace zuv

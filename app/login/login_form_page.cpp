/*
 * Builds the login form and relays what the user does on it as signals, leaving the login work to
 * whoever listens. The constructor creates the widgets from top to bottom, and the build order is
 * also the order on screen. After that, state flows in through show(), which redraws labels,
 * messages and buttons from one View, and input flows out through userName(), password() and
 * remembered(). show() leaves the typed name, the password and the checkbox's tick alone, so it
 * can be called repeatedly while the user types.
 */
#include "app/login/login_form_page.h"

#include "app/login/login_message_panels.h"
#include "app/login/login_requests.h"
#include "app/login/server_registration_panel.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

// The order of the build calls matters beyond layout: setText needs the field made by
// buildCredentials, and buildActions connects to m_password from that same step. A non-empty
// userName already emits userNameEdited here, before any outside code can have connected to the
// page.
LoginFormPage::LoginFormPage(bool remember, const QString& userName, QWidget* parent)
    : QWidget(parent)
{
    setMaximumWidth(430);
    auto* layout = new QVBoxLayout(this);
    buildHeader(layout);
    buildDeviceRecord(layout);
    m_panels = std::make_unique<LoginMessagePanels>(this, layout);
    buildCredentials(layout);
    m_userName->setText(userName);
    buildActions(layout, remember);
    // The stretch takes up spare height, so the rows stay packed at the top when the page is
    // taller than its content.
    layout->addStretch();
}

// Defined here, where LoginMessagePanels is a complete type, as deleting it through its unique_ptr
// requires.
LoginFormPage::~LoginFormPage() = default;

void LoginFormPage::buildHeader(QBoxLayout* layout)
{
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(login::heading(QStringLiteral("ZUV WEB"), this));
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("loginVersion"));
    titleRow->addWidget(m_version, 0, Qt::AlignBottom);
    titleRow->addStretch();
    titles->addLayout(titleRow);
    titles->addWidget(new QLabel(QStringLiteral("Prijava korisnika"), this));
    header->addLayout(titles);
    header->addWidget(login::logo(QSize(106, 70), this));
    layout->addLayout(header);
}

void LoginFormPage::buildDeviceRecord(QBoxLayout* layout)
{
    auto* config = new QFrame(this);
    config->setFrameShape(QFrame::StyledPanel);
    auto* configLayout = new QVBoxLayout(config);
    // The callbacks hold a QPointer, which turns null when the page is destroyed, so a late call
    // does nothing instead of emitting on a dead object.
    QPointer<LoginFormPage> self(this);
    m_registrationPanel = new ServerRegistrationPanel(
        [self](QString id) {
            if (self)
                emit self->registrationChosen(id);
        },
        [self] {
            if (self)
                emit self->registrationsManaged();
        },
        config);
    configLayout->addWidget(m_registrationPanel);
    // One line each: a long user or device name is cut with an ellipsis, never widens the card.
    m_configUser = new ZuvElidedLabel({}, config);
    m_configUser->setObjectName(QStringLiteral("configUser"));
    m_configPib = new ZuvElidedLabel({}, config);
    m_configPib->setObjectName(QStringLiteral("configPib"));
    m_configDevice = new ZuvElidedLabel({}, config);
    m_configDevice->setObjectName(QStringLiteral("configDevice"));
    for (QLabel* l : {m_configUser, m_configPib, m_configDevice})
        configLayout->addWidget(l);
    layout->addWidget(config);
}

void LoginFormPage::buildCredentials(QBoxLayout* layout)
{
    layout->addWidget(new QLabel(QStringLiteral("Korisničko ime"), this));
    m_userName = new QLineEdit(this);
    m_userName->setObjectName(QStringLiteral("userName"));
    m_userName->setAccessibleName(QStringLiteral("Korisničko ime"));
    layout->addWidget(m_userName);
    layout->addWidget(new QLabel(QStringLiteral("Lozinka"), this));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setAccessibleName(QStringLiteral("Lozinka"));
    m_password->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_password);
    // The eye at the field's end shows the typed password and hides it again.
    QAction* eye = m_password->addAction(zuvIcon(ZuvIcon::Visibility), QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("showPassword"));
    eye->setToolTip(QStringLiteral("Prikaži lozinku"));
    // The mode is read once, before it changes, and decides all three updates. On the first click
    // hidden is true: the text becomes readable, the icon turns to VisibilityOff and the tooltip
    // to "Sakrij lozinku". The next click reverses all three.
    connect(eye, &QAction::triggered, this, [this, eye] {
        const bool hidden = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(zuvIcon(hidden ? ZuvIcon::VisibilityOff : ZuvIcon::Visibility));
        eye->setToolTip(hidden ? QStringLiteral("Sakrij lozinku") : QStringLiteral("Prikaži lozinku"));
    });
    // Enter in the name moves on to the password instead of logging in. qOverload<> picks the
    // setFocus without arguments, since the name is overloaded.
    connect(m_userName, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    // textChanged also fires for changes made in code, so setSavedLogin() and clearUserName() lead
    // to userNameEdited too whenever the text really changes.
    connect(m_userName, &QLineEdit::textChanged, this, &LoginFormPage::userNameEdited);
}

void LoginFormPage::buildActions(QBoxLayout* layout, bool remember)
{
    m_forgot = new QPushButton(QStringLiteral("zaboravio sam lozinku"), this);
    m_forgot->setObjectName(QStringLiteral("forgotPassword"));
    m_forgot->setFlat(true);
    // A small link rather than a button: smaller type, in the palette's link colour.
    QFont small = m_forgot->font();
    // Scales the inherited size, so a 10 pt font gives 9 pt and the link follows the application's
    // font.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_forgot->setFont(small);
    m_forgot->setCursor(Qt::PointingHandCursor);
    QPalette linkColour = m_forgot->palette();
    // A button draws its text in the ButtonText role, so the link colour has to be copied into
    // that role to show.
    linkColour.setColor(QPalette::ButtonText, linkColour.color(QPalette::Link));
    m_forgot->setPalette(linkColour);
    connect(m_forgot, &QPushButton::clicked, this, &LoginFormPage::forgotPasswordRequested);
    layout->addWidget(m_forgot, 0, Qt::AlignRight);

    m_loginButton = new QPushButton(QStringLiteral("Prijava"), this);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setDefault(true);
    connect(m_loginButton, &QPushButton::clicked, this, &LoginFormPage::loginRequested);
    // Enter in the password logs in as the button would, while the button takes it.
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        // A disabled button emits no clicked, but the field still reports Enter, so the button's
        // state is checked by hand. This keeps Enter from starting a second login while show() has
        // the button disabled.
        if (m_loginButton->isEnabled())
            emit loginRequested();
    });
    layout->addWidget(m_loginButton);
    m_cancelButton = new QPushButton(QStringLiteral("Prekini prijavu"), this);
    connect(m_cancelButton, &QPushButton::clicked, this, &LoginFormPage::cancelRequested);
    layout->addWidget(m_cancelButton);

    auto* bottom = new QHBoxLayout;
    m_remember = new QCheckBox(QStringLiteral("Zapamti korisničko ime"), this);
    m_remember->setChecked(remember);
    bottom->addWidget(m_remember);
    bottom->addStretch();
    auto* exit = new QPushButton(QStringLiteral("Izlaz"), this);
    connect(exit, &QPushButton::clicked, this, &LoginFormPage::exitRequested);
    bottom->addWidget(exit);
    layout->addLayout(bottom);
}

// Redraws the page from view; it does not make the widget itself visible.
void LoginFormPage::show(const View& view)
{
    m_version->setText(login::versionLine(view.version));
    m_configUser->setText(QStringLiteral("Korisnik: ") + login::quoted(view.iniUserName));
    m_configPib->setText(QStringLiteral("PIB: ") + login::quoted(view.pib));
    m_configDevice->setText(QStringLiteral("Uređaj: ") + login::quoted(view.deviceName));
    m_panels->show(view.message, view.error, view.connectionError);
    // While busy the button shows the turning circle alone; its label comes back with the work's end.
    ZuvButtonBusy::set(m_loginButton, false);
    // The label is written between lifting the busy state and setting it again, so the circle
    // covers the current text and not one from an earlier call.
    m_loginButton->setText(view.retry ? QStringLiteral("Pokušaj ponovo") : QStringLiteral("Prijava"));
    // Login needs both conditions: with busy false and initialLoaded still false, the button stays
    // disabled but shows its label without the circle.
    m_loginButton->setEnabled(!view.busy && view.initialLoaded);
    ZuvButtonBusy::set(m_loginButton, view.busy, ZuvButtonBusy::Label::Hidden);
    // Follows attempting and not busy, so work that is not a login attempt can show the circle
    // without offering to cancel.
    m_cancelButton->setVisible(view.attempting);
    m_forgot->setVisible(view.forgotVisible);
    m_forgot->setEnabled(!view.busy);
    m_remember->setEnabled(!view.busy);
}

void LoginFormPage::closeDetails() { m_panels->closeDetails(); }

// Spaces around the name are dropped, so "  ana " gives "ana", while the password is returned
// exactly as typed because a space may belong to it.
QString LoginFormPage::userName() const { return m_userName->text().trimmed(); }
QString LoginFormPage::password() const { return m_password->text(); }
bool LoginFormPage::remembered() const { return m_remember->isChecked(); }

// Replaces whatever is in the name field, and an empty userName clears it. The password is left as
// it is.
void LoginFormPage::setSavedLogin(bool remember, const QString& userName)
{
    m_remember->setChecked(remember);
    m_userName->setText(userName);
}

void LoginFormPage::clearUserName() { m_userName->clear(); }
void LoginFormPage::clearPassword() { m_password->clear(); }

// Picks the first field that still needs input. The check uses the trimmed name, so a field
// holding just spaces counts as empty and gets the focus itself.
QWidget* LoginFormPage::focusField() const { return userName().isEmpty() ? m_userName : m_password; }

} // namespace zuv

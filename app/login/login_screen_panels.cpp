// The login screen's panels: the login form, the device activation form and the return to the firm choice.
#include "app/login/login_screen_parts.h"

namespace zuv {

using namespace std::chrono_literals;
using namespace login_parts;

// Both labels go to the current end of the layout, so the caller sets their place by when it
// calls. The login form calls this after the configuration frame and before the user name, the
// activation form after the way back and before the choice of server.
LoginScreen::Panels LoginScreen::buildPanels(QWidget* parent, QBoxLayout* layout)
{
    Panels p;
    p.message = new QLabel(parent);
    p.message->setObjectName(QStringLiteral("loginMessage"));
    p.message->setWordWrap(true);
    p.message->setStyleSheet(QStringLiteral("color: #1b5e20; font-weight: bold; border: 1px solid #2e7d32; border-radius: 4px; padding: 6px;"));
    p.error = new QLabel(parent);
    p.error->setObjectName(QStringLiteral("loginError"));
    p.error->setWordWrap(true);
    p.error->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold; border: 1px solid #c62828; border-radius: 4px; padding: 6px;"));
    layout->addWidget(p.message);
    layout->addWidget(p.error);
    // The layout goes back together with the labels, so whoever holds the Panels can reach the
    // form's column without looking it up.
    p.layout = layout;
    return p;
}

// The form is built once from top to bottom and its changing widgets are kept in members. The
// version label, the three device labels and the two panels start without text. The remembered
// name and the check mark come from m_pendingUserName and m_pendingRemember, so these must be set
// before the call.
QWidget* LoginScreen::buildLoginForm()
{
    auto* form = new QWidget(m_forms);
    form->setMaximumWidth(430);
    auto* layout = new QVBoxLayout(form);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(heading(QStringLiteral("ZUV WEB"), form));
    m_versionLabel = new QLabel(form);
    titleRow->addWidget(m_versionLabel, 0, Qt::AlignBottom);
    titleRow->addStretch();
    titles->addLayout(titleRow);
    titles->addWidget(new QLabel(QStringLiteral("Prijava korisnika"), form));
    header->addLayout(titles);
    auto* logo = new QLabel(QStringLiteral("ZUV"), form);
    logo->setAccessibleName(QStringLiteral("ZUV"));
    logo->setFixedSize(106, 70);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("background: #0d47a1; color: white; font-weight: bold; font-size: 22px; border-radius: 6px;"));
    header->addWidget(logo);
    layout->addLayout(header);

    auto* config = new QFrame(form);
    config->setFrameShape(QFrame::StyledPanel);
    auto* configLayout = new QVBoxLayout(config);
    // The registration panel takes plain callbacks, which Qt doesn't disconnect when the screen is
    // destroyed as it does a connection with a receiver. The QPointer turns null then, and a late
    // call from the panel does nothing.
    QPointer<LoginScreen> self(this);
    m_registrationPanel = new ServerRegistrationPanel(
        [self](QString id) {
            if (self)
                self->selectRegistration(id);
        },
        [self] {
            if (self)
                self->manageRegistrations();
        },
        config);
    configLayout->addWidget(m_registrationPanel);
    m_configUser = new QLabel(config);
    m_configPib = new QLabel(config);
    m_configDevice = new QLabel(config);
    for (QLabel* l : {m_configUser, m_configPib, m_configDevice})
        configLayout->addWidget(l);
    layout->addWidget(config);

    m_loginPanels = buildPanels(form, layout);

    layout->addWidget(new QLabel(QStringLiteral("Korisničko ime"), form));
    m_userName = new QLineEdit(form);
    m_userName->setObjectName(QStringLiteral("userName"));
    m_userName->setAccessibleName(QStringLiteral("Korisničko ime"));
    // The text is set before textChanged is connected below. In the other order this fill would
    // already run refresh() while the password field and the buttons of this form are not yet
    // created.
    m_userName->setText(m_pendingUserName);
    layout->addWidget(m_userName);
    layout->addWidget(new QLabel(QStringLiteral("Lozinka"), form));
    m_password = new QLineEdit(form);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setAccessibleName(QStringLiteral("Lozinka"));
    m_password->setEchoMode(QLineEdit::Password);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_password);
    auto* eye = new QPushButton(QStringLiteral("Prikaži"), form);
    eye->setObjectName(QStringLiteral("showPassword"));
    eye->setToolTip(QStringLiteral("Prikaži lozinku"));
    // Without focus of its own the button leaves the keyboard in the password field when it is
    // clicked, and Tab goes past it.
    eye->setFocusPolicy(Qt::NoFocus);
    connect(eye, &QPushButton::clicked, this, [this, eye] {
        // The echo mode itself is the state and there is no separate flag. It is read before it is
        // flipped, so one value decides both the new mode and the new label: from Password the
        // field becomes readable and the button says "Sakrij".
        const bool hidden = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setText(hidden ? QStringLiteral("Sakrij") : QStringLiteral("Prikaži"));
    });
    passwordRow->addWidget(eye);
    layout->addLayout(passwordRow);
    // QWidget::setFocus has two overloads, and qOverload<> picks the slot without arguments. Enter
    // in the name moves on to the password and sends nothing.
    connect(m_userName, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    // The offer to reset the password belongs to the name that was refused, so an edit of the name
    // withdraws it. refresh() has to follow the change of the flag to bring it to the screen.
    connect(m_userName, &QLineEdit::textChanged, this, [this] {
        m_forgotVisible = false;
        refresh();
    });
    // Enter doesn't pass through the button, so the button's enabled state is asked here;
    // otherwise Enter could start a login while the button is disabled. m_loginButton is assigned
    // further down, which works because the lambda reads the member only when the key is pressed.
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (m_loginButton->isEnabled())
            login();
    });

    m_forgot = new QPushButton(QStringLiteral("zaboravio sam lozinku"), form);
    m_forgot->setObjectName(QStringLiteral("forgotPassword"));
    m_forgot->setFlat(true);
    connect(m_forgot, &QPushButton::clicked, this, [this] { forgotPassword(); });
    layout->addWidget(m_forgot, 0, Qt::AlignRight);

    m_loginButton = new QPushButton(QStringLiteral("Prijava"), form);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setDefault(true);
    connect(m_loginButton, &QPushButton::clicked, this, [this] { login(); });
    layout->addWidget(m_loginButton);
    m_cancelButton = new QPushButton(QStringLiteral("Prekini prijavu"), form);
    connect(m_cancelButton, &QPushButton::clicked, this, &LoginScreen::cancelLogin);
    layout->addWidget(m_cancelButton);

    auto* bottom = new QHBoxLayout;
    m_remember = new QCheckBox(QStringLiteral("Zapamti korisničko ime"), form);
    m_remember->setChecked(m_pendingRemember);
    bottom->addWidget(m_remember);
    bottom->addStretch();
    auto* exit = new QPushButton(QStringLiteral("Izlaz"), form);
    // The order matters: the login is cancelled first, then the listeners of exitRequested are
    // told, and only then is the application asked to close, with a duration of two seconds.
    connect(exit, &QPushButton::clicked, this, [this] {
        cancelLogin();
        emit exitRequested();
        AppSessionLifecycle::closeApplication(2s);
    });
    bottom->addWidget(exit);
    layout->addLayout(bottom);
    // The stretch takes the height that is left over, which keeps the fields together at the top.
    layout->addStretch();
    return form;
}

// Built like the login form, but with its own set of message and error labels, since both forms
// live under m_forms at the same time. The fields start with m_pendingPib and m_pendingEmail, so a
// registration that brings these values must set them before the form is built.
QWidget* LoginScreen::buildActivationForm()
{
    auto* form = new QWidget(m_forms);
    form->setMaximumWidth(480);
    auto* layout = new QVBoxLayout(form);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(heading(QStringLiteral("ZUV-WEB"), form));
    m_activationVersion = new QLabel(form);
    m_activationVersion->setStyleSheet(QStringLiteral("color: grey;"));
    titleRow->addWidget(m_activationVersion, 0, Qt::AlignBottom);
    titleRow->addStretch();
    layout->addLayout(titleRow);
    auto* sub = new QLabel(QStringLiteral("Aktivacija aplikacije"), form);
    sub->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(sub);
    m_backToSaved = new QPushButton(QStringLiteral("← Vrati se na sačuvane servere"), form);
    m_backToSaved->setObjectName(QStringLiteral("backToSavedServers"));
    m_backToSaved->setFlat(true);
    connect(m_backToSaved, &QPushButton::clicked, this, [this] { cancelRegistration(); });
    layout->addWidget(m_backToSaved, 0, Qt::AlignLeft);
    // The two null pointers only fill the places of the slot arguments so that the context can be
    // given. With this context Escape works while the focus is in the form or one of its children,
    // and not for the whole window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), form, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // Escape has something to go back to only when a registration is active. On a device that
        // has none the key does nothing and the form stays.
        if (ZuvDeviceRegistrations::store().active())
            cancelRegistration();
    });
    m_activationPanels = buildPanels(form, layout);

    layout->addWidget(new QLabel(QStringLiteral("Registracija na serveru"), form));
    m_target = new QComboBox(form);
    // The second argument is the item's data: the code works with "auto", "central" or "local",
    // whatever the visible text says. The first item added to an empty combo box becomes the
    // current one, so "auto" is the default.
    m_target->addItem(QStringLiteral("Automatski prema PIB-u"), QStringLiteral("auto"));
    m_target->addItem(QStringLiteral("ZUV WEB"), QStringLiteral("central"));
    m_target->addItem(QStringLiteral("Lokalni server korisnika"), QStringLiteral("local"));
    layout->addWidget(m_target);
    layout->addWidget(heading(QStringLiteral("ZUV-WEB"), form, 1.2));
    auto* url = new QLabel(centralServerUrl(), form);
    url->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(url);
    layout->addWidget(new QLabel(QStringLiteral("PIB"), form));
    m_pibField = new QLineEdit(form);
    m_pibField->setObjectName(QStringLiteral("pib"));
    // This is a hint for on-screen keyboards and not a validator, so the text still has to be
    // checked before it is used.
    m_pibField->setInputMethodHints(Qt::ImhDigitsOnly);
    m_pibField->setText(m_pendingPib);
    layout->addWidget(m_pibField);
    layout->addWidget(new QLabel(QStringLiteral("Email"), form));
    m_emailField = new QLineEdit(form);
    m_emailField->setObjectName(QStringLiteral("email"));
    m_emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_emailField->setText(m_pendingEmail);
    layout->addWidget(m_emailField);
    // Enter in a field sends as the field's button would.
    connect(m_pibField, &QLineEdit::returnPressed, m_emailField, qOverload<>(&QWidget::setFocus));
    // The same guard as on the login form: the key may do only what the button would allow at that
    // moment.
    connect(m_emailField, &QLineEdit::returnPressed, this, [this] {
        if (m_requestButton->isEnabled())
            requestActivationCode();
    });
    m_requestButton = new QPushButton(QStringLiteral("Pošalji zahtev za dobijanje koda"), form);
    m_requestButton->setObjectName(QStringLiteral("requestCode"));
    connect(m_requestButton, &QPushButton::clicked, this, [this] { requestActivationCode(); });
    layout->addWidget(m_requestButton);
    layout->addWidget(new QLabel(QStringLiteral("Kod iz email poruke"), form));
    m_codeField = new QLineEdit(form);
    m_codeField->setObjectName(QStringLiteral("code"));
    m_codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(m_codeField);
    // m_confirmButton is created a few lines below. The lambda reads the member when Enter is
    // pressed, after the whole form has been built.
    connect(m_codeField, &QLineEdit::returnPressed, this, [this] {
        if (m_confirmButton->isEnabled())
            confirmActivationCode();
    });
    auto* hint = new QLabel(QStringLiteral("Kod važi 5 minuta."), form);
    hint->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(hint);
    m_confirmButton = new QPushButton(QStringLiteral("Potvrdi aktivaciju"), form);
    m_confirmButton->setObjectName(QStringLiteral("confirmCode"));
    connect(m_confirmButton, &QPushButton::clicked, this, [this] { confirmActivationCode(); });
    layout->addWidget(m_confirmButton);
    layout->addStretch();
    return form;
}

// The page combines waiting and failing: a progress bar, a text and the two ways on, a retry and a
// logout. Which of them is shown is not decided here.
QWidget* LoginScreen::buildFirmReturn()
{
    auto* page = new QWidget(m_forms);
    page->setMaximumWidth(430);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(QStringLiteral("Izbor firme"), page));
    // Turns while the firms are loaded, so the wait reads as one.
    m_returnProgress = new QProgressBar(page);
    m_returnProgress->setObjectName(QStringLiteral("firmReturnProgress"));
    // Equal minimum and maximum make a QProgressBar show activity without a percentage.
    m_returnProgress->setRange(0, 0);
    m_returnProgress->setTextVisible(false);
    layout->addWidget(m_returnProgress);
    m_returnText = new QLabel(page);
    m_returnText->setObjectName(QStringLiteral("firmReturnText"));
    m_returnText->setWordWrap(true);
    m_returnText->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_returnText);
    m_returnRetry = new QPushButton(QStringLiteral("Pokušaj ponovo"), page);
    m_returnRetry->setObjectName(QStringLiteral("firmReturnRetry"));
    // A press during running work is ignored. Otherwise the mark that the previous session was
    // handled is taken back and the old error removed first, so that the choice starts as it did
    // the first time.
    connect(m_returnRetry, &QPushButton::clicked, this, [this] {
        if (m_busy)
            return;
        m_previousHandled = false;
        clearError();
        chooseFirmFromPreviousSession();
    });
    layout->addWidget(m_returnRetry);
    m_returnLogout = new QPushButton(QStringLiteral("Odjava"), page);
    m_returnLogout->setObjectName(QStringLiteral("firmReturnLogout"));
    m_returnLogout->setFlat(true);
    connect(m_returnLogout, &QPushButton::clicked, this, [this] {
        // The flag is set before the call, so the logout can already see that it was started from
        // the firm choice.
        m_logoutFromChoice = true;
        logoutFromFirmChoice();
    });
    layout->addWidget(m_returnLogout);
    layout->addStretch();
    return page;
}

} // namespace zuv

/*
 * Lists the device's saved registrations as cards and lets the operator pick one, start a new one,
 * check its server or unregister the device. What is on screen follows from m_busy, m_error,
 * m_checks and m_confirming: methods change these and then call rebuild(), which drops the cards
 * and draws them again from the registrations callback. Picking and registering end the dialog
 * with a RegistrationManagerResult, while checking and unregistering run as coroutines over
 * callbacks and leave it open. m_busy admits one such operation at a time.
 */
#include "app/login/server_registration_manager.h"

#include "app/session/login_http.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv {
namespace {

// A wrapping label's height depends on its width, so the column that holds these gets a fixed
// width before its height is measured.
QLabel* line(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QString withoutExceptionPrefix(QString text)
{
    // The prefix is 11 characters with its space: "Exception: Nema veze" becomes "Nema veze". Only
    // one at the very start is removed.
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    return text;
}

} // namespace

QVariant RegistrationManagerResult::toVariant() const { return QVariant::fromValue(*this); }

// A variant that holds something else, or nothing, gives nullopt, so a dialog closed without a
// choice can be told from one that made it.
std::optional<RegistrationManagerResult> RegistrationManagerResult::fromVariant(const QVariant& value)
{
    if (!value.canConvert<RegistrationManagerResult>())
        return std::nullopt;
    return value.value<RegistrationManagerResult>();
}

ServerRegistrationManager::ServerRegistrationManager(Functions functions, QString centralUrl, ZuvDialogSurface* surface,
                                                     QWidget* parent)
    : QFrame(parent)
    , m_functions(std::move(functions))
    , m_centralUrl(std::move(centralUrl))
    , m_surface(surface)
    , m_userName(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_progress(new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this))
    , m_errorLabel(new QLabel(this))
    , m_close(new QPushButton(QStringLiteral("Zatvori"), this))
    , m_add(new QPushButton(QStringLiteral("Dodaj novu registraciju"), this))
{
    setObjectName(QStringLiteral("serverRegistrationManager"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // 580 wide, but never wider than the room over the window it opens on: the login window is
    // 480 px. The cards and the list follow that width.
    const int width = surface ? std::clamp(surface->contentRoom().width(), 320, 580) : 580;
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Registracije ovog uređaja"), this);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    layout->addWidget(title);

    m_scroll = new QScrollArea(this);
    // The column keeps its own height (wrapped texts need their width first); the area scrolls it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area is 20 px narrower than the dialog and the column another 20 px, which leaves room
    // for the vertical scroll bar. At 580 that makes 560 and 540; in a room of 440 it makes 420
    // and 400.
    m_scroll->setFixedWidth(width - 20);
    const QScreen* screen = QGuiApplication::primaryScreen();
    QWidget* window = surface ? surface->window() : nullptr;
    const int windowHeight = window ? window->height() : screen ? screen->availableSize().height() : 800;
    // The list may take 55 percent of the window's height but at least 200 px: a height of 800
    // gives 440, one of 300 gives 165 and is raised to 200. Without a window the primary screen
    // counts, and without a screen 800.
    m_maxScrollHeight = std::max(200, windowHeight * 55 / 100);
    auto* column = new QWidget(m_scroll);
    column->setFixedWidth(width - 40);
    m_cards = new QVBoxLayout(column);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidget(column);
    layout->addWidget(m_scroll);

    // The two fields are made once and kept out of the dialog's own layout. buildCard() moves them
    // into the card being unregistered, and rebuild() takes them back.
    m_userName->setObjectName(QStringLiteral("unregisterUserName"));
    m_userName->setPlaceholderText(QStringLiteral("Korisničko ime za odjavu"));
    m_userName->setAccessibleName(QStringLiteral("Korisničko ime za odjavu"));
    m_password->setObjectName(QStringLiteral("unregisterPassword"));
    m_password->setPlaceholderText(QStringLiteral("Lozinka za odjavu"));
    m_password->setAccessibleName(QStringLiteral("Lozinka za odjavu"));
    m_password->setEchoMode(QLineEdit::Password);
    m_userName->hide();
    m_password->hide();

    layout->addWidget(m_progress);
    m_errorLabel->setObjectName(QStringLiteral("registrationManagerError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    buttons->addWidget(m_add);
    layout->addLayout(buttons);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_surface)
            m_surface->finish();
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        // No registration goes along here, unlike the card's "Nova registracija", which passes its
        // own as the starting point.
        if (!m_busy && m_surface)
            m_surface->finish(RegistrationManagerResult{RegistrationManagerAction::Register, std::nullopt}.toVariant());
    });
    // Comes last because it fills m_cards, measures against m_maxScrollHeight and sets the state
    // of the buttons made above.
    rebuild();
}

// Reads the list anew and returns a copy, so a registration that has gone since its card was drawn
// gives nullopt.
std::optional<server::ServerRegistration> ServerRegistrationManager::find(const QString& id) const
{
    for (const server::ServerRegistration& r : m_functions.registrations()) {
        if (r.id() == id)
            return r;
    }
    return std::nullopt;
}

// The card is made without a parent; rebuild() gives it one by adding it to m_cards. The account
// fields are placed in it only when its id is m_confirming.
QWidget* ServerRegistrationManager::buildCard(const server::ServerRegistration& r, const QString& activeId)
{
    const QString id = r.id();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("registrationCard"));
    card->setProperty("registrationId", id);
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(card);
    auto* label = line(r.label() + (id == activeId ? QStringLiteral(" — aktivna") : QString()), card);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    layout->addWidget(label);
    QString name;
    // An AppError let through here would leave rebuild() half done with the old cards already
    // gone, so the name is asked for again without the central address.
    try {
        name = r.serverName(m_centralUrl);
    } catch (const AppError&) {
        name = r.serverName(QString());
    }
    layout->addWidget(line(QStringLiteral("Server: ") + name, card));
    layout->addWidget(line(QStringLiteral("Sačuvana adresa: ") + r.serverUrl, card));
    layout->addWidget(line(QStringLiteral("PIB: ") + r.pib + QStringLiteral(" · Operater: ") + r.operId, card));
    layout->addWidget(line(QStringLiteral("Email: ") + r.email, card));
    layout->addWidget(line(QStringLiteral("Uređaj: ") + r.deviceId, card));
    // Results of checks are kept by registration id, so they survive each redraw of the cards.
    if (m_checks.contains(id)) {
        auto* check = line(m_checks.value(id), card);
        check->setObjectName(QStringLiteral("registrationCheck"));
        check->setStyleSheet(QStringLiteral("color: #0d47a1;"));
        layout->addWidget(check);
    }
    // The four actions in one row where the list is wide enough, else two by two.
    auto* row = new QGridLayout;
    // The column is 40 px narrower than the dialog, so four fit from a dialog width of 560: 580
    // gives 540 and one row, 440 gives 400 and two rows.
    const int perRow = m_cards->parentWidget()->width() >= 520 ? 4 : 2;
    int placed = 0;
    // Places each button by its running number: with two per row, numbers 0 to 3 land at (0,0),
    // (0,1), (1,0) and (1,1). The enabled state is fixed when drawn, which is enough because
    // setBusy() draws the cards again.
    auto button = [&](const QString& text, const char* name, auto action) {
        auto* b = new QPushButton(text, card);
        b->setObjectName(QLatin1String(name));
        b->setEnabled(!m_busy);
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b, placed / perRow, placed % perRow);
        ++placed;
    };
    // The registration is captured by copy, since `r` refers into a list that ends with rebuild().
    // The check and the unregistration capture just the id and look the registration up again when
    // they run.
    button(QStringLiteral("Izaberi"), "selectRegistration", [this, r] {
        if (!m_busy && m_surface)
            m_surface->finish(RegistrationManagerResult{RegistrationManagerAction::Select, r}.toVariant());
    });
    button(QStringLiteral("Proveri server"), "checkRegistration", [this, id] { checkServer(id); });
    button(QStringLiteral("Nova registracija"), "newRegistration", [this, r] {
        if (!m_busy && m_surface)
            m_surface->finish(RegistrationManagerResult{RegistrationManagerAction::Register, r}.toVariant());
    });
    button(QStringLiteral("Odjavi ovaj uređaj"), "unregisterDevice", [this, id] { beginUnregister(id); });
    layout->addLayout(row);

    if (id == m_confirming) {
        layout->addWidget(line(QStringLiteral("Odjavljujete samo ovaj uređaj sa ") + r.serverUrl + QStringLiteral(", za operatera ")
                                   + r.operId + QStringLiteral(". Ostale registracije ostaju sačuvane."),
                               card));
        layout->addWidget(line(QStringLiteral("Korisničko ime za odjavu"), card));
        m_userName->setParent(card);
        // setParent() hides a widget, so the field has to be shown again after each move.
        m_userName->show();
        layout->addWidget(m_userName);
        layout->addWidget(line(QStringLiteral("Lozinka za odjavu"), card));
        m_password->setParent(card);
        m_password->show();
        layout->addWidget(m_password);
        auto* confirmRow = new QHBoxLayout;
        auto* cancel = new QPushButton(QStringLiteral("Odustani od odjave"), card);
        cancel->setObjectName(QStringLiteral("cancelUnregister"));
        auto* confirm = new QPushButton(QStringLiteral("Potvrdi odjavu"), card);
        confirm->setObjectName(QStringLiteral("confirmUnregister"));
        for (QPushButton* b : {cancel, confirm})
            b->setEnabled(!m_busy);
        connect(cancel, &QPushButton::clicked, this, &ServerRegistrationManager::cancelUnregister);
        connect(confirm, &QPushButton::clicked, this, [this] { confirmUnregister(); });
        // Enter in the password field acts through the button, and click() does nothing on a
        // disabled one, so Enter is ignored while busy. The connection ends when this card's
        // button is deleted.
        connect(m_password, &QLineEdit::returnPressed, confirm, &QPushButton::click, Qt::UniqueConnection);
        confirmRow->addWidget(cancel);
        confirmRow->addStretch();
        confirmRow->addWidget(confirm);
        layout->addLayout(confirmRow);
    }
    return card;
}

// Redraws the whole dialog from the members and callbacks. It can run in the middle of a click on
// one of the cards it replaces, so no old card is deleted directly.
void ServerRegistrationManager::rebuild()
{
    // The two fields outlive the cards: what was typed stays while the list is drawn again.
    for (QLineEdit* field : {m_userName, m_password}) {
        field->hide();
        // Must happen before the cards go: a card deletes its children, and the fields would go
        // with it.
        field->setParent(this);
    }
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        // Later: the button whose click redraws the list is still sending its signal.
        if (QWidget* w = item->widget()) {
            // Hidden now because the deletion waits for the event loop, and the old card would
            // otherwise stay visible among the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller; deleting it does not delete the widget it
        // held.
        delete item;
    }
    QWidget* column = m_cards->parentWidget();
    m_cards->addWidget(line(QStringLiteral("Sačuvane registracije. Proverite server da biste videli trenutno dodeljenu adresu."), column));
    // Either callback may be unset: the list then counts as empty and no card is marked active.
    const QList<server::ServerRegistration> list = m_functions.registrations ? m_functions.registrations() : QList<server::ServerRegistration>();
    const QString activeId = m_functions.activeId ? m_functions.activeId() : QString();
    if (list.isEmpty()) {
        auto* empty = line(QStringLiteral("Nema sačuvanih registracija."), column);
        empty->setObjectName(QStringLiteral("noRegistrations"));
        m_cards->addWidget(empty);
    }
    // Tracks whether the registration being unregistered is still in the list. If not, the
    // confirmation is forgotten below, so that m_confirming does not name a card that is no longer
    // drawn.
    bool confirmingListed = false;
    for (const server::ServerRegistration& r : list) {
        confirmingListed = confirmingListed || r.id() == m_confirming;
        QWidget* card = buildCard(r, activeId);
        m_cards->addWidget(card);
        card->show(); // at once, not when the layout gets round to it: the list is read right after

    }
    if (!confirmingListed)
        m_confirming.clear();
    // The column must take its new size before it is measured. The area then fits the content up
    // to the limit: with a limit of 440, content of 300 gets 300, and content of 700 gets 440 and
    // scrolls.
    column->adjustSize();
    m_scroll->setFixedHeight(std::min(column->sizeHint().height(), m_maxScrollHeight));
    for (QLineEdit* field : {m_userName, m_password})
        field->setEnabled(!m_busy);
    // From here on the parts outside the cards follow m_busy and m_error. Changing either member
    // without a redraw shows nothing.
    m_progress->setRunning(m_busy);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_close->setEnabled(!m_busy);
    m_add->setEnabled(!m_busy);
    adjustSize();
}

void ServerRegistrationManager::keyPressEvent(QKeyEvent* event)
{
    // Esc leaves like "Zatvori"; while a check or an unregistration runs nothing closes the dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!m_busy && m_surface)
            m_surface->finish();
        // Esc is accepted even while busy, so that it does not reach a parent widget.
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Redraws at once, so m_error, m_checks and m_confirming have to be set before this call for the
// change to show.
void ServerRegistrationManager::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

// The id is taken by value: setBusy() discards the card whose button held it, and that button can
// be deleted while the check is still running.
QCoro::Task<> ServerRegistrationManager::checkServer(QString id)
{
    if (m_busy || !m_functions.checkServer)
        co_return;
    const std::optional<server::ServerRegistration> r = find(id);
    if (!r)
        co_return;
    QPointer<ServerRegistrationManager> self(this);
    m_error.clear();
    setBusy(true);
    QString text;
    std::exception_ptr failure;
    try {
        const server::ServerRegistration registration = *r;
        QCoro::Task<QString> checking = m_functions.checkServer(registration);
        text = co_await checking;
    } catch (...) {
        failure = std::current_exception();
    }
    // The dialog may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    // A failure goes to the error label shared by all cards, a result to the card with this id.
    // Both are set before setBusy() redraws.
    if (failure)
        m_error = withoutExceptionPrefix(cleanErrorMessage(failure));
    else
        m_checks.insert(id, text);
    setBusy(false);
}

// Opens the confirmation in the card with this id. Only one can be open, so choosing another card
// moves it there.
void ServerRegistrationManager::beginUnregister(const QString& id)
{
    if (m_busy)
        return;
    m_confirming = id;
    // The fields are shared by all cards; emptying them keeps a name and password typed for one
    // registration from being sent for another.
    m_userName->clear();
    m_password->clear();
    m_error.clear();
    rebuild();
    // Focus is set after the redraw, because hiding and moving the field there would lose it.
    m_userName->setFocus();
    // The confirmation opens under the card's buttons, often below what the list shows: it is
    // brought into view, the field being typed into first of all.
    m_cards->parentWidget()->layout()->activate();
    // Searched for only in the card that now holds the field, since a replaced card with a button
    // of the same name may still be waiting for deletion.
    if (auto* confirm = m_userName->parentWidget()->findChild<QPushButton*>(QStringLiteral("confirmUnregister")))
        m_scroll->ensureWidgetVisible(confirm, 0, 8);
    // Called second so that the field wins when the list is too low to show both it and the
    // button.
    m_scroll->ensureWidgetVisible(m_userName, 0, 8);
}

void ServerRegistrationManager::cancelUnregister()
{
    if (m_busy)
        return;
    // What was typed stays in the hidden fields until beginUnregister() empties them.
    m_confirming.clear();
    rebuild();
}

QCoro::Task<> ServerRegistrationManager::confirmUnregister()
{
    if (m_busy || m_confirming.isEmpty())
        co_return;
    QPointer<ServerRegistrationManager> self(this);
    // The name is trimmed, so one made of spaces counts as missing; the password is taken as
    // typed.
    const QString userName = m_userName->text().trimmed();
    const QString password = m_password->text();
    m_error.clear();
    if (userName.isEmpty() || password.isEmpty()) {
        m_error = QStringLiteral("Unesite korisničko ime i lozinku za odjavu.");
        // The redraw shows the message and leaves the confirmation open with its text, because the
        // fields are moved and not made again.
        rebuild();
        co_return;
    }
    const std::optional<server::ServerRegistration> r = find(m_confirming);
    if (!r || !m_functions.unregister)
        co_return;
    // Disables the buttons and fields for the length of the call, and makes a second confirmation
    // return at the check above.
    setBusy(true);
    std::exception_ptr failure;
    try {
        const server::ServerRegistration registration = *r;
        QCoro::Task<> removing = m_functions.unregister(registration, userName, password);
        co_await removing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // After a failure m_confirming and both fields are left alone, so the operator can correct
    // them and try again. After success the confirmation closes and the password is wiped; the
    // card itself goes once the registrations callback no longer lists it.
    if (failure) {
        m_error = withoutExceptionPrefix(cleanErrorMessage(failure));
    } else {
        m_confirming.clear();
        m_password->clear();
    }
    setBusy(false);
}

} // namespace zuv

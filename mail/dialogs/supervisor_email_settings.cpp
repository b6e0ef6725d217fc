/*
 * Lets a supervisor edit the sending account of a user and of that user's operators, test it, and
 * copy its server part to the other operators. load() fetches the rows into memory, showSelected()
 * fills the fields from the chosen row, and save() writes the fields back and updates the same row
 * in memory. Each edit passes through changed() to refresh(), which derives what is visible and
 * enabled from the selection, the mode and the busy flags. The server calls are coroutines that
 * can outlive the form, so they check a guarded pointer after each wait before touching a member.
 */
#include "mail/dialogs/supervisor_email_settings.h"

#include "app/server/api_client.h"
#include "mail/business_email_service.h"
#include "mail/dialogs/mail_form_parts.h"
#include "mail/email_error_text.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv::mail {
namespace {

// Turns a column into text whatever JSON type it arrives as: 465 gives "465", true gives "1", and
// a null or absent column gives an empty string.
QString cell(const QJsonObject& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    if (v.isDouble())
        return QString::number(v.toInteger());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return v.toString();
}

// Text that is not a number falls back to 465: " 587 " gives 587, while "" and "ab" give 465.
int portToStore(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok ? port : 465;
}

// The position is the button id in the mode group, and the text is both the button's object name
// and the value of mode(). The order must match modeTexts in the constructor, and the texts those
// returned by emailOperatorMode().
const char* const kModes[] = {"user", "own", "disabled"};

} // namespace

// Reads a flag that may be stored as a number, a boolean or a word. Numbers count only as exactly
// 1, and text is trimmed and lowercased first: " Da " is true, while 2, "0", null and an absent
// column are false.
bool emailStoredTruth(const QJsonValue& value)
{
    QString text = value.isDouble() ? QString::number(value.toInteger()) : value.isBool() ? (value.toBool() ? "1" : "0") : value.toString();
    text = text.trimmed().toLower();
    return text == u"1" || text == u"true" || text == u"t" || text == u"da" || text == u"yes";
}

// The disabled flag is checked first, so a row with both flags set is "disabled". A row with
// neither, an empty one included, sends with the user's account.
QString emailOperatorMode(const QJsonObject& row)
{
    if (emailStoredTruth(row.value("email_disabled")))
        return QStringLiteral("disabled");
    if (emailStoredTruth(row.value("email_own")))
        return QStringLiteral("own");
    return QStringLiteral("user");
}

// Builds the widgets first, connects the signals that programmatic changes can trigger last, and
// then starts loading. The order matters because changed() and refresh() use nearly all of these
// members without a null check.
SupervisorEmailForm::SupervisorEmailForm(QString serverUrl, QString token, QString userId)
    : m_url(std::move(serverUrl))
    , m_token(std::move(token))
    , m_userId(std::move(userId))
{
    auto* layout = new QVBoxLayout(this);
    m_progress = mailBusyBar();
    layout->addWidget(m_progress);
    auto* selectorRow = new QHBoxLayout;
    selectorRow->addWidget(new QLabel(QStringLiteral("Podešavanja za")));
    m_selector = new QComboBox;
    selectorRow->addWidget(m_selector, 1);
    layout->addLayout(selectorRow);
    // The three modes wrap in a narrow window rather than run past its edge.
    ZuvFlowLayout* modes = ZuvFlowLayout::inNewBox(this);
    // The box around the buttons is kept so that refresh() can hide all three at once when the
    // user's own row is selected.
    m_modes = modes->parentWidget();
    m_modeGroup = new QButtonGroup(this);
    const QString modeTexts[] = {QStringLiteral("Koristi email korisnika"), QStringLiteral("Sopstveni email"), QStringLiteral("Ne koristi email")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(modeTexts[i]);
        b->setCheckable(true);
        // modeButton() finds the button by this name, and the id given below is the index that
        // mode() uses to look the name up again.
        b->setObjectName(QString::fromLatin1(kModes[i]));
        m_modeGroup->addButton(b, i);
        modes->addWidget(b);
    }
    layout->addWidget(m_modes);
    m_modeText = new QLabel;
    layout->addWidget(m_modeText);
    auto* fields = new QWidget;
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    // The object name is the column name, which is what field() searches for. textEdited fires for
    // typing but not for setText(), so filling these edits from a row does not count as a change.
    auto add = [&](const QString& label, const QString& column) {
        auto* edit = new QLineEdit;
        edit->setObjectName(column);
        connect(edit, &QLineEdit::textEdited, this, [this] { changed(); });
        form->addRow(label, edit);
        return edit;
    };
    m_email = add(QStringLiteral("Email koji šalje"), QStringLiteral("email"));
    m_host = add(QStringLiteral("SMTP host"), QStringLiteral("email_host"));
    m_user = add(QStringLiteral("Korisničko ime"), QStringLiteral("email_user"));
    m_password = add(QStringLiteral("Lozinka / App Password"), QStringLiteral("email_pass"));
    m_password->setEchoMode(QLineEdit::Password);
    // The port and, beside it, whether the connection is secured.
    m_port = new QLineEdit;
    m_port->setObjectName(QStringLiteral("email_port"));
    connect(m_port, &QLineEdit::textEdited, this, [this] { changed(); });
    m_port->setText(QStringLiteral("465"));
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_tls = new QCheckBox(QStringLiteral("TLS / SSL"));
    m_tls->setChecked(true);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(m_port, 1);
    portRow->addSpacing(12);
    portRow->addWidget(m_tls);
    form->addRow(QStringLiteral("Port"), portRow);
    m_body = new QPlainTextEdit;
    // Tab moves on to the next widget instead of inserting a tab into the message text.
    m_body->setTabChangesFocus(true);
    const int line = m_body->fontMetrics().lineSpacing();
    // Between five and nine lines of text plus 12 pixels: with a line spacing of 16 that is 92 to
    // 156 pixels.
    m_body->setMinimumHeight(5 * line + 12);
    m_body->setMaximumHeight(9 * line + 12);
    form->addRow(QStringLiteral("Podrazumevani tekst poruke"), m_body);
    fieldColumn->addLayout(form);
    m_success = mailStatusLine(false);
    m_error = mailStatusLine(true);
    m_error->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    fieldColumn->addWidget(m_success);
    fieldColumn->addWidget(m_error);
    fieldColumn->addStretch(1);
    auto* pane = new ZuvParameterScrollPane(fields);
    pane->setObjectName(QStringLiteral("supervisorEmailFields"));
    // The dialog's own white shows through, as around the selector above.
    pane->scrollArea()->viewport()->setAutoFillBackground(false);
    fields->setAutoFillBackground(false);
    layout->addWidget(pane, 1);
    // Unlike textEdited, toggled and textChanged also fire when the code sets a value, which is
    // why showSelected() raises m_filling around its work.
    connect(m_tls, &QCheckBox::toggled, this, [this] { changed(); });
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] { changed(); });
    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this] { changed(); });
    // activated fires only when the user picks an entry, so rebuilding the list in load() does not
    // come through here.
    connect(m_selector, &QComboBox::activated, this, [this] {
        m_selection = m_selector->currentData().toString();
        showSelected();
    });
    // The task starts at once and runs on after this local handle is gone; its result is seen only
    // through the form's state.
    auto running = load();
}

QPushButton* SupervisorEmailForm::modeButton(const QString& mode) const { return m_modes->findChild<QPushButton*>(mode); }

QLineEdit* SupervisorEmailForm::field(const QString& column) const { return findChild<QLineEdit*>(column); }

// Takes the buttons from the surrounding dialog. The closing refresh() is needed because loading
// has already started by then, and the buttons must take on the busy state. The close button is
// not connected here, only enabled and disabled.
void SupervisorEmailForm::setActions(QPushButton* test, QPushButton* copy, QPushButton* close, QPushButton* save)
{
    m_test = test;
    m_copy = copy;
    m_close = close;
    m_save = save;
    connect(m_test, &QPushButton::clicked, this, [this] { auto running = this->test(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { auto running = copyToOthers(); });
    connect(m_save, &QPushButton::clicked, this, [this] { auto running = this->save(); });
    refresh();
}

// Cuts the five characters of "oper:" off the selection: "oper:05" gives "05", and the user's own
// entry gives an empty string.
QString SupervisorEmailForm::selectedOperator() const
{
    return m_selection.startsWith(u"oper:") ? m_selection.mid(5) : QString();
}

QString SupervisorEmailForm::mode() const
{
    const int id = m_modeGroup->checkedId();
    // checkedId() is -1 while no button is checked, which counts as "user".
    return id < 0 ? QStringLiteral("user") : QString::fromLatin1(kModes[id]);
}

// A success message holds only for the values that were tested, so an edit removes it. An error
// stays until the next save, copy or test.
void SupervisorEmailForm::changed()
{
    if (m_filling)
        return;
    m_success->clear();
    refresh();
}

// Fetches both tables, rebuilds the selector and shows the selected row. It runs at construction
// and again after a copy, and keeps the earlier selection if that entry still exists.
QCoro::Task<void> SupervisorEmailForm::load()
{
    // The form may be deleted while a call is pending; the pointer then turns null and the
    // coroutine leaves without touching members.
    QPointer<SupervisorEmailForm> guard(this);
    m_loading = true;
    refresh();
    const server::ApiClient api(m_url);
    try {
        QCoro::Task<QList<QJsonObject>> users = awaitedPlain(api.adminTableList(QStringLiteral("nvx_user"), m_token, {}, m_userId));
        const QList<QJsonObject> userRows = co_await std::move(users);
        if (!guard)
            co_return;
        QCoro::Task<QList<QJsonObject>> operators = awaitedPlain(api.adminTableList(QStringLiteral("nvx_oper"), m_token, {}, m_userId));
        const QList<QJsonObject> operatorRows = co_await std::move(operators);
        if (!guard)
            co_return;
        // Both rows are assigned only after both calls have succeeded, so a failure in the second
        // one leaves the earlier data complete rather than half replaced.
        m_userRow = userRows.isEmpty() ? std::nullopt : std::optional<QJsonObject>(userRows.first());
        m_operators = operatorRows;
    } catch (const std::exception& e) {
        if (!guard)
            co_return;
        m_error->setText(emailErrorText(e));
    }
    {
        const QSignalBlocker quiet(m_selector);
        m_selector->clear();
        m_selector->addItem(QStringLiteral("Korisnik ") + m_userId + QStringLiteral(" — podrazumevani email"), QStringLiteral("user"));
        for (const QJsonObject& row : m_operators) {
            const QString id = cell(row, "oper_id").trimmed();
            m_selector->addItem(QStringLiteral("Operater ") + id + QStringLiteral(" — ") + cell(row, "fullname").trimmed(), QStringLiteral("oper:") + id);
        }
        // An operator that is no longer listed gives -1: the selection falls back to "user", and
        // max(0, -1) picks entry 0, the user entry added first.
        const int index = m_selector->findData(m_selection);
        if (index < 0)
            m_selection = QStringLiteral("user");
        m_selector->setCurrentIndex(std::max(0, index));
    }
    showSelected();
    // Cleared only after the fields are filled, so they do not become editable while they still
    // show old values. The refresh() afterwards unlocks them.
    m_loading = false;
    refresh();
}

// Finds the row behind the selection by its trimmed id. An empty object means no such row, and
// showSelected() then fills in defaults.
QJsonObject SupervisorEmailForm::current() const
{
    if (m_selection == u"user")
        return m_userRow.value_or(QJsonObject());
    for (const QJsonObject& row : m_operators)
        if (cell(row, "oper_id").trimmed() == selectedOperator())
            return row;
    return {};
}

// Copies the selected row into the fields and makes the result the new baseline. It leaves m_error
// alone, so a message set by load() just before this call survives.
void SupervisorEmailForm::showSelected()
{
    m_filling = true;
    m_success->clear();
    const QJsonObject row = current();
    m_email->setText(cell(row, "email").trimmed());
    m_host->setText(cell(row, "email_host").trimmed());
    m_user->setText(cell(row, "email_user").trimmed());
    m_password->setText(cell(row, "email_pass"));
    const QString port = cell(row, "email_port").trimmed();
    // A row without a port shows 465, and below a row without a TLS value counts as switched on;
    // both are the starting values of the fields.
    m_port->setText(port.isEmpty() ? QStringLiteral("465") : port);
    const QString tls = cell(row, "email_tls");
    m_tls->setChecked(tls.trimmed().isEmpty() || emailStoredTruth(tls));
    m_body->setPlainText(cell(row, "email_text"));
    const QString shownMode = m_selection == u"user" ? QStringLiteral("user") : emailOperatorMode(row);
    // The mode must be set before the baseline is taken, since smtpValues() reads it for an
    // operator.
    for (int i = 0; i < 3; ++i)
        if (shownMode == QLatin1String(kModes[i]))
            m_modeGroup->button(i)->setChecked(true);
    // Taken from the fields rather than from the row, so trimming and defaults do not look like
    // edits: an empty stored port is shown as 465 and stands as 465 in the baseline too.
    m_baseline = smtpValues();
    m_filling = false;
    refresh();
}

// Collects the fields under their column names, for saving and for the baseline. The password is
// taken as typed, since spaces may belong to it; the single-line fields around it are trimmed.
QJsonObject SupervisorEmailForm::smtpValues() const
{
    QJsonObject row{{"email", m_email->text().trimmed()},      {"email_host", m_host->text().trimmed()},
                    {"email_user", m_user->text().trimmed()},  {"email_pass", m_password->text()},
                    {"email_port", portToStore(m_port->text())}, {"email_tls", m_tls->isChecked() ? 1 : 0},
                    {"email_text", m_body->toPlainText()}};
    // Only operator rows carry a mode. At most one flag is 1: "own" gives 1 and 0, "disabled"
    // gives 0 and 1, "user" gives 0 and 0.
    if (m_selection != u"user") {
        row.insert("email_own", mode() == u"own" ? 1 : 0);
        row.insert("email_disabled", mode() == u"disabled" ? 1 : 0);
    }
    return row;
}

// Writes the selected row and, once the server has accepted it, brings the copy in memory and the
// baseline in line with it. After a failure both stay as they were, so the edits still count as
// unsaved.
QCoro::Task<void> SupervisorEmailForm::save()
{
    if (isBusy())
        co_return;
    QPointer<SupervisorEmailForm> guard(this);
    m_saving = true;
    m_error->clear();
    refresh();
    // The values, the table and the operator id are fixed before the wait, so the row updated
    // afterwards is the one that was sent.
    const QJsonObject values = smtpValues();
    const bool forUser = m_selection == u"user";
    const QString oper = selectedOperator();
    const QJsonObject key = forUser ? QJsonObject{{"user_id", m_userId}} : QJsonObject{{"user_id", m_userId}, {"oper_id", oper}};
    const server::ApiClient api(m_url);
    try {
        QCoro::Task<QJsonObject> saving =
            awaitedPlain(api.adminTableSave(key, values, forUser ? QStringLiteral("nvx_user") : QStringLiteral("nvx_oper"), m_token));
        co_await std::move(saving);
        if (!guard)
            co_return;
        // Overwrites the saved columns and keeps the others, such as the id and the full name.
        // Without this, selecting another entry and coming back would show the values from before
        // the save.
        auto laidOver = [&values](QJsonObject row) {
            for (auto it = values.begin(); it != values.end(); ++it)
                row.insert(it.key(), it.value());
            return row;
        };
        m_baseline = values;
        if (forUser) {
            m_userRow = laidOver(m_userRow.value_or(QJsonObject()));
        } else {
            for (QJsonObject& row : m_operators)
                if (cell(row, "oper_id").trimmed() == oper)
                    row = laidOver(row);
        }
    } catch (const std::exception& e) {
        if (!guard)
            co_return;
        m_error->setText(emailErrorText(e));
    }
    m_saving = false;
    refresh();
}

// Copies host, port, TLS and message text to the other operators, one save per operator. It does
// nothing for the user's entry or when the selected operator has no row.
QCoro::Task<void> SupervisorEmailForm::copyToOthers()
{
    if (isBusy() || m_selection == u"user" || current().isEmpty())
        co_return;
    QPointer<SupervisorEmailForm> guard(this);
    // A copy over every other operator: "Ne" takes the first focus, so a stray Enter changes nothing.
    QCoro::Task<bool> asking = ZuvConfirmDialog::askTitled(
        this, QStringLiteral("supervisorEmailCopyQuestion"), QStringLiteral("Kopiranje email parametara"),
        QStringLiteral("Kopirati SMTP host, port, TLS i podrazumevani tekst svim ostalim operaterima?\n\n"
                       "Email adresa, korisničko ime, lozinka i režim emaila (korisnički/sopstveni/zabranjen) se ne menjaju."),
        false);
    const bool yes = co_await std::move(asking);
    // The dialog may have closed the form while the question was open, so the guard is tested
    // before the answer is used.
    if (!guard || !yes)
        co_return;
    m_saving = true;
    m_error->clear();
    refresh();
    // Only these four columns are sent. They are read from the fields after the answer, as they
    // stand on the screen.
    const QJsonObject row{{"email_host", m_host->text().trimmed()}, {"email_port", portToStore(m_port->text())},
                          {"email_tls", m_tls->isChecked() ? 1 : 0}, {"email_text", m_body->toPlainText()}};
    const QString selected = selectedOperator();
    // The ids are gathered before the first save, so the loop does not walk m_operators across its
    // waits.
    QStringList others;
    for (const QJsonObject& r : m_operators)
        if (const QString id = cell(r, "oper_id").trimmed(); id != selected)
            others << id;
    const server::ApiClient api(m_url);
    bool failed = false;
    for (const QString& id : others) {
        try {
            QCoro::Task<QJsonObject> saving =
                awaitedPlain(api.adminTableSave({{"user_id", m_userId}, {"oper_id", id}}, row, QStringLiteral("nvx_oper"), m_token));
            co_await std::move(saving);
        } catch (const std::exception& e) {
            // An exception can arrive after the form is gone, so the guard is needed in the
            // handler as well; the check below then ends the coroutine.
            if (guard)
                m_error->setText(emailErrorText(e));
            failed = true;
        }
        if (!guard)
            co_return;
        // The first failure ends the loop; operators saved before it keep the new values.
        if (failed)
            break;
    }
    m_saving = false;
    refresh();
    // Reloads so that the rows in memory show what was copied. After a failure this is left out,
    // and the fields stay as they are beneath the message.
    if (!failed) {
        QCoro::Task<void> loading = load();
        co_await std::move(loading);
    }
}

// Picks the account that the selected entry would send with and tries it. The outcome ends up in
// one of two strings, and both labels are set from them, so an old message cannot stay beside the
// new one.
QCoro::Task<void> SupervisorEmailForm::test()
{
    if (isBusy() || (m_selection != u"user" && mode() == u"disabled"))
        co_return;
    QPointer<SupervisorEmailForm> guard(this);
    m_testing = true;
    m_error->clear();
    m_success->clear();
    refresh();
    QString host, sender, username, password;
    int port = 0;
    bool tls = true;
    bool ok = false;
    if (m_selection != u"user" && mode() == u"user") {
        // The operator sends with the user's account: that stored account is what is tested.
        const QJsonObject row = m_userRow.value_or(QJsonObject());
        host = cell(row, "email_host");
        sender = cell(row, "email");
        username = cell(row, "email_user");
        password = cell(row, "email_pass");
        // Only an absent column defaults to 465; a stored value that does not parse, such as "ab",
        // is passed on as 0.
        port = row.contains("email_port") ? cell(row, "email_port").toInt(&ok) : 465;
        if (row.contains("email_port") && !ok)
            port = 0;
        const QString stored = cell(row, "email_tls");
        tls = stored.isEmpty() || emailStoredTruth(stored);
    } else {
        // For the user's entry, or an operator with an own account, the fields are tested as they
        // stand, saved or not.
        host = m_host->text();
        sender = m_email->text();
        username = m_user->text();
        password = m_password->text();
        port = m_port->text().trimmed().toInt(&ok);
        if (!ok)
            port = 0;
        tls = m_tls->isChecked();
    }
    if (username.isEmpty())
        username = sender;
    QString error, success;
    try {
        QCoro::Task<QString> testing = awaitedPlain(testSmtpParameters(host, password, port, tls, username));
        success = co_await std::move(testing);
    } catch (const SmtpTestFailure& e) {
        // A test failure brings its own message, while other exceptions get the general text
        // below.
        error = e.message();
    } catch (const std::exception&) {
        error = QStringLiteral("TEST SMTP nije uspeo.");
    }
    // Success and failure both arrive here, so one check after the try block covers both.
    if (!guard)
        co_return;
    m_testing = false;
    m_error->setText(error);
    m_success->setText(success);
    // Has to come before the scrolling: refresh() is what makes a filled status line visible.
    refresh();
    // The answer stands under the fields: scrolled to, so a long one is read whole.
    bringStatusLineIntoView(m_error);
    bringStatusLineIntoView(m_success);
}

// Recomputes the whole visible state from the current flags, so it can be called at any point and
// in any order. It sets no data, only visibility, access and labels.
void SupervisorEmailForm::refresh()
{
    const bool busy = isBusy();
    const bool forOperator = m_selection != u"user";
    // Saving does not run the bar; it shows as "Snimanje..." on the save button instead.
    m_progress->setRunning(m_loading || m_testing);
    m_selector->setEnabled(!busy);
    m_modes->setVisible(forOperator);
    for (QAbstractButton* b : m_modeGroup->buttons())
        b->setEnabled(!busy);
    const QString shownMode = mode();
    m_modeText->setVisible(forOperator);
    m_modeText->setText(shownMode == u"own"        ? QStringLiteral("Operater koristi svoja email i SMTP podešavanja.")
                        : shownMode == u"disabled" ? QStringLiteral("Operater nema pravo slanja emaila.")
                                                   : QStringLiteral("Operater koristi podrazumevani email i SMTP korisnika."));
    m_modeText->setStyleSheet(forOperator && shownMode == u"disabled" ? QStringLiteral("color: #c62828;") : QString());
    // The user's entry is editable whenever nothing is running; an operator's fields only in the
    // "own" mode, since the other two modes do not use them.
    const bool editable = !busy && (!forOperator || shownMode == u"own");
    for (QLineEdit* edit : {m_email, m_host, m_user, m_password, m_port})
        edit->setReadOnly(!editable);
    m_body->setReadOnly(!editable);
    m_tls->setEnabled(editable);
    m_success->setVisible(!m_success->text().isEmpty());
    m_error->setVisible(!m_error->text().isEmpty());
    // The buttons arrive together through setActions(), after the constructor has already called
    // refresh() by way of load(), so one null check stands for all four.
    if (m_test) {
        // Testing stays possible in the "user" mode, where test() takes the stored account of the
        // user instead of the locked fields.
        m_test->setEnabled(!busy && !(forOperator && shownMode == u"disabled"));
        m_copy->setVisible(forOperator);
        m_copy->setEnabled(!busy);
        m_close->setEnabled(!busy);
        m_save->setEnabled(!busy);
        m_save->setText(m_saving ? QStringLiteral("Snimanje...") : QStringLiteral("Sačuvaj"));
    }
}

// Runs the dialog to its end. The lambda that creates the form holds its own copies of the
// address, the token and the user id, so it does not depend on the caller's strings.
QCoro::Task<void> showSupervisorEmailSettingsDialog(QWidget* context, QString serverUrl, QString token, QString userId)
{
    QCoro::Task<void> showing = showMailSettingsForm<SupervisorEmailForm>(
        context, QStringLiteral("Email podešavanja"), QStringLiteral("TEST SMTP"),
        [serverUrl, token, userId] { return new SupervisorEmailForm(serverUrl, token, userId); }, QStringLiteral("Kopiraj ostalim operaterima"));
    co_await std::move(showing);
}

} // namespace zuv::mail

/*
 * Shows one operator's row of nvx_oper on a card with two pages, a ring while it loads and a form
 * afterwards, and writes the changed name and password back. The state is held in m_loading,
 * m_saving and m_error; load() and save() change it and then call updateChrome(), which puts it on
 * the widgets. The constructor queues load() on the event loop, and save() does nothing until that
 * has ended. Closing goes through the surface's finish(), with true only after a successful save,
 * and showOperatorProfileDialog() hands that value to its caller.
 */
#include "admin/console/operator_profile_dialog.h"

#include "admin/console/supervisor_apps_data.h"
#include "admin/console/supervisor_console.h"
#include "app/session/login_http.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_button_busy.h"

#include <QCoro/QCoroFuture>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv::admin {

OperatorProfileDialog::OperatorProfileDialog(QString serverUrl, QString token, QString userId, QString operId,
                                             ZuvDialogSurface* surface, QWidget* parent)
    : QFrame(parent)
    , m_api(std::move(serverUrl))
    , m_token(std::move(token))
    , m_userId(std::move(userId))
    , m_operId(std::move(operId))
    , m_surface(surface)
{
    setObjectName(QStringLiteral("operatorProfileDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFixedWidth(520);
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Moj nalog"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    outer->addWidget(title);

    m_pages = new QStackedWidget(this);
    // While the profile loads: the ring alone, centred in an area 130 high.
    auto* wait = new ZuvBusyPage(m_pages);
    wait->setMinimumHeight(int(responsiveDialogHeight(this, 130)));
    m_loadingIndicator = wait->indicator();
    m_loadingIndicator->setObjectName(QStringLiteral("profileLoading"));
    m_pages->addWidget(wait);
    auto* body = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(body);
    m_errorLabel = new QLabel(body);
    m_errorLabel->setObjectName(QStringLiteral("profileError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e; font-weight: 600;"));
    layout->addWidget(m_errorLabel);
    auto* form = new QFormLayout;
    // Rows appear in the order of these calls, and Tab follows the order in which the widgets are
    // created, so moving a call moves both.
    const auto field = [&](const char* name, const QString& label, bool readOnly, bool secret) {
        auto* edit = new QLineEdit(body);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(readOnly);
        // ClickFocus still lets a mouse select and copy the text, but Tab passes the field over.
        if (readOnly)
            edit->setFocusPolicy(Qt::ClickFocus);
        if (secret) {
            edit->setEchoMode(QLineEdit::Password);
            // A bullet (U+2022) for each character, not the style's larger disc.
            edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
        }
        form->addRow(label, edit);
        return edit;
    };
    m_userName = field("profileUserName", QStringLiteral("Korisničko ime"), true, false);
    m_email = field("profileEmail", QStringLiteral("eMail"), true, false);
    m_fullName = field("profileFullName", QStringLiteral("Naziv operatera"), false, false);
    m_password = field("profilePassword", QStringLiteral("Nova lozinka (ostavite prazno ako se ne menja)"), false, true);
    m_passwordConfirm = field("profilePasswordConfirm", QStringLiteral("Potvrda nove lozinke"), false, true);
    layout->addLayout(form);
    auto* note = new QLabel(QStringLiteral("Korisničko ime i eMail menja samo supervizor. Lozinka se ne može ponovo videti."), body);
    note->setWordWrap(true);
    QFont small = note->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    note->setFont(small);
    layout->addWidget(note);
    m_pages->addWidget(body);
    outer->addWidget(m_pages);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
    m_close->setObjectName(QStringLiteral("profileClose"));
    m_save->setObjectName(QStringLiteral("profileSave"));
    actions->addWidget(m_close);
    actions->addWidget(m_save);
    outer->addLayout(actions);
    // Closing is refused during a save: the caller would get false although the server may already
    // have stored the change.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_saving && m_surface)
            m_surface->finish(false);
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        QCoro::Task<> saving = save();
        Q_UNUSED(saving);
    });
    // m_loading starts as true, so this first call shows the ring and disables "Sačuvaj" before
    // any request is made.
    updateChrome();
    QPointer<OperatorProfileDialog> self(this);
    // A QCoro task starts at once and runs to its first wait, so a direct call would begin the
    // request inside the constructor. Queued, it begins after the card has been built.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            QCoro::Task<> loading = self->load();
            Q_UNUSED(loading);
        }
    });
}

// Needed after each change of m_loading, m_saving or m_error, as the widgets do not follow them by
// themselves. The error label lies on the form page, so a load error can be seen only once
// m_loading is false.
void OperatorProfileDialog::updateChrome()
{
    m_pages->setCurrentIndex(m_loading ? 0 : 1);
    m_loadingIndicator->setRunning(m_loading);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_close->setEnabled(!m_saving);
    // The ring first: it gives back the enabled state it found, which the next line then sets.
    ZuvButtonBusy::set(m_save, m_saving, ZuvButtonBusy::Label::Hidden);
    m_save->setEnabled(!m_loading && !m_saving);
}

QCoro::Task<> OperatorProfileDialog::load()
{
    QPointer<OperatorProfileDialog> self(this);
    // The exception is kept rather than handled in the catch block, so that success and failure
    // both pass the check of self before a member is touched.
    std::exception_ptr failure;
    QJsonObject mine;
    bool found = false;
    try {
        QFuture<QList<QJsonObject>> reading = m_api.adminTableList(QStringLiteral("nvx_oper"), m_token, {}, m_userId);
        const QList<QJsonObject> rows = co_await reading;
        for (const QJsonObject& r : rows) {
            // The wanted id is trimmed first: "01 " still finds the row "01".
            if (rowValue(r, QStringLiteral("oper_id")) == m_operId.trimmed()) {
                mine = r;
                found = true;
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The coroutine goes on even if the dialog is destroyed during the wait. From here on members
    // may be used only because self, taken before the wait, is still set.
    if (!self)
        co_return;
    if (failure)
        m_error = cleanErrorMessage(failure).trimmed();
    else if (!found)
        m_error = QStringLiteral("Operater nije pronađen.");
    else {
        m_userName->setText(rowValue(mine, QStringLiteral("user_name")));
        m_fullName->setText(rowValue(mine, QStringLiteral("fullname")));
        m_email->setText(rowValue(mine, QStringLiteral("email")));
    }
    // Failure, missing row and success all end here, so the ring always gives way to the form,
    // with either the error or the values in it.
    m_loading = false;
    updateChrome();
    // Comes after updateChrome(), which has by then brought the page with this field to the front.
    m_fullName->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> OperatorProfileDialog::save()
{
    // Enter in a field calls save() without going through the button, so the disabled button alone
    // would not stop a second request.
    if (m_loading || m_saving)
        co_return;
    QPointer<OperatorProfileDialog> self(this);
    const QString fullName = m_fullName->text().trimmed();
    // Unlike the name, the password is not trimmed: " lozinka 1" keeps its leading space, while a
    // name of three spaces becomes empty and is refused below.
    const QString password = m_password->text();
    if (fullName.isEmpty()) {
        m_error = QStringLiteral("Naziv operatera je obavezan.");
        updateChrome();
        co_return;
    }
    if (!password.isEmpty() && password != m_passwordConfirm->text()) {
        m_error = QStringLiteral("Nova lozinka i potvrda lozinke nisu iste.");
        updateChrome();
        co_return;
    }
    // Set before the call is made, so that a second Enter during the wait returns at the guard
    // above.
    m_saving = true;
    m_error.clear();
    updateChrome();
    QJsonObject row{{"fullname", fullName}};
    // With no new password the key is left out altogether, and the request then carries the name
    // alone.
    if (!password.isEmpty())
        row.insert(QStringLiteral("user_pass"), password);
    // The first object names the row to change by its two ids, the second holds just the fields to
    // write. The awaited text is empty on success and otherwise the message to show.
    QCoro::Task<QString> calling = supervisorCall(m_api.adminTableSave(QJsonObject{{"user_id", m_userId}, {"oper_id", m_operId}}, row,
                                                            QStringLiteral("nvx_oper"), m_token));
    const QString failure = co_await calling;
    if (!self)
        co_return;
    m_saving = false;
    // After a failure the dialog stays open with the typed values, and both buttons work again for
    // another try.
    if (!failure.isEmpty()) {
        m_error = failure;
        updateChrome();
        co_return;
    }
    updateChrome();
    // The last step, since the end of the surface can take this dialog with it; no member is used
    // after it.
    if (m_surface)
        m_surface->finish(true);
}

void OperatorProfileDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !m_saving && m_surface) {
        m_surface->finish(false);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses the focused button; from a field it saves.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        else {
            QCoro::Task<> saving = save();
            Q_UNUSED(saving);
        }
        return;
    }
    QFrame::keyPressEvent(event);
}

// The strings are taken by value because a coroutine's frame outlives the call, and references
// could dangle after the wait.
QCoro::Task<bool> showOperatorProfileDialog(QWidget* context, QString serverUrl, QString token, QString userId, QString operId)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    ZuvDialogSurface* surface = showZuvDialog(
        context,
        [serverUrl, token, userId, operId](ZuvDialogSurface* s) {
            // The surface is passed twice: as the object the dialog finishes through and as its
            // parent widget, which owns it.
            return new OperatorProfileDialog(serverUrl, token, userId, operId, s, s);
        },
        options);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant result = co_await closed;
    // A surface finished without a value gives an invalid QVariant, which reads as false.
    co_return result.toBool();
}

} // namespace zuv::admin

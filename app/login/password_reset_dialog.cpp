/*
 * Takes the code and the new password twice, checks them locally and hands them to a callback that
 * does the sending. The confirm button, or Enter in the last field, leads to confirm(), which
 * marks the dialog busy, awaits the callback and then either shows the failure here or finishes
 * the surface with true. Cancel and Esc finish the surface without a value, which is how the
 * opener tells the two endings apart.
 */
#include "app/login/password_reset_dialog.h"

#include "app/session/login_http.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_button_busy.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

// `surface` may be null: the dialog then works the same but closes nothing.
PasswordResetConfirmDialog::PasswordResetConfirmDialog(Submit submit, ZuvDialogSurface* surface, QWidget* parent)
    : QFrame(parent)
    , m_submit(std::move(submit))
    , m_surface(surface)
    , m_code(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_repeat(new QLineEdit(this))
    , m_error(new QLabel(this))
    , m_cancel(new QPushButton(QStringLiteral("Odustani"), this))
    , m_confirm(new QPushButton(QStringLiteral("Promeni lozinku"), this))
{
    setObjectName(QStringLiteral("passwordResetDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFixedWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Unesite kod i novu lozinku"), this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Kod iz e-maila"), this));
    // Matches the length check in confirm(), which trims first: " 12345" fills the field but
    // counts as five characters and is refused. The digits hint below only guides input methods
    // and filters nothing.
    m_code->setMaxLength(6);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(m_code);
    layout->addWidget(new QLabel(QStringLiteral("Nova lozinka"), this));
    m_password->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_password);
    layout->addWidget(new QLabel(QStringLiteral("Ponovite novu lozinku"), this));
    m_repeat->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_repeat);
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_surface)
            m_surface->finish();
    });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without an
    // owner, and confirm() catches what the callback throws.
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    // Enter walks code, password and its repetition, then sends the change.
    connect(m_code, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, m_repeat, qOverload<>(&QWidget::setFocus));
    // The fields stay enabled during sending, so Enter can still arrive here; the button's state
    // decides whether it may send.
    connect(m_repeat, &QLineEdit::returnPressed, this, [this] {
        if (m_confirm->isEnabled())
            confirm();
    });
    m_code->setFocus();
}

void PasswordResetConfirmDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_cancel->isEnabled() && m_surface)
            m_surface->finish();
        // Accepted even when cancelling is not possible, so that Esc does not travel on to a
        // parent widget.
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

// isHidden() looks only at the label's own flag, so the text is reported even when the dialog
// itself is not on screen.
QString PasswordResetConfirmDialog::error() const { return m_error->isHidden() ? QString() : m_error->text(); }

void PasswordResetConfirmDialog::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void PasswordResetConfirmDialog::setBusy(bool busy)
{
    // The disabled cancel button is also what keyPressEvent() reads to ignore Esc during sending.
    m_cancel->setEnabled(!busy);
    ZuvButtonBusy::set(m_confirm, busy, ZuvButtonBusy::Label::Hidden);
}

QCoro::Task<> PasswordResetConfirmDialog::confirm()
{
    // Only the code is trimmed; spaces in a password belong to it.
    const QString code = m_code->text().trimmed();
    const QString password = m_password->text();
    if (code.size() != 6) {
        setError(QStringLiteral("Unesite šestocifreni kod."));
        co_return;
    }
    if (password.size() < 6) {
        setError(QStringLiteral("Nova lozinka mora imati najmanje 6 znakova."));
        co_return;
    }
    if (m_repeat->text() != password) {
        setError(QStringLiteral("Lozinke nisu iste."));
        co_return;
    }
    QPointer<PasswordResetConfirmDialog> self(this);
    setBusy(true);
    setError({});
    // The failure is carried out of the catch block so that one check of `self` covers both
    // outcomes before any member is touched.
    std::exception_ptr failure;
    try {
        QCoro::Task<> sending = m_submit(code, password);
        co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setBusy(false);
        setError(cleanErrorMessage(failure));
        co_return;
    }
    // The busy state is left on after success, as the dialog is about to close.
    if (m_surface)
        m_surface->finish(true);
}

} // namespace zuv

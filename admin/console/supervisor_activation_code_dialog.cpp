/*
 * Shows an operator's activation code with the time, address and validity of its request, and
 * keeps them current by reading nvx_oper again and again. The queued first call, the timer and the
 * check button all lead to refresh(), and m_refreshing lets only one run at a time. What it reads
 * goes into the dialog's members and also into the SupervisorOperRow the dialog was opened for, if
 * that still exists. redraw() then turns the members into label texts and button states.
 */
#include "admin/console/supervisor_activation_code_dialog.h"

#include "admin/console/supervisor_apps_data.h"
#include "admin/console/supervisor_console.h"
#include "app/session/login_http.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_icon.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv::admin {

// The row is read here without a check, so it must not be null. Its id, code, time and address are
// copied, which lets the dialog go on showing them if the row is deleted later.
SupervisorActivationCodeDialog::SupervisorActivationCodeDialog(server::ApiClient api, QString token, QString userId,
                                                               SupervisorOperRow* row, ZuvDialogSurface* surface, QWidget* parent)
    : QFrame(parent)
    , m_api(std::move(api))
    , m_token(std::move(token))
    , m_userId(std::move(userId))
    , m_row(row)
    , m_surface(surface)
    , m_operId(row->operId)
    , m_code(row->checkCode)
    , m_requested(row->checkDt)
    , m_address(row->checkIp)
{
    setObjectName(QStringLiteral("supervisorActivationCode"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFixedWidth(qRound(responsiveDialogWidth(parent, 460)));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Aktivacioni kod — operater ") + row->operId, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    // An operator without a full name is shown by user name, and an e-mail made up only of spaces
    // as "-".
    layout->addWidget(new QLabel(QStringLiteral("Operater: ") + (row->fullName.isEmpty() ? row->userName : row->fullName), this));
    layout->addWidget(new QLabel(QStringLiteral("eMail: ") + (row->email.trimmed().isEmpty() ? QStringLiteral("-") : row->email.trimmed()), this));
    // The text names the interval given to m_timer below; the two have to be changed together.
    auto* note = new QLabel(QStringLiteral("Podaci se proveravaju automatski na svake 3 sekunde."), this);
    QFont italic = note->font();
    italic.setItalic(true);
    italic.setPointSizeF(italic.pointSizeF() * 0.9);
    note->setFont(italic);
    layout->addWidget(note);
    m_codeLabel = new QLabel(this);
    m_codeLabel->setObjectName(QStringLiteral("activationCode"));
    m_codeLabel->setAlignment(Qt::AlignCenter);
    {
        // Room for the code in its large type from the start, so the dialog does not grow.
        QFont big = font();
        big.setBold(true);
        // The same factor as in redraw(): a 10 point font becomes 22 points in both. If only one
        // is changed, the reserved height no longer fits the code.
        big.setPointSizeF(big.pointSizeF() * 2.2);
        m_codeLabel->setMinimumHeight(QFontMetrics(big).height() + 8);
    }
    m_codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_codeLabel);
    auto* grid = new QGridLayout;
    // The value label is passed as a reference to a member pointer, so the call both creates the
    // label and fills the member. All three calls must come before redraw(), which uses these
    // pointers unchecked.
    const auto line = [&](int at, const QString& label, QLabel*& value, const char* name) {
        auto* l = new QLabel(label + u':', this);
        QFont semi = l->font();
        semi.setWeight(QFont::DemiBold);
        l->setFont(semi);
        l->setFixedWidth(118);
        value = new QLabel(this);
        value->setObjectName(QString::fromLatin1(name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(l, at, 0);
        grid->addWidget(value, at, 1);
    };
    line(0, QStringLiteral("Vreme zahteva"), m_requestedLabel, "activationRequested");
    line(1, QStringLiteral("IP adresa"), m_addressLabel, "activationAddress");
    line(2, QStringLiteral("Važenje"), m_validityLabel, "activationValidity");
    layout->addLayout(grid);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("activationError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e;"));
    layout->addWidget(m_errorLabel);
    m_noticeLabel = new QLabel(this);
    m_noticeLabel->setObjectName(QStringLiteral("activationNotice"));
    layout->addWidget(m_noticeLabel);
    auto* actions = new QHBoxLayout;
    m_copy = new QPushButton(QStringLiteral("Kopiraj kod"), this);
    m_check = new QPushButton(QStringLiteral("Proveri odmah"), this);
    auto* exit = new QPushButton(QStringLiteral("Izlaz"), this);
    m_copy->setIcon(zuvIcon(ZuvIcon::Copy));
    m_check->setIcon(zuvIcon(ZuvIcon::Refresh));
    m_copy->setObjectName(QStringLiteral("activationCopy"));
    m_check->setObjectName(QStringLiteral("activationCheck"));
    exit->setObjectName(QStringLiteral("activationExit"));
    actions->addWidget(m_copy);
    actions->addWidget(m_check);
    actions->addStretch();
    actions->addWidget(exit);
    layout->addLayout(actions);
    connect(m_copy, &QPushButton::clicked, this, &SupervisorActivationCodeDialog::copyCode);
    connect(m_check, &QPushButton::clicked, this, [this] {
        QCoro::Task<> checking = refresh();
        Q_UNUSED(checking);
    });
    connect(exit, &QPushButton::clicked, this, [this] {
        if (m_surface)
            m_surface->finish();
    });
    // A tick that falls into a running refresh is dropped by refresh() itself.
    m_timer.setInterval(3000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        QCoro::Task<> checking = refresh();
        Q_UNUSED(checking);
    });
    m_timer.start();
    // Shows the values copied from the row at once, before any answer from the server.
    redraw();
    QPointer<SupervisorActivationCodeDialog> self(this);
    // Without this first call the row's old values would stand until the first tick, 3 seconds
    // later.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            QCoro::Task<> checking = self->refresh();
            Q_UNUSED(checking);
        }
    });
}

// Worked out from the current time on each redraw and not stored, so the periodic refresh also
// keeps this text up to date when the code itself has not changed.
QString SupervisorActivationCodeDialog::validityText() const
{
    return registrationExpiryText(m_requested, m_code, QDateTime::currentDateTime());
}

void SupervisorActivationCodeDialog::redraw()
{
    QFont big = font();
    big.setBold(true);
    // Without a code the label holds a whole sentence, which stays at normal size; only a real
    // code is enlarged.
    big.setPointSizeF(big.pointSizeF() * (m_code.trimmed().isEmpty() ? 1.0 : 2.2));
    m_codeLabel->setFont(big);
    m_codeLabel->setText(m_code.trimmed().isEmpty() ? QStringLiteral("Kod još nije zatražen.") : m_code);
    m_requestedLabel->setText(m_requested.isEmpty() ? QStringLiteral("-") : m_requested);
    m_addressLabel->setText(m_address.isEmpty() ? QStringLiteral("-") : m_address);
    m_validityLabel->setText(validityText());
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_noticeLabel->setText(m_notice);
    m_noticeLabel->setVisible(!m_notice.isEmpty());
    // The same test as in copyCode(): a code of spaces only counts as none.
    m_copy->setEnabled(!m_code.trimmed().isEmpty());
    m_check->setEnabled(!m_refreshing);
}

QCoro::Task<> SupervisorActivationCodeDialog::refresh()
{
    // With a call begun at 0 s that takes 7 s, the ticks at 3 s and 6 s end here and the one at 9
    // s reads again.
    if (m_refreshing)
        co_return;
    QPointer<SupervisorActivationCodeDialog> self(this);
    // The row and the id are taken into locals before the wait, because the coroutine may outlive
    // the dialog and could not read its members then.
    QPointer<SupervisorOperRow> row = m_row;
    const QString operId = m_operId;
    m_refreshing = true;
    // The old error disappears as soon as a new attempt starts, and the redraw also disables the
    // check button for its duration.
    m_error.clear();
    redraw();
    QString failure;
    // Stays empty both when the call fails and when the operator is not in the list, so one test
    // below covers the two cases.
    std::optional<QJsonObject> mine;
    try {
        QFuture<QList<QJsonObject>> reading = m_api.adminTableList(QStringLiteral("nvx_oper"), m_token, {}, m_userId);
        const QList<QJsonObject> rows = co_await reading;
        for (const QJsonObject& r : rows) {
            if (rowValue(r, QStringLiteral("oper_id")) == operId) {
                mine = r;
                break;
            }
        }
        if (!mine)
            failure = QStringLiteral("Operater više ne postoji u tabeli NVX_OPER.");
    } catch (...) {
        failure = cleanErrorMessage(std::current_exception()).trimmed();
    }
    // Done before the check of self: if the dialog was closed during the wait, the row still
    // receives the new values. The row may be gone too, hence its own guarded pointer.
    if (mine && row) {
        row->checkCode = rowValue(*mine, QStringLiteral("check_code"));
        row->checkDt = rowValue(*mine, QStringLiteral("check_dt"));
        row->checkIp = rowValue(*mine, QStringLiteral("check_ip"));
    }
    if (!self)
        co_return;
    // When nothing was read, the last known code, time and address stay on display beside the
    // error.
    if (mine) {
        m_code = rowValue(*mine, QStringLiteral("check_code"));
        m_requested = rowValue(*mine, QStringLiteral("check_dt"));
        m_address = rowValue(*mine, QStringLiteral("check_ip"));
    }
    // On success the text is empty, which hides the error label in redraw().
    m_error = failure;
    // Every exception from the reading is caught above, so a living dialog always gets here. If
    // the flag stayed set, all later ticks and presses would be dropped.
    m_refreshing = false;
    redraw();
}

void SupervisorActivationCodeDialog::copyCode()
{
    if (m_code.trimmed().isEmpty())
        return;
    // The code is shown as it was read but copied without surrounding spaces, ready to be pasted.
    QGuiApplication::clipboard()->setText(m_code.trimmed());
    m_notice = QStringLiteral("Aktivacioni kod je kopiran.");
    redraw();
    QPointer<SupervisorActivationCodeDialog> self(this);
    // A refresh within these 4 seconds leaves m_notice alone, so the message survives the redraws
    // in between.
    QTimer::singleShot(4000, this, [self] {
        if (self) {
            self->m_notice.clear();
            self->redraw();
        }
    });
}

void SupervisorActivationCodeDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc works during a refresh as well: that call only reads, and it checks for itself whether
    // the dialog still exists.
    if (event->key() == Qt::Key_Escape && m_surface) {
        m_surface->finish();
        return;
    }
    // Enter is consumed even if no button has the focus, so it does not travel on to the parent
    // widgets.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Returns when the dialog is closed and passes no result on; changes reach the caller through the
// row alone.
QCoro::Task<> showSupervisorActivationCode(QWidget* context, server::ApiClient api, QString token, QString userId, SupervisorOperRow* row)
{
    ZuvDialogSurface* surface = showSupervisorDialog(
        context,
        [=](ZuvDialogSurface* s) { return new SupervisorActivationCodeDialog(api, token, userId, row, s, s); }, false);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await closed;
}

} // namespace zuv::admin

/*
 * Covers the main window with a dimmed layer and shows one of two cards on it: the server state
 * with its buttons, or the question whether to close. The state comes in whole through setState,
 * which stores it and redraws everything from it; the buttons do not change the view themselves
 * but call the monitor. A confirmed close goes through closeFromPanel, which reports back to the
 * monitor when closing throws. Keyboard focus is kept inside by keepFocus and focusNextPrevChild,
 * which pick among the buttons usable in the last stored state.
 */
#include "app/shell/zuv_schema_panel.h"

#include "app/session/app_session_lifecycle.h"
#include "app/shell/zuv_diagnostics_log.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>

namespace zuv {

namespace {

using namespace std::chrono_literals;

QFrame* card(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setProperty("zuvDialogCard", true);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    return frame;
}

QLabel* titleLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    label->setFont(bold);
    label->setWordWrap(true);
    return label;
}

QLabel* textLabel(QWidget* parent, const char* name, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter presses the focused button here too, although the panel is no dialog.
    b->setAutoDefault(true);
    return b;
}

// The release bound of a close from the panel: the server is not answering, so it is short.
constexpr auto kReleaseBound = 8s;

// The guarded pointer is taken by value and so lives in the coroutine's frame: the panel, and the
// monitor too, may be gone by the time closing ends. A failure is logged first and then told to
// the monitor, if it still exists.
QCoro::Task<> closeFromPanel(QPointer<server::DatabaseSchemaMonitor> monitor)
{
    bool failed = false;
    try {
        QCoro::Task<> closing = AppSessionLifecycle::closeApplication(kReleaseBound);
        co_await closing;
    } catch (const std::exception& e) {
        ZuvDiagnosticsLog::write(QStringLiteral("Closing from the server wait: ") + QString::fromUtf8(e.what()));
        failed = true;
    }
    if (failed && monitor)
        monitor->closingFailed();
}

} // namespace

ZuvSchemaPanel::ZuvSchemaPanel(QWidget* window, server::DatabaseSchemaMonitor* monitor)
    : QFrame(window)
    , m_monitor(monitor)
{
    setObjectName(kObjectName);
    setFocusPolicy(Qt::StrongFocus);

    m_card = card(this, "schemaPanelCard");
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    m_title = titleLabel(m_card, "schemaPanelTitle");
    layout->addWidget(m_title);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, m_card);
    m_progress->setObjectName(QStringLiteral("schemaPanelProgress"));
    layout->addWidget(m_progress);
    m_message = textLabel(m_card, "schemaPanelMessage");
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);
    m_wait = textLabel(m_card, "schemaPanelWait",
                       QStringLiteral("Sačekajte. Započeti unos ostaje na ekranu; rad je privremeno blokiran."));
    layout->addWidget(m_wait);
    auto* row = new QHBoxLayout;
    m_retry = button(m_card, "schemaPanelRetry", QString());
    m_close = button(m_card, "schemaPanelClose", QStringLiteral("Zatvori aplikaciju"));
    row->addWidget(m_retry);
    row->addStretch();
    row->addWidget(m_close);
    layout->addLayout(row);
    // One button serves both kinds of check: retryRecovers decides which one the monitor is asked
    // for. The state is read at the click, so it is the latest one.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_monitor && !m_state.checking)
            m_monitor->check(m_state.retryRecovers);
    });
    connect(m_close, &QPushButton::clicked, this, [this] { askClose(); });

    m_question = card(this, "schemaCloseQuestion");
    auto* question = new QVBoxLayout(m_question);
    question->setContentsMargins(20, 18, 20, 16);
    question->setSpacing(12);
    QLabel* questionTitle = titleLabel(m_question, "schemaCloseTitle");
    questionTitle->setText(QStringLiteral("Zatvoriti aplikaciju?"));
    question->addWidget(questionTitle);
    m_questionText = textLabel(m_question, "schemaCloseText");
    question->addWidget(m_questionText);
    auto* answers = new QHBoxLayout;
    m_cancel = button(m_question, "schemaCloseCancel", QStringLiteral("Odustani"));
    m_confirm = button(m_question, "schemaCloseConfirm", QStringLiteral("Zatvori aplikaciju"));
    answers->addStretch();
    answers->addWidget(m_cancel);
    answers->addWidget(m_confirm);
    question->addLayout(answers);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_monitor)
            m_monitor->cancelClose();
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] { closeApplication(); });
    m_question->hide();

    // The panel is in no layout of the window, so it has to follow the window's size itself. The
    // filter catches each resize; the geometry set here holds until the first one.
    window->installEventFilter(this);
    setGeometry(window->rect());
}

ZuvSchemaPanel* ZuvSchemaPanel::of(QWidget* window)
{
    if (!window)
        return nullptr;
    // Finds the panel by the name set in the constructor, and only as a direct child of the
    // window. A hidden panel counts as none.
    auto* panel = window->findChild<ZuvSchemaPanel*>(kObjectName, Qt::FindDirectChildrenOnly);
    return panel && panel->isVisible() ? panel : nullptr;
}

void ZuvSchemaPanel::setState(const server::SchemaPanelState& state)
{
    // Stored first, because usableButtons, place and keepFocus below read m_state and not the
    // argument.
    m_state = state;
    m_title->setText(state.title);
    m_message->setText(state.message);
    m_progress->setRunning(state.progress);
    m_retry->setText(state.retryLabel);
    // An empty label means there is nothing to retry: the button goes, and usableButtons then
    // offers only the close button.
    m_retry->setVisible(!state.retryLabel.isEmpty());
    m_retry->setEnabled(!state.checking && !state.closing);
    // Closing stays possible while a check runs; only a close already under way disables it.
    m_close->setEnabled(!state.closing);
    m_questionText->setText(state.closing ? QStringLiteral("Zatvaranje aplikacije…")
                                          : QStringLiteral("Server trenutno nije spreman za rad. Nesnimljen unos može biti izgubljen. "
                                                           "Zatvoriti aplikaciju?\n\nRegistracija uređaja ostaje sačuvana. "
                                                           "Lokalni server nastavlja da radi."));
    m_cancel->setEnabled(!state.closing);
    m_confirm->setEnabled(!state.closing);
    m_card->setVisible(!state.confirmingClose);
    m_question->setVisible(state.confirmingClose);
    // Above pages and dialogs, also those opened since it was last shown.
    setGeometry(parentWidget()->rect());
    place();
    raise();
    show();
    // Focus moves only on the change into or out of the question. A further state that arrives
    // while the question is open finds m_wasConfirming true, so a user who has tabbed to the
    // confirm button is not thrown back to cancel.
    const bool opened = state.confirmingClose && !m_wasConfirming;
    const bool left = !state.confirmingClose && m_wasConfirming;
    m_wasConfirming = state.confirmingClose;
    if (opened)
        m_cancel->setFocus(); // the safe answer first
    else if (left)
        m_close->setFocus();
    keepFocus();
    // The first focus once the panel has been drawn: a focus given before that may be lost.
    QPointer<ZuvSchemaPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->keepFocus();
    });
}

void ZuvSchemaPanel::askClose()
{
    if (m_monitor)
        m_monitor->askClose();
}

QList<QPushButton*> ZuvSchemaPanel::usableButtons() const
{
    QList<QPushButton*> out;
    const QList<QPushButton*> all = m_state.confirmingClose ? QList<QPushButton*>{m_cancel, m_confirm}
                                                            : QList<QPushButton*>{m_retry, m_close};
    // isVisibleTo(this) tells whether a button would show once the panel does, so the list is also
    // right while the panel itself is hidden.
    for (QPushButton* b : all)
        if (b->isVisibleTo(this) && b->isEnabled())
            out.append(b);
    return out;
}

void ZuvSchemaPanel::keepFocus()
{
    // Focus on a usable widget inside the panel is left alone, also on the message label while its
    // text is being selected. Otherwise it is brought back from wherever it went.
    QWidget* focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused) && focused->isVisible() && focused->isEnabled())
        return;
    const QList<QPushButton*> buttons = usableButtons();
    if (buttons.isEmpty())
        setFocus(); // while closing: the keys still end here
    else if (m_state.confirmingClose)
        buttons.first()->setFocus();
    else
        buttons.last()->setFocus(); // "Zatvori aplikaciju": the way on that always works
}

void ZuvSchemaPanel::place()
{
    QWidget* shown = m_state.confirmingClose ? m_question : m_card;
    // The card leaves 24 px free on each side, within 320 to 520 px: a panel 480 wide gives 432,
    // one 800 wide gives 520.
    const int width = std::clamp(this->width() - 48, 320, 520);
    // Word-wrapped texts need the height for this very width, or their second line is cut.
    QLayout* layout = shown->layout();
    layout->activate();
    // The card gets the height it needs, but 24 px of the panel stay free as long as that leaves
    // at least 120. In a panel 300 high, a card that needs 350 gets 276 and starts at y = 12.
    const int height = std::min(layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height(),
                                std::max(120, this->height() - 24));
    shown->setGeometry((this->width() - width) / 2, std::max(12, (this->height() - height) / 2), width, height);
}

void ZuvSchemaPanel::closeApplication()
{
    if (!m_monitor || m_state.closing)
        return;
    m_monitor->beginClosing();
    // The returned task is dropped on purpose of design: a QCoro task starts at once and runs on
    // without its owner, so the UI stays alive meanwhile.
    closeFromPanel(m_monitor);
}

bool ZuvSchemaPanel::event(QEvent* event)
{
    // The window's shortcuts do not reach past the panel: every key is the panel's own.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as a plain press instead of matching it
        // against shortcuts. An override the focused button does not take travels up to here.
        event->accept();
        return true;
    }
    return QFrame::event(event);
}

void ZuvSchemaPanel::paintEvent(QPaintEvent*)
{
    // A dimmed layer: the page stays visible under it, out of reach.
    QPainter painter(this);
    // The cards are children with a filled background, drawn after this layer, so they are not
    // dimmed.
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

bool ZuvSchemaPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // The geometry comes first, since place() measures the panel's own new size. The event is
        // not consumed: the window still handles its resize.
        setGeometry(parentWidget()->rect());
        place();
    }
    return QFrame::eventFilter(watched, event);
}

void ZuvSchemaPanel::keyPressEvent(QKeyEvent* event)
{
    // Every key ends here; Escape leaves the close question (not while closing).
    if (event->key() == Qt::Key_Escape && m_state.confirmingClose && !m_state.closing && m_monitor)
        m_monitor->cancelClose();
    event->accept();
}

bool ZuvSchemaPanel::focusNextPrevChild(bool next)
{
    const QList<QPushButton*> buttons = usableButtons();
    // True tells Qt that Tab was handled; the base class would look for the next widget in the
    // whole window, which includes the page below.
    if (buttons.isEmpty())
        return true;
    const qsizetype at = buttons.indexOf(qobject_cast<QPushButton*>(QApplication::focusWidget()));
    const qsizetype count = buttons.size();
    // With two buttons and focus on the first, Shift+Tab gives (0 + 1) % 2 = 1, the last one;
    // adding count - 1 avoids a negative remainder. Focus outside the list, such as on the message
    // label, starts at the first button.
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    buttons.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace zuv

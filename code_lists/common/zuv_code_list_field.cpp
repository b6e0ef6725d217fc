/*
 * Implements a code field whose typed text is checked asynchronously, and a dictionary selector
 * built on top of it. Enter and leaving the field both go through settleTyped() and differ in how
 * they answer a refused code: Enter opens the picker, leaving shows a passing message. The
 * selector plugs its own lookup into the field as the check and its own picker as the pick action.
 * The widgets' coroutines hold their object by QPointer and test it after waiting, because the
 * widget can be destroyed meanwhile.
 */
#include "code_lists/common/zuv_code_list_field.h"

#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

constexpr int kMessageMs = 4000;

// The next element that Tab would reach after the given one, skipping the field's own button.
void focusNextAfter(QWidget* from)
{
    // The focus chain is a ring, so the walk ends when it is back at the start; the count is a
    // second bound. If no widget qualifies, the focus stays where it is.
    QWidget* w = from->nextInFocusChain();
    for (int guard = 0; w && w != from && guard < 1000; ++guard, w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !from->isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

QString failureText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// A typed text checked by the owner's check or the built-in resolution.
struct TypedCode
{
    // True from the start: a field with neither an own check nor a table accepts whatever is
    // typed.
    bool passed = true;
    // The stored form of the code when the built-in resolution found it.
    std::optional<QString> code;
    // The text of a lookup that failed; the field keeps its text.
    QString failure;
};

// Takes the options and the text by value, so they live in the coroutine even if the field goes
// away during the lookup. Exceptions end here as a text; passed may still be true then, so failure
// has to be looked at first.
QCoro::Task<TypedCode> checkTyped(ZuvCodeListFieldOptions options, QString typed)
{
    TypedCode answer;
    try {
        if (options.onCheck) {
            answer.passed = co_await options.onCheck(typed);
        } else if (options.repository && !options.table.isEmpty()) {
            answer.code = co_await ZuvSifarnik::resolve(*options.repository, options.table, typed, options.accountCode);
            answer.passed = answer.code.has_value();
        }
    } catch (const std::exception& e) {
        answer.failure = failureText(e);
        // An exception without a text would otherwise pass for a successful check.
        if (answer.failure.isEmpty())
            answer.failure = QStringLiteral("Greška pri proveri šifre.");
    }
    co_return answer;
}

} // namespace

void zuvShowTransientMessage(QWidget* context, const QString& text)
{
    if (!context)
        return;
    ZuvDialogSurface* surface = ZuvDialogSurface::of(context);
    // Inside a dialog the message belongs to the dialog's content, elsewhere to the whole window.
    QWidget* screen = surface && surface->content() ? surface->content() : context->window();
    // One bar per screen is reused, so a new message replaces the old one instead of covering it.
    auto* bar = screen->findChild<QLabel*>(QStringLiteral("zuvTransientMessage"), Qt::FindDirectChildrenOnly);
    if (!bar) {
        bar = new QLabel(screen);
        bar->setObjectName(QStringLiteral("zuvTransientMessage"));
        bar->setStyleSheet(QStringLiteral("#zuvTransientMessage { background: #323232; color: white; padding: 10px 16px; "
                                          "border-radius: 4px; }"));
        bar->setWordWrap(true);
        // Its padding comes from the style sheet, which counts in its height only once polished.
        bar->ensurePolished();
    }
    bar->setText(text);
    // A short message keeps to one line; a long one wraps within the screen's width.
    const int room = std::max(200, screen->width() - 48);
    // Has to agree with the padding in the style sheet above. A text 300 wide asks for 300 + 16 +
    // 16 + 8 = 340; on a screen 800 wide it may take up to 752.
    const QMargins padding(16, 10, 16, 10);
    const int wanted = bar->fontMetrics().horizontalAdvance(text) + padding.left() + padding.right() + 8;
    bar->setFixedWidth(std::min(room, wanted));
    // Set after the width, since the height of wrapped text depends on it.
    bar->setFixedHeight(bar->heightForWidth(bar->width()));
    bar->move((screen->width() - bar->width()) / 2, screen->height() - bar->height() - 24);
    bar->show();
    bar->raise();
    QPointer<QLabel> shown(bar);
    const QString was = text;
    // Timers of earlier messages are not stopped; one that finds another text in the bar leaves it
    // showing.
    QTimer::singleShot(kMessageMs, bar, [shown, was] {
        if (shown && shown->text() == was)
            shown->hide();
    });
}

// ---- ZuvCodeListField ----

ZuvCodeListField::ZuvCodeListField(const QString& label, std::function<void()> pick, ZuvCodeListFieldOptions options,
                                   QWidget* parent)
    : QWidget(parent)
    , m_pick(std::move(pick))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("zuvCodeListField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_label = new QLabel(label, this);
    QFont small = m_label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_label->setFont(small);
    column->addWidget(m_label);

    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("zuvCodeListFrame"));
    frame->setStyleSheet(QStringLiteral("#zuvCodeListFrame { border: 1px solid #8a8a8a; border-radius: 4px; }"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(0);
    m_edit = new QLineEdit(frame);
    m_edit->setFrame(false);
    m_edit->setAccessibleName(label);
    // Keys and focus changes of the line reach this class through the filter, so the line needs no
    // subclass.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    m_button = new QToolButton(frame);
    m_button->setIcon(zuvIcon(ZuvIcon::Search));
    m_button->setToolTip(QStringLiteral("Izbor iz šifarnika (F2)"));
    // A click on the button leaves the focus in the line, so it does not count as leaving the
    // field.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setAutoRaise(true);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_pick)
            m_pick();
    });
    row->addWidget(m_button);
    column->addWidget(frame);
    setFocusProxy(m_edit);
    // A dense field: the label sits on the box and neither grows when the form has height to spare.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFieldEnabled(m_options.enabled);
}

QString ZuvCodeListField::text() const
{
    return m_edit->text();
}

void ZuvCodeListField::setText(const QString& text)
{
    m_edit->setText(text);
    // A text set by code counts as accepted, so leaving the field afterwards starts no check.
    m_accepted = text;
}

void ZuvCodeListField::setFieldEnabled(bool enabled)
{
    m_options.enabled = enabled;
    m_edit->setEnabled(enabled);
    m_button->setEnabled(enabled);
}

bool ZuvCodeListField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held F2 is swallowed as well but opens the picker just once. In a disabled field the
        // key passes on.
        if (key->key() == Qt::Key_F2 && m_options.enabled) {
            if (!key->isAutoRepeat() && m_pick)
                m_pick();
            return true;
        }
        // A held Enter does not start a check for every repeat.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
            // The line's own end of editing does nothing: the check decides where the focus goes.
            check();
            return true;
        }
    }
    // A text equal to the last accepted one is not looked up again.
    if (watched == m_edit && event->type() == QEvent::FocusOut && m_options.enabled && m_edit->text() != m_accepted) {
        // Only a move the user made: the picker taking the keyboard is not leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason)
            checkOnLeave();
    }
    return QWidget::eventFilter(watched, event);
}

// Settles the typed text for both callers. The answer has three states: true for accepted, false
// for refused, and none where there is no verdict, because the field is gone, the lookup failed or
// the text changed meanwhile. Callers must do nothing on none; a failure has already been shown.
QCoro::Task<std::optional<bool>> ZuvCodeListField::settleTyped()
{
    QPointer<ZuvCodeListField> self(this);
    const QString typed = m_edit->text();
    const bool ownCheck = bool(m_options.onCheck);
    QCoro::Task<TypedCode> checking = checkTyped(m_options, typed);
    const TypedCode answer = co_await std::move(checking);
    if (!self)
        co_return std::nullopt;
    if (!answer.failure.isEmpty()) {
        zuvShowTransientMessage(self, answer.failure);
        co_return std::nullopt;
    }
    // The user typed on meanwhile: this answer is of another text (an own check writes its code itself).
    if (!ownCheck && self->m_edit->text() != typed)
        co_return std::nullopt;
    // The stored form takes the place of what was typed, so the two need not be equal.
    if (answer.code)
        self->m_edit->setText(*answer.code);
    // Has to happen before check() moves the focus: that move carries the Tab reason and would
    // otherwise start a second check in eventFilter().
    if (answer.passed)
        self->m_accepted = self->m_edit->text();
    co_return answer.passed;
}

QCoro::Task<void> ZuvCodeListField::check()
{
    QPointer<ZuvCodeListField> self(this);
    // Counted until the check ends, whichever way it ends.
    struct Counted
    {
        // A QPointer, because the field may be destroyed before the coroutine ends and its counter
        // with it.
        QPointer<ZuvCodeListField> field;
        ~Counted()
        {
            if (field)
                --field->m_checks;
        }
    };
    ++m_checks;
    const Counted counted{self};
    // Remembered before the wait, so the focus moves on from where the user pressed Enter; it is a
    // QPointer since that widget may vanish too.
    QPointer<QWidget> focused = QApplication::focusWidget();
    QCoro::Task<std::optional<bool>> settling = settleTyped();
    const std::optional<bool> passed = co_await std::move(settling);
    if (!self || !passed)
        co_return;
    // A refused code opens the picker, and the focus does not move on.
    if (!*passed) {
        if (self->m_pick)
            self->m_pick();
        co_return;
    }
    if (focused)
        focusNextAfter(focused == self->m_edit ? static_cast<QWidget*>(self->m_edit) : focused.data());
}

QCoro::Task<void> ZuvCodeListField::checkOnLeave()
{
    QPointer<ZuvCodeListField> self(this);
    QCoro::Task<std::optional<bool>> settling = settleTyped();
    const std::optional<bool> passed = co_await std::move(settling);
    // The user is already elsewhere, so a message is shown and no picker takes the keyboard.
    if (self && passed && !*passed)
        zuvShowTransientMessage(self, QStringLiteral("Šifra ne postoji u odgovarajućem šifarniku. Izbor: F2."));
}

// ---- ZuvDictionarySelector ----

ZuvDictionarySelector::ZuvDictionarySelector(ZuvDictionarySelectorOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("zuvDictionarySelector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<ZuvDictionarySelector> self(this);
    ZuvCodeListFieldOptions field;
    field.enabled = m_options.enabled;
    // The field gets this as its own check, so its built-in lookup is skipped and checkText()
    // writes the code itself.
    field.onCheck = [self](QString text) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->checkText(text);
    };
    m_field = new ZuvCodeListField(
        m_options.label,
        [self] {
            if (self)
                self->choose();
        },
        field, this);
    // Setting the start value does not call onChanged.
    m_field->setText(m_options.value);
    layout->addWidget(m_field);
    setFocusProxy(m_field);
}

void ZuvDictionarySelector::update(ZuvDictionarySelectorOptions options)
{
    // Compared before the new options overwrite the old ones. With an unchanged value the field
    // keeps its text, so an update does not wipe out what the user is typing.
    const bool newValue = options.value != m_options.value;
    m_options = std::move(options);
    m_field->label()->setText(m_options.label);
    m_field->setFieldEnabled(m_options.enabled);
    if (newValue)
        m_field->setText(m_options.value);
}

QCoro::Task<bool> ZuvDictionarySelector::checkText(QString text)
{
    QPointer<ZuvDictionarySelector> self(this);
    // A copy, because update() may replace the members while the lookup is waiting.
    const ZuvDictionarySelectorOptions options = m_options;
    std::optional<QString> code;
    // An empty text is a valid choice that clears the code; it needs no lookup and is reported
    // like any other.
    if (text.isEmpty()) {
        code = QString();
    } else if (options.allowedCodes) {
        // An exact match wins before blanks are ignored.
        if (options.allowedCodes->contains(text)) {
            code = text;
        } else {
            // Codes are stored aligned with blanks ("    46"); a code typed without them is the
            // stored one it alone matches.
            const QString bare = text.trimmed();
            for (const QString& allowed : *options.allowedCodes) {
                if (allowed.trimmed() != bare)
                    continue;
                // A second match makes the text ambiguous. With "    46" and "  46" both allowed,
                // a typed "46" is refused, while with just one of them it becomes that one.
                if (code) {
                    code.reset();
                    break;
                }
                code = allowed;
            }
        }
    } else {
        // Lives in the coroutine's frame, so it is there until the lookup has answered.
        const SifarnikRepository repository(options.session);
        if (options.table == u"s_pp" && !options.accountCode.isEmpty())
            code = co_await ZuvSifarnik::resolveSubanalytic(repository, options.accountCode, text);
        else
            code = co_await ZuvSifarnik::resolve(repository, options.table, text);
    }
    // An answer for a text that no longer stands in the field is neither written nor reported.
    if (!self || self->m_field->text() != text)
        co_return false;
    if (!code)
        co_return false;
    // Written before the owner is told, so the owner finds the stored code in the field.
    self->m_field->setText(*code);
    // A copy: the owner's answer may give the selector new options, which would free this one.
    if (const auto onChanged = self->m_options.onChanged)
        onChanged(*code);
    co_return true;
}

QCoro::Task<void> ZuvDictionarySelector::choose()
{
    // A second F2 or click while the picker is open does nothing.
    if (m_choosing)
        co_return;
    m_choosing = true;
    QPointer<ZuvDictionarySelector> self(this);
    const ZuvDictionarySelectorOptions options = m_options;
    try {
        ZuvSifarnikOpenOptions open;
        open.initialCode = m_field->text();
        open.allowedCodes = options.allowedCodes;
        open.accountCode = options.accountCode;
        const SifarnikRepository repository(options.session);
        // No row means that no choice was made; the field keeps its text and the owner is not
        // called.
        const std::optional<QVariantMap> row = co_await ZuvSifarnik::open(this, repository, options.table, open);
        if (row && self) {
            const QString code = row->value(QStringLiteral("sifra")).toString();
            self->m_field->setText(code);
            if (const auto onChanged = self->m_options.onChanged)
                onChanged(code);
        }
    } catch (const std::exception& e) {
        if (self)
            zuvShowTransientMessage(self, failureText(e));
    }
    // Reached after a choice, a cancel and a caught failure alike, so the picker can be opened
    // again.
    if (self)
        self->m_choosing = false;
}

} // namespace zuv

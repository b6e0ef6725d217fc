/*
 * Gives the goods report pages their shared input behaviour: date and code pickers on line edits,
 * a table search dialog, keyboard movement through rows and a dialog for a list of ticks. The
 * pickers are coroutines started from key, click or action handlers, and they write their result
 * straight into the field. Because a field can be destroyed while its picker is open, they hold it
 * by QPointer and test it again after each wait. The row search and the row keys know no table;
 * they work on a row count, a selected index and a callback.
 */
#include "goods/reports/rob_report_widgets.h"

#include "code_lists/common/zuv_sifarnik.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_tool_tips.h"

#include <QCoro/QCoroTask>
#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace zuv {

namespace {

// Shows the date picker for a field and writes the chosen day back as dd.MM.yyyy. Without a range
// the picker keeps its own default limits.
QCoro::Task<void> pickDate(QPointer<QLineEdit> field, std::optional<std::pair<QDate, QDate>> range = std::nullopt)
{
    if (!field)
        co_return;
    ZuvDatePickerDialog::Options options;
    if (range) {
        options.firstDate = range->first;
        options.lastDate = range->second;
    }
    // Empty or unreadable text opens the picker on today instead of failing.
    options.initialDate = zuvParseDateOnly(field->text().trimmed()).value_or(QDate::currentDate());
    QCoro::Task<std::optional<QDate>> picking = showZuvDatePicker(field, options);
    const std::optional<QDate> picked = co_await std::move(picking);
    // The page may have been closed while the picker was up, which leaves the pointer null.
    if (!field)
        co_return;
    // Cancelling leaves the field's text as it was; the focus returns to the field in both cases.
    if (picked)
        field->setText(picked->toString(QStringLiteral("dd.MM.yyyy")));
    field->setFocus(Qt::OtherFocusReason);
}

// The session and the table name are taken by value because the coroutine outlives the handler
// that started it, and references could dangle after the first wait.
QCoro::Task<void> pickCode(QPointer<QLineEdit> field, AppSession session, QString table)
{
    if (!field)
        co_return;
    try {
        ZuvSifarnikOpenOptions options;
        options.initialCode = field->text();
        QCoro::Task<std::optional<QVariantMap>> opening = ZuvSifarnik::open(field, SifarnikRepository(session), table, options);
        const std::optional<QVariantMap> row = co_await std::move(opening);
        if (field && row)
            field->setText(ZuvSifarnik::rowCode(*row).trimmed());
    } catch (const std::exception& e) {
        // The callers drop the task, so an exception leaving here would reach nobody. The failure
        // is shown as a tip just below the field instead.
        if (field)
            ZuvToolTips::showText(field->mapToGlobal(QPoint(0, field->height())), robFailureMessage(e), field);
    }
    if (field)
        field->setFocus(Qt::OtherFocusReason);
}

// Opens the box's picker on a click, on Space and on F2; the box itself takes no keys.
class RobDateBoxKeys : public QObject
{
public:
    // The field is the parent, so the filter is destroyed together with the field it watches.
    explicit RobDateBoxKeys(QLineEdit* field)
        : QObject(field)
        , m_field(field)
    {
    }

    // The task starts at once, and dropping it does not cancel it; the coroutine goes on when the
    // picker closes.
    void pick()
    {
        QCoro::Task<void> picking = pickDate(m_field, std::pair{QDate(1900, 1, 1), QDate(2100, 1, 1)});
        Q_UNUSED(picking);
    }

protected:
    // Returning true consumes the event, so the line edit never sees the click or key that opened
    // the picker. A disabled box lets everything through and opens nothing.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_field || !m_field->isEnabled())
            return false;
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            pick();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_F2) && key->modifiers() == Qt::NoModifier) {
                // A held key is swallowed without calling pick again, so it cannot stack up
                // several pickers.
                if (!key->isAutoRepeat())
                    pick();
                return true;
            }
        }
        return false;
    }

private:
    QPointer<QLineEdit> m_field;
};

} // namespace

// The eight seconds are set both on the widget and in ZuvToolTips; change the two together.
void robOptionHint(QWidget* option, const QString& lines)
{
    option->setToolTip(lines);
    option->setToolTipDuration(8000);
    ZuvToolTips::setTiming(option, {300, 8000, 300});
}

// Makes the field read-only, so its text can be changed by the picker but not by typing. The
// calendar sign is a button of its own inside the field and its clicks bypass the event filter, so
// it needs a separate connection.
void robDateBox(QLineEdit* field)
{
    field->setReadOnly(true);
    field->setCursor(Qt::PointingHandCursor);
    auto* keys = new RobDateBoxKeys(field);
    field->installEventFilter(keys);
    QAction* calendar = field->addAction(zuvIcon(ZuvIcon::Calendar), QLineEdit::LeadingPosition);
    QObject::connect(calendar, &QAction::triggered, keys, [keys] { keys->pick(); });
}

// Returns the button's action so that the caller can adjust it. The F2 shortcut has widget scope
// and fires only while this field has the focus, which lets several such fields share a window.
QAction* robCodePicker(QLineEdit* field, std::function<void()> pick)
{
    field->setToolTip(QStringLiteral("Izbor iz šifarnika (F2)"));
    auto* key = new QShortcut(QKeySequence(Qt::Key_F2), field, nullptr, nullptr, Qt::WidgetShortcut);
    // This connection copies the callback and the later one moves it. Swapping them would leave
    // this one with an empty function.
    QObject::connect(key, &QShortcut::activated, field, pick);
    // The theme may have no search sign (offscreen, bare desktops); the button must still show.
    const QIcon sign = zuvIcon(ZuvIcon::Search);
    QAction* button = field->addAction(sign, QLineEdit::TrailingPosition);
    // The name is derived here once, so the field must already have its object name: "article"
    // gives "articleSearch".
    button->setObjectName(field->objectName() + QStringLiteral("Search"));
    button->setToolTip(QStringLiteral("Izbor iz šifarnika (F2)"));
    QObject::connect(button, &QAction::triggered, field, std::move(pick));
    return button;
}

// The lambda keeps its own copy of the session, so later changes to the caller's session do not
// reach this picker.
void robCodeListPicker(QLineEdit* field, const AppSession& session, const QString& table)
{
    robCodePicker(field, [field, session, table] {
        QCoro::Task<void> picking = pickCode(field, session, table);
        Q_UNUSED(picking);
    });
}

void robArticlePickerKey(QLineEdit* field, const AppSession& session)
{
    robCodeListPicker(field, session, QStringLiteral("s_roba"));
}

// Unlike robDateBox, this leaves the field open to typing and sets no date limits.
void robDatePickerKey(QLineEdit* field)
{
    auto* pick = new QShortcut(QKeySequence(Qt::Key_F2), field, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(pick, &QShortcut::activated, field, [field] {
        QCoro::Task<void> picking = pickDate(field);
        Q_UNUSED(picking);
    });
}

// Resolves to the chosen action, which is "start", "current", "filter" or "clear", with the typed
// text, or to nullopt when the dialog is left without a choice.
QCoro::Task<std::optional<RobTableSearchChoice>> robOpenTableSearch(QWidget* context, RobTableSearchTexts texts, QString start)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(texts.objectName);
        dialog->setTitle(texts.title);
        auto* field = new QLineEdit(start);
        field->setObjectName(texts.fieldName);
        field->setPlaceholderText(texts.label);
        field->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
        auto* box = new QWidget();
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(texts.label));
        layout->addWidget(field);
        dialog->setContent(box);
        QPointer<ZuvConfirmDialog> guard(dialog);
        const auto action = [guard, field](const char* name) {
            if (guard)
                guard->closeWith(QVariantList{QString::fromLatin1(name), field->text()});
        };
        // Clearing sends an empty text, whatever was typed.
        QObject::connect(dialog->addAction(QStringLiteral("Poništi filter")), &QPushButton::clicked, dialog, [guard] {
            if (guard)
                guard->closeWith(QVariantList{QStringLiteral("clear"), QString()});
        });
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QObject::connect(dialog->addAction(QStringLiteral("Traži od početka")), &QPushButton::clicked, dialog, [action] { action("start"); });
        QObject::connect(dialog->addAction(texts.fromCurrent), &QPushButton::clicked, dialog, [action] { action("current"); });
        QObject::connect(dialog->addAction(QStringLiteral("Primeni filter"), ZuvConfirmDialog::ActionStyle::Filled), &QPushButton::clicked,
                         dialog, [action] { action("filter"); });
        // Enter in the field looks on from the current row once the key is handled.
        QObject::connect(field, &QLineEdit::returnPressed, dialog, [field, action] {
            // The timer is bound to the field, so if the field is gone by then the call is
            // dropped.
            field->clearFocus();
            QTimer::singleShot(0, field, [action] { action("current"); });
        });
        // The keys go to the field as soon as the dialog is up, so the text can be typed at once.
        dialog->setInitialFocus(field);
        return dialog;
    });
    const QVariant result = co_await zuvDialogResult(surface);
    // Odustani closes with an invalid variant, which is not a list and so counts as no choice.
    if (result.typeId() != QMetaType::QVariantList)
        co_return std::nullopt;
    co_return RobTableSearchChoice{result.toList().value(0).toString(), result.toList().value(1).toString()};
}

// Searches downwards without wrapping. With 5 rows and row 2 selected, a search from the current
// row tries 3 and 4; with row 4 selected it starts at 5 and returns -1.
int robFindRow(int count, int selected, bool fromCurrent, const std::function<bool(int)>& matches)
{
    const int start = fromCurrent && selected >= 0 ? std::clamp(selected + 1, 0, count) : 0;
    for (int i = start; i < count; ++i)
        if (matches(i))
            return i;
    return -1;
}

// Returns true when the key belongs to the table, even if no row was selected by it, and false
// when the caller should pass it on.
bool robTableKey(QKeyEvent* event, int count, int selected, const RobTableKeyRule& rule, const std::function<void(int)>& select)
{
    const int key = event->key();
    const bool page = key == Qt::Key_PageDown || key == Qt::Key_PageUp;
    if (!page && key != Qt::Key_Down && key != Qt::Key_Up && key != Qt::Key_Home && key != Qt::Key_End)
        return false;
    // The keypad flag is removed so that arrow and page keys on the numeric keypad work like the
    // others. Ctrl is accepted with the page keys only.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    if (mods != Qt::NoModifier && !(page && ctrl))
        return false;
    // Auto-repeat and an empty table consume the key without selecting; the clamp below needs at
    // least one row.
    if (event->isAutoRepeat() || count <= 0)
        return true;
    // An index past the end, left over from a longer list, is treated as no selection.
    const bool none = selected < 0 || selected >= count;
    int to = 0;
    switch (key) {
    case Qt::Key_Down:
        to = none ? 0 : selected + 1;
        break;
    case Qt::Key_Up:
        to = none ? (rule.upFromNoneToLast ? count - 1 : 0) : selected - 1;
        break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        const int step = key == Qt::Key_PageDown ? rule.pageStep : -rule.pageStep;
        // Counting from -1 makes the first PageDown land on the last row of the first page: a step
        // of 10 gives row 9.
        const int from = none ? -1 : selected;
        to = ctrl ? (key == Qt::Key_PageDown ? count - 1 : 0) : from + step;
        break;
    }
    case Qt::Key_End:
        to = count - 1;
        break;
    default:
        to = 0;
        break;
    }
    // Moves past either end stop at the edge: Down on row 4 of 5 asks for 5 and selects 4 again,
    // so the callback must accept the row already selected.
    select(std::clamp(to, 0, count - 1));
    return true;
}

QString robSearchMissText(const QString& text, bool fromCurrent)
{
    return fromCurrent ? QStringLiteral("Nema sledećeg podatka koji sadrži „") + text + QStringLiteral("“. Probaj pretragu od početka.")
                       : QStringLiteral("Nema podatka koji sadrži „") + text + QStringLiteral("“.");
}

// The button is the connection's context, so the connections end with it and the lambda never uses
// a deleted button.
void robEnterPresses(const QList<QLineEdit*>& fields, QPushButton* button)
{
    for (QLineEdit* field : fields)
        QObject::connect(field, &QLineEdit::returnPressed, button, [button] {
            if (button->isEnabled())
                button->click();
        });
}

// The scroll area takes ownership of the list, so the caller must not delete it or count on it
// after the dialog is destroyed. Ticks are not returned from here.
void robShowTickList(QWidget* page, const QString& objectName, const QString& title, QWidget* list, const QSize& listSize)
{
    showZuvDialog(page, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(objectName);
        dialog->setTitle(title);
        auto* area = new QScrollArea;
        area->setObjectName(objectName + QStringLiteral("List"));
        area->setWidgetResizable(true);
        area->setFixedSize(listSize);
        area->setWidget(list);
        dialog->setContent(area);
        dialog->setKeyboardActions(true);
        // The way out takes the keys first, whatever the list would take: Enter confirms, Tab ticks.
        zuvSetInitialFocus(dialog->addCloseAction(QStringLiteral("Potvrdi"), true, ZuvConfirmDialog::ActionStyle::Filled, true));
        return dialog;
    });
}

} // namespace zuv

/*
 * Decides how a help topic is shown and shows it. An F1 press or a help button leads to
 * ZuvHelp::open, which prefers a text stored for the topic, and otherwise picks the report manual,
 * an editor, a separate window or the reader dialog from the sign-in state and the hooks found
 * through the context widget. Failures leave open as exceptions; request, which nobody awaits,
 * turns them into a notice on the window. The stored texts are one map for the whole process,
 * without a lock.
 */
#include "ui/help/zuv_help.h"

#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_help_reader.h"

#include "platform/app_error.h"
#include "ui/widgets/zuv_design_font.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <optional>

namespace zuv {

namespace {

// Marks a window that already has its F1 filter.
constexpr char kKeyProperty[] = "zuvHelpKey";
// Holds the id of the topic a text window shows, by which openText finds it again.
constexpr char kShownTopicProperty[] = "zuvHelpShownTopic";

// The name a window without help gives its failure.
const QString kServiceName = QStringLiteral("Pomoć");

// Built at first use, so a text can be set during start-up whatever the order of static
// initialisation.
QHash<QString, QString>& texts()
{
    static QHash<QString, QString> byId;
    return byId;
}

QString titleOf(const ZuvHelpTopic& topic)
{
    return topic.title().isEmpty() ? topic.id() : topic.title();
}

// F1 as a key press that no widget took: it reaches the window when the focused field or grid
// leaves it (a grid claims plain keys before window shortcuts, so a shortcut would never fire).
class HelpKey : public QObject
{
public:
    // The window is also the parent, so the filter is deleted with it and m_window does not
    // outlive its widget.
    explicit HelpKey(QWidget* window)
        : QObject(window)
        , m_window(window)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl may be held: the maker's support asks for the editor that way.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier);
        // Shift, Alt or Meta with F1 is left to others; Ctrl+F1 and plain F1 both pass, as the
        // mask above drops Ctrl and the keypad flag.
        if (key->key() != Qt::Key_F1 || modifiers != Qt::NoModifier)
            return false;
        QWidget* focus = QApplication::focusWidget();
        // The topic is looked up from the focused widget, so a part of the window can have its
        // own. With no focus, or focus in another window, the window itself is the starting point.
        const QWidget* from = focus && m_window->isAncestorOf(focus) ? focus : m_window;
        const std::optional<ZuvHelpTopic> topic = ZuvHelpScope::at(from);
        // Without a topic the key is not consumed and goes on to the window's own handling.
        if (!topic)
            return false;
        key->accept();
        ZuvHelp::request(focus && m_window->isAncestorOf(focus) ? focus : m_window, *topic);
        return true;
    }

private:
    QWidget* m_window;
};

} // namespace

void ZuvHelp::setText(const QString& topicId, const QString& text)
{
    // An empty text removes the entry, and text() gives an empty string for an absent one, so
    // empty always means that nothing is stored.
    if (text.isEmpty())
        texts().remove(topicId);
    else
        texts().insert(topicId, text);
}

QString ZuvHelp::text(const QString& topicId)
{
    return texts().value(topicId);
}

QString ZuvHelp::missingText(const ZuvHelpTopic& topic)
{
    return QStringLiteral("Tema pomoći: ") + topic.id() + QStringLiteral("\n\nZa ovu temu nije sačuvan tekst pomoći.");
}

QDialog* ZuvHelp::openText(QWidget* context, const ZuvHelpTopic& topic)
{
    // Without a context the dialog has no owner, and the search for one already open is skipped.
    QWidget* owner = context ? context->window() : nullptr;
    if (owner) {
        // A second F1 while the topic is shown raises the window instead of opening another.
        for (QDialog* shown : owner->findChildren<QDialog*>(QStringLiteral("zuvHelpWindow"), Qt::FindDirectChildrenOnly)) {
            // Visibility is checked too, because a closed window stays a child until its deferred
            // deletion runs.
            if (shown->property(kShownTopicProperty).toString() == topic.id() && shown->isVisible()) {
                shown->raise();
                shown->activateWindow();
                return shown;
            }
        }
    }
    auto* dialog = new QDialog(owner);
    dialog->setObjectName(QStringLiteral("zuvHelpWindow"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setProperty(kShownTopicProperty, topic.id());
    dialog->setWindowTitle(QStringLiteral("Pomoć — ") + titleOf(topic));
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(titleOf(topic), dialog);
    heading->setObjectName(QStringLiteral("zuvHelpHeading"));
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(heading, 18);
    layout->addWidget(heading);
    const QString stored = text(topic.id());
    auto* body = new QPlainTextEdit(stored.isEmpty() ? missingText(topic) : stored, dialog);
    body->setObjectName(QStringLiteral("zuvHelpText"));
    body->setReadOnly(true);
    body->setMinimumSize(620, stored.isEmpty() ? 140 : 420);
    layout->addWidget(body);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* close = buttons->addButton(QStringLiteral("Zatvori"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Returns at once, with the dialog modal to its owner; callers do not wait for it to close.
    dialog->open();
    close->setFocus();
    return dialog;
}

// The button hooks capture nothing, so they hold no reference to services or help. The open hook
// finds the help again from the button's context at each call.
void ZuvHelp::give(ZuvServices& services, ZuvHelpServices help)
{
    services.provide(std::move(help));
    ZuvHelpButtonServices buttons;
    buttons.open = [](QWidget* context, QString id, QString title, ZuvDesktopSession) -> QCoro::Task<> {
        QCoro::Task<> opening = ZuvHelp::open(context, ZuvHelpTopic{id, title});
        co_await std::move(opening);
    };
    buttons.registered = [](const QString& id, const QString& title) {
        return ZuvHelpTopic::registerTopic({id, title}).id();
    };
    buttons.shownTitle = [](const QString& id, const QString& title) { return ZuvHelpTopic{id, title}.title(); };
    buttons.dialogTopic = [](const QString& title, const QString& context) {
        const ZuvHelpTopic topic = ZuvHelpTopic::dialog(title, context);
        return std::pair{topic.rawId, topic.storedTitle};
    };
    services.provide(std::move(buttons));
}

const ZuvHelpServices* ZuvHelp::services(const QObject* context)
{
    return ZuvServices::find<ZuvHelpServices>(context);
}

// Returned by value, with a default one when none was provided, so callers need no null check.
ZuvHelpWorkstation ZuvHelp::workstation(const QObject* context)
{
    const ZuvHelpWorkstation* found = ZuvServices::find<ZuvHelpWorkstation>(context);
    return found ? *found : ZuvHelpWorkstation{};
}

// Without a context there is no window to show it on, and the message is dropped.
void ZuvHelp::notify(QWidget* context, const QString& message)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return;
    auto* notice = new QLabel(message, window);
    notice->setObjectName(QStringLiteral("zuvHelpNotice"));
    notice->setStyleSheet(QStringLiteral("background: #323232; color: white; padding: 8px 14px; border-radius: 4px;"));
    notice->adjustSize();
    // The size must be settled by adjustSize first. In a window of 1000 by 700 a notice of 200 by
    // 32 lands at x 400, y 652.
    notice->move((window->width() - notice->width()) / 2, window->height() - notice->height() - 16);
    notice->show();
    notice->raise();
    // The notice is the timer's context: if the window goes first and takes it along, the call is
    // dropped.
    QTimer::singleShot(4000, notice, &QObject::deleteLater);
}

// Gives the tab of the report manual for a report topic, or -1 for any other topic, which open
// reads as "not a report topic".
int ZuvHelp::reportManualTab(const ZuvHelpTopic& topic)
{
    const QString id = topic.id();
    if (id == u"reports.editor")
        return 0;
    if (id == u"reports.cmd")
        return 1;
    if (id == u"reports.frp")
        return 2;
    return -1;
}

QCoro::Task<> ZuvHelp::showReader(QWidget* context, ZuvHelpTopic topic, std::shared_ptr<ZuvHelpRepository> repository)
{
    // Before sign-in the caller passes its own repository; otherwise one is made over the assets
    // of the help services, which must then exist.
    if (!repository) {
        const ZuvHelpServices* help = services(context);
        if (!help)
            throw ZuvServices::missing(context, kServiceName);
        repository = std::make_shared<ZuvHelpRepository>(help->assets);
    }
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.showHelp = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* reader = new ZuvHelpReader(topic, repository, false);
            ZuvResizableAlertConfig config;
            config.geometryId = QStringLiteral("help.reader");
            config.title = reader->heading();
            config.size = QSizeF(1100, 720);
            config.contentPadding = QMargins(0, 0, 0, 0);
            // The close handler can be called after the surface is gone, so it holds a guarded
            // pointer. Esc and the reader's own close share this one path.
            QPointer<ZuvDialogSurface> owner(parent);
            config.onEscape = [owner] {
                if (owner)
                    owner->finish();
            };
            reader->onClose = config.onEscape;
            auto* dialog = new ZuvResizableAlertDialog(parent, config, reader);
            dialog->setObjectName(QStringLiteral("zuvHelpReaderDialog"));
            // The title follows the selected topic.
            QObject::connect(reader, &ZuvHelpReader::headingChanged, dialog, [dialog](const QString& heading) {
                for (QLabel* title : dialog->findChildren<QLabel*>(QStringLiteral("zuvDialogTitle")))
                    title->setText(heading);
            });
            return dialog;
        },
        options);
    // The coroutine stays here until the dialog has its result, so open gives the focus back only
    // after the reader closes.
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
}

QCoro::Task<> ZuvHelp::open(QWidget* context, ZuvHelpTopic topic)
{
    ZuvHelpTopic::registerTopic(topic);
    // Both widgets may be destroyed while the help is open, so they are held by guarded pointers
    // and checked again before the focus returns.
    QPointer<QWidget> caller(context);
    QPointer<QWidget> focus(QApplication::focusWidget());
    const auto giveFocusBack = [caller, focus] {
        if (caller && caller->isVisible() && focus && focus->isVisible())
            focus->setFocus();
    };
    // A stored text wins over everything below and needs neither sign-in nor help services. Its
    // window opens without waiting, so this path leaves the focus alone.
    if (!text(topic.id()).isEmpty()) {
        openText(context, topic);
        co_return;
    }
    const ZuvHelpServices* help = services(context);
    // Thrown outside the try block, so it reaches the caller with its own type.
    if (!help)
        throw ZuvServices::missing(context, kServiceName);
    // A copy: the window that holds the help may close while it opens.
    const ZuvHelpServices hooks = *help;
    // A hook that is not set counts as not signed in.
    const bool signedIn = hooks.signedIn && hooks.signedIn();
    // After sign-in and before a firm is open the login's help is read in a dialog here.
    std::optional<ZuvHelpPreLogin> preLogin;
    if (!signedIn && hooks.preLogin)
        preLogin = hooks.preLogin();
    // The pre-login's own flag decides when there is one. Otherwise both editor hooks must be set:
    // with openEditor unset, a signed-in request to edit falls through to reading.
    const bool editing = preLogin ? preLogin->editRequested
                                  : signedIn && hooks.openEditor && hooks.editRequested && hooks.editRequested();
    std::optional<QString> failure;
    try {
        // Comes before the sign-in check, so the report manual opens without sign-in too:
        // "reports.cmd" gives tab 1. A request to edit skips it.
        if (const int tab = reportManualTab(topic); tab >= 0 && !editing && hooks.reportManual) {
            QCoro::Task<> manual = hooks.reportManual(context, tab);
            co_await std::move(manual);
        } else if (!signedIn && !preLogin) {
            notify(context, QStringLiteral("Pomoć je dostupna posle prijave."));
        } else if (preLogin && editing) {
            ZuvHelpEditorSettings settings;
            settings.topic = topic;
            settings.source = ZuvHelpEditorSource::of(preLogin->repository);
            settings.symbolOwner = preLogin->symbolOwner;
            settings.applicationFolder = preLogin->applicationFolder;
            QCoro::Task<bool> editor = showZuvHelpEditor(context, std::move(settings));
            co_await std::move(editor);
        } else if (preLogin) {
            QCoro::Task<> reading = showReader(context, topic, preLogin->repository);
            // An unset separateWindows counts as yes. If the start throws, control reaches the
            // catch block and the focus is still given back.
            co_await std::move(reading);
        } else if (editing && hooks.openEditorWindow && (!hooks.separateWindows || hooks.separateWindows())) {
            QCoro::Task<> starting = hooks.openEditorWindow(topic);
            co_await std::move(starting);
            co_return;
        } else if (editing) {
            QCoro::Task<> editor = hooks.openEditor(context, topic);
            co_await std::move(editor);
        } else if (hooks.openWindow && (!hooks.separateWindows || hooks.separateWindows())) {
            // The window runs on its own; the focus goes back only when it could not start.
            QCoro::Task<> starting = hooks.openWindow(topic);
            co_await std::move(starting);
            co_return;
        } else {
            QCoro::Task<> reading = showReader(context, topic);
            co_await std::move(reading);
        }
    } catch (const std::exception& error) {
        // Kept as text so that the focus can return before the failure leaves as an AppError.
        failure = QString::fromUtf8(error.what());
    }
    giveFocusBack();
    if (failure)
        throw AppError(*failure);
}

void ZuvHelp::request(QWidget* context, const ZuvHelpTopic& topic)
{
    // QCoro starts a task at once and lets it run on after its Task object is destroyed, so
    // request returns without waiting. The lambda captures nothing; caller and topic are
    // parameters, copied into the coroutine's frame, since the closure is gone by the time it
    // resumes.
    auto running = [](QPointer<QWidget> caller, ZuvHelpTopic topic) -> QCoro::Task<> {
        QString failure;
        try {
            QCoro::Task<> opening = ZuvHelp::open(caller, topic);
            co_await std::move(opening);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // An exception in a discarded task would go unnoticed, so it is shown here, unless the
        // caller has been destroyed meanwhile.
        if (!failure.isEmpty() && caller)
            ZuvHelp::notify(caller, failure);
    }(QPointer<QWidget>(context), topic);
}

void ZuvHelp::installKey(QWidget* window)
{
    // Calling this again for the same window does nothing, so filters do not pile up.
    if (!window || window->property(kKeyProperty).toBool())
        return;
    window->setProperty(kKeyProperty, true);
    window->installEventFilter(new HelpKey(window));
}

} // namespace zuv

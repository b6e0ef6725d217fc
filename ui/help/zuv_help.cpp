#include "ui/help/zuv_help.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace zuv {

namespace {

constexpr char kTopicProperty[] = "zuvHelpTopic";
constexpr char kTitleProperty[] = "zuvHelpTitle";
constexpr char kPriorityProperty[] = "zuvHelpPriority";
constexpr char kKeyProperty[] = "zuvHelpKey";
constexpr char kShownTopicProperty[] = "zuvHelpShownTopic";

// The registry and the texts live on the UI thread, like every screen that names them.
QList<ZuvHelpTopic>& topics()
{
    static QList<ZuvHelpTopic> list;
    return list;
}

QHash<QString, QString>& texts()
{
    static QHash<QString, QString> byId;
    return byId;
}

QString titleOf(const ZuvHelpTopic& topic)
{
    return topic.title.isEmpty() ? topic.id : topic.title;
}

// F1 as a key press that no widget took: it reaches the window when the focused field or grid
// leaves it (a grid claims plain keys before window shortcuts, so a shortcut would never fire).
class HelpKey : public QObject
{
public:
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
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QWidget* focus = QApplication::focusWidget();
        const QWidget* from = focus && m_window->isAncestorOf(focus) ? focus : m_window;
        const std::optional<ZuvHelpTopic> topic = ZuvHelpScope::at(from);
        if (!topic)
            return false;
        key->accept();
        ZuvHelp::open(m_window, *topic);
        return true;
    }

private:
    QWidget* m_window;
};

} // namespace

const QList<ZuvHelpTopic>& ZuvHelpTopic::registry()
{
    return topics();
}

void ZuvHelpTopic::registerTopic(const ZuvHelpTopic& topic)
{
    if (topic.id.isEmpty())
        return;
    for (ZuvHelpTopic& known : topics()) {
        if (known.id == topic.id) {
            if (!topic.title.isEmpty())
                known.title = topic.title;
            return;
        }
    }
    topics().append(topic);
}

void ZuvHelpScope::set(QWidget* widget, const ZuvHelpTopic& topic, int priority)
{
    if (!widget)
        return;
    ZuvHelpTopic::registerTopic(topic);
    widget->setProperty(kTopicProperty, topic.id);
    widget->setProperty(kTitleProperty, topic.title);
    widget->setProperty(kPriorityProperty, priority);
}

std::optional<ZuvHelpTopic> ZuvHelpScope::at(const QWidget* widget)
{
    std::optional<ZuvHelpTopic> strongest;
    int strongestPriority = 0;
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const QVariant id = w->property(kTopicProperty);
        if (!id.isValid() || id.toString().isEmpty())
            continue;
        // Walking outwards, an outer scope wins only with a higher priority. A topic set by the
        // dialog framework alone (no priority) counts as priority 0.
        const int priority = w->property(kPriorityProperty).toInt();
        if (strongest && priority <= strongestPriority)
            continue;
        strongest = ZuvHelpTopic{id.toString(), w->property(kTitleProperty).toString()};
        strongestPriority = priority;
    }
    return strongest;
}

void ZuvHelp::setText(const QString& topicId, const QString& text)
{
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
    return QStringLiteral("Tema pomoći: ") + topic.id + QStringLiteral("\n\nZa ovu temu nije sačuvan tekst pomoći.");
}

QDialog* ZuvHelp::open(QWidget* context, const ZuvHelpTopic& topic)
{
    ZuvHelpTopic::registerTopic(topic);
    QWidget* owner = context ? context->window() : nullptr;
    if (owner) {
        // A second F1 while the topic is shown raises the window instead of opening another.
        for (QDialog* shown : owner->findChildren<QDialog*>(QStringLiteral("zuvHelpWindow"), Qt::FindDirectChildrenOnly)) {
            if (shown->property(kShownTopicProperty).toString() == topic.id && shown->isVisible()) {
                shown->raise();
                shown->activateWindow();
                return shown;
            }
        }
    }
    auto* dialog = new QDialog(owner);
    dialog->setObjectName(QStringLiteral("zuvHelpWindow"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setProperty(kShownTopicProperty, topic.id);
    dialog->setWindowTitle(QStringLiteral("Pomoć — ") + titleOf(topic));
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(titleOf(topic), dialog);
    heading->setObjectName(QStringLiteral("zuvHelpHeading"));
    heading->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 13pt;"));
    layout->addWidget(heading);
    const QString stored = text(topic.id);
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
    dialog->open();
    close->setFocus();
    return dialog;
}

void ZuvHelp::installKey(QWidget* window)
{
    if (!window || window->property(kKeyProperty).toBool())
        return;
    window->setProperty(kKeyProperty, true);
    window->installEventFilter(new HelpKey(window));
}

} // namespace zuv

/*
 * Shows the values of a DEBUG command in a dialog and turns the way it is closed into "continue"
 * or "next". The question map supplies the title and the lines, each formatted by
 * zuvDebuggerValueLine. A key filter placed on the dialog and its children gives the same two
 * answers as the buttons, and the coroutine resumes with whichever came first.
 */
#include "reports/editor/zuv_report_debug_command.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv {

namespace {

// F5 and Esc go on, F10 and Enter take the next line; only on a key's first press.
class DebugKeys : public QObject
{
public:
    // The dialog is also the parent, so the filter is deleted with it and needs no other owner.
    explicit DebugKeys(ZuvConfirmDialog* dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        const bool goOn = k == Qt::Key_F5 || k == Qt::Key_Escape;
        const bool next = k == Qt::Key_F10 || k == Qt::Key_Return || k == Qt::Key_Enter;
        // Other keys go on to the widget, so scrolling by keyboard still works.
        if (!goOn && !next)
            return false;
        // A held key is swallowed without an answer. Otherwise keeping F10 down would close the
        // next DEBUG dialog as soon as it opened.
        if (!key->isAutoRepeat() && m_dialog)
            m_dialog->closeWith(goOn ? QStringLiteral("continue") : QStringLiteral("next"));
        return true;
    }

private:
    QPointer<ZuvConfirmDialog> m_dialog;
};

} // namespace

// Missing keys read as empty or false, so an empty map gives just " = ".
QString zuvDebuggerValueLine(const QVariantMap& entry)
{
    QString value = entry.value(QStringLiteral("value")).toString();
    // Both flags are required: an error of another kind, such as a division by zero, keeps its own
    // message.
    if (entry.value(QStringLiteral("error")).toBool() && entry.value(QStringLiteral("unknown")).toBool())
        value = QStringLiteral("Nedefinisana promenljiva");
    return entry.value(QStringLiteral("expression")).toString() + QStringLiteral(" = ") + value;
}

QCoro::Task<QString> showZuvDebuggerCommand(QWidget* context, QVariantMap question)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("debuggerDebugCommand"));
            dialog->setTitle(question.value(QStringLiteral("breakpoint")).toBool() ? QStringLiteral("DEBUG — breakpoint")
                                                                                   : QStringLiteral("DEBUG"));
            auto* list = new QWidget;
            auto* lines = new QVBoxLayout(list);
            lines->setContentsMargins(0, 0, 0, 0);
            const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            for (const QVariant& v : question.value(QStringLiteral("values")).toList()) {
                // An entry that is not a map counts as empty.
                const QVariantMap entry = v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
                auto* line = new QLabel(zuvDebuggerValueLine(entry));
                line->setObjectName(QStringLiteral("debugValue"));
                line->setFont(mono);
                line->setTextInteractionFlags(Qt::TextSelectableByMouse);
                if (entry.value(QStringLiteral("error")).toBool())
                    line->setStyleSheet(QStringLiteral("color: #c62828;"));
                lines->addWidget(line);
            }
            // Keeps a short list at the top instead of spreading its lines over the height.
            lines->addStretch(1);
            auto* scroll = new QScrollArea;
            scroll->setWidget(list);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setMinimumWidth(360);
            scroll->setMaximumWidth(720);
            scroll->setMaximumHeight(520);
            dialog->setContent(scroll);
            dialog->addCloseAction(QStringLiteral("Nastavi (F5)"), QStringLiteral("continue"));
            dialog->addCloseAction(QStringLiteral("Sledeći red (F10)"), QStringLiteral("next"), ZuvConfirmDialog::ActionStyle::Filled, true);
            auto* keys = new DebugKeys(dialog);
            dialog->installEventFilter(keys);
            // A key event goes first to the widget with the focus, which may be a button or the
            // scroll area, so the filter sits on each child. This must come after the content and
            // the actions are added, because findChildren sees only what exists now.
            for (QWidget* w : dialog->findChildren<QWidget*>())
                w->installEventFilter(keys);
            return dialog;
        },
        options);
    const QVariant answer = co_await zuvDialogResult(surface);
    // Everything but "next" counts as "continue", including the empty value of a dialog closed
    // without an answer.
    co_return answer.toString() == u"next" ? QStringLiteral("next") : QStringLiteral("continue");
}

} // namespace zuv

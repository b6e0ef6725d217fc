#pragma once

// Helpers shared by the desktop's widget tests: a shown top-level window, a session, the
// preferences in a temporary folder, and key and drag input sent to real widgets.

#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_desktop_session.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "testing/zuv_wait.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <exception>
#include <optional>
#include <ostream>

#include <qcoro/qcorotask.h>

namespace zuv::test {

inline ZuvDesktopSession demoSession(const QString& oper = QStringLiteral("01"))
{
    ZuvDesktopSession session;
    session.masterServerUrl = QStringLiteral("https://central.example/");
    session.userId = QStringLiteral("00042");
    session.operId = oper;
    session.deviceId = QStringLiteral("DEV-1");
    session.workServerUrl = QStringLiteral("http://127.0.0.1:1");
    session.firmId = QStringLiteral("7");
    session.posGod = QStringLiteral("2026");
    session.token = QStringLiteral("t0k3n");
    return session;
}

// Runs what was scheduled "after the frame".
inline void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Preferences and standard folders in a temporary folder for one test.
class TempFolders
{
public:
    TempFolders()
        : m_appData("APPDATA", m_dir.path() + QStringLiteral("/appdata"))
        , m_local("LOCALAPPDATA", m_dir.path() + QStringLiteral("/local"))
        , m_program("PROGRAMDATA", m_dir.path() + QStringLiteral("/program"))
    {}
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_appData;
    ScopedEnv m_local;
    ScopedEnv m_program;
};

// A shown, active top-level window standing in for the main view.
// The demo firm's desktop in the window's layout, as the program shows it.
inline ZuvDesktopWorkspace* showDemoDesktop(QWidget* window)
{
    ZuvDesktopConfig config;
    config.title = QStringLiteral("Demo firma d.o.o.");
    auto* desktop = new ZuvDesktopWorkspace(config, window);
    window->layout()->addWidget(desktop);
    desktop->show();
    return desktop;
}

// A one-page PDF made on the spot, with one line of text.
inline QByteArray pdfOfOneLine(const QString& text)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(QPointF(100, 100), text);
    painter.end();
    return bytes;
}

inline std::unique_ptr<QWidget> shownWindow(const QSize& size = QSize(1100, 760))
{
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    window->move(0, 0);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    (void)QTest::qWaitForWindowExposed(window.get());
    settle();
    return window;
}

// A shown window with a focused line that the dialogs of a test are opened from.
struct DialogAnchor
{
    DialogAnchor()
        : window(shownWindow())
        , anchor(new QLineEdit(window.get()))
    {
        anchor->show();
        anchor->setFocus();
        settle();
    }
    std::unique_ptr<QWidget> window;
    QLineEdit* anchor = nullptr;
};

inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    QKeyEvent down(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &up);
    settle();
}

inline void mouseTo(QWidget* widget, QEvent::Type type, const QPoint& local, Qt::MouseButton button,
                    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// A left-button drag on a widget by a delta, as the pointer would make it.
inline void drag(QWidget* widget, const QPoint& delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint start = widget->rect().center();
    mouseTo(widget, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, modifiers);
    mouseTo(widget, QEvent::MouseMove, start + delta, Qt::NoButton, Qt::LeftButton, modifiers);
    mouseTo(widget, QEvent::MouseButtonRelease, start + delta, Qt::LeftButton, Qt::NoButton, modifiers);
    settle();
}

inline void click(QWidget* widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    ZuvKeyboardState::ensureInstalled();
    const QPoint at = widget->rect().center();
    mouseTo(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    mouseTo(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    settle();
}

// Runs a task to its end on a local event loop and hands back its value or rethrows its failure.
template<typename T>
T runTask(QCoro::Task<T> task)
{
    return ZUV_WAIT(task);
}

// The first shown widget of that type and name, a top-level one or inside one (any name when empty).
template <typename T>
T* visibleTopLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && (name.isEmpty() || t->objectName() == name))
            return t;
        if (auto* t = w->findChild<T*>(name); t && t->isVisible())
            return t;
    }
    return nullptr;
}

template<typename Widget>
Widget* dialogContent(const QWidget* navigator)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(navigator);
    return surface ? qobject_cast<Widget*>(surface->content()) : nullptr;
}

// The shown label under `root` whose whole text is `text`, or none.
inline QLabel* shownLabel(const QWidget* root, const QString& text)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return label;
    return nullptr;
}

// The width a widget's text needs to be read whole, and the width it has for it: a label's text
// against its contents, a button's whole look against its width, a drop-down's current text
// against its edit field.
inline std::pair<int, int> neededAndGivenWidth(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const int margins = 2 * label->margin() + std::max(0, label->indent());
        return {label->fontMetrics().horizontalAdvance(label->text()) + margins, label->contentsRect().width()};
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.currentText = combo->currentText();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        return {combo->fontMetrics().horizontalAdvance(combo->currentText()), field.width()};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return {button->sizeHint().width(), button->width()};
    return {0, w->width()};
}

// What a user could not read of a row of texts: each text cut short of its needed width, and each
// pair of widgets that cover each other (in the coordinates of `common`). Empty when all is whole.
inline QStringList readabilityFaults(QWidget* common, const QList<QWidget*>& widgets)
{
    QStringList faults;
    const auto name = [](QWidget* w) {
        if (auto* label = qobject_cast<QLabel*>(w))
            return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            return button->text();
        return w->objectName();
    };
    QList<std::pair<QWidget*, QRect>> shown;
    for (QWidget* w : widgets) {
        if (!w || !w->isVisibleTo(common))
            continue;
        const auto [needed, given] = neededAndGivenWidth(w);
        if (given < needed)
            faults.append(QStringLiteral("\"%1\" has %2 of %3 px").arg(name(w)).arg(given).arg(needed));
        shown.append({w, QRect(w->mapTo(common, QPoint(0, 0)), w->size())});
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            if (shown[i].second.intersects(shown[j].second))
                faults.append(QStringLiteral("\"%1\" covers \"%2\"").arg(name(shown[i].first), name(shown[j].first)));
        }
    }
    return faults;
}

// What a user could not read of a dialog: each shown label or button whose text does not fit its
// widget (a word-wrapped label by the height its width needs), and each one that lies outside
// the dialog or the window, in the way the user meets it. Widgets inside a scroll area are checked
// only across an area that does not scroll sideways: it scrolls the rest into view. Empty when
// all is whole.
inline QStringList clippedTexts(QWidget* dialog)
{
    QStringList faults;
    QWidget* window = dialog->window();
    const QRect dialogRect(dialog->mapTo(window, QPoint(0, 0)), dialog->size());
    const QRect visible = dialogRect & window->rect();
    const auto scrolledIn = [dialog](QWidget* w) -> QAbstractScrollArea* {
        for (QWidget* p = w->parentWidget(); p && p != dialog; p = p->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
                return area;
        }
        return nullptr;
    };
    QList<QWidget*> widgets;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        widgets.append(label);
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        widgets.append(button);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(window) || w->width() <= 0)
            continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            if (text.isEmpty())
                continue;
            const QRect room = label->contentsRect();
            const int margins = 2 * label->margin() + std::max(0, label->indent());
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height())
                    faults.append(QStringLiteral("\"%1\" needs %2 px of height, has %3").arg(text).arg(label->heightForWidth(label->width())).arg(label->height()));
            } else if (Qt::mightBeRichText(text)) {
                if (label->minimumSizeHint().width() > label->width())
                    faults.append(QStringLiteral("\"%1\" has %2 of %3 px").arg(text).arg(label->width()).arg(label->minimumSizeHint().width()));
            } else {
                int needed = 0;
                for (const QString& line : text.split(QLatin1Char('\n')))
                    needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
                if (needed + margins > room.width())
                    faults.append(QStringLiteral("\"%1\" has %2 of %3 px").arg(text).arg(room.width()).arg(needed + margins));
                const int lines = int(text.count(QLatin1Char('\n'))) + 1;
                if (lines * label->fontMetrics().height() > room.height() + 1)
                    faults.append(QStringLiteral("\"%1\" has %2 of %3 px of height").arg(text).arg(room.height()).arg(lines * label->fontMetrics().height()));
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
            if (text.isEmpty())
                continue;
            // A check box or radio button needs its mark beside the text; a push or tool button
            // its text (and icon) with a little room inside its edge.
            int needed = button->sizeHint().width();
            if (!qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button)) {
                const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
                needed = std::min(needed, button->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&'))) + icon + 8);
            }
            if (needed > button->width())
                faults.append(QStringLiteral("\"%1\" has %2 of %3 px").arg(text).arg(button->width()).arg(needed));
        }
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        if (QAbstractScrollArea* area = scrolledIn(w)) {
            const QRect view(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
            const bool acrossFixed = area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
            if (acrossFixed && (at.left() < view.left() || at.right() > view.right()))
                faults.append(QStringLiteral("\"%1\" is cut at the sides of its scroll area").arg(text));
        } else if (!visible.contains(at)) {
            faults.append(QStringLiteral("\"%1\" lies outside the dialog's visible area").arg(text));
        }
    }
    return faults;
}

// Help given to a window for the dialogs shown in it while this lives: each wears its automatic
// help button, and pressing one opens nothing. Taken back from the window when it goes.
class ScopedDialogHelp
{
public:
    explicit ScopedDialogHelp(QWidget* window)
        : m_services(new ZuvServices(window))
    {
        ZuvHelpButtonServices help;
        help.open = [](QWidget*, QString, QString, ZuvDesktopSession) -> QCoro::Task<> { co_return; };
        m_services->provide(std::move(help));
    }
    ~ScopedDialogHelp() { delete m_services.data(); }
    ScopedDialogHelp(const ScopedDialogHelp&) = delete;
    ScopedDialogHelp& operator=(const ScopedDialogHelp&) = delete;

private:
    QPointer<ZuvServices> m_services;
};

// The automatic help button shown inside the window, or null.
inline QWidget* shownDialogHelpButton(QWidget* window)
{
    for (auto* b : window->findChildren<ZuvHelpButton*>(QStringLiteral("zuvHelpAutoButton")))
        if (b->isVisible())
            return b;
    return nullptr;
}

// The visible widgets among these that the help button lies over, each as its text and place.
template <typename Widget>
QStringList coveredByHelpButton(QWidget* help, const QList<Widget*>& widgets)
{
    QStringList covered;
    QWidget* window = help->window();
    const QRect helpAt(help->mapTo(window, QPoint(0, 0)), help->size());
    for (Widget* w : widgets) {
        if (!w->isVisible())
            continue;
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        if (helpAt.intersects(at))
            covered.append(QStringLiteral("\"%1\" at %2..%3, help from %4").arg(w->text()).arg(at.x()).arg(at.right()).arg(helpAt.x()));
    }
    return covered;
}

} // namespace zuv::test

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRectF& r, std::ostream* os)
{
    *os << "QRectF(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QPointF& p, std::ostream* os) { *os << "QPointF(" << p.x() << ", " << p.y() << ")"; }
inline void PrintTo(const QRect& r, std::ostream* os) { PrintTo(QRectF(r), os); }
inline void PrintTo(const QSizeF& s, std::ostream* os) { *os << "QSizeF(" << s.width() << " x " << s.height() << ")"; }
QT_END_NAMESPACE

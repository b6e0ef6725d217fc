/*
 * Runs a desk calculator whose arithmetic is in m_state, with the widget turning input into calls
 * on it. Button clicks and, through handleKey(), typed keys meet in press(), which picks one
 * m_state operation by the key's label and then redraws the display. Closing goes through
 * closeWith(), which decides whether the result is handed over, except for Esc, which drops it at
 * once. Either way closed() carries the outcome to the popup that showAlatiKalkulator() runs.
 */
#include "tools/alati_kalkulator.h"

#include "tools/alati_kalkulator_display.h"

#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QPointer>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The label is more than the text on the button: it also forms the object name and is the command
// that press() compares, so a changed label needs the same change in press().
struct Key
{
    const char* label;
    // The number of grid columns the key spans. The shares of each row add up to 4, which is why
    // "0" takes 2 in the last row of three keys.
    int shares;
};

// Seven rows; an empty label is the empty space of row 2.
const std::vector<std::vector<Key>> kRows = {
    {{"MC", 1}, {"MR", 1}, {"M+", 1}, {"M−", 1}},
    {{"±", 1}, {"", 1}, {"C", 1}, {"⌫", 1}},
    {{"x²", 1}, {"√", 1}, {"%", 1}, {"÷", 1}},
    {{"7", 1}, {"8", 1}, {"9", 1}, {"×", 1}},
    {{"4", 1}, {"5", 1}, {"6", 1}, {"−", 1}},
    {{"1", 1}, {"2", 1}, {"3", 1}, {"+", 1}},
    {{"0", 2}, {",", 1}, {"=", 1}},
};

// Keys without an explanation get a null string, which leaves the button without a tooltip. Labels
// with characters beyond ASCII are compared through QStringLiteral, since QLatin1String could not
// hold them.
QString tooltipOf(const QString& key)
{
    if (key == QLatin1String("MC"))
        return QStringLiteral("MC — Memory Clear\nBriše vrednost sačuvanu\nu memoriji.");
    if (key == QLatin1String("MR"))
        return QStringLiteral("MR — Memory Recall\nPrikazuje vrednost sačuvanu\nu memoriji.");
    if (key == QLatin1String("M+"))
        return QStringLiteral("M+ — Memory Plus\nDodaje prikazanu vrednost\nu memoriju.");
    if (key == QStringLiteral("M−"))
        return QStringLiteral("M− — Memory Minus\nOduzima prikazanu vrednost\nod memorije.");
    if (key == QLatin1String("C"))
        return QStringLiteral("C — Clear\nBriše ceo trenutni obračun.");
    if (key == QStringLiteral("⌫"))
        return QStringLiteral("Backspace\nBriše poslednju cifru.");
    return {};
}

} // namespace

AlatiKalkulator::AlatiKalkulator(std::optional<AlatiEditTarget> target, QWidget* parent)
    : QFrame(parent)
    , m_target(std::move(target))
{
    setObjectName(QStringLiteral("AlatiKalkulator"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    // The frame itself takes the keyboard, and the buttons below are set to NoFocus, so a mouse
    // click on one does not move the focus away from keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);

    auto* title = new QHBoxLayout;
    QWidget* caption = alatiToolCaption(this, ZuvIcon::Calculator, QStringLiteral("Kalkulator"));
    title->addWidget(caption, 1);
    auto* closeIcon = new QToolButton(this);
    closeIcon->setObjectName(QStringLiteral("alatiKalkulatorZatvori"));
    zuvSetIconOnly(closeIcon, ZuvIcon::Close, QStringLiteral("Zatvori"));
    closeIcon->setFocusPolicy(Qt::NoFocus);
    closeIcon->setToolTip(QStringLiteral("Zatvori kalkulator. Za prenos u polje koristite OK ili Ctrl+Enter."));
    // Passing false does not rule out a result: closeWith() still hands it over when Shift is held
    // and there is a target.
    connect(closeIcon, &QToolButton::clicked, this, [this] { closeWith(false); });
    title->addWidget(closeIcon);
    zuvLeaveRoomForHelp(title, column->contentsMargins().right());
    column->addLayout(title);
    m_caption = caption;
    m_closeIcon = closeIcon;

    m_display = new AlatiKalkulatorDisplay(this);
    m_display->setObjectName(QStringLiteral("alatiKalkulatorDisplay"));
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setFrameShape(QFrame::Panel);
    m_display->setStyleSheet(QStringLiteral("font-weight: 600; padding: 4px;"));
    zuvSetDesignFont(m_display, 28);
    column->addWidget(m_display);

    auto* keys = new QGridLayout;
    for (int r = 0; r < int(kRows.size()); ++r) {
        // The column where the next key begins. It also advances for the empty label, which gets
        // no button, so in the second row "±" stands in column 0 and "C" in column 2. In the last
        // row "0" covers columns 0 and 1, "," is in 2 and "=" in 3.
        int at = 0;
        for (const Key& k : kRows[r]) {
            const QString label = QString::fromUtf8(k.label);
            if (!label.isEmpty()) {
                auto* button = new QPushButton(label, this);
                button->setObjectName(QStringLiteral("alatiKalk_") + label);
                // The key that takes the last digit back shows the set's mark, not a character.
                if (label == QStringLiteral("⌫"))
                    zuvSetIconOnly(button, ZuvIcon::Backspace, QStringLiteral("Backspace"));
                button->setFocusPolicy(Qt::NoFocus);
                button->setFixedHeight(42);
                button->setToolTip(tooltipOf(label));
                if (label == u'=')
                    zuvStyleButton(button, ZuvActionLook::Filled);
                connect(button, &QPushButton::clicked, this, [this, label] { press(label); });
                keys->addWidget(button, r, at, 1, k.shares);
            }
            at += k.shares;
        }
    }
    column->addLayout(keys);

    auto* close = new QPushButton(m_target ? QStringLiteral("Odustani") : QStringLiteral("Zatvori"), this);
    close->setObjectName(QStringLiteral("alatiKalkulatorOdustani"));
    close->setFocusPolicy(Qt::NoFocus);
    close->setToolTip(QStringLiteral("Zatvori kalkulator.\nDržite SHIFT pri kliku da rezultat\nvratite u aktivno numeričko polje."));
    connect(close, &QPushButton::clicked, this, [this] { closeWith(false); });
    column->addWidget(close);
    // Without a target there is no field to write to, so the OK button is not built and the button
    // above reads "Zatvori" instead of "Odustani".
    if (m_target) {
        auto* ok = new QPushButton(QStringLiteral("OK – prenesi u polje (Ctrl+Enter)"), this);
        ok->setObjectName(QStringLiteral("alatiKalkulatorOk"));
        ok->setFocusPolicy(Qt::NoFocus);
        connect(ok, &QPushButton::clicked, this, [this] { closeWith(true); });
        column->addWidget(ok);
    }
    redraw();
}

QString AlatiKalkulator::displayText() const
{
    return m_display->text();
}

// The focus is taken on the next pass of the event loop, after the show event is done. With this
// as the timer's context, the call is dropped if the calculator is destroyed before then. A popup
// has no m_onContentSize and takes the focus without asking the scope.
void AlatiKalkulator::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // In an inner window the keys are taken only while that window is the current one.
    QTimer::singleShot(0, this, [this] {
        if (!m_onContentSize || ZuvWorkspaceScope::isCurrent(this))
            setFocus(Qt::OtherFocusReason);
    });
}

void AlatiKalkulator::usePageForm(std::function<void(const QSizeF&)> onContentSize)
{
    // The callback also marks the page form for showEvent(), so an empty function here would make
    // the calculator take the focus as a popup does.
    m_onContentSize = std::move(onContentSize);
    alatiUsePageForm(this, {m_caption, m_closeIcon});
    // A window that becomes current again gives the calculator the keys after its next frame.
    if (ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(this)) {
        connect(scope, &ZuvWorkspaceScope::windowActiveChanged, this, [this](bool active) {
            if (active)
                QTimer::singleShot(0, this, [this] {
                    // Checked again because the window may have been hidden or have stopped being
                    // the current one between the signal and this delayed call.
                    if (isVisible() && ZuvWorkspaceScope::isCurrent(this))
                        setFocus(Qt::OtherFocusReason);
                });
        });
    }
}

bool AlatiKalkulator::event(QEvent* event)
{
    const bool handled = QFrame::event(event);
    alatiReportContentSize(this, event, m_onContentSize);
    return handled;
}

void AlatiKalkulator::redraw()
{
    m_display->setText(m_state.display());
}

// Expects a label from kRows or the plain "-" that handleKey() sends. The button's "−" and the
// keyboard's "-" are different characters, and both reach operatorKey() as "-", while "÷" and "×"
// are passed on as they are. An unknown key changes nothing in m_state.
void AlatiKalkulator::press(const QString& key)
{
    if (key.size() == 1 && key[0].isDigit())
        m_state.digit(key[0].digitValue());
    else if (key == u',')
        m_state.decimal();
    else if (key == u'+' || key == u'÷' || key == u'×')
        m_state.operatorKey(key);
    else if (key == u'−' || key == u'-')
        m_state.operatorKey(QStringLiteral("-"));
    else if (key == u'=')
        m_state.equals();
    else if (key == u'±')
        m_state.negate();
    else if (key == QStringLiteral("x²"))
        m_state.square();
    else if (key == u'√')
        m_state.squareRoot();
    else if (key == u'%')
        m_state.percent();
    else if (key == QStringLiteral("⌫"))
        m_state.backspace();
    else if (key == u'C')
        m_state.clear();
    else if (key == QLatin1String("MC"))
        m_state.memoryClear();
    else if (key == QLatin1String("MR"))
        m_state.memoryRecall();
    else if (key == QLatin1String("M+"))
        m_state.memoryPlus();
    else if (key == QStringLiteral("M−"))
        m_state.memoryMinus();
    redraw();
}

// A result is handed over only with a target and either accept or a held Shift; otherwise closed()
// carries an invalid QVariant. m_closed keeps a second call from emitting again.
void AlatiKalkulator::closeWith(bool accept)
{
    if (m_closed)
        return;
    if (!m_target || (!accept && !alatiShiftPressed())) {
        m_closed = true;
        emit closed(QVariant());
        return;
    }
    // Finishes a calculation that is still open, so OK after 12 + 3 works out the sum before
    // handing it over, without "=" being pressed first.
    m_state.equals();
    redraw();
    // m_closed is still false here, so the calculator stays open and can be closed later.
    if (m_state.isError())
        return; // nothing is written; the user sees Greška and goes on
    m_closed = true;
    // The field receives the text as displayed, not a number.
    emit closed(m_state.display());
}

// Returns false for a key it does not use, and keyPressEvent() then leaves that key to QFrame.
// Operators are recognised by the typed text as well as by keypad codes, because the key that
// produces them differs between keyboard layouts.
bool AlatiKalkulator::handleKey(QKeyEvent* e)
{
    const int key = e->key();
    const QString text = e->text();
    const bool keypad = e->modifiers().testFlag(Qt::KeypadModifier);
    // Esc does not pass through closeWith(), so holding Shift with it hands nothing over.
    if (key == Qt::Key_Escape) {
        m_closed = true;
        emit closed(QVariant());
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter || text == u'=') {
        // Ctrl+Enter transfers the result only when there is a target; without one it works as
        // "=".
        if (m_target && e->modifiers().testFlag(Qt::ControlModifier))
            closeWith(true);
        else
            press(QStringLiteral("="));
    } else if (key == Qt::Key_Backspace) {
        press(QStringLiteral("⌫"));
    } else if (key == Qt::Key_Delete) {
        press(QStringLiteral("C"));
    } else if ((keypad && key == Qt::Key_Plus) || text == u'+') {
        press(QStringLiteral("+"));
    } else if ((keypad && key == Qt::Key_Minus) || text == u'-') {
        press(QStringLiteral("-"));
    } else if ((keypad && key == Qt::Key_Asterisk) || text == u'*' || text == u'x' || text == u'X') {
        press(QStringLiteral("×"));
    } else if ((keypad && key == Qt::Key_Slash) || text == u'/') {
        press(QStringLiteral("÷"));
    } else if (text == u'%') {
        press(QStringLiteral("%"));
    } else if ((keypad && (key == Qt::Key_Period || key == Qt::Key_Comma)) || text == u',' || text == u'.') {
        // Comma and period both become the decimal comma, so the keypad's key works whichever of
        // the two the layout gives it.
        press(QStringLiteral(","));
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // The offset from Key_0 gives the digit: Key_7 is 7 above it and becomes "7". This comes
        // after the tests on text, so a digit key that types "%" counts as percent and not as a
        // digit.
        press(QString(QChar(u'0' + (key - Qt::Key_0))));
    } else if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9') {
        // Catches digits whose key code is not one of Key_0 to Key_9. The range admits only the
        // ASCII digits.
        press(text);
    } else {
        return false;
    }
    return true;
}

void AlatiKalkulator::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QFrame::keyPressEvent(event);
}

// The calculator is built by the lambda once the popup supplies a parent, and that parent is the
// context of the connection to finish. The coroutine resumes when the popup's task is done.
QCoro::Task<void> showAlatiKalkulator(QWidget* context, std::optional<AlatiEditTarget> target)
{
    QCoro::Task<void> popup = alatiRunToolPopup(context, target, [target](QWidget* parent, std::function<void(const QVariant&)> finish) {
        auto* tool = new AlatiKalkulator(target, parent);
        QObject::connect(tool, &AlatiKalkulator::closed, parent, std::move(finish));
        return tool;
    });
    co_await std::move(popup);
}

} // namespace zuv

/*
 * Shows the dialog that a running CMD program asks for and sends back what the user does in it.
 * setQuestion() stores a question, rebuild() turns its controls into widgets kept by control id
 * from one question to the next, and submit() gathers the values and emits answered. LiveCmdDialog
 * hands each answer to ZuvLocalControl; after one with an event it polls for the next question and
 * reloads the same dialog. m_updating mutes the widgets' signals while they are filled, and m_busy
 * holds back further submissions while an event is out.
 */
#include "reports/screens/zuv_cmd_dialog.h"

#include "reports/host/zuv_screen_fonts.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/reports/zuv_dialog_runtime.h"
#include "legacy/reports/zuv_local_control.h"
#include "reports/screens/zuv_reports_menu.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/desktop/zuv_help_button.h"
#include "reports/screens/zuv_cmd_help_topic.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QStyleOptionButton>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>

namespace zuv {

namespace {

const char* const kControlId = "zuvControlId";
constexpr int kStripHeight = 26;
// In a dialog with tabs the controls start 34 px down, which leaves 8 px below a strip of one
// line, 26 high.
constexpr int kStripOffset = 34;
constexpr int kPollMs = 30;

QString text(const QVariantMap& map, const char* key)
{
    return map.value(QString::fromLatin1(key)).toString();
}

// Only a real boolean true counts: a missing key, the text "true" or the number 1 all give false.
// A control without "visible" is therefore hidden, and one without "enabled" is disabled.
bool flag(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QString::fromLatin1(key));
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// A missing or unreadable number gives 0, which rebuild() takes as "no size given".
double number(const QVariantMap& map, const char* key)
{
    return map.value(QString::fromLatin1(key)).toDouble();
}

// Goes by the stored type, not the value: 3.0 held as a double is not an integer. The answer
// decides how values() reads typed text and whether a combo box reports a position or a text.
bool isInteger(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong;
}

// The string form of a value as a text input shows it; dates travel as yyyy-MM-dd and are typed
// as dd.MM.yyyy.
QString inputText(const QVariantMap& control)
{
    // For example, "2025-03-07" is shown as "07.03.2025". A date value of any other length is
    // shown unchanged.
    const QVariant value = control.value(QStringLiteral("value"));
    QString shown = value.isNull() ? QString() : value.toString();
    if (text(control, "value_type") == QLatin1String("date") && shown.size() == 10)
        shown = shown.mid(8, 2) + QLatin1Char('.') + shown.mid(5, 2) + QLatin1Char('.') + shown.left(4);
    return shown;
}

// Day and month need two digits and the year four; one closing dot is allowed. "07.03.2025." is
// read, "7.3.2025" is not, and "31.02.2025" fits the pattern but fails as a calendar date.
std::optional<QDate> typedDate(const QString& typed)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(\\d{4})\\.?$"));
    const QRegularExpressionMatch m = pattern.match(typed);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The keys are read at the moment of the submission, because the click signals that lead there
// carry no modifiers. With none held the list is empty, and submit() leaves the entry out of the
// answer.
QVariantList heldModifiers()
{
    const Qt::KeyboardModifiers held = ZuvKeyboardState::modifiers();
    QVariantList codes;
    if (held.testFlag(Qt::ShiftModifier))
        codes.append(ZuvUIRuntime::kShift);
    if (held.testFlag(Qt::ControlModifier))
        codes.append(ZuvUIRuntime::kCtrl);
    if (held.testFlag(Qt::AltModifier))
        codes.append(ZuvUIRuntime::kAlt);
    return codes;
}

// The kinds whose contents values() sends back; labels, buttons, tables and tabs contribute none.
bool isEditableKind(const QString& kind)
{
    return kind == QLatin1String("get") || kind == QLatin1String("memo") || kind == QLatin1String("checkbox")
        || kind == QLatin1String("combo") || kind == QLatin1String("radio");
}

// Label colours of the legacy colour pairs (foreground before the slash).
std::optional<QColor> labelColor(const QString& pair)
{
    static const QHash<QString, QRgb> kColors = {
        {QStringLiteral("N"), 0xFF000000},  {QStringLiteral("W"), 0xFF9E9E9E},  {QStringLiteral("W+"), 0xFFFFFFFF},
        {QStringLiteral("B"), 0xFF000080},  {QStringLiteral("B+"), 0xFF2196F3}, {QStringLiteral("R"), 0xFF800000},
        {QStringLiteral("R+"), 0xFFF44336}, {QStringLiteral("G"), 0xFF008000},  {QStringLiteral("G+"), 0xFF4CAF50},
        {QStringLiteral("RB"), 0xFF800080}, {QStringLiteral("BG"), 0xFF008080},
    };
    // Example: "r+/W" gives the key "R+". A pair that is not in the table gives no colour, and the
    // label keeps the one it has.
    const QString key = pair.section(QLatin1Char('/'), 0, 0).toUpper();
    if (!kColors.contains(key))
        return std::nullopt;
    return QColor::fromRgba(kColors.value(key));
}

void applyLabelStyle(QLabel* label, const QVariantMap& control)
{
    const QString font = text(control, "font");
    bool ok = false;
    // The size is what stands before the first dot. Without a readable size above zero the text is
    // 12 px, that is 12 * 72 / 96 = 9 points.
    const double points = font.section(QLatin1Char('.'), 0, 0).toDouble(&ok);
    // "10.Arial Bold": the size and the style words count; the face stays the dialog's own, as
    // the legacy faces are not those of this desktop.
    QFont f = label->font();
    // Points at 96 per inch, kept fractional: 10 points are 13.33 logical pixels, not 13.
    f.setPointSizeF(ok && points > 0 ? points : 12.0 * 72.0 / 96.0);
    f.setBold(font.toUpper().contains(QLatin1String("BOLD")));
    f.setItalic(font.toUpper().contains(QLatin1String("ITALIC")));
    label->setFont(f);
    QPalette palette = label->palette();
    if (const std::optional<QColor> color = labelColor(text(control, "color")))
        palette.setColor(QPalette::WindowText, *color);
    label->setPalette(palette);
}

// The text inputs: text of 12 px (dates 11.5), dense, white in a sunken frame that turns into a
// 1-px blue line while the input has the focus.
void styleTextInput(QWidget* input, const QString& selector, bool date)
{
    // At 96 per inch 12 px are 9 points and 11.5 px are 8.625. The selector must name the widget's
    // own class, as both rules, the plain one and the one for focus, are built from it.
    QFont f = input->font();
    f.setPointSizeF((date ? 11.5 : 12.0) * 72.0 / 96.0);
    input->setFont(f);
    input->setStyleSheet(QStringLiteral("%1 { background: white; border: 1px solid; border-color: #7f7f7f #d0d0d0 #d0d0d0 #7f7f7f;"
                                        " padding: 1px 3px; } %1:focus { border: 1px solid #1976D2; }")
                             .arg(selector));
}

// A button of the positioned layout: outlined, rounded, over a slight shadow.
void styleOutlinedButton(QPushButton* button)
{
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #79747E; border-radius: 8px; padding: 0 6px; }"
                                         " QPushButton:hover { background: #F3F6FB; } QPushButton:pressed { background: #E3E8F0; }"
                                         " QPushButton:focus { border-color: #1976D2; }"
                                         " QPushButton:disabled { color: #9E9E9E; border-color: #C4C6CF; }"));
    auto* shadow = new QGraphicsDropShadowEffect(button);
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 60));
    button->setGraphicsEffect(shadow);
}

// The program's code for its "continue and build the XML" button.
bool isContinueToXml(const QString& caption) { return caption == QLatin1String("1005"); }

// A check box's caption beside its mark: within the box, at most two lines (as many as its height
// holds), the last cut with an ellipsis; the whole caption on hover when cut.
void fitCheckBoxCaption(QCheckBox* box, const QString& caption)
{
    // Measures with the box's present size and font, so it has to run after setGeometry();
    // rebuild() keeps that order. It replaces the caption that update() has set.
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = caption;
    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    // With a line spacing of 16, a box 40 high takes two lines and one 24 high takes one. The
    // inner maximum guards the division, and even a very low box keeps one line.
    const int lines = std::clamp(box->height() / std::max(1, box->fontMetrics().lineSpacing()), 1, 2);
    bool cut = false;
    const QStringList shown = zuvElidedLines(caption, box->font(), std::max(0, room.width() - 2), lines, &cut);
    box->setText(shown.join(u'\n'));
    box->setToolTip(cut ? caption : QString());
}

// With entries of 28 in a list of 240 the open list shows 240 / 28 = 8 entries before it scrolls.
constexpr int kComboEntryHeight = 28;
constexpr int kComboListHeight = 240;

QString buttonLabel(const QString& caption)
{
    return isContinueToXml(caption) ? QStringLiteral("Nastavi — kreiraj XML") : zuvDisplay(caption);
}

} // namespace

// Builds the parts that every question uses: title bar, error line and a scrolled canvas, with the
// tab strip and the abort button on the canvas. rebuild() touches all of them, so setQuestion()
// has to come last.
ZuvCmdDialog::ZuvCmdDialog(const QVariantMap& question, QWidget* parent)
    : QFrame(parent)
{
    ZuvKeyboardState::ensureInstalled();
    setProperty("zuvDialogCard", true);
    setObjectName(QStringLiteral("zuvCmdDialog"));
    // White with rounded corners and a thin border; the style paints it, the corners stay clear.
    setStyleSheet(QStringLiteral("QFrame#zuvCmdDialog { background: white; border: 1px solid #C4C6CF; border-radius: 12px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 10, 12);
    layout->setSpacing(6);
    auto* titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("cmd-dialog-titlebar"));
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(titleBar);
    zuvSetDesignFont(m_title, 15, QFont::DemiBold);
    titleRow->addWidget(m_title, 1);
    // The help of the running program (or of this dialog's title); it stays hidden where the
    // window has no help.
    m_help = new ZuvHelpButton(QString(), QString(), ZuvDesktopSession(), titleBar);
    m_help->setObjectName(QStringLiteral("cmd-dialog-help"));
    titleRow->addWidget(m_help);
    // The cancel is emitted directly and not through submit(), so a field with an invalid value
    // cannot hold it back.
    m_close = new QToolButton(titleBar);
    zuvSetIconOnly(m_close, ZuvIcon::Close, QStringLiteral("Zatvori"));
    m_close->setAutoRaise(true);
    // The close button cancels also while an event is out.
    connect(m_close, &QToolButton::clicked, this, [this] { emit answered(QVariantMap{{QStringLiteral("cancel"), true}}); });
    titleRow->addWidget(m_close);
    layout->addWidget(titleBar);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("zuvCmdDialogError"));
    m_error->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("cmd-dialog-viewport"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // fitBody() sets the canvas size itself. A resizable scroll area would stretch the canvas to
    // the viewport and undo that.
    m_scroll->setWidgetResizable(false);
    m_canvas = new QWidget;
    m_canvas->setObjectName(QStringLiteral("cmd-dialog-body"));
    // The body stands on the dialog's white.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea#cmd-dialog-viewport, QWidget#cmd-dialog-body { background: transparent; }"));
    m_scroll->setWidget(m_canvas);
    layout->addWidget(m_scroll, 1);
    m_strip = new QFrame(m_canvas);
    m_strip->setObjectName(QStringLiteral("cmd-dialog-tabs"));
    // A thin line closes the strip below its tabs.
    m_strip->setStyleSheet(QStringLiteral("QFrame#cmd-dialog-tabs { border: none; border-bottom: 1px solid #C4C6CF; }"));
    // The tabs wrap onto further lines where the body is too narrow for them.
    auto* stripRow = new ZuvFlowLayout(m_strip, 2);
    stripRow->setContentsMargins(0, 0, 0, 0);
    m_strip->hide();
    // Shown in the flow layout only. As a direct child of the canvas it is moved by growFlowMemo()
    // together with the rest of the button row.
    m_abort = new QPushButton(QStringLiteral("Prekini obradu"), m_canvas);
    m_abort->setFlat(true);
    m_abort->setAutoDefault(false);
    connect(m_abort, &QPushButton::clicked, this, [this] { emit answered(QVariantMap{{QStringLiteral("cancel"), true}}); });
    m_abort->hide();
    setQuestion(question);
}

QString ZuvCmdDialog::questionId() const
{
    return text(m_question, "id");
}

QString ZuvCmdDialog::windowId() const
{
    return text(m_question.value(QStringLiteral("window")).toMap(), "id");
}

// Looks among the controls first, then among the tab buttons, which are kept apart in m_tabs; an
// unknown id gives null.
QWidget* ZuvCmdDialog::widgetFor(const QString& id) const
{
    if (QWidget* w = m_widgets.value(id))
        return w;
    return m_tabs.value(id);
}

// Asks isHidden() and not isVisible(), so that the message is also reported while the dialog
// itself is not on the screen.
QString ZuvCmdDialog::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

// Takes the first question and each later one of the same window. The state of choice controls and
// the marked table row live in m_choices, while typed text lives in its widget until values()
// reads it.
void ZuvCmdDialog::setQuestion(const QVariantMap& question)
{
    m_question = question;
    m_controls.clear();
    m_order.clear();
    for (const QVariant& c : question.value(QStringLiteral("controls")).toList()) {
        const QVariantMap control = c.toMap();
        const QString id = text(control, "id");
        m_controls.insert(id, control);
        m_order.append(id);
        const QString kind = text(control, "kind");
        // The program's value replaces the local one, so a tick or a choice that was never sent is
        // lost when a new question arrives.
        if (kind == QLatin1String("checkbox") || kind == QLatin1String("combo") || kind == QLatin1String("radio"))
            m_choices.insert(id, control.value(QStringLiteral("value")));
        else if (kind == QLatin1String("table"))
            m_choices.insert(id, control.value(QStringLiteral("selected_row")));
    }
    // The new question ends the wait for the last event. The flag must be down before the pending
    // selection below, as submit() returns at once while it is set.
    m_busy = false;
    rebuild();
    // A double click first sends table_mark with its single click, so its own signal may come
    // while that event is out; it is kept and sent here. Taking it out with exchange uses it once,
    // and it is dropped when the table is gone or no longer available.
    if (const auto pending = std::exchange(m_pendingSelect, std::nullopt); pending && m_controls.contains(pending->first)
        && available(pending->first))
        submit(pending->first, QStringLiteral("table_select"), pending->second);
}

// The list begins with the control itself and goes outwards: for a field in a box on a tab it
// holds field, box, tab. An unknown id gives an empty list.
QStringList ZuvCmdDialog::chain(const QString& id) const
{
    // The control and its ancestors; a missing parent or one met again ends it.
    QStringList ids;
    QString current = id;
    // The second condition ends a loop of parents: if A names B and B names A, the result is A, B.
    while (m_controls.contains(current) && !ids.contains(current)) {
        ids.append(current);
        current = text(m_controls.value(current), "parent");
    }
    return ids;
}

// A hidden ancestor or an inactive tab anywhere above hides the control. An unknown id has an
// empty chain and so passes, which is why setQuestion() looks in m_controls first.
bool ZuvCmdDialog::shown(const QString& id) const
{
    for (const QString& c : chain(id)) {
        const QVariantMap control = m_controls.value(c);
        if (!flag(control, "visible"))
            return false;
        if (text(control, "kind") == QLatin1String("tab") && !flag(control, "active"))
            return false;
    }
    return true;
}

// Disabling a container disables everything inside it, as each link of the chain must be enabled.
bool ZuvCmdDialog::available(const QString& id) const
{
    if (!shown(id))
        return false;
    for (const QString& c : chain(id))
        if (!flag(m_controls.value(c), "enabled"))
            return false;
    return true;
}

// Returns the widget already made for this id when it still fits, which keeps its caret, scroll
// position and focus across questions. The connections capture the id and not the control's map,
// so a kept widget reads the map of the current question from m_controls.
QWidget* ZuvCmdDialog::ensureWidget(const QVariantMap& control)
{
    const QString id = text(control, "id");
    QString kind = text(control, "kind");
    static const QStringList kKnown = {QStringLiteral("label"), QStringLiteral("get"),   QStringLiteral("memo"),
                                       QStringLiteral("checkbox"), QStringLiteral("combo"), QStringLiteral("radio"),
                                       QStringLiteral("button"), QStringLiteral("table")};
    // The flow layout draws no tables.
    const QString shape = kKnown.contains(kind) && !(m_flow && kind == QLatin1String("table")) ? kind : QStringLiteral("unknown");
    if (QWidget* existing = m_widgets.value(id)) {
        // A text input that becomes a date needs the calendar button and the date mode, so it is
        // made anew although its kind is unchanged.
        if (existing->property("zuvShape").toString() == shape
            && existing->property("zuvDate").toBool() == (text(control, "value_type") == QLatin1String("date")))
            return existing;
        delete existing;
        m_widgets.remove(id);
    }
    QWidget* widget = nullptr;
    if (shape == QLatin1String("label")) {
        // In its box the label takes two lines at most, the second cut with an ellipsis.
        auto* label = new ZuvElidedLabel(QString(), m_canvas);
        label->setMaximumLines(m_flow ? 1000 : 2);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        widget = label;
    } else if (shape == QLatin1String("get")) {
        // The input is a box around a caption, the edit and perhaps a calendar button. update(),
        // values() and pickDate() find the parts by these object names, so a name must change in
        // all places together.
        auto* box = new QWidget(m_canvas);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        auto* caption = new QLabel(box);
        caption->setObjectName(QStringLiteral("cmd-caption"));
        row->addWidget(caption);
        auto* edit = new ZuvEditInput(box);
        edit->setObjectName(QStringLiteral("cmd-input"));
        edit->setReplaceOnTyping(false);
        row->addWidget(edit, 1);
        styleTextInput(edit, QStringLiteral("QLineEdit"), text(control, "value_type") == QLatin1String("date"));
        if (text(control, "value_type") == QLatin1String("date")) {
            edit->setDateField(true);
            edit->setPlaceholderText(QStringLiteral("dd.MM.yyyy"));
            auto* calendar = new QToolButton(box);
            calendar->setObjectName(QStringLiteral("cmd-calendar-") + id);
            calendar->setIcon(zuvIcon(ZuvIcon::Calendar));
            calendar->setToolTip(QStringLiteral("Izaberite datum"));
            connect(calendar, &QToolButton::clicked, this, [this, id] { pickDate(id); });
            row->addWidget(calendar);
            box->setProperty("zuvDate", true);
        }
        // Focus given to the box, and the tab order set for it in rebuild(), thereby reach the
        // edit inside.
        box->setFocusProxy(edit);
        widget = box;
    } else if (shape == QLatin1String("memo")) {
        auto* memo = new QPlainTextEdit(m_canvas);
        memo->setObjectName(QStringLiteral("cmd-memo"));
        styleTextInput(memo, QStringLiteral("QPlainTextEdit"), false);
        // Without coordinates the memo follows its text; laid out anew, its lines are counted again.
        connect(memo->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this, memo] {
            if (m_flow && !m_updating)
                growFlowMemo(memo);
        });
        widget = memo;
    } else if (shape == QLatin1String("checkbox")) {
        auto* box = new QCheckBox(m_canvas);
        // Ticking stays local: the value travels with the next event or button.
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            // setChecked() in update() emits toggled too; the flag keeps the program's own value
            // from being taken for a tick by the user.
            if (!m_updating)
                m_choices.insert(id, on);
        });
        widget = box;
    } else if (shape == QLatin1String("combo")) {
        // Each entry on one line, cut with an ellipsis in the field and in its list; the open list
        // keeps to its entries' height (28 each) up to 240, then scrolls.
        auto* combo = new ZuvElidedComboBox(m_canvas);
        // The width does not follow the longest entry: four characters are the minimum, and
        // rebuild() gives the real size.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(4);
        combo->setListAtFieldWidth(true);
        combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        combo->setMaxVisibleItems(kComboListHeight / kComboEntryHeight);
        connect(combo, &QComboBox::activated, this, [this, id, combo](int index) {
            if (m_updating || index < 0)
                return;
            // The type of the program's own value sets the form of the answer. For the second
            // entry it is the position 2 when that value is an integer, otherwise the entry's text
            // as the program gave it, kept as item data apart from the displayed one.
            const bool byPosition = isInteger(m_controls.value(id).value(QStringLiteral("value")));
            m_choices.insert(id, byPosition ? QVariant(index + 1) : combo->itemData(index));
        });
        widget = combo;
    } else if (shape == QLatin1String("radio")) {
        auto* group = new QGroupBox(m_canvas);
        auto* layout = new QVBoxLayout(group);
        layout->setContentsMargins(8, 2, 8, 2);
        layout->setSpacing(0);
        // The ids in the group run from 1, so a clicked id is at once the option's number in the
        // answer.
        auto* buttons = new QButtonGroup(group);
        buttons->setObjectName(QStringLiteral("zuvRadioButtons"));
        connect(buttons, &QButtonGroup::idClicked, this, [this, id](int option) {
            if (m_updating || m_busy)
                return;
            // Stored before the submission, because values() reads the choice from m_choices.
            m_choices.insert(id, option);
            submit(id, QStringLiteral("change"));
        });
        widget = group;
    } else if (shape == QLatin1String("button")) {
        // A press names no event, so LiveCmdDialog closes the dialog after sending it. Radio, tab
        // and table actions name one and keep the dialog open for the next question.
        auto* button = new QPushButton(m_canvas);
        button->setFont(zuvButtonFont());
        button->setAutoDefault(false);
        // Flat in the row of the flow layout; placed, outlined and rounded over a slight shadow.
        button->setFlat(m_flow);
        if (!m_flow)
            styleOutlinedButton(button);
        connect(button, &QPushButton::clicked, this, [this, id] { submit(id); });
        widget = button;
    } else if (shape == QLatin1String("table")) {
        auto* table = new QTableWidget(m_canvas);
        // A large table gets its cells as they scroll into view.
        connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, table, id] { fillVisibleRows(table, id); });
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        // A heading row of 24 px, rows of 24 to 28, the cells' texts 6 px in from their edges.
        table->horizontalHeader()->setFixedHeight(24);
        table->verticalHeader()->setMinimumSectionSize(24);
        table->verticalHeader()->setMaximumSectionSize(28);
        table->verticalHeader()->setDefaultSectionSize(26);
        table->setStyleSheet(QStringLiteral("QTableWidget::item { padding: 0px 6px; }"));
        // It scrolls vertically only: the last column ends at the box's edge.
        table->horizontalHeader()->setStretchLastSection(true);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setContextMenuPolicy(Qt::CustomContextMenu);
        // The table counts rows from 0 and the program from 1, so the first row is sent as 1. The
        // mark is stored first, as the next fill of the table selects from it.
        connect(table, &QTableWidget::cellClicked, this, [this, id](int row, int) {
            if (m_busy)
                return;
            m_choices.insert(id, row + 1);
            submit(id, QStringLiteral("table_mark"), row + 1);
        });
        // While the single click's event is out submit() would refuse, so the row waits in
        // m_pendingSelect for setQuestion().
        connect(table, &QTableWidget::cellDoubleClicked, this, [this, id](int row, int) {
            if (m_busy)
                m_pendingSelect = std::make_pair(id, row + 1);
            else
                submit(id, QStringLiteral("table_select"), row + 1);
        });
        connect(table, &QWidget::customContextMenuRequested, this, [this, id, table](const QPoint& at) {
            // Below the last row rowAt() gives -1 and no menu opens; the same goes for a table
            // whose control does not allow removal.
            const int row = table->rowAt(at.y());
            if (row < 0 || !flag(m_controls.value(id), "allow_remove") || m_busy)
                return;
            m_choices.insert(id, row + 1);
            // popup() returns at once and the menu deletes itself on closing. A question may
            // arrive while it is open, so submit() checks the state again when the entry is
            // chosen.
            auto* menu = new QMenu(table);
            menu->setObjectName(QStringLiteral("cmd-table-menu"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QPointer<ZuvCmdDialog> self(this);
            menu->addAction(QStringLiteral("Ukloni prilog"), this, [self, id, row] {
                if (self)
                    self->submit(id, QStringLiteral("table_remove"), row + 1);
            });
            menu->popup(table->viewport()->mapToGlobal(at));
        });
        widget = table;
    } else {
        // A kind not known here, or a table in the flow layout, leaves a text naming it, and the
        // other controls of the dialog stay usable.
        widget = new QLabel(QStringLiteral("Nepodržana CMD kontrola: ") + kind, m_canvas);
    }
    // The shape, not the kind, is compared on the next question and picks the branch in update().
    // This is what makes the static casts there valid.
    widget->setProperty("zuvShape", shape);
    widget->setProperty(kControlId, id);
    m_widgets.insert(id, widget);
    return widget;
}

// Writes the state of the question into a widget from ensureWidget(). It runs inside rebuild(),
// where m_updating is set, so the signals raised by these setters change no choice and submit
// nothing.
void ZuvCmdDialog::update(QWidget* widget, const QVariantMap& control)
{
    const QString shape = widget->property("zuvShape").toString();
    const QString id = text(control, "id");
    const QString caption = zuvDisplay(text(control, "caption"));
    // The flow layout shows these captions as the program gave them.
    const QString plainCaption = m_flow ? text(control, "caption") : caption;
    const bool enabled = available(id);
    const QVariant choice = m_choices.value(id);
    if (shape == QLatin1String("label")) {
        auto* label = static_cast<ZuvElidedLabel*>(widget);
        label->setMaximumLines(m_flow ? 1000 : 2);
        label->setText(caption);
        if (!m_flow)
            applyLabelStyle(label, control);
    } else if (shape == QLatin1String("get")) {
        auto* label = widget->findChild<QLabel*>(QStringLiteral("cmd-caption"));
        label->setText(text(control, "caption"));
        label->setVisible(m_flow && !label->text().isEmpty());
        auto* edit = widget->findChild<ZuvEditInput*>(QStringLiteral("cmd-input"));
        // Set only when it differs, so an unchanged input keeps its caret and selection.
        const QString shown = inputText(control);
        if (edit->text() != shown)
            edit->setText(shown);
        // A read-only input stays enabled, so its text can still be selected and copied; just its
        // calendar button is switched off.
        edit->setReadOnly(flag(control, "readonly"));
        if (auto* calendar = widget->findChild<QToolButton*>())
            calendar->setEnabled(enabled && !flag(control, "readonly"));
    } else if (shape == QLatin1String("memo")) {
        auto* memo = static_cast<QPlainTextEdit*>(widget);
        const QString shown = inputText(control);
        if (memo->toPlainText() != shown)
            memo->setPlainText(shown);
        memo->setReadOnly(flag(control, "readonly"));
    } else if (shape == QLatin1String("checkbox")) {
        auto* box = static_cast<QCheckBox*>(widget);
        box->setText(plainCaption);
        box->setChecked(choice.typeId() == QMetaType::Bool && choice.toBool());
    } else if (shape == QLatin1String("combo")) {
        auto* combo = static_cast<QComboBox*>(widget);
        const QStringList items = control.value(QStringLiteral("items")).toStringList();
        // Clearing and refilling does not emit activated, so the choice held in m_choices outlives
        // it and is selected again below.
        combo->clear();
        for (const QString& item : items) {
            combo->addItem(m_flow ? item : zuvDisplay(item), item);
            combo->setItemData(combo->count() - 1, QSize(0, kComboEntryHeight), Qt::SizeHintRole);
        }
        if (!m_flow) {
            // A legacy form is laid out in fixed pixels (fields 23 high); its type stays in them.
            QFont f = combo->font();
            f.setPixelSize(12);
            combo->setFont(f);
        }
        int index = -1;
        // The choice 2 selects index 1. A position of 0 or past the end, or a text that is not
        // among the items, gives -1 and an empty field.
        if (isInteger(choice) && choice.toInt() >= 1 && choice.toInt() <= items.size())
            index = choice.toInt() - 1;
        else if (choice.typeId() == QMetaType::QString)
            index = static_cast<int>(items.indexOf(choice.toString()));
        combo->setCurrentIndex(index);
    } else if (shape == QLatin1String("radio")) {
        auto* group = static_cast<QGroupBox*>(widget);
        group->setTitle(plainCaption);
        auto* buttons = group->findChild<QButtonGroup*>(QStringLiteral("zuvRadioButtons"));
        const QStringList items = control.value(QStringLiteral("items")).toStringList();
        // When four options become two, the buttons with the ids 3 and 4 are deleted and the first
        // two just take new texts. The list is a copy, so deleting while walking it is sound.
        const QList<QAbstractButton*> existing = buttons->buttons();
        for (qsizetype i = items.size(); i < existing.size(); ++i)
            delete existing[i];
        for (qsizetype i = 0; i < items.size(); ++i) {
            QAbstractButton* b = buttons->button(static_cast<int>(i + 1));
            if (!b) {
                // One row of 20 px per option, its text of 12 px.
                b = new QRadioButton(group);
                // A legacy form is laid out in fixed pixels (rows of 20); its type stays in them.
                b->setFixedHeight(20);
                QFont f = b->font();
                f.setPixelSize(12);
                b->setFont(f);
                group->layout()->addWidget(b);
                buttons->addButton(b, static_cast<int>(i + 1));
            }
            b->setText(zuvDisplay(items[i]));
        }
        if (QAbstractButton* chosen = buttons->button(choice.toInt()))
            chosen->setChecked(true);
    } else if (shape == QLatin1String("button")) {
        auto* button = static_cast<QPushButton*>(widget);
        const QString caption = text(control, "caption");
        button->setText(buttonLabel(caption));
        // A reload may give the button another caption: the arrow goes with the code alone.
        button->setIcon(isContinueToXml(caption) ? zuvIcon(ZuvIcon::Forward) : QIcon());
    } else if (shape == QLatin1String("table")) {
        auto* table = static_cast<QTableWidget*>(widget);
        // Headings and cells are shown as the program gave them.
        const QStringList columns = control.value(QStringLiteral("columns")).toStringList();
        const QVariantList rows = control.value(QStringLiteral("rows")).toList();
        table->setColumnCount(static_cast<int>(columns.size()));
        table->setHorizontalHeaderLabels(columns);
        table->setRowCount(static_cast<int>(rows.size()));
        // The box's width (300 without one) shared evenly among the columns; each cell's text
        // keeps 12 px from its neighbour.
        const double boxWidth = number(control.value(QStringLiteral("bounds")).toMap(), "width");
        const double shared = (boxWidth > 0 ? boxWidth : 300) / std::max<qsizetype>(1, columns.size());
        for (int c = 0; c < columns.size(); ++c)
            table->setColumnWidth(c, std::max(0, qRound(shared)));
        // The rows are kept here because a large table is filled later, from the scroll and resize
        // signals, when the control's map is no longer at hand.
        TableCells& cells = m_tableCells[text(control, "id")];
        cells.rows = rows;
        cells.columns = static_cast<int>(columns.size());
        // Rows already drawn take their new texts at once; a small table is filled whole.
        const bool whole = rows.size() * columns.size() <= kEagerCells;
        // All marks are dropped because the texts may have changed. A row that has items must be
        // refilled now, or it would show the old question's texts until it came into view.
        cells.filled.assign(rows.size(), false);
        for (int r = 0; r < rows.size(); ++r)
            if (whole || table->item(r, 0))
                fillRow(table, cells, r);
        fillVisibleRows(table, text(control, "id"));
        const int selected = choice.toInt();
        if (selected >= 1 && selected <= rows.size())
            table->selectRow(selected - 1);
        else
            table->clearSelection();
    }
    widget->setEnabled(enabled);
}

// A row with too few texts gets empty cells and surplus texts are ignored. Existing items are
// reused, so refilling keeps the selection.
void ZuvCmdDialog::fillRow(QTableWidget* table, TableCells& cells, int row)
{
    cells.filled[row] = true;
    const QStringList texts = cells.rows.at(row).toStringList();
    for (int c = 0; c < cells.columns; ++c) {
        const QString text = c < texts.size() ? texts.at(c) : QString();
        if (auto* item = table->item(row, c))
            item->setText(text);
        else
            table->setItem(row, c, new QTableWidgetItem(text));
    }
}

void ZuvCmdDialog::fillVisibleRows(QTableWidget* table, const QString& id)
{
    // A scroll signal can come before update() has stored cells for this id; there is nothing to
    // fill then, nor in an empty table.
    const auto found = m_tableCells.find(id);
    if (found == m_tableCells.end() || found->rows.isEmpty())
        return;
    TableCells& cells = *found;
    const int rowHeight = qMax(1, table->verticalHeader()->defaultSectionSize());
    // rowAt() gives -1 when no row is there, which is taken as the first. With a view of 260 and
    // rows of 26, visible is 11; at first row 50 the filled range starts at 39 and ends at 72 plus
    // the prefetch, or at the last row.
    const int first = qMax(0, table->rowAt(0));
    const int visible = table->viewport()->height() / rowHeight + 1;
    // A page beyond the view on both sides, so that the arrow keys and the wheel find filled rows.
    const int from = qMax(0, first - visible);
    const int to = qMin(static_cast<int>(cells.rows.size()) - 1, first + 2 * visible + kTablePrefetch);
    for (int r = from; r <= to; ++r)
        if (!cells.filled[r])
            fillRow(table, cells, r);
}

void ZuvCmdDialog::resizeEvent(QResizeEvent* event)
{
    // A taller table shows more rows without any scrolling, so the fill is started from here too.
    // An entry whose widget is gone gives null and is passed over.
    QFrame::resizeEvent(event);
    for (auto it = m_tableCells.begin(); it != m_tableCells.end(); ++it)
        if (auto* table = qobject_cast<QTableWidget*>(m_widgets.value(it.key()).data()))
            fillVisibleRows(table, it.key());
}

// Lays the whole dialog out anew. The order matters: the layout mode decides which shapes
// ensureWidget() makes, the controls' extent gives the strip its width, a wrapped strip moves the
// controls, and the button row and the body size come after that.
void ZuvCmdDialog::rebuild()
{
    m_updating = true;
    const QVariantMap window = m_question.value(QStringLiteral("window")).toMap();
    m_title->setText(zuvDisplay(text(window, "caption")));
    const ZuvHelpTopic topic = zuvCmdHelpTopic(m_question);
    // The topic is set only when its id differs, so a reload by the same program leaves the help
    // button alone.
    if (topic.rawId != m_help->topicId())
        m_help->setTopic(topic.rawId, topic.storedTitle);
    // Coordinates are used only when the window and every control, tabs included, have bounds. A
    // single control without them puts the whole dialog into the flow layout.
    const bool positioned = window.value(QStringLiteral("bounds")).typeId() == QMetaType::QVariantMap
        && std::all_of(m_order.cbegin(), m_order.cend(), [this](const QString& id) {
               return m_controls.value(id).value(QStringLiteral("bounds")).typeId() == QMetaType::QVariantMap;
           });
    m_flow = !positioned;

    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        // A widget goes when its control is not in the new question. An entry whose widget was
        // already destroyed holds null, which delete accepts.
        if (!m_controls.contains(it.key()) || !it.value()) {
            delete it.value().data();
            it = m_widgets.erase(it);
        } else {
            ++it;
        }
    }

    // The tab strip: one flat button per visible tab, in list order.
    auto* stripRow = static_cast<ZuvFlowLayout*>(m_strip->layout());
    QStringList tabs;
    for (const QString& id : m_order) {
        const QVariantMap c = m_controls.value(id);
        // Inactive tabs belong in the strip as well; just the hidden ones are left out.
        if (text(c, "kind") == QLatin1String("tab") && flag(c, "visible"))
            tabs.append(id);
    }
    for (auto it = m_tabs.begin(); it != m_tabs.end();) {
        if (!tabs.contains(it.key())) {
            delete it.value().data();
            it = m_tabs.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < tabs.size(); ++i) {
        const QString id = tabs[i];
        const QVariantMap c = m_controls.value(id);
        QToolButton* button = m_tabs.value(id);
        if (!button) {
            button = new QToolButton(m_strip);
            button->setAutoRaise(true);
            // The page does not change here: the tab is sent as an event, and the next question
            // says which tab is active.
            connect(button, &QToolButton::clicked, this, [this, id] { submit(id, QStringLiteral("tab")); });
            m_tabs.insert(id, button);
        }
        // Taken out and put back in list order.
        stripRow->removeWidget(button);
        stripRow->addWidget(button);
        const bool active = flag(c, "active");
        button->setText(m_flow ? (active ? QStringLiteral("• ") : QString()) + text(c, "caption") : zuvDisplay(text(c, "caption")));
        button->setEnabled(flag(c, "enabled"));
        button->setProperty("zuvActive", active);
        // Both states the same size, so that a change of page moves no tab.
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-bottom: 2px solid %1; background: %2;"
                                             " border-top-left-radius: 6px; border-top-right-radius: 6px; padding: 2px 6px; }"
                                             " QToolButton:hover { background: #e3e8f0; }")
                                  .arg(active ? QStringLiteral("#1a73e8") : QStringLiteral("transparent"),
                                       active ? QStringLiteral("#eef3fb") : QStringLiteral("transparent")));
    }
    const bool strip = !tabs.isEmpty();
    const int offset = strip ? kStripOffset : 0;

    int contentWidth = qRound(number(window.value(QStringLiteral("bounds")).toMap(), "width"));
    int contentHeight = 0;
    int flowTop = offset;
    QWidget* previous = nullptr;
    QList<QWidget*> buttonRow;
    QList<QWidget*> placed;
    for (const QString& id : m_order) {
        const QVariantMap control = m_controls.value(id);
        const QString kind = text(control, "kind");
        if (kind == QLatin1String("tab"))
            continue;
        // The widget is made even for a control that is not shown, and an existing one is hidden
        // rather than deleted, so it is at hand when its tab becomes active.
        QWidget* widget = ensureWidget(control);
        if (!shown(id)) {
            widget->hide();
            continue;
        }
        update(widget, control);
        const QVariantMap b = control.value(QStringLiteral("bounds")).toMap();
        // A missing, zero or negative size falls back to 120 by 24. The lower limits that follow
        // keep room for a date with its calendar button and for a full line of text.
        int width = number(b, "width") > 0 ? qRound(number(b, "width")) : 120;
        int height = number(b, "height") > 0 ? qRound(number(b, "height")) : 24;
        if (text(control, "value_type") == QLatin1String("date"))
            width = std::max(width, 126);
        if (kind == QLatin1String("get") || kind == QLatin1String("memo") || kind == QLatin1String("button"))
            height = std::max(height, 23);
        if (kind == QLatin1String("combo"))
            height = 23;
        // Three options need 20 * 3 + 30 = 90, whatever smaller height the program gave.
        if (kind == QLatin1String("radio"))
            height = std::max(height, 20 * static_cast<int>(control.value(QStringLiteral("items")).toList().size()) + 30);
        int left = 0;
        int top = 0;
        if (positioned) {
            // Bounds are relative to the parent, so the offsets of all ancestors are added. A
            // field at 10, 20 in a box at 100, 50 of a dialog with tabs lands at 110 and 20 + 34 +
            // 50 = 104.
            left = qRound(number(b, "x"));
            top = qRound(number(b, "y")) + offset;
            const QStringList ancestors = chain(id).mid(1);
            for (const QString& a : ancestors) {
                const QVariantMap ab = m_controls.value(a).value(QStringLiteral("bounds")).toMap();
                left += qRound(number(ab, "x"));
                top += qRound(number(ab, "y"));
            }
        } else if (kind == QLatin1String("button")) {
            // Flow buttons wait for the common row at the bottom, whose place is known only when
            // everything else has been laid out.
            buttonRow.append(widget);
            continue;
        } else {
            // Without coordinates the controls stand one below the other in a body 600 wide.
            width = 592;
            if (kind == QLatin1String("memo"))
                height = flowMemoHeight(static_cast<QPlainTextEdit*>(widget));
            // Each control has 4 px above and below it: with heights of 24 the first stands at 4
            // and the second at 36, 8 px under the first.
            top = flowTop + 4;
            flowTop = top + height + 4;
        }
        widget->setGeometry(left, top, width, height);
        // The caption is fitted here and not in update(), because it is measured in the geometry
        // set just above.
        if (positioned && kind == QLatin1String("checkbox"))
            fitCheckBoxCaption(static_cast<QCheckBox*>(widget), zuvDisplay(text(control, "caption")));
        widget->show();
        placed.append(widget);
        // Tab and Shift+Tab follow the list order.
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
        contentWidth = std::max(contentWidth, left + width);
        contentHeight = std::max(contentHeight, top + height);
    }
    // Tabs that wrapped make the strip taller: what stands below it moves down as far.
    int stripHeight = kStripHeight;
    if (strip) {
        // Wrapping depends on the width, so the strip is measured at that of the body: in the flow
        // layout at least 600, otherwise the controls' extent.
        const int stripWidth = std::max(m_flow ? std::max(contentWidth, 600) : contentWidth, 100);
        stripHeight = std::max(kStripHeight, stripRow->heightForWidth(stripWidth));
        // A strip of 54 is 28 more than one line, so everything placed moves down by 28. The flow
        // buttons are not among these; they follow from contentHeight below.
        if (const int extra = stripHeight - kStripHeight; extra > 0) {
            for (QWidget* w : std::as_const(placed))
                w->move(w->x(), w->y() + extra);
            contentHeight += extra;
        }
    }
    m_abort->setVisible(m_flow);
    if (m_flow) {
        // The button row: "Prekini obradu" first, then the program's buttons.
        buttonRow.prepend(m_abort);
        int left = 0;
        const int top = contentHeight + 12;
        for (QWidget* button : buttonRow) {
            // A button is as wide as its caption needs, at least 90, with 8 px to the next. The
            // running sum may widen the body beyond 600.
            const int width = std::max(button->sizeHint().width(), 90);
            button->setGeometry(left, top, width, 28);
            button->show();
            left += width + 8;
        }
        contentWidth = std::max({contentWidth, 600, left});
        contentHeight = top + 28;
    }
    m_strip->setVisible(strip);
    if (strip) {
        m_strip->setGeometry(0, 0, std::max(contentWidth, 100), stripHeight);
        // Widgets made after the strip would lie over it in the canvas; raising puts it back on
        // top.
        m_strip->raise();
    }
    fitBody(QSize(std::max(contentWidth, 100), std::max(contentHeight + 8, 80)));
    // Called for each question, so a message from the last attempt disappears when the new one
    // carries none.
    showError(m_question.value(QStringLiteral("error")).toString());
    const QString focus = m_question.value(QStringLiteral("focus")).toString();
    // isVisibleTo() asks about the canvas alone, as the dialog may not be on the screen yet. The
    // focus is set from the event loop, after this layout is done, and the timer is dropped if the
    // widget is deleted before that.
    if (QWidget* w = m_widgets.value(focus); w && w->isEnabled() && w->isVisibleTo(m_canvas))
        QTimer::singleShot(0, w, [w] { w->setFocus(); });
    m_updating = false;
    adjustSize();
}

// Gives the canvas its full size and limits the view to the window. In a window of 800 by 600 a
// body of 900 by 700 is seen through 700 by 470 and scrolls. Without a parent 1280 by 900 is
// assumed, and the view does not go below 100 by 80.
void ZuvCmdDialog::fitBody(const QSize& body)
{
    m_canvas->setMinimumSize(body);
    m_canvas->resize(body);
    // The body scrolls inside a viewport that leaves room around it on the application window.
    const QWidget* top = parentWidget() ? parentWidget()->window() : nullptr;
    const QSize room = top ? top->size() : QSize(1280, 900);
    const int viewWidth = std::min(std::max(body.width(), 100), std::max(room.width() - 100, 100));
    const int viewHeight = std::min(std::max(body.height(), 80), std::max(room.height() - 130, 80));
    m_scroll->setFixedSize(viewWidth, viewHeight);
}

int ZuvCmdDialog::flowMemoHeight(const QPlainTextEdit* memo)
{
    // Its lines as laid out (a long line wraps), at least one and at most five; past them it scrolls.
    const int laidOut = int(memo->document()->documentLayout()->documentSize().height());
    const int lines = std::clamp(std::max(memo->blockCount(), laidOut), 1, kFlowMemoLines);
    const int margins = 2 * int(memo->document()->documentMargin());
    return lines * memo->fontMetrics().lineSpacing() + margins + 2 * memo->frameWidth();
}

void ZuvCmdDialog::growFlowMemo(QPlainTextEdit* memo)
{
    // Runs whenever the memo's text is laid out anew. Returning on no difference also ends the
    // round that its own resize may set off.
    const int delta = flowMemoHeight(memo) - memo->height();
    if (delta == 0)
        return;
    // What stands below the memo moves with its lower edge; the body grows or shrinks as much.
    const int edge = memo->geometry().bottom();
    // Direct children only: the parts of a composite input move with their box and would otherwise
    // be moved twice.
    for (QWidget* w : m_canvas->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != memo && w->y() > edge)
            w->move(w->x(), w->y() + delta);
    memo->resize(memo->width(), memo->height() + delta);
    fitBody(QSize(m_canvas->width(), std::max(m_canvas->height() + delta, 80)));
    // The dialog takes the new height of its body once its layout has heard of it.
    if (layout())
        layout()->activate();
    adjustSize();
}

void ZuvCmdDialog::showError(const QString& message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

void ZuvCmdDialog::pickDate(const QString& id)
{
    const QVariantMap control = m_controls.value(id);
    // Checked here and again after the picker has closed, since a new question may have disabled
    // or hidden the field in between.
    if (!available(id) || flag(control, "readonly"))
        return;
    auto* edit = m_widgets.value(id) ? m_widgets.value(id)->findChild<ZuvEditInput*>(QStringLiteral("cmd-input")) : nullptr;
    if (!edit)
        return;
    ZuvDatePickerDialog::Options options;
    const std::optional<QDate> typed = typedDate(edit->text());
    // The picker opens on the typed date when it can be read and is not before 1900, otherwise on
    // today; an initial date below firstDate would lie outside its range.
    options.initialDate = typed && *typed >= QDate(1900, 1, 1) ? *typed : QDate::currentDate();
    options.firstDate = QDate(1900, 1, 1);
    options.lastDate = QDate(9999, 12, 31);
    options.helpText = QStringLiteral("Izaberite datum");
    options.cancelText = QStringLiteral("Odustani");
    options.confirmText = QStringLiteral("Potvrdi");
    QPointer<ZuvCmdDialog> self(this);
    // The call returns at once and the rest runs when the picker closes. The date goes into the
    // input alone; the program learns of it with the next values(). The widget is looked up again
    // because a reload may have replaced it.
    showZuvDatePicker(this, options).then([self, id](std::optional<QDate> picked) {
        // The dialog may have closed or reloaded meanwhile.
        if (!picked || !self || !self->available(id) || flag(self->m_controls.value(id), "readonly"))
            return;
        if (QWidget* box = self->m_widgets.value(id))
            if (auto* input = box->findChild<ZuvEditInput*>(QStringLiteral("cmd-input")))
                input->setText(picked->toString(QStringLiteral("dd.MM.yyyy")));
    });
}

// Collects what the user could edit, by control id: read-only, hidden and disabled fields are left
// out. One invalid field shows its message and gives nullopt, so that no partial answer is sent.
std::optional<QVariantMap> ZuvCmdDialog::values()
{
    QVariantMap values;
    for (const QString& id : m_order) {
        const QVariantMap control = m_controls.value(id);
        const QString kind = text(control, "kind");
        if (!isEditableKind(kind) || flag(control, "readonly") || !available(id))
            continue;
        if (kind == QLatin1String("checkbox") || kind == QLatin1String("combo") || kind == QLatin1String("radio")) {
            values.insert(id, m_choices.value(id));
            continue;
        }
        QWidget* widget = m_widgets.value(id);
        QString typed;
        // A memo is the stored widget itself, while a text input sits inside its box. If neither
        // is found the text stays empty.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            typed = memo->toPlainText();
        else if (auto* edit = widget ? widget->findChild<ZuvEditInput*>(QStringLiteral("cmd-input")) : nullptr)
            typed = edit->text();
        // A mask left with dots and blanks alone counts as empty and is sent as an empty text. A
        // full date goes back to the program's form: "07.03.2025" becomes "2025-03-07".
        if (text(control, "value_type") == QLatin1String("date")) {
            // The empty mask is an empty date.
            if (typed.trimmed().isEmpty() || QString(typed).remove(QLatin1Char('.')).trimmed().isEmpty()) {
                typed.clear();
            } else {
                const std::optional<QDate> date = typedDate(typed);
                if (!date) {
                    showError(QStringLiteral("Neispravan datum u polju %1 (dd.MM.yyyy).").arg(id));
                    return std::nullopt;
                }
                typed = date->toString(QStringLiteral("yyyy-MM-dd"));
            }
        }
        const QVariant value = control.value(QStringLiteral("value"));
        const auto refuse = [&] {
            showError(QStringLiteral("Neispravna vrednost u polju %1.").arg(id));
            return std::nullopt;
        };
        // The type of the value the program sent decides how the text is read. For an integer "12"
        // and " 12 " pass, while "12,5" and an empty field are refused.
        if (isInteger(value)) {
            bool ok = false;
            const qlonglong n = typed.trimmed().toLongLong(&ok);
            if (!ok)
                return refuse();
            values.insert(id, n);
        } else if (value.typeId() == QMetaType::Double) {
            bool ok = false;
            // The decimal comma is accepted: "12,5" gives 12.5. Thousands separators are not, as
            // "1.234,5" turns into "1.234.5" and is refused.
            const double n = QString(typed).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
            if (!ok)
                return refuse();
            values.insert(id, n);
        } else if (value.typeId() == QMetaType::Bool) {
            // These are the exact words inputText() shows for a boolean, so an untouched field
            // reads back unchanged; any other spelling is refused.
            if (typed == QLatin1String("true"))
                values.insert(id, true);
            else if (typed == QLatin1String("false"))
                values.insert(id, false);
            else
                return refuse();
        } else {
            values.insert(id, typed);
        }
    }
    return values;
}

// The common way out for buttons, tabs, radio options and tables. The action is the control's id,
// row counts from 1, and an empty event marks an answer that ends the dialog.
void ZuvCmdDialog::submit(const QString& action, const QString& event, std::optional<int> row)
{
    if (m_updating || m_busy)
        return;
    const std::optional<QVariantMap> current = values();
    if (!current)
        return;
    QVariantMap answer{{QStringLiteral("values"), *current}, {QStringLiteral("action"), action}};
    if (!event.isEmpty())
        answer.insert(QStringLiteral("event"), event);
    if (row)
        answer.insert(QStringLiteral("row"), *row);
    const QVariantList modifiers = heldModifiers();
    if (!modifiers.isEmpty())
        answer.insert(QStringLiteral("modifiers"), modifiers);
    // Set before the signal, because a receiver may call setQuestion() while handling it; setting
    // the flag afterwards would leave the reloaded dialog locked.
    if (!event.isEmpty())
        m_busy = true;
    emit answered(answer);
}

void ZuvCmdDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape stops here in both cases and is not passed on, so no parent widget acts on it. The
    // close button, in contrast, also cancels while an event is out.
    if (event->key() == Qt::Key_Escape) {
        // Swallowed while an event is out.
        if (!m_busy)
            emit answered(QVariantMap{{QStringLiteral("cancel"), true}});
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- the live dialog of a job

namespace {

// Answers the job and follows it while the dialog stays open.
class LiveCmdDialog : public QObject
{
public:
    // Owned by the surface and so destroyed with it. The control is held by reference and must
    // live at least as long as the surface.
    LiveCmdDialog(ZuvDialogSurface* surface, ZuvCmdDialog* dialog, ZuvLocalControl& control)
        : QObject(surface)
        , m_surface(surface)
        , m_dialog(dialog)
        , m_control(control)
    {
        m_poll.setInterval(kPollMs);
        connect(&m_poll, &QTimer::timeout, this, [this] { follow(); });
        connect(dialog, &ZuvCmdDialog::answered, this, [this](const QVariantMap& answer) { reply(answer); });
        // Closed any other way than by an action: the run must not wait on.
        connect(surface, &ZuvDialogSurface::aboutToClose, this, [this] {
            if (!m_waiting && !m_answered)
                send(QVariantMap{{QStringLiteral("cancel"), true}});
        });
    }

private:
    bool send(const QVariantMap& answer)
    {
        // Set before the call and kept even when it fails: the question needs nothing more, and
        // aboutToClose must not send a cancel for it.
        m_answered = true;
        try {
            m_control.answer(m_dialog->questionId(), answer);
        } catch (const ZuvError&) {
            // The question ended meanwhile (the job was cancelled or went on): nothing waits for it.
            return false;
        }
        return true;
    }

    void reply(const QVariantMap& answer)
    {
        if (answer.value(QStringLiteral("cancel")).toBool() && m_waiting) {
            // Closed while an event is out: the next question of this window gets the cancel.
            m_cancelWhenAsked = true;
            m_dialog->hide();
            return;
        }
        // One answer for each question: a second one is dropped until follow() has brought the
        // next.
        if (m_waiting || m_answered)
            return;
        // The question no longer exists, so the surface closes without passing on an answer.
        if (!send(answer)) {
            m_surface->finish();
            return;
        }
        // An event leaves the surface open and starts the polling; any other answer, a cancel
        // included, closes it and is handed on as its result.
        if (answer.contains(QStringLiteral("event"))) {
            m_waiting = true;
            m_poll.start();
            return;
        }
        m_surface->finish(answer);
    }

    void follow()
    {
        // Called by the timer while an event is out. The outcomes are: the old question still
        // stands, this window has a new one, another window asks, or the job is no longer running.
        const std::optional<QVariantMap> question = m_control.question();
        if (question) {
            if (question->value(QStringLiteral("id")).toString() == m_dialog->questionId())
                return;
            m_poll.stop();
            m_waiting = false;
            // The window's id tells a reload from another dialog: the same id fills this dialog
            // anew.
            if (question->value(QStringLiteral("kind")).toString() == QLatin1String("cmd_dialog")
                && question->value(QStringLiteral("window")).toMap().value(QStringLiteral("id")).toString() == m_dialog->windowId()) {
                // Cleared before setQuestion(), which may submit a waiting double click at once;
                // reply() would drop that answer while either flag was set.
                m_answered = false;
                m_dialog->setQuestion(*question);
                // The user closed the dialog while it was waiting. The program can take the cancel
                // only now that it asks again.
                if (m_cancelWhenAsked) {
                    send(QVariantMap{{QStringLiteral("cancel"), true}});
                    m_surface->finish();
                }
                return;
            }
            // The new question belongs to another dialog. Marking this one as answered keeps the
            // closing surface from sending a cancel.
            m_answered = true;
            m_surface->finish();
            return;
        }
        // No question and still running means that the program is working, so the polling goes on.
        // Any other state ends the dialog, and nothing is left to answer.
        const QString state = m_control.state();
        if (state != QLatin1String("running") && state != QLatin1String("question")) {
            m_poll.stop();
            m_waiting = false;
            m_answered = true;
            m_surface->finish();
        }
    }

    ZuvDialogSurface* m_surface;
    QPointer<ZuvCmdDialog> m_dialog;
    ZuvLocalControl& m_control;
    QTimer m_poll;
    // m_waiting is set while an event is out and the timer runs, m_answered once the current
    // question needs no answer, and m_cancelWhenAsked when a cancel is held for the next question.
    bool m_waiting = false;
    bool m_answered = false;
    bool m_cancelWhenAsked = false;
};

} // namespace

namespace {

// While a CMD dialog is open the tables behind it must not take the keyboard from it: in a window
// whose shell keeps the report focus (ZuvReportFocusServices) the open dialog holds it until its
// surface closes, or goes without closing. A window without it holds nothing.
void holdReportFocus(ZuvDialogSurface* surface, ZuvCmdDialog* dialog)
{
    const auto* focus = ZuvServices::find<ZuvReportFocusServices>(dialog);
    if (!focus || !focus->holdModal)
        return;
    // Both connections below share this one function. The first to run swaps it for an empty one,
    // so the focus is released once although closing and destruction both arrive.
    auto release = std::make_shared<std::function<void()>>(focus->holdModal(dialog));
    const auto once = [release] {
        if (const std::function<void()> held = std::exchange(*release, {}))
            held();
    };
    // Released before the closing surface hands the focus back to the widget behind it, so that
    // widget is not sent back to the closing dialog.
    QObject::connect(surface, &ZuvDialogSurface::aboutToClose, surface, once);
    // Covers a surface that is deleted, for example with its window, without having announced its
    // closing.
    QObject::connect(surface, &QObject::destroyed, once);
}

} // namespace

// The control must outlive the returned surface, which keeps polling it. The caller need not keep
// the surface, as the helper object and the dialog belong to it.
ZuvDialogSurface* showZuvLiveCmdDialog(QWidget* context, ZuvLocalControl& control, const QVariantMap& question)
{
    ZuvDialogOptions options;
    // A click beside the dialog does not close it, so the program gets its answer from a
    // deliberate action.
    options.barrierDismissible = false;
    // Filled in by the builder below, so both pointers are checked before the job is tied to the
    // dialog.
    ZuvCmdDialog* dialog = nullptr;
    ZuvDialogSurface* surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            dialog = new ZuvCmdDialog(question, parent);
            return dialog;
        },
        options);
    if (surface && dialog) {
        new LiveCmdDialog(surface, dialog, control);
        holdReportFocus(surface, dialog);
    }
    return surface;
}

// Gives null for no surface and for one whose content is of another type.
ZuvCmdDialog* zuvLiveCmdDialogOf(ZuvDialogSurface* surface)
{
    return surface ? qobject_cast<ZuvCmdDialog*>(surface->ownContent()) : nullptr;
}

} // namespace zuv

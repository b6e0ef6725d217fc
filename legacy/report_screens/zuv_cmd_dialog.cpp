/*
 * Draws a legacy program's dialog from a question map and turns user actions into answer maps.
 * setQuestion() stores the controls and rebuild() creates, updates or drops their widgets; a later
 * user action goes through send(), which gathers values() and emits answered(). LiveCmdDialog
 * connects this to a running job: it passes the answer to ZuvLocalControl, then either closes the
 * surface or polls until the next question for the same window arrives. m_updating keeps a rebuild
 * from sending answers, and the flags in LiveCmdDialog allow one answer per question.
 */
#include "legacy/report_screens/zuv_cmd_dialog.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/reports/zuv_dialog_runtime.h"
#include "legacy/reports/zuv_local_control.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Property that carries the control id on the widget; eventFilter() reads it to learn which table
// a key belongs to.
const char* const kControlId = "zuvControlId";
// Used both for the height of the bar and for the offset of a page's children in origin(), so the
// two always agree.
constexpr int kTabBarHeight = 26;
constexpr int kPollMs = 30;

// A missing key reads as empty text, which callers treat the same as an empty value.
QString text(const QVariantMap& map, const char* key)
{
    return map.value(QString::fromLatin1(key)).toString();
}

// Missing bounds read as 0. A width or height of 0 makes rebuild() fall back on the widget's size
// hint.
QRect boundsOf(const QVariantMap& control)
{
    const QVariantMap b = control.value(QStringLiteral("bounds")).toMap();
    return QRect(qRound(b.value(QStringLiteral("x")).toDouble()), qRound(b.value(QStringLiteral("y")).toDouble()),
                 qRound(b.value(QStringLiteral("width")).toDouble()), qRound(b.value(QStringLiteral("height")).toDouble()));
}

// Dates travel as yyyy-MM-dd and are typed as dd.MM.yyyy.
QString shownDate(const QString& iso)
{
    // Text that is not a real date in this form is shown as an empty field.
    const QDate date = QDate::fromString(iso, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Three outcomes: empty text for a cleared date, the ISO form for a readable one, and no value for
// an unreadable one. Callers must keep the first and the last apart.
std::optional<QString> typedDate(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    // A dotted date mask with no digits, once trimmed, is ".  ." and counts as cleared.
    if (trimmed.isEmpty() || trimmed == QLatin1String(".  ."))
        return QString();
    for (const char* format : {"d.M.yyyy", "dd.MM.yyyy", "yyyy-MM-dd"}) {
        const QDate date = QDate::fromString(trimmed, QString::fromLatin1(format));
        if (date.isValid())
            return date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return std::nullopt;
}

// Reads the keys held at the moment of the call, since the click signals that lead to send() do
// not carry them. The list is empty when none is held.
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

// The kinds that hold a value of their own. Labels, buttons, tables and tabs are left out of the
// answer's values.
bool isEditableKind(const QString& kind)
{
    return kind == QLatin1String("get") || kind == QLatin1String("memo") || kind == QLatin1String("checkbox")
        || kind == QLatin1String("combo") || kind == QLatin1String("radio");
}

} // namespace

ZuvCmdDialog::ZuvCmdDialog(const QVariantMap& question, QWidget* parent)
    : QFrame(parent)
{
    // heldModifiers() depends on this tracker, so it is set up before any widget can be clicked.
    ZuvKeyboardState::ensureInstalled();
    setProperty("zuvDialogCard", true);
    setObjectName(QStringLiteral("zuvCmdDialog"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 12);
    layout->setSpacing(8);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);
    // Has no layout: rebuild() places the controls at the coordinates given by the question.
    m_canvas = new QWidget(this);
    layout->addWidget(m_canvas, 1);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("zuvCmdDialogError"));
    m_error->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    // Must stay last, because it runs rebuild(), which uses the title, canvas and error labels
    // created above.
    setQuestion(question);
}

QString ZuvCmdDialog::questionId() const
{
    return text(m_question, "id");
}

// Stays the same while one window asks several questions in a row; LiveCmdDialog compares it to
// decide whether to reuse this dialog.
QString ZuvCmdDialog::windowId() const
{
    return text(m_question.value(QStringLiteral("window")).toMap(), "id");
}

// For a tab page this is the bar it shares with its sibling pages. Null when the id has no widget.
QWidget* ZuvCmdDialog::widgetFor(const QString& id) const
{
    if (QWidget* w = m_widgets.value(id))
        return w;
    return m_tabBars.value(id);
}

QString ZuvCmdDialog::errorText() const
{
    // isHidden() looks at the label's own flag, so the text is also reported while the dialog
    // itself is not on screen yet.
    return m_error->isHidden() ? QString() : m_error->text();
}

// Replaces the whole question. m_order keeps the order in which the controls arrived, which sets
// the order of tab pages and of the date checks in values(). Widgets survive by id, but what they
// show is overwritten from the new question.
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
    }
    rebuild();
}

// True when the control and its known ancestors are enabled and visible, and no tab page on the
// way up is inactive. An id that is not among the controls, such as the window's or an empty
// parent, counts as available.
bool ZuvCmdDialog::available(const QString& id) const
{
    // The client knows the window's own controls; the chain ends at the window.
    QString current = id;
    // The limit of 256 steps ends the walk if the parent links form a circle.
    for (int guard = 0; guard < 256 && m_controls.contains(current); ++guard) {
        const QVariantMap c = m_controls.value(current);
        // A missing "enabled" or "visible" reads as false, so the question has to state both for a
        // usable control.
        if (!c.value(QStringLiteral("enabled")).toBool() || !c.value(QStringLiteral("visible")).toBool())
            return false;
        if (text(c, "kind") == QLatin1String("tab") && !c.value(QStringLiteral("active")).toBool())
            return false;
        current = text(c, "parent");
    }
    return true;
}

// Decides which controls values() reports; a readonly or unavailable one is left out of the answer
// altogether.
bool ZuvCmdDialog::editable(const QVariantMap& control) const
{
    return isEditableKind(text(control, "kind")) && !control.value(QStringLiteral("readonly")).toBool()
        && available(text(control, "id"));
}

// Sums the ancestors' positions without the control's own. For a control on a tab page at (10, 20)
// inside a box at (5, 5) the result is (10+5, 20+26+5) = (15, 51).
QPoint ZuvCmdDialog::origin(const QVariantMap& control) const
{
    // Positions are relative to the parent control; a tab page's children sit below its tab bar.
    QPoint at;
    QString parent = text(control, "parent");
    for (int guard = 0; guard < 256 && m_controls.contains(parent); ++guard) {
        const QVariantMap p = m_controls.value(parent);
        at += boundsOf(p).topLeft();
        if (text(p, "kind") == QLatin1String("tab"))
            at += QPoint(0, kTabBarHeight);
        parent = text(p, "parent");
    }
    return at;
}

// Returns the widget kept for this id, or makes one and connects its signals. Null for a kind with
// no widget here, including "tab", which rebuild() handles itself.
QWidget* ZuvCmdDialog::ensureWidget(const QVariantMap& control)
{
    const QString id = text(control, "id");
    const QString kind = text(control, "kind");
    if (QWidget* existing = m_widgets.value(id)) {
        // The same id may come back with another kind; the old widget then has to go, since
        // update() works by the widget's class.
        if (existing->property("zuvKind").toString() == kind)
            return existing;
        delete existing;
        m_widgets.remove(id);
    }
    QWidget* widget = nullptr;
    if (kind == QLatin1String("label")) {
        widget = new QLabel(m_canvas);
    } else if (kind == QLatin1String("get")) {
        // Text fields and memos send nothing while being typed in. Their content travels with the
        // next action of another control.
        auto* edit = new QLineEdit(m_canvas);
        widget = edit;
    } else if (kind == QLatin1String("memo")) {
        widget = new QPlainTextEdit(m_canvas);
    } else if (kind == QLatin1String("checkbox")) {
        auto* box = new QCheckBox(m_canvas);
        // clicked() comes from the user and not from setChecked(), so filling the box in update()
        // raises no answer. The combo's activated() and the radio group's idClicked() are chosen
        // for the same reason.
        connect(box, &QCheckBox::clicked, this, [this, id] { send(id, QStringLiteral("change")); });
        widget = box;
    } else if (kind == QLatin1String("combo")) {
        auto* combo = new QComboBox(m_canvas);
        connect(combo, &QComboBox::activated, this, [this, id] { send(id, QStringLiteral("change")); });
        widget = combo;
    } else if (kind == QLatin1String("radio")) {
        auto* group = new QGroupBox(m_canvas);
        auto* layout = new QVBoxLayout(group);
        layout->setContentsMargins(8, 4, 8, 4);
        auto* buttons = new QButtonGroup(group);
        // update() and values() find the group by this name, so all three places must use the same
        // one.
        buttons->setObjectName(QStringLiteral("zuvRadioButtons"));
        connect(buttons, &QButtonGroup::idClicked, this, [this, id] { send(id, QStringLiteral("change")); });
        widget = group;
    } else if (kind == QLatin1String("button")) {
        auto* button = new QPushButton(m_canvas);
        // Return pressed in another field must not trigger this button through a surrounding
        // QDialog.
        button->setAutoDefault(false);
        // Sent without an event name, which LiveCmdDialog takes as a final answer that closes the
        // dialog.
        connect(button, &QPushButton::clicked, this, [this, id] { send(id); });
        widget = button;
    } else if (kind == QLatin1String("table")) {
        auto* table = new QTableWidget(m_canvas);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        // Rows are counted from 1 in answers, so the first row, index 0 in Qt, is sent as 1.
        connect(table, &QTableWidget::cellClicked, this, [this, id](int row, int) { send(id, QStringLiteral("table_mark"), row + 1); });
        connect(table, &QTableWidget::cellDoubleClicked, this,
                [this, id](int row, int) { send(id, QStringLiteral("table_select"), row + 1); });
        // Lets eventFilter() see Return and Delete before the table handles them.
        table->installEventFilter(this);
        widget = table;
    } else {
        return nullptr;
    }
    widget->setProperty("zuvKind", kind);
    widget->setProperty(kControlId, id);
    m_widgets.insert(id, widget);
    return widget;
}

// Fills the widget from the control, choosing the branch by the widget's class. Text meant for
// display goes through zuvDisplay(), but field and memo values stay as they are because values()
// sends them back.
void ZuvCmdDialog::update(QWidget* widget, const QVariantMap& control)
{
    const QString kind = text(control, "kind");
    const QString caption = zuvDisplay(text(control, "caption"));
    const QString valueType = text(control, "value_type");
    const QVariant value = control.value(QStringLiteral("value"));
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(caption);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // A logical entry field is typed as .T. or .F.
        const QString shown = valueType == QLatin1String("date") ? shownDate(value.toString())
            : valueType == QLatin1String("bool")                 ? (value.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F."))
                                                                 : value.toString();
        // Setting equal text again would still move the cursor and clear the undo history, so
        // unchanged text is left alone.
        if (edit->text() != shown)
            edit->setText(shown);
        edit->setPlaceholderText(valueType == QLatin1String("date") ? QStringLiteral("dd.mm.gggg") : QString());
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
        if (memo->toPlainText() != value.toString())
            memo->setPlainText(value.toString());
        memo->setReadOnly(control.value(QStringLiteral("readonly")).toBool());
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        box->setText(caption);
        box->setChecked(value.toBool());
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        const QStringList items = control.value(QStringLiteral("items")).toStringList();
        combo->clear();
        // The shown text and the raw item are kept apart: the raw one is stored as item data, and
        // values() returns that.
        for (const QString& item : items)
            combo->addItem(zuvDisplay(item), item);
        // A value that is not in the list selects the first item, and that item is then what the
        // next answer reports.
        combo->setCurrentIndex(std::max(0, static_cast<int>(items.indexOf(value.toString()))));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(caption);
        auto* buttons = group->findChild<QButtonGroup*>(QStringLiteral("zuvRadioButtons"));
        const QStringList items = control.value(QStringLiteral("items")).toStringList();
        // A copy of the list, so deleting buttons below does not shift it. Going from four items
        // to two deletes the buttons with ids 3 and 4.
        const QList<QAbstractButton*> existing = buttons->buttons();
        for (qsizetype i = items.size(); i < existing.size(); ++i)
            delete existing[i];
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Button ids count from 1 to match the control's value: value 2 checks the second
            // button.
            QAbstractButton* b = buttons->button(static_cast<int>(i + 1));
            if (!b) {
                b = new QRadioButton(group);
                group->layout()->addWidget(b);
                buttons->addButton(b, static_cast<int>(i + 1));
            }
            b->setText(zuvDisplay(items[i]));
        }
        // A value without a button, such as 0, leaves the checked state as it was.
        if (QAbstractButton* chosen = buttons->button(value.toInt()))
            chosen->setChecked(true);
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(caption);
    } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        const QStringList columns = control.value(QStringLiteral("columns")).toStringList();
        const QVariantList rows = control.value(QStringLiteral("rows")).toList();
        table->setColumnCount(static_cast<int>(columns.size()));
        QStringList headers;
        for (const QString& c : columns)
            headers.append(zuvDisplay(c));
        table->setHorizontalHeaderLabels(headers);
        table->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList cells = rows[r].toStringList();
            // Cells beyond the declared columns are ignored.
            for (int c = 0; c < cells.size() && c < columns.size(); ++c) {
                auto* item = table->item(r, c);
                if (!item) {
                    item = new QTableWidgetItem;
                    table->setItem(r, c, item);
                }
                item->setText(zuvDisplay(cells[c]));
            }
        }
        const int selected = control.value(QStringLiteral("selected_row")).toInt();
        // selected_row counts from 1; 0, a missing value or one past the end leaves the selection
        // as it is.
        if (selected >= 1 && selected <= rows.size())
            table->selectRow(selected - 1);
        // eventFilter() reads this to decide whether Delete asks for the row's removal.
        table->setProperty("zuvAllowRemove", control.value(QStringLiteral("allow_remove")).toBool());
    }
    (void)kind;
}

// Brings the widgets in line with m_question in a fixed order: drop widgets of vanished controls,
// place the remaining and new ones, drop unused tab bars, then size the canvas, show the error and
// set the focus. Widgets are reused where id and kind match.
void ZuvCmdDialog::rebuild()
{
    // Until this is cleared at the end, send() and the tab click handler do nothing.
    m_updating = true;
    const QVariantMap window = m_question.value(QStringLiteral("window")).toMap();
    m_title->setText(zuvDisplay(text(window, "caption")));
    m_title->setVisible(!m_title->text().isEmpty());

    // Widgets of controls that are gone from the question are dropped.
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        if (!m_controls.contains(it.key()) || !it.value()) {
            delete it.value().data();
            it = m_widgets.erase(it);
        } else {
            ++it;
        }
    }
    // Bars already filled in this pass, by group. m_tabBars maps page ids to bars and lasts from
    // one question to the next.
    QHash<QString, QPointer<QTabBar>> bars;
    QRect used;
    for (const QString& id : m_order) {
        const QVariantMap control = m_controls.value(id);
        const QString kind = text(control, "kind");
        QRect at = boundsOf(control);
        // From here on the rectangle is in canvas coordinates, no longer relative to the parent
        // control.
        at.moveTopLeft(at.topLeft() + origin(control));
        bool shown = available(id) || kind == QLatin1String("tab");
        if (kind == QLatin1String("tab")) {
            // The pages of one tab control share their parent and place: one bar for all of them.
            const QString group = text(control, "parent") + QLatin1Char('@') + QString::number(at.x()) + QLatin1Char(',')
                + QString::number(at.y());
            QTabBar* bar = bars.value(group);
            if (!bar) {
                // The first page of a group brings back the bar it had in the previous question,
                // if there was one.
                bar = m_tabBars.value(id);
                if (!bar) {
                    bar = new QTabBar(m_canvas);
                    bar->setExpanding(false);
                    bar->setDrawBase(true);
                    connect(bar, &QTabBar::tabBarClicked, this, [this, bar](int index) {
                        // The index is -1 for a click on the bar beside the tabs.
                        if (index < 0 || m_updating)
                            return;
                        send(bar->tabData(index).toString(), QStringLiteral("tab"));
                    });
                }
                m_updating = true;
                // Pages are removed and added again, so their order, captions and states come from
                // the new question alone.
                while (bar->count() > 0)
                    bar->removeTab(0);
                bars.insert(group, bar);
                bar->setGeometry(at.x(), at.y(), std::max(at.width(), 120), kTabBarHeight);
                bar->show();
            }
            const int index = bar->addTab(zuvDisplay(text(control, "caption")));
            // The click handler sends this id, so the answer names the page and not its index.
            bar->setTabData(index, id);
            bar->setTabEnabled(index, control.value(QStringLiteral("enabled")).toBool());
            bar->setTabVisible(index, control.value(QStringLiteral("visible")).toBool());
            if (control.value(QStringLiteral("active")).toBool())
                bar->setCurrentIndex(index);
            // Several page ids can point to the same bar, which the cleanup below has to allow
            // for.
            m_tabBars.insert(id, bar);
            used |= QRect(at.topLeft(), QSize(std::max(at.width(), 120), std::max(at.height(), kTabBarHeight)));
            continue;
        }
        QWidget* widget = ensureWidget(control);
        if (!widget)
            continue;
        update(widget, control);
        // Each side takes the larger of the given size and the hint: 200 by 0 with a hint of 80 by
        // 24 becomes 200 by 24.
        if (at.width() <= 0 || at.height() <= 0)
            at.setSize(at.size().expandedTo(widget->sizeHint()));
        widget->setGeometry(at);
        // A control that is hidden or on another tab page is not drawn; a disabled one is greyed.
        const QVariantMap& c = control;
        // A disabled control on the active page passes this test and is drawn grey. On an inactive
        // page the parent test in the next line fails, so it is not drawn.
        const bool visibleHere = c.value(QStringLiteral("visible")).toBool() && (shown || !c.value(QStringLiteral("enabled")).toBool());
        widget->setVisible(visibleHere && available(text(c, "parent")));
        widget->setEnabled(shown);
        // Asks relative to the canvas, because isVisible() would be false for everything until the
        // dialog is on screen.
        if (widget->isVisibleTo(m_canvas))
            used |= at;
    }
    // Tab bars no longer in the question go away.
    for (auto it = m_tabBars.begin(); it != m_tabBars.end();) {
        if (!m_controls.contains(it.key())) {
            // A bar still used by another page in this question is kept. Once a bar is deleted,
            // the QPointers of its other page ids read null, so it is not deleted twice.
            if (it.value() && !bars.values().contains(it.value()))
                delete it.value().data();
            it = m_tabBars.erase(it);
        } else {
            ++it;
        }
    }
    const QVariantList size = window.value(QStringLiteral("size")).toList();
    QSize canvas(size.value(0).toInt(), size.value(1).toInt());
    // The window's own size is a lower limit. A control at x 10 with width 100 has right() = 109
    // and needs a canvas at least 121 wide.
    canvas = canvas.expandedTo(QSize(used.right() + 12, used.bottom() + 12));
    m_canvas->setMinimumSize(canvas);
    const QString error = m_question.value(QStringLiteral("error")).toString();
    // An empty error hides the label, so a message from the previous question disappears with the
    // new one.
    showError(error);
    const QString focus = m_question.value(QStringLiteral("focus")).toString();
    if (QWidget* w = m_widgets.value(focus); w && w->isEnabled())
        QTimer::singleShot(0, w, [w] { w->setFocus(); });
    m_updating = false;
    adjustSize();
}

void ZuvCmdDialog::showError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Collects the editable controls by id. An unreadable date stops the collection, shows the
// message, moves the focus there and returns no value, so that send() gives up.
std::optional<QVariantMap> ZuvCmdDialog::values()
{
    QVariantMap values;
    for (const QString& id : m_order) {
        const QVariantMap control = m_controls.value(id);
        if (!editable(control))
            continue;
        QWidget* widget = m_widgets.value(id);
        const QString valueType = text(control, "value_type");
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (valueType == QLatin1String("date")) {
                const std::optional<QString> iso = typedDate(edit->text());
                if (!iso) {
                    showError(QStringLiteral("Neispravan datum"));
                    edit->setFocus();
                    return std::nullopt;
                }
                // A cleared date is reported as empty text, not left out.
                values.insert(id, *iso);
            } else if (valueType == QLatin1String("bool")) {
                static const QStringList kTrue = {QStringLiteral(".T."), QStringLiteral("T"), QStringLiteral("D"),
                                                  QStringLiteral("DA"), QStringLiteral("TRUE")};
                // Case does not matter, so "da" and ".t." are true. Anything else, including an
                // empty field, is false.
                values.insert(id, kTrue.contains(edit->text().trimmed().toUpper()));
            } else {
                // Other value types travel as the typed text, without conversion or checking here.
                values.insert(id, edit->text());
            }
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            values.insert(id, memo->toPlainText());
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            values.insert(id, box->isChecked());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            values.insert(id, combo->currentData().toString());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            auto* buttons = group->findChild<QButtonGroup*>(QStringLiteral("zuvRadioButtons"));
            const int chosen = buttons->checkedId();
            // With no button checked, checkedId() is -1 and the value from the question goes back
            // unchanged.
            values.insert(id, chosen > 0 ? chosen : control.value(QStringLiteral("value")).toInt());
        }
    }
    return values;
}

// Builds the answer in one place for clicks, changes, tabs and table rows. "event", "row" and
// "modifiers" are present just when they apply.
void ZuvCmdDialog::send(const QString& action, const QString& event, std::optional<int> row)
{
    if (m_updating)
        return;
    const std::optional<QVariantMap> current = values();
    // An unreadable date holds back the whole action, whichever control caused it; values() has
    // already shown why.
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
    emit answered(answer);
}

void ZuvCmdDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Skips values(), so Escape cancels even while a date field holds unreadable text. The
        // event is not handed on to the base class.
        emit answered(QVariantMap{{QStringLiteral("cancel"), true}});
        return;
    }
    QFrame::keyPressEvent(event);
}

// Turns Return and Delete on a table row into answers. Returning true keeps the table from also
// handling the key; other keys take their normal way.
bool ZuvCmdDialog::eventFilter(QObject* watched, QEvent* event)
{
    auto* table = qobject_cast<QTableWidget*>(watched);
    if (table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // -1 when no row is current, and then both keys are left to the table.
        const int row = table->currentRow();
        const QString id = table->property(kControlId).toString();
        if (row >= 0 && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            send(id, QStringLiteral("table_select"), row + 1);
            return true;
        }
        if (row >= 0 && key->key() == Qt::Key_Delete && table->property("zuvAllowRemove").toBool()) {
            send(id, QStringLiteral("table_remove"), row + 1);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---- the live dialog of a job

namespace {

// Answers the job and follows it while the dialog stays open.
class LiveCmdDialog : public QObject
{
public:
    // The surface is the parent, so this object, its timer and its connections end with it.
    LiveCmdDialog(ZuvDialogSurface* surface, ZuvCmdDialog* dialog, ZuvLocalControl& control)
        : QObject(surface)
        , m_surface(surface)
        , m_dialog(dialog)
        , m_control(control)
    {
        m_poll.setInterval(kPollMs);
        connect(&m_poll, &QTimer::timeout, this, [this] { follow(); });
        connect(dialog, &ZuvCmdDialog::answered, this, [this](const QVariantMap& answer) { reply(answer); });
        // Closed any other way than by an action (Escape on the surface): the run must not wait on.
        connect(surface, &ZuvDialogSurface::aboutToClose, this, [this] {
            // Once an answer has been given for this question, closing the surface must not send a
            // cancel as well.
            if (m_waiting || m_answered)
                return;
            m_answered = true;
            try {
                m_control.answer(m_dialog->questionId(), QVariantMap{{QStringLiteral("cancel"), true}});
            } catch (const ZuvError&) {
                // Already ended: nothing waits for this dialog.
            }
        });
    }

    ZuvCmdDialog* dialog() const { return m_dialog; }

private:
    // Passes one answer to the job and decides whether the dialog stays. A "change", "tab" or
    // "table_" event keeps it open and starts polling; a plain button or a cancel closes it.
    void reply(const QVariantMap& answer)
    {
        if (m_waiting || m_answered)
            return; // one answer per question
        m_answered = true;
        try {
            m_control.answer(m_dialog->questionId(), answer);
        } catch (const ZuvError&) {
            // The question ended meanwhile (the job was cancelled or moved on): nothing to answer.
            m_surface->finish();
            return;
        }
        const QString event = answer.value(QStringLiteral("event")).toString();
        // After these events the program is expected to ask again for the same window, so the
        // dialog waits for that question and does not close.
        if (event == QLatin1String("change") || event == QLatin1String("tab") || event.startsWith(QLatin1String("table_"))) {
            m_waiting = true;
            m_poll.start();
            return;
        }
        m_surface->finish(answer);
    }

    // Runs at each timer tick after an answer that keeps the dialog open. It ends in one of three
    // ways: the next question for this window is shown here, another question closes the surface,
    // or the job's end closes it.
    void follow()
    {
        const std::optional<QVariantMap> question = m_control.question();
        if (question) {
            const QString id = question->value(QStringLiteral("id")).toString();
            // The answered question is still the current one, so the job has not moved on yet.
            if (id == m_dialog->questionId())
                return;
            if (question->value(QStringLiteral("kind")).toString() == QLatin1String("cmd_dialog")
                && question->value(QStringLiteral("window")).toMap().value(QStringLiteral("id")).toString() == m_dialog->windowId()) {
                m_poll.stop();
                // Both flags are reset together, otherwise reply() would ignore the user's answer
                // to the new question.
                m_waiting = false;
                m_answered = false;
                m_dialog->setQuestion(*question);
                return;
            }
            // The job now asks something this dialog cannot show, so it makes way without giving
            // an answer.
            m_poll.stop();
            m_surface->finish();
            return;
        }
        const QString state = m_control.state();
        // Having no question while the job is running is normal between two questions, and polling
        // goes on. Any other state means that nothing more will come.
        if (state != QLatin1String("running") && state != QLatin1String("question")) {
            m_poll.stop();
            m_surface->finish();
        }
    }

    ZuvDialogSurface* m_surface;
    // Becomes null if the dialog widget is destroyed before this object.
    QPointer<ZuvCmdDialog> m_dialog;
    // Held by reference, so the control has to outlive the surface.
    ZuvLocalControl& m_control;
    QTimer m_poll;
    // True from an answer that keeps the dialog open until the next question for the window
    // arrives.
    bool m_waiting = false;
    // True once the current question has its answer; follow() clears it when a new question is
    // shown.
    bool m_answered = false;
};

} // namespace

ZuvDialogSurface* showZuvLiveCmdDialog(QWidget* context, ZuvLocalControl& control, const QVariantMap& question)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    // Set by the builder below through its reference capture, so it is still null if the builder
    // did not run.
    ZuvCmdDialog* dialog = nullptr;
    ZuvDialogSurface* surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            dialog = new ZuvCmdDialog(question, parent);
            return dialog;
        },
        options);
    if (surface && dialog)
        new LiveCmdDialog(surface, dialog, control);
    return surface;
}

// Null for a null surface and for one whose content is another kind of widget.
ZuvCmdDialog* zuvLiveCmdDialogOf(ZuvDialogSurface* surface)
{
    return surface ? qobject_cast<ZuvCmdDialog*>(surface->content()) : nullptr;
}

} // namespace zuv

/*
 * Shows the sections of a definition text as a column of cards, at most one of them open, and
 * gives the text back with the edited values in place. setSections() takes the sections with the
 * text their offsets refer to and makes one editor per field, keyed by the field's start. Changes
 * of selection, busy or read-only state go through rebuild(), which replaces the cards but first
 * moves the editors to the hidden m_store, so typed text outlives them. appliedText() merges the
 * editors into m_base. Moving, hiding, deleting and choosing parameters are only signalled.
 */
#include "reports/editor/zuv_report_section_view.h"

#include "reports/editor/zuv_editor_lines.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

// The offsets count code points of the unedited base, while QString counts UTF-16 units, where a
// character beyond U+FFFF takes two; hence the conversions. The ranges must not overlap.
QString zuvApplyFieldEdits(const QString& base, QList<ZuvFieldEdit> edits)
{
    // Working from the end backwards keeps the earlier offsets valid. In "a=1\nb=2" the edits 2–3
    // to "10" and 6–7 to "20" change the 2 first and then the 1, giving "a=10\nb=20"; the other
    // way round the second edit would land one place off.
    std::sort(edits.begin(), edits.end(), [](const ZuvFieldEdit& a, const ZuvFieldEdit& b) { return a.start > b.start; });
    const qsizetype points = zuvCodePointsFromUtf16(base, base.size());
    QString text = base;
    for (const ZuvFieldEdit& e : edits) {
        // A negative, reversed or too long range is left out, and the other edits are still
        // applied.
        if (e.start < 0 || e.end < e.start || e.end > points)
            continue;
        const qsizetype from = zuvUtf16FromCodePoints(base, e.start);
        const qsizetype to = zuvUtf16FromCodePoints(base, e.end);
        text.replace(from, to - from, e.text);
    }
    return text;
}

// Takes one mark with the blanks before it, so "  #x" becomes "x" and "##x" becomes "#x".
QString zuvWithoutHiddenMarks(const QString& definition)
{
    static const QRegularExpression marks(QStringLiteral("^\\s*#"), QRegularExpression::MultilineOption);
    return QString(definition).remove(marks);
}

// The first line is left as it is, and lines that already have a mark get no second one:
// "a\nb\n#c" becomes "a\n#b\n#c". An empty line after the first becomes "#".
QString zuvWithHiddenMarks(const QString& definition)
{
    QStringList lines = definition.split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].trimmed().startsWith(u'#'))
            lines[i].prepend(u'#');
    return lines.join(u'\n');
}

namespace {

// Used only to reckon how many cards a page key moves over; the extra height of an open card is
// not counted.
constexpr int kCardStep = 88;

bool isParameterKey(const QString& key)
{
    return key == u"PARAM" || key == u"PARM";
}

bool isFileKey(const QString& key)
{
    return key == u"FAJL" || key == u"FILE" || key == u"CALL";
}

// The header of a card: a click selects it, a double click opens or closes it.
class CardHeader : public QFrame
{
public:
    CardHeader(QWidget* parent, std::function<void(bool)> pressed) : QFrame(parent), m_pressed(std::move(pressed))
    {
        setFixedHeight(78);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressed(false);
    }
    // A plain press comes before the double click and has already selected the card, so this call
    // only toggles. On a closed card that was not selected, the press selects it and the double
    // click opens it; on the open card the press changes nothing and the double click closes it.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressed(true);
    }

private:
    std::function<void(bool)> m_pressed;
};

// A value editor of one to eight lines.
class FieldEditor : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    // Ten lines are given the height of eight and the rest scrolls; an empty value still gets one
    // line.
    QSize sizeHint() const override
    {
        const int lines = std::clamp(int(document()->blockCount()), 1, 8);
        return {QPlainTextEdit::sizeHint().width(), fontMetrics().lineSpacing() * lines + 14};
    }
    // The same as the hint, so a tight layout cannot squeeze the editor below its lines.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

// The hidden m_store is the parent of the editors that stand in no open card. The stretch stays
// the last entry of the column, with the cards inserted before it.
ZuvReportSectionView::ZuvReportSectionView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("sectionView"));
    setFocusPolicy(Qt::StrongFocus);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_store = new QWidget(this);
    m_store->hide();
    m_column = new QWidget(this);
    m_columnLayout = new QVBoxLayout(m_column);
    // The bar covers no card.
    m_columnLayout->setContentsMargins(0, 0, 14, 0);
    m_columnLayout->setSpacing(0);
    m_columnLayout->addStretch();
    setWidget(m_column);
}

// The offsets in the sections must belong to this text. Values typed since the last call are
// dropped with their editors, so a caller that wants them takes appliedText() first.
void ZuvReportSectionView::setSections(const QJsonArray& sections, const QString& text)
{
    m_sections = sections;
    m_base = text;
    for (QPlainTextEdit* editor : std::as_const(m_fields))
        editor->deleteLater();
    m_fields.clear();
    m_building = true;
    QFont mono(QStringLiteral("monospace"));
    // Fixed pixels, as the code view beside it: its rows and columns are counted in them.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(14);
    for (const QJsonValue& s : sections)
        for (const QJsonValue& f : s.toObject().value(QStringLiteral("fields")).toArray()) {
            const QJsonObject field = f.toObject();
            auto* editor = new FieldEditor(m_store);
            editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            editor->setObjectName(QStringLiteral("sectionField:") + field.value(QStringLiteral("key")).toString());
            editor->setFont(mono);
            editor->setTabChangesFocus(true);
            editor->setPlainText(field.value(QStringLiteral("value")).toString());
            editor->setReadOnly(m_readOnly || m_busy);
            // Mouse presses go to the editor's viewport, not to the editor, so the filter is set
            // there; eventFilter() gets back to the editor through the parent.
            editor->viewport()->installEventFilter(this);
            editor->setProperty("zuvFieldHidden", field.value(QStringLiteral("hidden")).toBool());
            editor->setProperty("zuvFieldParameter", isParameterKey(field.value(QStringLiteral("key")).toString()));
            connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
                if (m_building)
                    return;
                m_fieldsDirty = true;
                // The height follows the number of lines under a Fixed policy, so the layout has
                // to ask for the new hint.
                editor->updateGeometry();
                emit fieldsEdited();
            });
            // The start offset identifies the field from here on: fieldRow() and appliedText()
            // find the editor by it, and parametersRequested() carries it.
            m_fields.insert(field.value(QStringLiteral("start")).toInteger(), editor);
        }
    m_building = false;
    m_fieldsDirty = false;
    // Selection is kept by position: 4 with three new sections becomes 2, and with none it becomes
    // 0. An open card whose position no longer exists is closed.
    m_selected = std::clamp(m_selected, 0, std::max(0, int(m_sections.size()) - 1));
    if (m_expanded >= m_sections.size())
        m_expanded = -1;
    rebuild();
}

int ZuvReportSectionView::menuOptionCount() const
{
    return int(std::count_if(m_sections.begin(), m_sections.end(),
                             [](const QJsonValue& s) { return s.toObject().value(QStringLiteral("menu")).toBool(); }));
}

// The number given is the option's menu_index, not the card's position, since other sections can
// stand between. If no option has it, the first card is selected and opened.
void ZuvReportSectionView::focusMenuOption(int focus)
{
    m_selected = 0;
    for (int i = 0; i < m_sections.size(); ++i) {
        const QJsonObject s = m_sections[i].toObject();
        if (s.value(QStringLiteral("menu")).toBool() && s.value(QStringLiteral("menu_index")).toInt() == focus) {
            m_selected = i;
            break;
        }
    }
    m_expanded = m_sections.isEmpty() ? -1 : m_selected;
    rebuild();
    setFocus();
    scrollToCard(m_selected, true);
}

// Looks only at menu options, by the line they start on. Without a match the selection, the open
// card and the focus stay as they were.
void ZuvReportSectionView::focusLine(int line)
{
    for (int i = 0; i < m_sections.size(); ++i) {
        const QJsonObject s = m_sections[i].toObject();
        if (s.value(QStringLiteral("menu")).toBool() && s.value(QStringLiteral("line")).toInt() == line) {
            m_selected = m_expanded = i;
            rebuild();
            setFocus();
            scrollToCard(i, true);
            return;
        }
    }
}

void ZuvReportSectionView::setBusy(bool busy)
{
    // An unchanged state returns early and spares a rebuild of all cards.
    if (m_busy == busy)
        return;
    m_busy = busy;
    rebuild();
}

void ZuvReportSectionView::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    rebuild();
}

// Without an edit the base comes back untouched. After one, every field that has an editor is
// written back, changed or not, at its offset in m_base; m_base itself stays as it was, so
// repeated calls do not pile up.
QString ZuvReportSectionView::appliedText() const
{
    if (!m_fieldsDirty)
        return m_base;
    QList<ZuvFieldEdit> edits;
    for (const QJsonValue& s : m_sections)
        for (const QJsonValue& f : s.toObject().value(QStringLiteral("fields")).toArray()) {
            const QJsonObject field = f.toObject();
            const qsizetype start = field.value(QStringLiteral("start")).toInteger();
            if (const QPlainTextEdit* editor = m_fields.value(start)) {
                // A line added to a value of a hidden option is hidden with it.
                const QString value = field.value(QStringLiteral("hidden")).toBool() ? zuvWithHiddenMarks(editor->toPlainText())
                                                                                     : editor->toPlainText();
                edits.append({start, field.value(QStringLiteral("end")).toInteger(), value});
            }
        }
    return zuvApplyFieldEdits(m_base, edits);
}

// Choosing another card closes the open one, and toggle then opens the chosen card: with card 1
// open, index 3 with toggle leaves 3 open, and the same call again closes it. Choosing the same
// card without toggle leaves it open.
void ZuvReportSectionView::selectSection(int index, bool toggle)
{
    if (m_busy || index < 0 || index >= m_sections.size())
        return;
    if (index != m_selected)
        m_expanded = -1;
    m_selected = index;
    if (toggle)
        m_expanded = m_expanded == index ? -1 : index;
    rebuild();
    // keyPressEvent() acts only while the view itself has the focus, so it is taken back from a
    // field editor here.
    setFocus();
    // Only as far as needed: a card above the view comes to its top edge, one below to its bottom.
    scrollToCard(index, false);
}

void ZuvReportSectionView::scrollToCard(int index, bool toTop)
{
    // Waits for the event loop, because cards just made have no final position until the layout
    // has run. A request that a later selection has overtaken is dropped by the index test.
    QTimer::singleShot(0, this, [self = QPointer<ZuvReportSectionView>(this), index, toTop] {
        if (!self || index != self->m_selected || index >= self->m_headers.size())
            return;
        QWidget* header = self->m_headers[index];
        const int y = header->mapTo(self->m_column, QPoint()).y();
        QScrollBar* bar = self->verticalScrollBar();
        const int view = self->viewport()->height();
        // With the bar at 100 and a view of 400, a header of 78 at y = 480 ends at 558, beyond
        // 500, so the bar goes to 158; a header at y = 50 moves it to 50.
        if (y < bar->value() || toTop)
            bar->setValue(y);
        else if (y + header->height() > bar->value() + view)
            bar->setValue(y + header->height() - view);
    });
}

void ZuvReportSectionView::rebuild()
{
    for (QPlainTextEdit* editor : std::as_const(m_fields)) {
        // Must come before the cards are deleted: an editor still inside a card would be deleted
        // with it, and its typed text and undo history would be lost. setParent() also hides the
        // editor, so fieldRow() shows it again.
        editor->setParent(m_store);
        editor->setReadOnly(m_readOnly || m_busy);
    }
    m_headers.clear();
    while (m_columnLayout->count() > 1) {
        QLayoutItem* item = m_columnLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < m_sections.size(); ++i) {
        QWidget* made = card(m_sections[i].toObject(), i);
        // Cards go in by section index, ahead of the stretch, so layout, m_headers and m_sections
        // share one order.
        m_columnLayout->insertWidget(i, made);
        // Shown now, not a turn later: keys and clicks reach the cards at once.
        made->show();
    }
}

QWidget* ZuvReportSectionView::card(const QJsonObject& section, int index)
{
    const bool menu = section.value(QStringLiteral("menu")).toBool();
    // The position among the menu options as the section states it; the buttons signal this
    // number, while selecting works with the card's index.
    const int menuIndex = menu ? section.value(QStringLiteral("menu_index")).toInt() : -1;
    const bool selected = index == m_selected;
    const bool open = index == m_expanded;
    const bool hidden = section.value(QStringLiteral("hidden")).toBool();
    // Judged by the palette's base colour, so that the highlight of the selected card fits a dark
    // theme too.
    const bool dark = palette().color(QPalette::Base).lightness() < 128;

    auto* outer = new QWidget(m_column);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(12, 5, 12, 5);
    auto* frame = new QFrame(outer);
    frame->setObjectName(menu ? QStringLiteral("menuOption:%1").arg(menuIndex) : QStringLiteral("section:%1").arg(index));
    frame->setProperty("zuvSelected", selected);
    // Only the card's own frame: the value editors inside are frames too.
    frame->setProperty("zuvCard", true);
    frame->setStyleSheet(selected ? QStringLiteral("QFrame[zuvCard=\"true\"] { border: 2px solid #1976D2; border-radius: 12px; background: %1; }")
                                        .arg(dark ? QStringLiteral("#234C78") : QStringLiteral("#BBDEFB"))
                                  : QStringLiteral("QFrame[zuvCard=\"true\"] { border: 1px solid palette(mid); border-radius: 12px; }"));
    outerLayout->addWidget(frame);
    auto* column = new QVBoxLayout(frame);

    auto* header = new CardHeader(frame, [this, index](bool twice) {
        if (!m_busy)
            selectSection(index, twice);
    });
    header->setObjectName(QStringLiteral("sectionHeader:%1").arg(index));
    m_headers.append(header);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    auto* texts = new QVBoxLayout;
    // Two lines at most, a longer title ends in an ellipsis rather than a line cut through.
    auto* title = new ZuvElidedLabel((hidden ? QStringLiteral("[Sakriveno] ") : QString()) + section.value(QStringLiteral("title")).toString(), header);
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setMaximumLines(2);
    QFont font = title->font();
    font.setBold(selected);
    title->setFont(font);
    if (hidden) {
        auto* dim = new QGraphicsOpacityEffect(title);
        dim->setOpacity(0.5);
        title->setGraphicsEffect(dim);
    }
    texts->addWidget(title);
    texts->addWidget(new QLabel(QStringLiteral("Red %1").arg(section.value(QStringLiteral("line")).toInt()), header));
    row->addLayout(texts, 1);
    if (menu) {
        const int count = menuOptionCount();
        const bool may = !m_busy && !m_readOnly;
        const auto button = [this, header, row, menuIndex](ZuvIcon glyph, const QString& tip, const QString& action, bool enabled) {
            auto* b = new QToolButton(header);
            zuvSetIconOnly(b, glyph, tip);
            b->setObjectName(QStringLiteral("design:") + action);
            b->setEnabled(enabled);
            // A click leaves the keyboard focus on the view, so the arrow keys go on working after
            // it.
            b->setFocusPolicy(Qt::NoFocus);
            // Queued: the window's answer rebuilds the cards, this button among them, and a button
            // deleted inside its own click is written to by the rest of its mouse release.
            connect(b, &QToolButton::clicked, this, [this, action, menuIndex] { emit designRequested(action, menuIndex); },
                    Qt::QueuedConnection);
            row->addWidget(b);
        };
        // menu_index counts from 0: of three options, 0 cannot go up and 2 cannot go down, as 2 +
        // 1 equals the count.
        button(ZuvIcon::VerticalAlignTop, QStringLiteral("Pomeri na vrh"), QStringLiteral("top"), may && menuIndex != 0);
        button(ZuvIcon::ArrowUp, QStringLiteral("Pomeri gore"), QStringLiteral("up"), may && menuIndex != 0);
        button(ZuvIcon::ArrowDown, QStringLiteral("Pomeri dole"), QStringLiteral("down"), may && menuIndex + 1 != count);
        button(ZuvIcon::VerticalAlignBottom, QStringLiteral("Pomeri na dno"), QStringLiteral("bottom"), may && menuIndex + 1 != count);
        button(hidden ? ZuvIcon::VisibilityOff : ZuvIcon::Visibility, hidden ? QStringLiteral("Prikaži u meniju") : QStringLiteral("Sakrij iz menija"),
               QStringLiteral("toggle"), may);
        button(ZuvIcon::Delete, QStringLiteral("Delete — obriši celu sekciju"), QStringLiteral("delete"), may);
    }
    auto* disclosure = new QLabel(header);
    disclosure->setPixmap(zuvIcon(open ? ZuvIcon::ExpandMore : ZuvIcon::ChevronRight).pixmap(18, 18));
    row->addWidget(disclosure);
    column->addWidget(header);
    // Only the open card takes its editors out of m_store; those of the closed cards stay there,
    // and appliedText() still reads them.
    if (open)
        for (const QJsonValue& f : section.value(QStringLiteral("fields")).toArray())
            column->addWidget(fieldRow(f.toObject(), frame));
    return outer;
}

QWidget* ZuvReportSectionView::fieldRow(const QJsonObject& field, QWidget* parent)
{
    const QString key = field.value(QStringLiteral("key")).toString();
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 0, 16, 8);
    column->addWidget(new QLabel(field.value(QStringLiteral("label")).toString() + QStringLiteral(" (") + key + u')', box));
    auto* row = new QHBoxLayout;
    // Gives null when no editor is kept for this offset; the row then has its captions and button
    // but no field.
    QPlainTextEdit* editor = m_fields.value(field.value(QStringLiteral("start")).toInteger());
    if (editor) {
        editor->setParent(box);
        editor->show();
        row->addWidget(editor, 1);
    }
    if (isParameterKey(key)) {
        auto* choose = new QPushButton(QStringLiteral("Izaberi parametre"), box);
        choose->setEnabled(!m_busy && !m_readOnly);
        const bool hidden = field.value(QStringLiteral("hidden")).toBool();
        const qsizetype start = field.value(QStringLiteral("start")).toInteger();
        connect(choose, &QPushButton::clicked, this, [this, start, hidden] { emit parametersRequested(start, hidden); });
        row->addWidget(choose);
    } else if (isFileKey(key)) {
        auto* other = new QPushButton(QStringLiteral("Otvori pozvani fajl"), box);
        // Stays usable in read-only mode, unlike the parameter button, because opening a file
        // changes nothing here.
        other->setEnabled(!m_busy);
        // Reads the editor at the time of the click, so a file name just typed is used rather than
        // the one in the section data.
        connect(other, &QPushButton::clicked, this, [this, editor] {
            if (editor)
                emit openFileRequested(editor->toPlainText().trimmed());
        });
        row->addWidget(other);
    }
    column->addLayout(row);
    column->addWidget(new QLabel(isParameterKey(key) ? QStringLiteral("Dvoklik ili dugme: izbor parametara")
                                                     : QStringLiteral("Red %1 • vrednost / izraz iz definicije").arg(field.value(QStringLiteral("line")).toInt()),
                                 box));
    return box;
}

bool ZuvReportSectionView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // Two presses on one parameter field within 350 ms open the parameter editor.
        auto* editor = qobject_cast<QPlainTextEdit*>(watched->parent());
        if (editor && editor->property("zuvFieldParameter").toBool() && !m_readOnly && !m_busy) {
            if (m_lastTappedField == editor && m_lastFieldTap.isValid() && m_lastFieldTap.elapsed() < 350) {
                // Ends the pair, so a third quick press starts a new one: presses at 0, 200 and
                // 400 ms open the editor once, at 200.
                m_lastFieldTap.invalidate();
                emit parametersRequested(m_fields.key(editor), editor->property("zuvFieldHidden").toBool());
            } else {
                m_lastFieldTap.start();
                m_lastTappedField = editor;
            }
        }
    }
    // The press is passed on in either case, so it still places the cursor in the field.
    return QScrollArea::eventFilter(watched, event);
}

void ZuvReportSectionView::keyPressEvent(QKeyEvent* event)
{
    // Keys that a field editor leaves unhandled travel up to this view; the focus test keeps them
    // from moving the selection while the user is typing.
    if (!hasFocus() || m_busy || m_sections.isEmpty()) {
        event->ignore();
        return;
    }
    // A view 500 pixels high gives a page of 5 cards (500 / 88), and a very low one still gives 1.
    // While the view is hidden or has no height, 5 is used.
    const int page = viewport()->height() > 0 && isVisible() ? std::max(1, viewport()->height() / kCardStep) : 5;
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    int target = m_selected;
    switch (event->key()) {
    case Qt::Key_Up: target = m_selected - 1; break;
    case Qt::Key_Down: target = m_selected + 1; break;
    case Qt::Key_PageUp: target = ctrl ? 0 : m_selected - page; break;
    case Qt::Key_PageDown: target = ctrl ? int(m_sections.size()) - 1 : m_selected + page; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held Enter toggles once; its repeats are accepted without effect, or the card would
        // flicker open and closed.
        if (!event->isAutoRepeat())
            selectSection(m_selected, true);
        event->accept();
        return;
    // Other keys go on to the parent widget, so the window's own keys work while the cards have
    // the focus.
    default: event->ignore(); return;
    }
    // A target past either end stops at the first or last card: from card 2 a page of 5 up gives
    // -3 and so 0.
    selectSection(std::clamp(target, 0, int(m_sections.size()) - 1));
    event->accept();
}

} // namespace zuv

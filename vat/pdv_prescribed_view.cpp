/*
 * Builds the printed form once, in the constructor, as a column of label rows, and afterwards only
 * restyles those labels. Each row line carries its running number in the zuvIndex property, and
 * its labels are stored by position and column in m_cells, where cellText finds them. The moving
 * keys and clicks on a row go through select, which limits the index, repaints through
 * paintSelection and takes the focus. Each cell keeps its own fill in zuvFill, so a row that loses
 * the selection gets its colour back. One index serves both m_rows and m_positions, so rows have
 * to be added in the order of the positions.
 */
#include "vat/pdv_prescribed_view.h"

#include "app/desktop/app_appearance_controller.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_fit_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The form's lower width limit: as the scroll area resizes its widget, a narrower viewport scrolls
// sideways instead of squeezing the columns further.
constexpr int kMinimumWidth = 980;

// HexArgb puts the alpha first (#AARRGGBB), the order a Qt style sheet reads. The translucent
// border depends on it: black at alpha 0.38 becomes #61000000.
QString colourCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// weight counts only in line(), as the stretch within the row; cellLabel ignores it, so code that
// places a label itself gives the stretch to addWidget again. An unset fill means the paper
// colour.
struct Cell
{
    QString text;
    int weight = 1;
    bool bold = false;
    bool right = false;
    std::optional<QColor> fill;
};

QLabel* cellLabel(const Cell& c, QWidget* parent)
{
    const QColor paper = AppAppearanceController::instance().tableColor(QStringLiteral("background"));
    // The border colour derives from the paper, not from the cell's own fill, so the grid lines
    // have one colour across header, disabled and plain cells.
    QColor rule = AppAppearanceController::readableForeground(paper);
    rule.setAlphaF(0.38);
    // An amount too wide for its column is drawn smaller rather than wrapped or widening the column.
    QLabel* label = c.right ? new ZuvFitLabel(c.text, parent) : new QLabel(c.text, parent);
    label->setWordWrap(!c.right);
    label->setMinimumHeight(32);
    label->setAlignment((c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    const QColor fill = c.fill.value_or(paper);
    // paintSelection edits this text by pattern, looking for "background: ...;" and for " color:
    // ...;" with its leading space. A change to the spelling or spacing of either has to be made
    // there too.
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 0.5px solid %3; padding: 5px 6px; font-weight: %4; }")
                             .arg(colourCss(fill), colourCss(AppAppearanceController::readableForeground(fill)), colourCss(rule),
                                  c.bold ? QStringLiteral("bold") : QStringLiteral("normal")));
    label->setProperty("zuvFill", fill);
    label->setProperty("zuvBold", c.bold);
    return label;
}

// made, when given, receives the labels in the order of cells, so the caller can address them by
// number.
QWidget* line(const QList<Cell>& cells, QWidget* parent, QList<QLabel*>* made = nullptr)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const Cell& c : cells) {
        QLabel* label = cellLabel(c, w);
        row->addWidget(label, c.weight);
        if (made)
            made->append(label);
    }
    return w;
}

} // namespace

PdvPrescribedView::PdvPrescribedView(PdvPrescribedForm form, std::function<void(int)> open, QWidget* parent)
    : QScrollArea(parent)
    , m_form(std::move(form))
    , m_positions(m_form.positions())
    , m_open(std::move(open))
{
    setObjectName(QStringLiteral("pdv-prescribed-view"));
    setFocusPolicy(Qt::StrongFocus);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const PdvFormSchema& schema = m_form.schema();
    const QColor header = AppAppearanceController::instance().tableColor(QStringLiteral("header"));
    const bool p2 = m_form.kind() == u"P2";
    auto* paper = new QWidget(this);
    paper->setMinimumWidth(kMinimumWidth);
    paper->setAutoFillBackground(true);
    QPalette palette = paper->palette();
    palette.setColor(QPalette::Window, AppAppearanceController::instance().tableColor(QStringLiteral("background")));
    paper->setPalette(palette);
    auto* column = new QVBoxLayout(paper);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    // On a P2 form the empty label still takes half of the line, which keeps the name on the
    // right.
    top->addWidget(new QLabel(p2 ? QString() : QString::fromUtf8("МИНИСТАРСТВО ФИНАНСИЈА"), paper), 1);
    auto* name = new QLabel(schema.name, paper);
    name->setAlignment(Qt::AlignRight);
    top->addWidget(name, 1);
    column->addLayout(top);
    auto* title = new QLabel(schema.title, paper);
    title->setObjectName(QStringLiteral("pdv-prescribed-title"));
    title->setAlignment(Qt::AlignCenter);
    zuvSetDesignFont(title, 17, QFont::Bold);
    column->addSpacing(18);
    column->addWidget(title);
    column->addSpacing(18);
    const auto bold = [&](const QString& text) {
        auto* l = new QLabel(text, paper);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setWordWrap(true);
        return l;
    };
    const QStringList identity = m_form.identityLines();
    if (m_form.kind() == u"PPP") {
        column->addWidget(bold(identity[0]));
        column->addSpacing(6);
        // The weights of an identity line add up to 100: 44 + 29 + 27 here, 36 + 64 in the two
        // lines of the second part.
        column->addWidget(line({{QString::fromUtf8("1.1 Порески период\n") + m_form.identity(QStringLiteral("period")), 44},
                                {QString::fromUtf8("1.2 Идентификациони број прелиминарне пореске пријаве\n") + m_form.identity(QStringLiteral("id")), 29},
                                {QString::fromUtf8("1.3 Датум сачињавања\n") + m_form.identity(QStringLiteral("created")), 27}},
                               paper));
        column->addSpacing(12);
        column->addWidget(bold(identity[4]));
        column->addSpacing(6);
        column->addWidget(line({{QString::fromUtf8("2.1 ПИБ/ЈМБГ/ЕБС"), 36, false, false, header}, {m_form.identity(QStringLiteral("taxId")), 64}}, paper));
        column->addWidget(
            line({{QString::fromUtf8("2.2 Назив/име и презиме и адреса"), 36, false, false, header}, {m_form.identity(QStringLiteral("company")), 64}}, paper));
    } else {
        for (const QString& l : identity) {
            column->addWidget(new QLabel(l, paper));
            column->addSpacing(8);
        }
    }
    // Runs on through all blocks, and headings take no number: blocks of 3 and 4 rows get 0 to 2
    // and 3 to 6.
    int index = 0;
    for (const PdvFormBlock& b : schema.blocks) {
        if (b.heading) {
            column->addSpacing(12);
            column->addWidget(bold(b.title));
            column->addSpacing(12);
            continue;
        }
        column->addSpacing(10);
        // A first row without a printed number draws the block's title and amount title itself, so
        // the plain header line is left out for such a block.
        const bool inHeader = !b.rows.isEmpty() && b.rows.first().printed.isEmpty();
        // The two-level header has to match the row weights used further down: the title's 58
        // covers 6 + 52, and the stack's 42 covers 10 + 11 + 10 + 11, with each rate heading over
        // one 10 + 11 pair.
        if (b.rates) {
            auto* caption = new QWidget(paper);
            auto* h = new QHBoxLayout(caption);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(0);
            h->addWidget(cellLabel({b.title, 58, true, false, header}, caption), 58);
            auto* stack = new QWidget(caption);
            auto* v = new QVBoxLayout(stack);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(0);
            v->addWidget(line({{QString::fromUtf8("Општа стопа"), 1, true, false, header}, {QString::fromUtf8("Посебна стопа"), 1, true, false, header}}, stack));
            v->addWidget(line({{QString::fromUtf8("Основица"), 10, true, false, header},
                               {QString::fromUtf8("ПДВ"), 11, true, false, header},
                               {QString::fromUtf8("Основица"), 10, true, false, header},
                               {QString::fromUtf8("ПДВ"), 11, true, false, header}},
                              stack));
            h->addWidget(stack, 42);
            column->addWidget(caption);
        } else if (p2) {
            column->addWidget(line({{QString::fromUtf8("Ред. број"), 6, true, false, header},
                                    {QString::fromUtf8("Врста добра, односно услуге"), 68, true, false, header},
                                    {b.amountTitle, 26, true, false, header}},
                                   paper));
        } else if (!inHeader) {
            column->addWidget(line({{b.title, 79, true, false, header}, {b.amountTitle, 21, true, false, header}}, paper));
        }
        for (const PdvFormRow& r : b.rows) {
            QWidget* rowLine = nullptr;
            QList<QLabel*> cells;
            // The title spans the number and label columns (79 = 6 + 73), with the amount under
            // its own heading beside it. Only AMOUNT is registered, so cellText returns "" for
            // this position's LABEL and PRINTED.
            if (r.printed.isEmpty()) {
                rowLine = new QWidget(paper);
                auto* h = new QHBoxLayout(rowLine);
                h->setContentsMargins(0, 0, 0, 0);
                h->setSpacing(0);
                h->addWidget(cellLabel({b.title, 79, true, false, header}, rowLine), 79);
                auto* stack = new QWidget(rowLine);
                auto* v = new QVBoxLayout(stack);
                v->setContentsMargins(0, 0, 0, 0);
                v->setSpacing(0);
                v->addWidget(cellLabel({b.amountTitle, 1, true, false, header}, stack));
                QLabel* amount = cellLabel({m_form.display(r, QStringLiteral("AMOUNT")), 1, false, true}, stack);
                v->addWidget(amount);
                h->addWidget(stack, 21);
                m_cells[r.position].insert(QStringLiteral("AMOUNT"), amount);
            } else {
                const QStringList columns = b.rates ? QStringList{"O20", "P20", "O10", "P10"} : QStringList{"AMOUNT"};
                const QList<int> weights = b.rates ? QList<int>{6, 52, 10, 11, 10, 11} : p2 ? QList<int>{6, 68, 26} : QList<int>{6, 73, 21};
                // The first two weights belong to the number and the label, so amount column c
                // takes weights[c + 2]: with rates, O10 is c = 2 and gets 10. A column listed in
                // r.disabled is filled with the palette's Mid colour.
                QList<Cell> parts{{r.printed, weights[0], r.bold}, {r.label, weights[1], r.bold}};
                for (int c = 0; c < columns.size(); ++c)
                    parts.append({m_form.display(r, columns[c]), weights[c + 2], r.bold, true,
                                  r.disabled.contains(columns[c]) ? std::optional<QColor>(palette.color(QPalette::Mid)) : std::nullopt});
                rowLine = line(parts, paper, &cells);
                m_cells[r.position].insert(QStringLiteral("PRINTED"), cells[0]);
                m_cells[r.position].insert(QStringLiteral("LABEL"), cells[1]);
                for (int c = 0; c < columns.size(); ++c)
                    m_cells[r.position].insert(columns[c], cells[c + 2]);
            }
            rowLine->setProperty("zuvIndex", index++);
            rowLine->installEventFilter(this);
            // findChildren searches recursively, so the labels inside a nested stack report their
            // clicks as well.
            for (QLabel* l : rowLine->findChildren<QLabel*>())
                l->installEventFilter(this);
            m_rows.append(rowLine);
            column->addWidget(rowLine);
        }
    }
    if (p2) {
        column->addSpacing(8);
        auto* note = new QLabel(QString::fromUtf8("¹) Код промета уз накнаду за који постоји обавеза обрачунавања ПДВ, износ накнаде исказује се без ПДВ."), paper);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    column->addStretch(1);
    setWidget(paper);
    paintSelection();
}

QString PdvPrescribedView::cellText(const QString& position, const QString& column) const
{
    // value() yields an empty hash or a null pointer for an unknown key, and adds no entry as
    // operator[] would.
    const QLabel* l = m_cells.value(position).value(column);
    return l ? l->text() : QString();
}

void PdvPrescribedView::select(int index, bool reveal)
{
    if (m_positions.isEmpty())
        return;
    // std::clamp needs a lower bound not above the upper one, hence the return on an empty list.
    // With 12 positions, Down on index 11 asks for 12 and stays at 11.
    m_selected = std::clamp(index, 0, int(m_positions.size()) - 1);
    paintSelection();
    setFocus();
    // A margin of half the viewport brings the row to the middle, as far as the scroll range
    // allows. Clicks leave reveal off, so the row stays under the pointer for the second press of
    // a double click. The size check covers a position that has no row.
    if (reveal && m_selected < m_rows.size())
        ensureWidgetVisible(m_rows[m_selected], 0, viewport()->height() / 2);
}

// Goes over all rows, so the row selected before is restored without having to be remembered. The
// text colour is worked out again from the new fill to stay readable on it.
void PdvPrescribedView::paintSelection()
{
    // Only a view that opens positions marks its selected row.
    const QColor selected = AppAppearanceController::instance().tableColor(QStringLiteral("selected"));
    for (int i = 0; i < m_rows.size(); ++i)
        for (QLabel* l : m_rows[i]->findChildren<QLabel*>()) {
            const bool on = m_open && i == m_selected;
            const QColor fill = on ? selected : l->property("zuvFill").value<QColor>();
            QString css = l->styleSheet();
            css.replace(QRegularExpression(QStringLiteral("background: [^;]*;")), QStringLiteral("background: ") + colourCss(fill) + u';');
            css.replace(QRegularExpression(QStringLiteral(" color: [^;]*;")),
                        QStringLiteral(" color: ") + colourCss(AppAppearanceController::readableForeground(fill)) + u';');
            l->setStyleSheet(css);
        }
}

void PdvPrescribedView::keyPressEvent(QKeyEvent* event)
{
    // Repeats of a held key go to the scroll area, so holding an arrow moves the selection by one
    // step only.
    if (m_positions.isEmpty() || event->isAutoRepeat()) {
        QScrollArea::keyPressEvent(event);
        return;
    }
    const int last = int(m_positions.size()) - 1;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without an open action, Enter passes on to the base class.
        if (m_open) {
            m_open(std::clamp(m_selected, 0, last));
            return;
        }
        break;
    case Qt::Key_Down:
        select(m_selected + 1, true);
        return;
    case Qt::Key_Up:
        select(m_selected - 1, true);
        return;
    case Qt::Key_Home:
        select(0, true);
        return;
    case Qt::Key_End:
        select(last, true);
        return;
    default:
        break;
    }
    QScrollArea::keyPressEvent(event);
}

bool PdvPrescribedView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        QObject* o = watched;
        // The click may land on a label inside a stack inside the row, so the search climbs the
        // parents to the widget that carries the index. A click on the paper outside the rows
        // finds none.
        while (o && !o->property("zuvIndex").isValid())
            o = o->parent();
        if (o) {
            const int index = o->property("zuvIndex").toInt();
            select(index);
            if (event->type() == QEvent::MouseButtonDblClick && m_open)
                m_open(index);
            // Consuming the event matters: a label ignores mouse presses, so Qt would offer the
            // event to the row line next, whose filter would select, and on a double click open, a
            // second time.
            return true;
        }
    }
    // QScrollArea filters its own widget's events to keep the scroll bars in step with its size,
    // so the rest has to reach it.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace zuv

/*
 * Builds the bodies of the setup dialog's sections from the schema of the section named in the
 * shared state. Fields and tables come ready made from the two helper objects, and the code here
 * decides where they stand: in a plain form, in boxes that rearrange with the width, or in tabs.
 * The schema is read again for each body, so the state's section has to be set before one is asked
 * for. A tab change goes through the tables first, because an open grid row may refuse to be
 * committed.
 */
#include "auto_posting/auto_posting_setup_sections.h"

#include "auto_posting/auto_posting_editor_elements.h"
#include "auto_posting/auto_posting_setup_fields.h"
#include "auto_posting/auto_posting_setup_state.h"
#include "auto_posting/auto_posting_setup_tables.h"
#include "auto_posting/engine/auto_posting_setup_schema.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace zuv {

namespace {

// From 740 logical pixels up the left part keeps its own width and the right one fills the rest
// beside it; the two lower boxes, when there are any, stand side by side below them, each taking
// half the width. Narrower, everything stands in one column.
class AdaptiveColumns : public QWidget
{
public:
    // Null parts are skipped, so the list holds two parts for a plain pair and four with the lower
    // boxes. Left and right have to be given, since placing reads the first two entries unchecked.
    // Placing at once gives the widget a layout, and so a size hint, before the first resize
    // arrives.
    AdaptiveColumns(QWidget* left, QWidget* right, QWidget* lowerLeft, QWidget* lowerRight, QWidget* parent)
        : QWidget(parent)
    {
        for (QWidget* part : {left, right, lowerLeft, lowerRight}) {
            if (!part)
                continue;
            part->setParent(this);
            m_parts.append(part);
        }
        place(true);
    }
    bool isWide() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // A width of 739 gives one column and 740 the wide arrangement.
        place(width() >= 740);
    }

private:
    void place(bool wide)
    {
        // Resizing from 800 to 900 stays on the wide side and returns here; from 900 to 700 the
        // layout is rebuilt. The placed flag lets the first call through whichever arrangement it
        // asks for, as the wide flag already has a value by then.
        if (wide == m_wide && m_placed)
            return;
        m_wide = wide;
        m_placed = true;
        // The parts stay children of this widget; only the layouts that place them are new.
        delete layout();
        // A widget takes one layout at a time, so the old one has to be deleted before this line.
        // Deleting a layout leaves its widgets alive.
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        const bool lower = m_parts.size() == 4;
        if (wide) {
            auto* upper = new QHBoxLayout;
            // Stretch 0 against 1 hands the spare width to the right part. Top alignment keeps the
            // shorter part from being centred beside the taller one.
            upper->addWidget(m_parts[0], 0, Qt::AlignTop);
            upper->addWidget(m_parts[1], 1, Qt::AlignTop);
            column->addLayout(upper);
            if (lower) {
                auto* below = new QHBoxLayout;
                below->addWidget(m_parts[2], 1);
                below->addWidget(m_parts[3], 1);
                column->addLayout(below);
            }
        } else {
            // With four parts no alignment is set and the boxes fill the column's width; a pair
            // keeps its own width at the left edge.
            for (QWidget* part : m_parts)
                column->addWidget(part, 0, lower ? Qt::Alignment() : Qt::AlignLeft);
        }
        column->addStretch(1);
        // Tab walks the parts as they stand.
        for (int i = 1; i < m_parts.size(); ++i)
            setTabOrder(m_parts[i - 1], m_parts[i]);
    }

    // Order is left, right, lower left, lower right; placing goes by index, and the tab order
    // follows it too.
    QList<QWidget*> m_parts;
    bool m_wide = false;
    bool m_placed = false;
};

} // namespace

// The parts are reparented into the returned widget, which owns them from then on.
QWidget* AutoPostingSetupSections::besideWhenWide(QWidget* left, QWidget* right, QWidget* parent)
{
    return new AdaptiveColumns(left, right, nullptr, nullptr, parent);
}

AutoPostingSetupSections::AutoPostingSetupSections(AutoPostingSetupState& state, AutoPostingSetupFields& fields,
                                                   AutoPostingSetupTables& tables, QWidget* owner)
    : QObject(owner)
    , m_state(state)
    , m_fields(fields)
    , m_tables(tables)
    , m_owner(owner)
{
}

QWidget* AutoPostingSetupSections::plainBody()
{
    auto* scroll = new QScrollArea(m_owner);
    scroll->setObjectName(QStringLiteral("setupBody"));
    scroll->setWidgetResizable(true);
    // A bar that is there from the start keeps the form's width the same whether or not the
    // content fits.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const AutoPostingSetupField& field : autoPostingSetupSection(m_state.section).fields) {
        // Made inside the page, so that Tab follows the schema's order.
        QWidget* control = m_fields.control(field, page);
        // A boolean takes the whole row with no separate label; other fields get theirs in the
        // form's left column.
        if (field.isBoolean()) {
            form->addRow(control);
        } else {
            auto* label = new QLabel(field.label, page);
            form->addRow(label, control);
        }
    }
    for (const AutoPostingSetupTable& table : autoPostingSetupSection(m_state.section).tables) {
        if (table.key != u"separate_partners")
            form->addRow(m_tables.control(table.key, false, false, page));
    }
    scroll->setWidget(page);
    return scroll;
}

QWidget* AutoPostingSetupSections::replacementGoodsBox(QWidget* parent)
{
    const AutoPostingSetupSection& section = autoPostingSetupSection(m_state.section);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // The keys are plain ASCII, but the labels hold letters such as Š, hence the UTF-8 conversion
    // below.
    const QPair<const char*, const char*> goods[] = {{"goods_20", "Šifra artikla za opštu stopu"},
                                                     {"goods_10", "Šifra artikla za posebnu stopu"},
                                                     {"goods_0", "Šifra artikla bez poreza"}};
    for (const auto& [key, label] : goods) {
        // A section without the field gets neither label nor control, so the box can serve
        // sections with different fields.
        if (const AutoPostingSetupField* field = section.field(QLatin1String(key))) {
            layout->addWidget(new QLabel(QString::fromUtf8(label), content));
            layout->addWidget(m_fields.control(*field, content));
        }
    }
    if (const AutoPostingSetupField* always = section.field(QStringLiteral("always_replace_goods")))
        layout->addWidget(m_fields.control(*always, content));
    auto* box = new AutoPostingSectionBox(QStringLiteral("Zamenske šifre robe po stopama:"), content, parent);
    box->setObjectName(QStringLiteral("replacementGoods"));
    return box;
}

// The application is the prefix of the schema keys: "F" looks up F_method and F_date and names the
// box orderBox_F. A field the section lacks is left out.
QWidget* AutoPostingSetupSections::orderBox(const QString& application, const QString& title, QWidget* parent)
{
    const AutoPostingSetupSection& section = autoPostingSetupSection(m_state.section);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    if (const AutoPostingSetupField* method = section.field(application + QStringLiteral("_method")))
        layout->addWidget(m_fields.withLabel(*method, content, QStringLiteral("Izbor naloga")));
    if (const AutoPostingSetupField* date = section.field(application + QStringLiteral("_date")))
        layout->addWidget(m_fields.withLabel(*date, content, QStringLiteral("Datum naloga")));
    auto* box = new AutoPostingSectionBox(title, content, parent);
    box->setObjectName(QStringLiteral("orderBox_") + application);
    return box;
}

QWidget* AutoPostingSetupSections::incomingBody()
{
    const AutoPostingSetupSection& section = autoPostingSetupSection(m_state.section);
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    QWidget* goods = replacementGoodsBox(page);
    // The column of the replacement codes keeps its width, as in the outgoing section.
    goods->setFixedWidth(360);
    auto* boxes = new QWidget(page);
    auto* boxesLayout = new QVBoxLayout(boxes);
    boxesLayout->setContentsMargins(0, 0, 0, 0);
    for (const AutoPostingSetupField& field : section.fields) {
        // The replacement switch already stands in the goods box; a second control for it here
        // would show the same value twice.
        if (field.isBoolean() && field.key != u"always_replace_goods" && field.key != u"copy_sef_id")
            boxesLayout->addWidget(m_fields.control(field, boxes));
    }
    boxesLayout->addStretch(1);
    QWidget* financial = orderBox(QStringLiteral("F"), QStringLiteral("Finansijsko:"), page);
    QWidget* stock = orderBox(QStringLiteral("R"), QStringLiteral("Robno:"), page);
    // Passing all four parts turns on the lower row, with the financial box left of the stock box.
    auto* columns = new AdaptiveColumns(goods, boxes, financial, stock, page);
    columns->setObjectName(QStringLiteral("incomingColumns"));
    outer->addWidget(columns);
    outer->addStretch(1);
    auto* pane = new ZuvParameterScrollPane(page, 24, 12, true);
    pane->setObjectName(QStringLiteral("setupBody"));
    return pane;
}

// Titles and pages are matched by position, so both lists need the same order and length. The
// handler keeps the pointer to the selected index, which therefore has to outlive the body. The
// body is returned without a parent, for the caller to place.
QWidget* AutoPostingSetupSections::tabbedBody(const QStringList& titles, const QList<QWidget*>& pages, int* selected)
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QTabBar(body);
    bar->setObjectName(QStringLiteral("setupTabs"));
    bar->setExpanding(false);
    bar->setUsesScrollButtons(true);
    for (const QString& title : titles)
        bar->addTab(title);
    auto* stack = new QStackedWidget(body);
    for (QWidget* page : pages)
        stack->addWidget(page);
    // Both are set before the signal is connected, so restoring the remembered tab does not start
    // a commit.
    bar->setCurrentIndex(*selected);
    stack->setCurrentIndex(*selected);
    layout->addWidget(bar);
    layout->addWidget(stack, 1);
    m_tabBar = bar;
    const QPointer<AutoPostingSetupTables> self(&m_tables);
    // A tab changes only after every grid has committed its open row; else the bar goes back.
    connect(bar, &QTabBar::currentChanged, this, [self, bar, stack, selected](int index) {
        // The selected index is the page on show, so a change to that same index needs no commit.
        if (!self || index == *selected)
            return;
        // The coroutine captures nothing and takes all it needs as parameters. Those are copied
        // into its frame, while captures would die with this temporary lambda at the first
        // suspension.
        [](QPointer<AutoPostingSetupTables> self, QPointer<QTabBar> bar, QPointer<QStackedWidget> stack, int* selected,
           int index) -> QCoro::Task<void> {
            auto finishing = self->finishEdits();
            const bool done = co_await finishing;
            // The dialog or the body may have been closed during the wait, so the guarded pointers
            // are checked again before use.
            if (!self || !bar || !stack)
                co_return;
            if (done) {
                *selected = index;
                stack->setCurrentIndex(index);
                if (QWidget* page = stack->currentWidget()) {
                    // The first grid found on the page takes the focus, ready for typing; a page
                    // without one leaves the focus where it is.
                    if (auto* grid = page->findChild<ZuvTable*>())
                        grid->setFocus();
                }
            } else {
                // The stack has not moved yet, so only the bar has to return. Blocking its signals
                // keeps the refused switch from being announced as another tab change.
                const QSignalBlocker block(bar);
                bar->setCurrentIndex(*selected);
            }
        }(self, bar, stack, selected, index);
    });
    return body;
}

QWidget* AutoPostingSetupSections::bankBody()
{
    const AutoPostingSetupSection& section = autoPostingSetupSection(m_state.section);
    auto* general = new QWidget;
    auto* generalLayout = new QVBoxLayout(general);
    for (const AutoPostingSetupField& field : section.fields) {
        // These four keys are kept off the general tab, as are fields that are not active.
        static const QStringList inAccounts{QStringLiteral("customer_account"), QStringLiteral("supplier_account"),
                                            QStringLiteral("customer_description"), QStringLiteral("supplier_description")};
        if (field.isActive() && !inAccounts.contains(field.key))
            generalLayout->addWidget(m_fields.withLabel(field, general));
    }
    generalLayout->addStretch(1);
    auto* generalPane = new ZuvParameterScrollPane(general, 24, 12, true);

    m_tables.setLabel(QStringLiteral("recognition"), QStringLiteral("Prepoznavanje — ova firma (ima prednost)"));
    // The order fixes what the stored tab number means: 0 is the general page, 1 accounts, 2
    // recognition for all companies, 3 recognition for this one. The grids are made without a
    // parent, and the stack adopts them.
    const QList<QWidget*> pages{generalPane, m_tables.control(QStringLiteral("accounts"), false, true, nullptr),
                                m_tables.control(QStringLiteral("recognition_user"), false, true, nullptr),
                                m_tables.control(QStringLiteral("recognition"), false, true, nullptr)};
    // The index lives in the shared state, so a body built anew opens on the tab that was left.
    QWidget* body = tabbedBody({QStringLiteral("1 — Opšte"), QStringLiteral("2 — Računi banaka"),
                                QStringLiteral("3 — Prepoznavanje (sve firme)"), QStringLiteral("4 — Prepoznavanje (ova firma)")},
                               pages, &m_state.bankTab);
    body->setObjectName(QStringLiteral("setupBody"));
    return body;
}

} // namespace zuv

// The bodies of the incoming sections (SEF, FISK: replacement goods, matching options, the order
// choice per application) and of BANK (general options, the firm's bank accounts, the user's and
// the firm's recognition rules, one tab each).

#include "auto_posting/auto_posting_setup_dialog.h"

#include "auto_posting/auto_posting_editor_elements.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Two columns from 740 logical pixels up (left beside right, the two lower boxes side by side),
// one column below that.
class AdaptiveColumns : public QWidget
{
public:
    AdaptiveColumns(QWidget* left, QWidget* right, QWidget* lowerLeft, QWidget* lowerRight, QWidget* parent)
        : QWidget(parent)
        , m_parts{left, right, lowerLeft, lowerRight}
    {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        for (QWidget* part : m_parts)
            part->setParent(this);
        place(true);
    }
    bool isWide() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place(width() >= 740);
    }

private:
    void place(bool wide)
    {
        if (wide == m_wide && m_placed)
            return;
        m_wide = wide;
        m_placed = true;
        for (QWidget* part : m_parts)
            m_grid->removeWidget(part);
        for (int c = 0; c < 2; ++c)
            m_grid->setColumnStretch(c, 0);
        if (wide) {
            m_grid->addWidget(m_parts[0], 0, 0, Qt::AlignTop);
            m_grid->addWidget(m_parts[1], 0, 1, Qt::AlignTop);
            m_grid->addWidget(m_parts[2], 1, 0);
            m_grid->addWidget(m_parts[3], 1, 1);
            m_grid->setColumnStretch(0, 1);
            m_grid->setColumnStretch(1, 1);
        } else {
            for (int i = 0; i < 4; ++i)
                m_grid->addWidget(m_parts[i], i, 0, 1, 2);
        }
        m_grid->setRowStretch(2, 1);
        // Tab walks the parts as they stand.
        setTabOrder(m_parts[0], m_parts[1]);
        setTabOrder(m_parts[1], m_parts[2]);
        setTabOrder(m_parts[2], m_parts[3]);
    }

    QWidget* m_parts[4];
    QGridLayout* m_grid = nullptr;
    bool m_wide = false;
    bool m_placed = false;
};

} // namespace

QWidget* AutoPostingSetupDialog::fieldWithLabel(const AutoPostingSetupField& field, QWidget* parent, const QString& label)
{
    AutoPostingSetupField shown = field;
    if (!label.isEmpty())
        shown.label = label;
    QWidget* control = fieldControl(shown, parent);
    if (shown.isBoolean())
        return control;
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(shown.label, row);
    line->addWidget(caption);
    control->setParent(row);
    line->addWidget(control, 1);
    caption->setBuddy(control->focusProxy() ? control->focusProxy() : control);
    row->setFocusProxy(control->focusProxy() ? control->focusProxy() : control);
    return row;
}

QWidget* AutoPostingSetupDialog::replacementGoodsBox(QWidget* parent)
{
    const AutoPostingSetupSection& section = autoPostingSetupSection(m_section);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    const QPair<const char*, const char*> goods[] = {{"goods_20", "Šifra artikla za opštu stopu"},
                                                     {"goods_10", "Šifra artikla za posebnu stopu"},
                                                     {"goods_0", "Šifra artikla bez poreza"}};
    for (const auto& [key, label] : goods) {
        if (const AutoPostingSetupField* field = section.field(QLatin1String(key))) {
            layout->addWidget(new QLabel(QString::fromUtf8(label), content));
            layout->addWidget(fieldControl(*field, content));
        }
    }
    if (const AutoPostingSetupField* always = section.field(QStringLiteral("always_replace_goods")))
        layout->addWidget(fieldControl(*always, content));
    auto* box = new AutoPostingSectionBox(QStringLiteral("Zamenske šifre robe po stopama:"), content, parent);
    box->setObjectName(QStringLiteral("replacementGoods"));
    return box;
}

QWidget* AutoPostingSetupDialog::orderBox(const QString& application, const QString& title, QWidget* parent)
{
    const AutoPostingSetupSection& section = autoPostingSetupSection(m_section);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    if (const AutoPostingSetupField* method = section.field(application + QStringLiteral("_method")))
        layout->addWidget(fieldWithLabel(*method, content, QStringLiteral("Izbor naloga")));
    if (const AutoPostingSetupField* date = section.field(application + QStringLiteral("_date")))
        layout->addWidget(fieldWithLabel(*date, content, QStringLiteral("Datum naloga")));
    auto* box = new AutoPostingSectionBox(title, content, parent);
    box->setObjectName(QStringLiteral("orderBox_") + application);
    return box;
}

QWidget* AutoPostingSetupDialog::incomingBody()
{
    const AutoPostingSetupSection& section = autoPostingSetupSection(m_section);
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    QWidget* goods = replacementGoodsBox(page);
    auto* boxes = new QWidget(page);
    auto* boxesLayout = new QVBoxLayout(boxes);
    boxesLayout->setContentsMargins(0, 0, 0, 0);
    for (const AutoPostingSetupField& field : section.fields) {
        if (field.isBoolean() && field.key != u"always_replace_goods" && field.key != u"copy_sef_id")
            boxesLayout->addWidget(fieldControl(field, boxes));
    }
    boxesLayout->addStretch(1);
    QWidget* financial = orderBox(QStringLiteral("F"), QStringLiteral("Finansijsko:"), page);
    QWidget* stock = orderBox(QStringLiteral("R"), QStringLiteral("Robno:"), page);
    auto* columns = new AdaptiveColumns(goods, boxes, financial, stock, page);
    columns->setObjectName(QStringLiteral("incomingColumns"));
    outer->addWidget(columns);
    outer->addStretch(1);
    auto* pane = new ZuvParameterScrollPane(page, 24, 12, true);
    pane->setObjectName(QStringLiteral("setupBody"));
    return pane;
}

QWidget* AutoPostingSetupDialog::tabbedBody(const QStringList& titles, const QList<QWidget*>& pages, int* selected)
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
    bar->setCurrentIndex(*selected);
    stack->setCurrentIndex(*selected);
    layout->addWidget(bar);
    layout->addWidget(stack, 1);
    m_tabBar = bar;
    const QPointer<AutoPostingSetupDialog> self(this);
    // A tab changes only after every grid has committed its open row; else the bar goes back.
    connect(bar, &QTabBar::currentChanged, this, [self, bar, stack, selected](int index) {
        if (!self || index == *selected)
            return;
        [](QPointer<AutoPostingSetupDialog> self, QPointer<QTabBar> bar, QPointer<QStackedWidget> stack, int* selected,
           int index) -> QCoro::Task<void> {
            auto finishing = self->finishEdits();
            const bool done = co_await finishing;
            if (!self || !bar || !stack)
                co_return;
            if (done) {
                *selected = index;
                stack->setCurrentIndex(index);
                if (QWidget* page = stack->currentWidget()) {
                    if (auto* grid = page->findChild<ZuvTable*>())
                        grid->setFocus();
                }
            } else {
                const QSignalBlocker block(bar);
                bar->setCurrentIndex(*selected);
            }
        }(self, bar, stack, selected, index);
    });
    return body;
}

QWidget* AutoPostingSetupDialog::bankBody()
{
    const AutoPostingSetupSection& section = autoPostingSetupSection(m_section);
    auto* general = new QWidget;
    auto* generalLayout = new QVBoxLayout(general);
    for (const AutoPostingSetupField& field : section.fields) {
        static const QStringList inAccounts{QStringLiteral("customer_account"), QStringLiteral("supplier_account"),
                                            QStringLiteral("customer_description"), QStringLiteral("supplier_description")};
        if (field.isActive() && !inAccounts.contains(field.key))
            generalLayout->addWidget(fieldWithLabel(field, general));
    }
    generalLayout->addStretch(1);
    auto* generalPane = new ZuvParameterScrollPane(general, 24, 12, true);

    if (AutoPostingSetupTable* firmRules = m_tableDefs.contains(QStringLiteral("recognition")) ? &m_tableDefs[QStringLiteral("recognition")] : nullptr)
        firmRules->label = QStringLiteral("Prepoznavanje — ova firma (ima prednost)");
    const QList<QWidget*> pages{generalPane, tableControl(QStringLiteral("accounts"), false, true, nullptr),
                                tableControl(QStringLiteral("recognition_user"), false, true, nullptr),
                                tableControl(QStringLiteral("recognition"), false, true, nullptr)};
    QWidget* body = tabbedBody({QStringLiteral("1 — Opšte"), QStringLiteral("2 — Računi banaka"),
                                QStringLiteral("3 — Prepoznavanje (sve firme)"), QStringLiteral("4 — Prepoznavanje (ova firma)")},
                               pages, &m_bankTab);
    body->setObjectName(QStringLiteral("setupBody"));
    return body;
}

} // namespace zuv

/*
 * Shows the proposal held in the shared state, either as a table of financial postings or as a
 * goods preview. build() makes the lasting widgets once and has to run before redraw(), which then
 * derives visibility, texts and enabled states from the state each time it is called. The costly
 * parts, which are the table, the account buttons and the goods preview, are remade only when what
 * they depend on changes. User actions go back through the host or the batch, apart from leaving
 * the preview, which first clears a flag in the state.
 */
#include "auto_posting/auto_posting_preview.h"

#include "auto_posting/auto_posting_proposal_preview.h"

#include "auto_posting/auto_posting_batch.h"
#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_stock_preview.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_decimal.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zuv {

namespace {

// Numeric columns are also aligned to the right, so that digits of the same place stand under each
// other.
ZuvTableColumn proposalColumn(const char* key, const char* title, double width, bool numeric)
{
    ZuvTableColumn c = autoPostingColumn(key, title, width);
    c.numeric = numeric;
    if (numeric)
        c.align = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

QString text(const QVariant& value)
{
    // Missing keys and null values both come out as an empty string, so callers can join the
    // result into a line or test isEmpty() alone.
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// Calls back after the watched widget changed its width, once the resize is over.
class WidthWatch : public QObject
{
public:
    // The watched widget is the parent and deletes this object with itself, so the creator need
    // not keep a pointer.
    WidthWatch(QWidget* watched, std::function<void()> changed)
        : QObject(watched)
        , m_changed(std::move(changed))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The zero timer runs the callback from the event loop, after the layout has handled the
        // resize. With this object as its context, a pending call is dropped if the widget goes
        // first. A change of height alone calls back too; redraw() then finds the same scale and
        // leaves the table as it is.
        if (event->type() == QEvent::Resize)
            QTimer::singleShot(0, this, [this] { m_changed(); });
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
};

// Below this share of their widths the columns stop shrinking and the table scrolls sideways.
constexpr double kNarrowestColumns = 0.75;

} // namespace

// Factor for all column widths. With 88% of kColumnsWidth available it is 0.88, with 60% it stops
// at 0.75, and with more than enough room it is 1. A width of zero or less, as before any layout,
// also gives 1.
double AutoPostingFinancialProposalTable::columnScale(double available)
{
    if (available <= 0 || available >= kColumnsWidth)
        return 1.0;
    return std::max(kNarrowestColumns, available / kColumnsWidth);
}

QString AutoPostingFinancialProposalTable::amount(const QVariant& value)
{
    // Exactly, as the grids write amounts: "1.005" is 1,01, never the 1,00 of a double's digits.
    return zuvMoneyText(value);
}

// Fills the given table from the values in this object. Whatever the table needs later is moved or
// copied into it, since the object itself may be a short-lived local, as it is in redraw().
void AutoPostingFinancialProposalTable::buildInto(ZuvTable* table) const
{
    ZuvTableConfig config;
    config.columns = {proposalColumn("account", "Konto", 110, false),
                      proposalColumn("posting_document", "Broj dokumenta", 170, false),
                      proposalColumn("debit", "Duguje", 130, true),
                      proposalColumn("credit", "Potražuje", 130, true),
                      proposalColumn("description", "Opis", 200, false),
                      proposalColumn("rule_line", "Stav šeme", 90, true),
                      proposalColumn("expression", "Izraz", 150, false),
                      proposalColumn("source_base", "Osnovica izvora", 140, true),
                      proposalColumn("source_tax", "PDV izvora", 130, true)};
    // The nine columns are wider than the preview's 1100: they share the width in proportion, so
    // that the last one, the source's VAT, is seen without scrolling.
    for (ZuvTableColumn& c : config.columns)
        c.width *= scale;
    // Debit, credit, source base and source tax, by their place in the list above; moving a column
    // means changing these indexes. The rule line at 5 is numeric too, but it is no amount and
    // keeps its plain text.
    for (int i : {2, 3, 7, 8}) {
        // Copied for the lambda, because the configuration it comes from is moved into the table
        // below.
        const QString key = config.columns[i].key;
        config.columns[i].display = [key](const ZuvTableRow& row) { return std::optional<QString>(amount(row.value(key))); };
    }
    config.rowActions = {};
    QList<ZuvTableRow> shown;
    for (const QVariantMap& row : rows)
        shown.append(ZuvTableRow(row));
    ZuvTableParams params;
    params.editable = false;
    params.showFooter = true;
    // One text for each of the nine columns, by the same index. The totals are the debit and
    // credit handed in, not sums made from the rows here.
    QStringList footer(9);
    footer[0] = QStringLiteral("Ukupno");
    footer[2] = amount(debit);
    footer[3] = amount(credit);
    params.footerTexts = footer;
    // The key handler outlives this object, so it holds its own copy of the callback and not a
    // pointer to the object.
    const std::function<void()> goBack = back;
    params.onKey = [goBack](QKeyEvent* event) -> std::optional<bool> {
        // Esc is answered only when there is a way back; for other keys, or without the callback,
        // the handler returns no answer.
        if (event->key() != Qt::Key_Escape || !goBack)
            return std::nullopt;
        goBack();
        return true;
    };
    table->build(std::move(shown), std::move(config), std::move(params));
}

// The widgets of the preview and what was last drawn in them. The plain pointers own nothing: the
// widgets belong to the Qt tree under root, whose parent is the host's widget.
struct AutoPostingProposalPreview::View
{
    QWidget* root = nullptr;
    QPushButton* back = nullptr;
    QLabel* empty = nullptr;
    QWidget* financial = nullptr;
    QLabel* heading = nullptr;
    QLabel* written = nullptr;
    QPushButton* write = nullptr;
    QWidget* accounts = nullptr;
    QLayout* accountsLayout = nullptr;
    QStringList accountButtons; // the accounts the buttons are for
    QScrollArea* findingsBox = nullptr;
    QLabel* findings = nullptr;
    ZuvTable* table = nullptr;
    QWidget* goodsBox = nullptr;
    QVBoxLayout* goodsHolder = nullptr;
    // Guarded, because this widget is deleted and made anew while the others stay.
    QPointer<AutoPostingStockPreview> goods;
    // What the table shows now; it is built again only when this changes.
    QString tableState;
};

// Keeps references only, so the host, the state and the batch must outlive this object.
AutoPostingProposalPreview::AutoPostingProposalPreview(AutoPostingHost& host, AutoPostingState& state, AutoPostingBatch& batch)
    : m_host(host)
    , m_s(state)
    , m_batch(batch)
{
}

// Defined here, where View is a complete type, as the unique_ptr to it needs for deletion.
AutoPostingProposalPreview::~AutoPostingProposalPreview() = default;

// Makes the widgets and wires them up; which of the panes is seen is left to redraw().
QWidget* AutoPostingProposalPreview::build()
{
    m_view = std::make_unique<View>();
    View& v = *m_view;
    v.root = new QWidget(m_host.hostWidget());
    v.root->setObjectName(QStringLiteral("autoPostingPreview"));
    auto* layout = new QVBoxLayout(v.root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    v.back = new QPushButton(v.root);
    zuvSetIconOnly(v.back, ZuvIcon::Back, QStringLiteral("Nazad na dokument"));
    v.back->setObjectName(QStringLiteral("autoPostingBackToDocument"));
    v.back->setToolTip(QStringLiteral("Nazad na dokument"));
    v.back->setFixedWidth(40);
    tools->addWidget(v.back);
    tools->addStretch(1);
    layout->addLayout(tools);

    v.empty = new QLabel(QStringLiteral("Izaberite dokument i pripremite predlog."), v.root);
    v.empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(v.empty, 1);

    v.financial = new QWidget(v.root);
    auto* financial = new QVBoxLayout(v.financial);
    financial->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    auto* lines = new QVBoxLayout;
    v.heading = new QLabel(v.financial);
    v.heading->setObjectName(QStringLiteral("autoPostingPreviewHeading"));
    v.heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    v.heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long number or seller's name wraps: the preview never asks for more width than the window has.
    v.heading->setWordWrap(true);
    v.written = new QLabel(v.financial);
    v.written->setObjectName(QStringLiteral("autoPostingPreviewWritten"));
    v.written->setWordWrap(true);
    lines->addWidget(v.heading);
    lines->addWidget(v.written);
    head->addLayout(lines, 1);
    v.write = new QPushButton(QStringLiteral("Upiši u finansijsko"), v.financial);
    // Aligned to the top so that the button stays beside the first line when the heading wraps.
    head->addWidget(v.write, 0, Qt::AlignTop);
    financial->addLayout(head);
    v.accounts = new QWidget(v.financial);
    v.accounts->setObjectName(QStringLiteral("autoPostingMissingAccounts"));
    v.accountsLayout = new ZuvFlowLayout(v.accounts, 4);
    QSizePolicy accountsPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height follows from the width: when the flow layout breaks the buttons into more lines,
    // the row grows by just those lines.
    accountsPolicy.setHeightForWidth(true);
    v.accounts->setSizePolicy(accountsPolicy);
    financial->addWidget(v.accounts);
    v.findings = new QLabel(v.financial);
    v.findings->setObjectName(QStringLiteral("autoPostingPreviewFindings"));
    v.findingsBox = autoPostingMessageBox(v.findings, 135, v.financial);
    financial->addWidget(v.findingsBox);
    v.table = new ZuvTable(v.financial);
    v.table->setObjectName(QStringLiteral("autoPostingProposalTable"));
    financial->addWidget(v.table, 1);
    layout->addWidget(v.financial, 1);

    // Stays empty until redraw() puts a goods preview into its holder.
    v.goodsBox = new QWidget(v.root);
    v.goodsHolder = new QVBoxLayout(v.goodsBox);
    v.goodsHolder->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(v.goodsBox, 1);

    // A new width may let the columns take more of their own, or need them narrower.
    new WidthWatch(v.table, [this] {
        // The call arrives late, so the pane may have been hidden meanwhile; a hidden table needs
        // no new widths.
        if (m_view && m_view->financial->isVisible())
            redraw();
    });
    connect(v.back, &QPushButton::clicked, this, [this] { backToDocument(); });
    connect(v.write, &QPushButton::clicked, this, [this] { m_host.postDocuments(); });
    return v.root;
}

// Adds no account itself. Whether the button stays depends on the missing accounts of the proposal
// prepared next.
QCoro::Task<void> AutoPostingProposalPreview::addMissingAccount()
{
    // The engine reads the accounts from the workstation's copy of the chart: read it again, so
    // that an account the firm's chart has is found; one it lacks is offered by the check.
    m_host.api(m_s.single ? m_s.single->source : QString()).refreshDictionaries();
    // Has to come after the refresh, or the check would run on the old accounts again.
    QCoro::Task<void> preparing = m_host.prepareProposal();
    co_await preparing;
}

void AutoPostingProposalPreview::backToDocument()
{
    // A running job keeps the preview open, whichever way the request came: button or Esc.
    if (m_s.busy)
        return;
    // Cleared before the host redraws, because visibility is taken from this flag.
    m_s.previewing = false;
    m_host.redraw();
}

// Brings the widgets in line with the state and can be called at any time after build(). It
// chooses the pane first, then handles the goods preview, and goes on to the heading, buttons and
// table only for a financial proposal.
void AutoPostingProposalPreview::redraw()
{
    m_host.refreshHelp();
    View& v = *m_view;
    v.root->setVisible(m_s.previewing);
    // The one-document window has "Nazad na dokument" in its tool row, before the title.
    v.back->setVisible(!m_s.single);
    v.back->setEnabled(!m_s.busy);
    // While previewing, exactly one of three panes is visible: the hint without a proposal, the
    // goods box for destination "R", the financial pane for the rest.
    const bool none = m_s.proposal.isEmpty();
    const bool goods = !none && text(m_s.proposal.value(QStringLiteral("destination"))) == u"R";
    v.empty->setVisible(m_s.previewing && none);
    v.financial->setVisible(m_s.previewing && !none && !goods);
    v.goodsBox->setVisible(m_s.previewing && goods);

    // A goods proposal gets the goods preview, kept while its revision stays.
    const QString revision = text(m_s.proposal.value(QStringLiteral("proposal_revision")));
    // The old goods preview goes before a new one is considered, so a changed revision is replaced
    // within the same call.
    if (v.goods && (!m_s.previewing || !goods || revision != m_shownRevision)) {
        // deleteLater() acts only back in the event loop; hiding it now keeps the old preview from
        // showing beside the new one.
        v.goods->hide();
        v.goods->deleteLater();
        // Cleared by hand, since the pointer would stay set until the real deletion and the test
        // below would make no new preview.
        v.goods = nullptr;
    }
    if (m_s.previewing && goods && !v.goods) {
        // The callback lives in the goods preview and may run later, so it holds a guarded pointer
        // to the batch and not a plain reference.
        const QPointer<AutoPostingBatch> batch(&m_batch);
        const AutoPostingStockPreview::Post onPost = [batch](QVariantMap proposal, QVariantMap choices) {
            return AutoPostingBatch::postFromStockPreview(batch, std::move(proposal), std::move(choices));
        };
        v.goods = new AutoPostingStockPreview(m_s.session, m_s.proposal, m_s.preparation, onPost, false, v.root);
        v.goodsHolder->addWidget(v.goods);
        m_shownRevision = revision;
    }
    if (!m_s.previewing || none || goods) {
        // Forgets what was drawn, so the table is built again on return, even for the same
        // revision.
        v.tableState.clear();
        return;
    }

    const QVariantMap document = m_s.proposal.value(QStringLiteral("document")).toMap();
    // The "pfr" number comes first; the document's own number stands in only when it is empty.
    QString number = text(document.value(QStringLiteral("pfr")));
    if (number.isEmpty())
        number = text(document.value(QStringLiteral("number")));
    v.heading->setText(QStringLiteral("Dokument ") + number + QStringLiteral(" • ") + text(document.value(QStringLiteral("partner")))
                       + QStringLiteral(" • ") + text(document.value(QStringLiteral("currency"))) + QStringLiteral(" • šema ")
                       + text(m_s.proposal.value(QStringLiteral("scope"))) + QStringLiteral(" • nalog ")
                       + text(m_s.proposal.value(QStringLiteral("vnal"))));
    v.written->setVisible(m_s.postedOrder.has_value());
    if (m_s.postedOrder)
        v.written->setText(QStringLiteral("Upisano u nalog ") + text(m_s.postedOrder->value(QStringLiteral("vnal"))) + u'/'
                           + text(m_s.postedOrder->value(QStringLiteral("nalog"))).trimmed() + QStringLiteral(" — neozvaničen."));
    const QVariant canPost = m_s.proposal.value(QStringLiteral("can_post"));
    // Only a real boolean true allows writing: a text "true" or a number 1 does not. Once an order
    // was posted the button stays off, so the same proposal is not written twice from here.
    v.write->setEnabled(!m_s.busy && canPost.typeId() == QMetaType::Bool && canPost.toBool() && !m_s.postedOrder);

    QStringList missingAccounts;
    const QVariant missing = m_s.proposal.value(QStringLiteral("missing_accounts"));
    // Both list types are accepted; a value of another type counts as no missing accounts, which
    // hides the row of buttons.
    if (missing.typeId() == QMetaType::QVariantList || missing.typeId() == QMetaType::QStringList)
        for (const QVariant& account : missing.toList())
            if (account.canConvert<QString>() && account.typeId() != QMetaType::QVariantMap)
                missingAccounts.append(account.toString());
    // The buttons are made again only when the accounts change, not at every redraw.
    if (missingAccounts != v.accountButtons) {
        // A layout item does not own its widget, so the button and the item are deleted
        // separately.
        while (QLayoutItem* item = v.accountsLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& account : std::as_const(missingAccounts)) {
            auto* add = new QPushButton(QStringLiteral("Dodaj konto ") + account + QStringLiteral(" u kontni plan"), v.accounts);
            add->setFlat(true);
            // The account is not passed on: each button starts the same refresh and preparation,
            // which covers all missing accounts together.
            connect(add, &QPushButton::clicked, this, [this] { addMissingAccount(); });
            v.accountsLayout->addWidget(add);
        }
        v.accountButtons = missingAccounts;
    }
    // Runs at every redraw, because buttons that were kept also have to follow the busy state.
    for (auto* add : v.accounts->findChildren<QPushButton*>())
        add->setEnabled(!m_s.busy);
    v.accounts->setVisible(!missingAccounts.isEmpty());
    const QString findings = m_s.proposal.value(QStringLiteral("findings")).toStringList().join(u'\n');
    autoPostingShowMessage(v.findingsBox, findings);

    AutoPostingFinancialProposalTable proposalTable;
    // Entries that are not maps are left out, and so do not count in the row number used below.
    for (const QVariant& row : m_s.proposal.value(QStringLiteral("rows")).toList())
        if (row.typeId() == QMetaType::QVariantMap)
            proposalTable.rows.append(row.toMap());
    proposalTable.debit = m_s.proposal.value(QStringLiteral("debit"));
    proposalTable.credit = m_s.proposal.value(QStringLiteral("credit"));
    // Esc goes back to the document, never while a run holds the window.
    if (!m_s.busy)
        proposalTable.back = [this] { backToDocument(); };
    // The viewport is the room the columns really have, without the frame and a vertical scroll
    // bar.
    proposalTable.scale = AutoPostingFinancialProposalTable::columnScale(v.table->viewport()->width());
    // Everything that calls for a rebuild goes into this text. Busy is part of it because the Esc
    // handler is set when the table is built, so the start and end of a run must each build it
    // again. Widths that give the same scale, such as two below the 0.75 limit, do not.
    const QString state = revision + (m_s.busy ? QStringLiteral("|busy") : QString()) + QString::number(proposalTable.rows.size())
        + u'|' + QString::number(proposalTable.scale);
    if (state == v.tableState)
        return;
    v.tableState = state;
    proposalTable.buildInto(v.table);
}

} // namespace zuv

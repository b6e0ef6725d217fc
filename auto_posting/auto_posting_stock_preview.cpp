/*
 * Shows a goods proposal in a grid, lets the operator link each line to an article, and hands the
 * checked result to a callback that posts it. The proposal is what the server last prepared, while
 * the operator's picks gather separately in m_choices and are sent along with the next
 * preparation. A pick marks the proposal as outdated, which blocks posting until recalculate()
 * brings a new one through takeProposal(). The button actions go through run(), which lets one
 * work at a time and shows its failure. At the end stand a test of whether a proposal needs review
 * and a dialog that runs the preview as that review.
 */
#include "auto_posting/auto_posting_stock_preview.h"
#include "platform/server_reason.h"

#include "app/local_db/sifarnik_repository.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "erac/register/erac_repository.h"
#include "goods/auto_posting_stock_navigation.h"
#include "goods/robno_app.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_decimal.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zuv {

namespace {

QString text(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// Reads the value through its text, so numbers and numeric strings are treated alike. Text that
// does not parse in the C locale, such as "20,5", and "nan" or "inf" all give 0.
double number(const QVariant& value)
{
    bool ok = false;
    const double n = text(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(n) ? n : 0.0;
}

// Only a real boolean counts: the string "1" or the integer 1 is false here. That is why the
// grid's "confirmed" text is compared with "1" instead of going through this function.
bool isTrue(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QList<QVariantMap> rowsOf(const QVariantMap& proposal)
{
    return autoPostingRows(proposal.value(QStringLiteral("rows")));
}

// Accepts either a list of messages or a single value. A list of "A", "" and "B" becomes "A B"; a
// single value is returned as its text.
QString errorsOf(const QVariantMap& row)
{
    const QVariant errors = row.value(QStringLiteral("errors"));
    if (errors.typeId() != QMetaType::QVariantList && errors.typeId() != QMetaType::QStringList)
        return text(errors);
    QStringList parts;
    for (const QVariant& error : errors.toList()) {
        if (!text(error).isEmpty())
            parts << text(error);
    }
    return parts.join(u' ');
}

// The rate without decimals when whole, else with two.
QString rateText(double rate)
{
    return rate == std::floor(rate) ? QString::number(qint64(rate)) : QString::number(rate, 'f', 2);
}

ZuvTableColumn column(const char* key, const char* title, double width, bool numeric = false)
{
    ZuvTableColumn c = autoPostingColumn(key, title, width);
    c.numeric = numeric;
    return c;
}

} // namespace

// Prepares the grid's rows from copies, leaving the proposal as it was. Two fields change for
// display: "confirmed" becomes "1" or "0" from the operator's choice for that index, and "errors"
// becomes one text. The article code stays the proposal's own, so a new pick reaches these rows
// only with the next preparation.
QList<QVariantMap> AutoPostingStockPreview::displayedRows(const QVariantMap& proposal, const QVariantMap& choices)
{
    const bool undefinedOnly = isTrue(proposal.value(QStringLiteral("undefined_only")));
    QList<QVariantMap> shown;
    for (QVariantMap row : rowsOf(proposal)) {
        const QString errors = errorsOf(row);
        // With undefined_only set, a line that has a code and no errors is left out; one with a
        // code and an error stays. Lines left out here still count in the footer and the tax
        // summary, which go through the whole proposal.
        if (undefinedOnly && !text(row.value(QStringLiteral("sifra"))).trimmed().isEmpty() && errors.isEmpty())
            continue;
        const QVariantMap choice = choices.value(text(row.value(QStringLiteral("index")))).toMap();
        row.insert(QStringLiteral("confirmed"), isTrue(choice.value(QStringLiteral("confirmed"))) ? QStringLiteral("1") : QStringLiteral("0"));
        row.insert(QStringLiteral("errors"), errors);
        shown.append(row);
    }
    return shown;
}

QString AutoPostingStockPreview::amount(const QVariant& value)
{
    // Exactly, as the grids write amounts; a value that does not read is shown as zero.
    return zuvGroupedDecimalText(zuvFooterNumber(value), 2);
}

// Groups the lines by their label, in the order the labels first appear. Two lines at rate 20 in
// category S, with bases 100 and 50 and taxes 20 and 10, give one "PDV 20% (S)" line with base 150
// and tax 30.
QStringList AutoPostingStockPreview::taxSummary(const QVariantMap& proposal)
{
    QStringList labels;
    // Bases and taxes add up exactly, as the footer's sums do; only the rate, a label, is a double.
    QHash<QString, std::pair<ZuvDecimalSum, ZuvDecimalSum>> sums;
    for (const QVariantMap& row : rowsOf(proposal)) {
        const QString category = text(row.value(QStringLiteral("category")));
        // The source_ fields win whenever the key exists, even if its value is null; the plain
        // fields serve only when the key is absent. A rate that cannot be read counts as 0 and
        // lands in one of the labels without a rate.
        const double rate = number(row.contains(QStringLiteral("source_rate")) ? row.value(QStringLiteral("source_rate"))
                                                                                : row.value(QStringLiteral("rate")));
        QString label;
        if (rate != 0)
            label = QStringLiteral("PDV ") + rateText(rate) + QStringLiteral("% (") + category + u')';
        else
            label = category == u"O" ? QStringLiteral("Neoporezivo (O)") : QStringLiteral("Bez PDV-a (") + category + u')';
        if (!labels.contains(label))
            labels << label;
        // The first access to a label creates its empty pair of sums. The references are used only
        // within this pass, because a later insertion may move the hash's entries.
        auto& [base, tax] = sums[label];
        base.addFooterValue(row.contains(QStringLiteral("source_base")) ? row.value(QStringLiteral("source_base")) : row.value(QStringLiteral("base")));
        tax.addFooterValue(row.contains(QStringLiteral("source_tax")) ? row.value(QStringLiteral("source_tax")) : row.value(QStringLiteral("tax")));
    }
    QStringList lines;
    for (const QString& label : labels)
        lines << label + QStringLiteral(": osnovica ") + zuvGroupedDecimalText(sums[label].first.result(), 2) + QStringLiteral(" • PDV ")
                + zuvGroupedDecimalText(sums[label].second.result(), 2);
    return lines;
}

// Builds the widgets once; afterwards redraw() changes their state and rebuildGrid() refills the
// table. Both touch members created here, so their first calls come after the layout is complete.
AutoPostingStockPreview::AutoPostingStockPreview(AppSession session, QVariantMap proposal, QVariantMap preparation, Post onPost,
                                                 bool batchReview, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_proposal(std::move(proposal))
    , m_preparation(std::move(preparation))
    , m_onPost(std::move(onPost))
    , m_batchReview(batchReview)
{
    setObjectName(QStringLiteral("autoPostingStockPreview"));
    setProperty("zuvHelpTopic", QStringLiteral("eknjizenje.goods_links"));
    setProperty("zuvHelpTitle", QStringLiteral("eKnjiženje — povezivanje robe i JM"));
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("autoPostingStockTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(m_title);

    // The buttons wrap onto further lines where the preview is narrow.
    ZuvFlowLayout* buttons = ZuvFlowLayout::inNewBox(this);
    buttons->parentWidget()->setObjectName(QStringLiteral("autoPostingStockButtons"));
    const QPointer<AutoPostingStockPreview> self(this);
    // The slot drops the returned task. A QCoro task starts running at once and carries on when
    // its handle is gone, so the actions report their failures through run() and not to the slot.
    const auto wire = [&](QPushButton* button, QCoro::Task<void> (AutoPostingStockPreview::*action)()) {
        connect(button, &QPushButton::clicked, this, [self, action] {
            if (self)
                (self.data()->*action)();
        });
        buttons->addWidget(button);
    };
    m_recalculate = new QPushButton(QStringLiteral("Proveri izbor i obračun"), this);
    wire(m_recalculate, &AutoPostingStockPreview::recalculate);
    m_createGoods = new QPushButton(zuvIcon(ZuvIcon::Add), QStringLiteral("Dodaj predložene artikle"), this);
    wire(m_createGoods, &AutoPostingStockPreview::createGoods);
    m_main = new QPushButton(m_batchReview ? QStringLiteral("Nastavi") : QStringLiteral("Upiši u Robno"), this);
    wire(m_main, &AutoPostingStockPreview::post);
    // In batch review nothing is written from here, so there is no document to open and no such
    // button; redraw() therefore checks m_open before using it.
    if (!m_batchReview) {
        m_open = new QPushButton(QStringLiteral("Otvori dokument u Robnom"), this);
        connect(m_open, &QPushButton::clicked, this, [self] {
            if (self)
                self->openWritten();
        });
        buttons->addWidget(m_open);
    }
    layout->addWidget(buttons->parentWidget());

    m_pfr = new QLabel(this);
    m_pfr->setObjectName(QStringLiteral("autoPostingStockPfr"));
    layout->addWidget(m_pfr);
    m_writtenLine = new QLabel(this);
    m_writtenLine->setObjectName(QStringLiteral("autoPostingStockWritten"));
    layout->addWidget(m_writtenLine);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("autoPostingStockBusy"));
    layout->addWidget(m_progress);
    m_changed = new QLabel(QStringLiteral("Izbor je promenjen. Ponovite proveru pre upisa."), this);
    m_changed->setObjectName(QStringLiteral("autoPostingStockChanged"));
    layout->addWidget(m_changed);
    m_messages = new QLabel(this);
    m_messages->setObjectName(QStringLiteral("autoPostingStockMessages"));
    m_messages->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_messages->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_messages->setWordWrap(true);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_messages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(110);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_messagesBox = scroll;
    layout->addWidget(scroll);

    m_grid = new ZuvTable(this);
    m_controller = new ZuvTableController(this);
    layout->addWidget(m_grid, 1);
    m_taxes = new QLabel(this);
    m_taxes->setObjectName(QStringLiteral("autoPostingStockTaxes"));
    layout->addWidget(m_taxes);

    rebuildGrid();
    redraw();
    // The unit labels arrive after the preview is already on screen. The pointer and session are
    // parameters, not captures, because parameters are copied into the coroutine's frame, while
    // the temporary lambda and its captures would be gone once this statement ends.
    [](QPointer<AutoPostingStockPreview> self, AppSession session) -> QCoro::Task<void> {
        QFuture<QMap<QString, QString>> loading = EracRepository(session).unitMeasureLabels();
        const QMap<QString, QString> labels = co_await loading;
        if (!self)
            co_return;
        // Keys are stored in upper case to match the lookup in rebuildGrid(), which raises the
        // row's unit code in the same way.
        for (auto it = labels.begin(); it != labels.end(); ++it)
            self->m_unitLabels.insert(it.key().toUpper(), it.value());
        // The grid's display functions hold a copy of the labels, so filling the map alone would
        // leave the raw codes showing.
        self->rebuildGrid();
    }(self, m_session);
}

// The arguments that name the document in server calls. The partner code is added only when it is
// not blank, so that merging these keys in prepareAgain() cannot overwrite a partner given in the
// original preparation with an empty one.
QVariantMap AutoPostingStockPreview::identity() const
{
    QVariantMap arguments{{QStringLiteral("invoice_id"), text(m_proposal.value(QStringLiteral("invoice_id")))},
                          {QStringLiteral("eserv"), text(m_proposal.value(QStringLiteral("eserv")))}};
    if (!text(m_proposal.value(QStringLiteral("selected_partner_code"))).isEmpty())
        arguments.insert(QStringLiteral("selected_partner_code"), m_proposal.value(QStringLiteral("selected_partner_code")));
    return arguments;
}

// Runs a server operation on goods or links and returns its reply only after the local tables have
// been synchronized. The links table follows every operation; the goods table and the metadata
// refresh follow only the creation of goods.
QCoro::Task<ZuvRecord> autoPostingStockCall(AppSession session, QString source, QString operation, ZuvRecord arguments)
{
    const AutoPostingRepository gateway(session, source);
    const ZuvRecord reply = co_await gateway.call(operation, arguments);
    const SifarnikRepository lists(session);
    // The server changed the goods code lists: the local copies follow in full before the next
    // preparation reads them.
    if (operation == u"stock/create-goods") {
        QFuture<SifarnikSyncResult> goods = lists.syncTable(QStringLiteral("s_roba"), true);
        co_await goods;
    }
    QFuture<SifarnikSyncResult> links = lists.syncTable(QStringLiteral("roba_pp"), true);
    co_await links;
    if (operation == u"stock/create-goods")
        gateway.refreshMetadata();
    gateway.refreshDictionaries();
    co_return reply;
}

QCoro::Task<QVariantMap> AutoPostingStockPreview::call(QString operation, QVariantMap arguments) const
{
    QString source = text(m_proposal.value(QStringLiteral("source")));
    if (source.isEmpty())
        source = QStringLiteral("SEF");
    const ZuvRecord reply = co_await autoPostingStockCall(m_session, source, operation, autoPostingRecord(arguments));
    co_return autoPostingMap(reply);
}

// Asks for a new proposal with everything chosen so far. It starts from the original preparation
// and lays the document's identity over it, then the goods application and the choices, so later
// entries replace earlier ones of the same name. It only returns the answer; the caller decides
// whether takeProposal() accepts it.
QCoro::Task<QVariantMap> AutoPostingStockPreview::prepareAgain() const
{
    QVariantMap arguments = m_preparation;
    const QVariantMap keys = identity();
    for (auto it = keys.begin(); it != keys.end(); ++it)
        arguments.insert(it.key(), it.value());
    arguments.insert(QStringLiteral("application"), QStringLiteral("R"));
    arguments.insert(QStringLiteral("choices"), m_choices);
    QString source = text(m_proposal.value(QStringLiteral("source")));
    if (source.isEmpty())
        source = QStringLiteral("SEF");
    const AutoPostingRepository gateway(m_session, source);
    const ZuvRecord reply = co_await gateway.call(QStringLiteral("prepare"), autoPostingRecord(arguments));
    co_return autoPostingMap(reply);
}

// Runs one action with the controls locked and turns its exception into the message shown. A
// second call while one is working returns without doing anything. The redraw at the end also
// shows whatever the action changed, such as a new proposal, so the actions need not redraw
// themselves.
QCoro::Task<void> AutoPostingStockPreview::run(Action action)
{
    if (m_busy)
        co_return;
    const QPointer<AutoPostingStockPreview> self(this);
    m_busy = true;
    m_error.clear();
    redraw();
    const QString failure = co_await autoPostingFailureText(action);
    // The preview may have been destroyed while the action waited; from then on no member may be
    // touched. The same check follows the other waits in this class.
    if (!self)
        co_return;
    m_error = failure;
    m_busy = false;
    redraw();
}

// Replaces the proposal and clears the mark that blocks posting, since the new one was prepared
// with the current choices. The choices themselves are kept, because each later preparation sends
// them again.
void AutoPostingStockPreview::takeProposal(QVariantMap proposal)
{
    // Keep what names the document when a preparation leaves it out.
    for (const char* key : {"source", "invoice_id", "eserv", "selected_partner_code"}) {
        const QString name = QLatin1String(key);
        if (!proposal.contains(name) && m_proposal.contains(name))
            proposal.insert(name, m_proposal.value(name));
    }
    m_proposal = std::move(proposal);
    m_choicesChanged = false;
    rebuildGrid();
}

// Records the pick locally under the line's index, replacing an earlier one, and marks the
// proposal as outdated. A blank factor is stored as "1". The grid is not rebuilt here.
void AutoPostingStockPreview::rememberChoice(const QVariantMap& row, const QString& code)
{
    const QString index = text(row.value(QStringLiteral("index")));
    QString factor = text(row.value(QStringLiteral("factor"))).trimmed();
    if (factor.isEmpty())
        factor = QStringLiteral("1");
    m_choices.insert(index, QVariantMap{{QStringLiteral("sifra"), code},
                                        {QStringLiteral("factor"), factor},
                                        {QStringLiteral("confirmed"), text(row.value(QStringLiteral("confirmed"))) == u"1"}});
    m_choicesChanged = true;
}

// Saves the link on the server first and only then records it as a choice, so a refused link
// leaves the choices alone. It does not go through run(): its exceptions reach the grid callback
// that called it.
QCoro::Task<void> AutoPostingStockPreview::remember(QVariantMap row, QString code, bool replace)
{
    const QPointer<AutoPostingStockPreview> self(this);
    QVariantMap arguments = identity();
    QString factor = text(row.value(QStringLiteral("factor"))).trimmed();
    if (factor.isEmpty())
        factor = QStringLiteral("1");
    arguments.insert(QStringLiteral("index"), row.value(QStringLiteral("index")));
    arguments.insert(QStringLiteral("sifra"), code);
    arguments.insert(QStringLiteral("factor"), factor);
    arguments.insert(QStringLiteral("replace"), replace);
    // The conflict is carried out of the handler in this variable because C++ does not allow
    // co_await inside a catch block, and the question below has to wait for an answer.
    QString conflict;
    try {
        co_await call(QStringLiteral("stock/link"), arguments);
    } catch (const AppError& e) {
        // Only an existing link leads to the question, and only while the preview is still there
        // and visible. With replace already set the error goes on to the caller, so the call below
        // repeats at most once.
        if (replace || !e.hasReason(kReasonLinkExists) || !self || !isVisible())
            throw;
        conflict = e.message();
    }
    if (!conflict.isEmpty()) {
        const AutoPostingQuestion replace{QStringLiteral("autoPostingStockReplace"), QStringLiteral("Zamena uporedne veze"),
                                          QStringLiteral("Stavka je već povezana sa drugom ZUV šifrom. Zameniti vezu šifrom ") + code + u'?',
                                          QStringLiteral("Ne"), QStringLiteral("Da"), false};
        const bool replacing = co_await autoPostingAsk(this, replace);
        if (!self)
            co_return;
        // A refusal is passed on as the server's own message. The caller thus sees a failure and
        // does not take the code as linked.
        if (!replacing)
            throw AppError(conflict);
        co_await remember(row, code, true);
        co_return;
    }
    // The link is already saved on the server at this point; a preview that is gone or hidden
    // merely does not record it as a local choice.
    if (!self || !isVisible())
        co_return;
    row.insert(QStringLiteral("sifra"), code);
    rememberChoice(row, code);
    redraw();
}

// Checks the choices by having the server prepare the document again. An open cell edit is
// finished first, so that its value is among the choices sent; if the edit cannot be finished,
// nothing is sent.
QCoro::Task<void> AutoPostingStockPreview::recalculate()
{
    const QPointer<AutoPostingStockPreview> self(this);
    const bool finished = co_await m_controller->finishEditing();
    if (!self || !finished)
        co_return;
    const Action recalculating = [this]() -> QCoro::Task<void> {
        const QPointer<AutoPostingStockPreview> guard(this);
        const QVariantMap proposal = co_await prepareAgain();
        if (!guard)
            co_return;
        // The schema may now send the document to another application. The exception leaves the
        // old proposal in place, and any changed choices still block posting.
        if (text(proposal.value(QStringLiteral("destination"))) != u"R")
            throw AppError(QStringLiteral("Šema je promenjena. Ponovo izaberite dokument."));
        takeProposal(proposal);
    };
    co_await run(recalculating);
}

// Creates the articles the proposal lists under new_goods, passing only their line indexes, then
// prepares the document again so that the lines pick up the result. With unchecked choices it does
// nothing, because the listed articles would come from an outdated proposal.
QCoro::Task<void> AutoPostingStockPreview::createGoods()
{
    const QPointer<AutoPostingStockPreview> self(this);
    const bool finished = co_await m_controller->finishEditing();
    if (!self || !finished || m_choicesChanged)
        co_return;
    const Action creating = [this]() -> QCoro::Task<void> {
        const QPointer<AutoPostingStockPreview> guard(this);
        QVariantList indexes;
        for (const QVariantMap& item : autoPostingRows(m_proposal.value(QStringLiteral("new_goods"))))
            indexes.append(item.value(QStringLiteral("index")));
        QVariantMap arguments = identity();
        arguments.insert(QStringLiteral("indexes"), indexes);
        co_await call(QStringLiteral("stock/create-goods"), arguments);
        if (!guard)
            co_return;
        const QVariantMap proposal = co_await prepareAgain();
        if (guard)
            takeProposal(proposal);
    };
    co_await run(creating);
}

QCoro::Task<void> AutoPostingStockPreview::post()
{
    const QPointer<AutoPostingStockPreview> self(this);
    const bool finished = co_await m_controller->finishEditing();
    // The button's conditions are tested again because finishEditing() may just have committed an
    // edit. That edit goes through rememberChoice(), which sets m_choicesChanged, and the proposal
    // then has to be recalculated before it can be posted.
    if (!self || !finished || !isVisible() || m_busy || m_choicesChanged || !isTrue(m_proposal.value(QStringLiteral("can_post")))
        || m_written || !m_onPost)
        co_return;
    const Action writing = [this]() -> QCoro::Task<void> {
        const QPointer<AutoPostingStockPreview> guard(this);
        const std::optional<QVariantMap> written = co_await m_onPost(m_proposal, m_choices);
        // An empty answer means nothing was written here, and the document stays open to posting.
        // A filled one locks the grid and the posting button and enables opening the document.
        if (guard && written)
            m_written = written;
    };
    co_await run(writing);
}

// Opens the written document as a workspace page when the surroundings offer one, otherwise as a
// new window on the navigator. The session and target are copied, so the page builder does not
// depend on this preview still existing.
void AutoPostingStockPreview::openWritten()
{
    if (!m_written)
        return;
    const QVariantMap target = *m_written;
    const AppSession session = m_session;
    if (ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(this); scope && scope->openPage) {
        AutoPostingStockNavigation::open(session, target);
        scope->openPage(QStringLiteral("module:R"), QStringLiteral("Robno"),
                        [session, target](QWidget* parent) -> QWidget* { return new RobnoApp(session, target, false, parent); });
        return;
    }
    if (ZuvWindowNavigator* navigator = ZuvWindowNavigator::of(this))
        navigator->push(new RobnoApp(session, target, true), QStringLiteral("Robno"));
}

// Builds the whole table anew from the proposal and the choices. It is needed after a new proposal
// or newly loaded unit labels; other changes of state need only redraw(). The callbacks hold a
// guarded pointer, since the table may call them after a wait.
void AutoPostingStockPreview::rebuildGrid()
{
    const QPointer<AutoPostingStockPreview> self(this);
    QList<ZuvTableRow> rows;
    for (const QVariantMap& row : displayedRows(m_proposal, m_choices))
        rows.append(ZuvTableRow(row));
    // Finds the label by the code in upper case and falls back to the code as it stands, so units
    // stay readable before the labels load or when one is unknown.
    const auto unitLabel = [labels = m_unitLabels](const QString& key) {
        return [labels, key](const ZuvTableRow& row) {
            const QString code = text(row.value(key));
            return std::optional<QString>(labels.value(code.toUpper(), code));
        };
    };
    const auto amountDisplay = [](const QString& key) {
        return [key](const ZuvTableRow& row) { return std::optional<QString>(amount(row.value(key))); };
    };
    ZuvTableConfig config;
    ZuvTableColumn sifra = column("sifra", "ZUV šifra", 135);
    sifra.editable = true;
    sifra.lookup = [self](QWidget* anchor, ZuvTableRow& row, QString, QString typed) -> QCoro::Task<ZuvLookupAnswer> {
        if (!self)
            co_return std::nullopt;
        ZuvSifarnikPickerOptions options;
        options.initialCode = typed.trimmed();
        QCoro::Task<std::optional<QVariantMap>> picking =
            openSifarnikPicker(anchor, QStringLiteral("roba"), self->m_session, QStringLiteral("Roba"), options);
        const std::optional<QVariantMap> chosen = co_await picking;
        if (!self || !chosen)
            co_return std::nullopt;
        QString code = text(chosen->value(QStringLiteral("sifra")));
        if (code.isEmpty())
            code = text(chosen->value(QStringLiteral("SIFRA")));
        // The code goes back to the cell only after the link is saved. If remember() throws, the
        // lookup ends with that exception and no code is returned.
        co_await self->remember(row.toMap(), code);
        co_return ZuvLookupResult::plain(code);
    };
    config.columns = {column("index", "Rbr", 55),
                      column("source_name", "Opis", 210),
                      column("seller_code", "Šifra", 125),
                      column("source_unit", "JM", 65),
                      column("source_quantity", "Količina", 100),
                      sifra,
                      column("unit", "ZUV JM", 65),
                      column("quantity", "ZUV količina", 105),
                      column("base", "Osnovica", 110, true),
                      column("tax", "PDV", 100, true),
                      column("match", "Izvor veze", 150),
                      column("errors", "Kontrole", 280)};
    // These positions, and those of the footer texts below, follow the order of the column list: 3
    // and 6 are the units, 8 and 9 the base and tax. Inserting or moving a column means adjusting
    // them.
    config.columns[3].display = unitLabel(QStringLiteral("source_unit"));
    config.columns[6].display = unitLabel(QStringLiteral("unit"));
    config.columns[8].display = amountDisplay(QStringLiteral("base"));
    config.columns[9].display = amountDisplay(QStringLiteral("tax"));
    // Enter edits the item's article, F2 there opens the articles, Enter again commits it.
    config.enterEditsRow = true;
    // The state is read each time the table asks, so the rows lock and unlock with m_busy and
    // m_written without a rebuild.
    config.rowEditable = [self](const ZuvTableRow&) { return std::optional<bool>(self && !self->m_busy && !self->m_written); };
    ZuvDecimalSum base;
    ZuvDecimalSum tax;
    // The totals go over the proposal's rows, not the displayed ones, so they cover the whole
    // document even when finished lines are hidden.
    for (const QVariantMap& row : rowsOf(m_proposal)) {
        base.addFooterValue(row.value(QStringLiteral("base")));
        tax.addFooterValue(row.value(QStringLiteral("tax")));
    }
    QStringList footer(config.columns.size());
    footer[1] = QStringLiteral("Ukupno:");
    footer[8] = zuvGroupedDecimalText(base.result(), 2);
    footer[9] = zuvGroupedDecimalText(tax.result(), 2);
    ZuvTableParams params;
    params.controller = m_controller;
    params.editable = true;
    params.showFooter = true;
    params.footerTexts = footer;
    params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (!self)
            co_return;
        const QString code = text(edited.value(QStringLiteral("sifra"))).trimmed();
        if (code.isEmpty())
            throw AppError(QStringLiteral("Izaberite robu."));
        bool ok = false;
        // The factor has no column of its own and is read from the row's data. Blank text, 0 and
        // negative values are all refused here, before anything is sent.
        const double factor = text(edited.value(QStringLiteral("factor"))).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(factor) || factor <= 0)
            throw AppError(QStringLiteral("Faktor mora biti veći od nule."));
        const QVariantMap choice = self->m_choices.value(text(edited.value(QStringLiteral("index")))).toMap();
        if (choice.isEmpty() || text(choice.value(QStringLiteral("sifra"))) != code
            || text(choice.value(QStringLiteral("factor"))) != text(edited.value(QStringLiteral("factor"))).trimmed())
            co_await self->remember(edited.toMap(), code);
        if (!self)
            co_return;
        self->rememberChoice(edited.toMap(), code);
        Q_UNUSED(stored);
        self->redraw();
    };
    m_grid->build(std::move(rows), std::move(config), std::move(params));
}

// Brings the labels, buttons and messages in line with the current state, leaving the grid alone.
// It must follow each change to the busy flag, the choices, the proposal or the written document,
// since nothing here updates by itself.
void AutoPostingStockPreview::redraw()
{
    m_title->setText(QStringLiteral("Robni predlog • nalog ") + text(m_proposal.value(QStringLiteral("vnal"))) + QStringLiteral(" • magacin ")
                     + text(m_proposal.value(QStringLiteral("warehouse"))) + QStringLiteral(" • dokument ")
                     + text(m_proposal.value(QStringLiteral("document_kind"))));
    const bool written = m_written.has_value();
    m_recalculate->setEnabled(!m_busy && !written);
    m_createGoods->setVisible(!autoPostingRows(m_proposal.value(QStringLiteral("new_goods"))).isEmpty());
    m_createGoods->setEnabled(!m_busy && !m_choicesChanged);
    m_main->setEnabled(!m_busy && !m_choicesChanged && isTrue(m_proposal.value(QStringLiteral("can_post"))) && !written);
    if (m_open)
        m_open->setEnabled(!m_busy && written);
    const QString pfr = text(m_proposal.value(QStringLiteral("document")).toMap().value(QStringLiteral("pfr")));
    m_pfr->setText(pfr.isEmpty() ? QString() : QStringLiteral("PFR: ") + pfr);
    m_pfr->setVisible(!pfr.isEmpty());
    if (written) {
        const QVariantMap& w = *m_written;
        m_writtenLine->setText(QStringLiteral("Upisano ") + text(w.value(QStringLiteral("vrsta"))) + QStringLiteral(" / ")
                               + text(w.value(QStringLiteral("sifoj"))) + QStringLiteral(" / ") + text(w.value(QStringLiteral("broj")))
                               + QStringLiteral(" u nalog ") + text(w.value(QStringLiteral("vnal"))) + u'/'
                               + text(w.value(QStringLiteral("nalog"))) + u'.');
    }
    m_writtenLine->setVisible(written);
    m_progress->setRunning(m_busy);
    m_changed->setVisible(m_choicesChanged);
    QStringList messages;
    if (!m_error.isEmpty())
        messages << m_error;
    // The last action's error comes first, then the proposal's own findings, one per line. The box
    // is hidden when both are empty.
    for (const QVariant& finding : m_proposal.value(QStringLiteral("findings")).toList()) {
        if (!text(finding).isEmpty())
            messages << text(finding);
    }
    m_messages->setText(messages.join(u'\n'));
    m_messagesBox->setVisible(!messages.isEmpty());
    m_taxes->setText(taxSummary(m_proposal).join(u'\n'));
}

// Decides whether a proposal should be shown to the operator first. Only goods proposals from SEF
// or FISK qualify. Without onlyWhenUnresolved they all do; with it, a postable proposal whose
// lines have the codes 12 and 15 is skipped, while 12 and a blank is shown.
bool shouldReviewIncomingStock(const QVariantMap& proposal, bool onlyWhenUnresolved)
{
    const QString source = text(proposal.value(QStringLiteral("source")));
    if ((source != u"SEF" && source != u"FISK") || text(proposal.value(QStringLiteral("destination"))) != u"R")
        return false;
    if (!onlyWhenUnresolved)
        return true;
    const QList<QVariantMap> rows = rowsOf(proposal);
    // A missing can_post counts as not postable. Empty proposals are caught here because the
    // search below would find no blank code in them and let them pass.
    if (!isTrue(proposal.value(QStringLiteral("can_post"))) || rows.isEmpty())
        return true;
    return std::any_of(rows.begin(), rows.end(),
                       [](const QVariantMap& row) { return text(row.value(QStringLiteral("sifra"))).trimmed().isEmpty(); });
}

// Shows the preview in a modal dialog and returns the reviewed proposal with its choices, or
// nothing when the operator gives up. Nothing is posted here; that is left to the caller.
QCoro::Task<std::optional<QVariantMap>> reviewIncomingStock(QWidget* context, AppSession session, QVariantMap proposal,
                                                            QVariantMap preparation)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    options.useRootNavigator = true;
    QPointer<ZuvDialogSurface> surface;
    surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* s) {
            auto* dialog = new ZuvConfirmDialog(s);
            dialog->setObjectName(QStringLiteral("autoPostingStockReview"));
            dialog->setTitle(QStringLiteral("Provera robnog dokumenta"));
            const QPointer<ZuvConfirmDialog> owner(dialog);
            auto* preview = new AutoPostingStockPreview(
                session, proposal, preparation,
                [owner](QVariantMap reviewed, QVariantMap choices) -> QCoro::Task<std::optional<QVariantMap>> {
                    // In this mode "posting" only closes the dialog with the reviewed data as its
                    // answer. The empty return keeps the preview from marking the document as
                    // written.
                    if (owner)
                        owner->closeWith(QVariantMap{{QStringLiteral("proposal"), reviewed}, {QStringLiteral("choices"), choices}});
                    co_return std::nullopt;
                },
                true, dialog);
            preview->setFixedSize(1150, 580);
            dialog->setContent(preview);
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant(), ZuvConfirmDialog::ActionStyle::Text);
            return dialog;
        },
        options);
    const QVariant answer = co_await zuvDialogResult(surface);
    // "Odustani" closes with an invalid value, so an answer that is not a map means there was no
    // confirmation.
    if (answer.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return answer.toMap();
}

} // namespace zuv

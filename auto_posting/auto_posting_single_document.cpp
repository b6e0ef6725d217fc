#include "auto_posting/auto_posting_single_document.h"

#include "app/desktop/zuv_native_preview.h"
#include "auto_posting/auto_posting_batch.h"
#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_schemas_tab.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "erac/window/erac_detail_dialog.h"
#include "erac/window/erac_document_posting.h"
#include "fiscal/receipts/fisk_document_posting.h"
#include "fiscal/receipts/fisk_repository.h"
#include "fiscal/receipts_ui/fisk_receipt_view.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

struct AutoPostingApp::SingleDocumentView
{
    QLabel* title = nullptr;
    QProgressBar* busy = nullptr;
    QLabel* error = nullptr;
    QLabel* problem = nullptr;
    QLabel* document = nullptr;
    QLabel* partner = nullptr;
    QLabel* order = nullptr;
    QRadioButton* financial = nullptr;
    QRadioButton* goods = nullptr;
    QPushButton* post = nullptr;
    QPushButton* propose = nullptr;
    QPushButton* rules = nullptr;
    QPushButton* exit = nullptr;
    QPushButton* errorRules = nullptr; // under a schema-selection error
    QWidget* schemasView = nullptr;    // the schemas in place of the document
    QPushButton* schemasBack = nullptr;
    QWidget* panel = nullptr; // the document's panel; the proposal preview takes its place
    bool focusGiven = false;  // the keys went to the first action once the document was in
};

namespace {

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QPushButton* actionButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedWidth(230);
    return button;
}

} // namespace

bool canOpenDocumentPosting(const AppSession& session)
{
    return session.canUseFinansijskoApp() || session.canUseRobnoApp();
}

EracDocumentPosting autoPostingEracDocumentPosting()
{
    return EracDocumentPosting{canOpenDocumentPosting, showDocumentPosting};
}

AutoPostingApp::AutoPostingApp(AppSession session, AutoPostingSingleDocument single, QWidget* parent)
    : QWidget(parent)
    , m_s(std::move(session))
    , m_batch(std::make_unique<AutoPostingBatch>(static_cast<AutoPostingHost&>(*this), m_s))
{
    m_s.source = single.source;
    m_s.sources = QStringList{single.source};
    m_s.single = std::move(single);
    setObjectName(QStringLiteral("autoPostingSingleDocument"));
    setWindowTitle(QStringLiteral("eKnjiženje"));
    buildSingle();
    redraw();
    load(false);
}

void AutoPostingApp::buildSingle()
{
    m_singleView = std::make_shared<SingleDocumentView>();
    SingleDocumentView& v = *m_singleView;
    auto* layout = new QVBoxLayout(this);
    v.title = new QLabel(QStringLiteral("eKnjiženje"), this);
    v.title->setObjectName(QStringLiteral("autoPostingTitle"));
    v.title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 13pt;"));
    auto* heading = new QHBoxLayout;
    heading->addWidget(v.title, 1);
    m_helpButton = new ZuvHelpButton(QString(), QString(), zuvDesktopSession(m_s.session), this);
    heading->addWidget(m_helpButton);
    layout->addLayout(heading);
    v.busy = new QProgressBar(this);
    v.busy->setRange(0, 0);
    v.busy->setMaximumHeight(6);
    v.busy->setTextVisible(false);
    layout->addWidget(v.busy);
    v.error = new QLabel(this);
    v.error->setObjectName(QStringLiteral("autoPostingError"));
    v.error->setStyleSheet(QStringLiteral("color: #c62828;"));
    v.error->setWordWrap(true);
    v.error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(v.error);
    v.errorRules = new QPushButton(QStringLiteral("Postavke knjiženja"), this);
    v.errorRules->setObjectName(QStringLiteral("autoPostingErrorRules"));
    v.errorRules->setFlat(true);
    layout->addWidget(v.errorRules, 0, Qt::AlignLeft);
    v.problem = new QLabel(this);
    v.problem->setObjectName(QStringLiteral("autoPostingLocalProblem"));
    v.problem->setStyleSheet(QStringLiteral("color: #c62828;"));
    v.problem->setWordWrap(true);
    layout->addWidget(v.problem);
    v.panel = new QWidget(this);
    auto* outer = layout;
    layout = new QVBoxLayout(v.panel);
    layout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(v.panel, 1);
    outer->addWidget(buildPreview(), 1);
    v.schemasView = new QWidget(this);
    v.schemasView->setObjectName(QStringLiteral("autoPostingSchemasView"));
    auto* schemasLayout = new QVBoxLayout(v.schemasView);
    schemasLayout->setContentsMargins(0, 0, 0, 0);
    v.schemasBack = new QPushButton(QStringLiteral("←"), v.schemasView);
    v.schemasBack->setToolTip(QStringLiteral("Nazad na dokument"));
    v.schemasBack->setFixedWidth(40);
    schemasLayout->addWidget(v.schemasBack, 0, Qt::AlignLeft);
    m_schemas = new AutoPostingSchemasTab(m_s.session, m_s.source, tabHost(), v.schemasView);
    schemasLayout->addWidget(m_schemas, 1);
    outer->addWidget(v.schemasView, 1);
    v.document = new QLabel(this);
    v.partner = new QLabel(this);
    v.order = new QLabel(this);
    for (QLabel* line : {v.document, v.partner, v.order}) {
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(line);
    }
    auto* application = new QHBoxLayout;
    application->addWidget(new QLabel(QStringLiteral("Proknjiži u aplikaciji: "), this));
    v.financial = new QRadioButton(QStringLiteral("Finansijsko"), this);
    v.goods = new QRadioButton(QStringLiteral("Robno"), this);
    auto* group = new QButtonGroup(this);
    group->addButton(v.financial);
    group->addButton(v.goods);
    application->addWidget(v.financial);
    application->addWidget(v.goods);
    application->addStretch(1);
    layout->addLayout(application);
    auto* actions = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    v.post = actionButton(QStringLiteral("Proknjiži dokument"), this);
    v.propose = actionButton(QStringLiteral("Predloži knjiženje"), this);
    left->addWidget(v.post);
    left->addWidget(v.propose);
    auto* right = new QVBoxLayout;
    v.rules = actionButton(QStringLiteral("Postavke knjiženja"), this);
    right->addWidget(v.rules, 0, Qt::AlignRight);
    if (m_s.single->header)
        right->addWidget(m_s.single->header, 0, Qt::AlignRight);
    actions->addLayout(left);
    actions->addStretch(1);
    actions->addLayout(right);
    layout->addLayout(actions);
    layout->addStretch(1);
    layout = outer;
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    v.exit = new QPushButton(QStringLiteral("Izlaz"), this);
    bottom->addWidget(v.exit);
    layout->addLayout(bottom);

    connect(v.financial, &QRadioButton::clicked, this, [this] { chooseApplication(QStringLiteral("F")); });
    connect(v.goods, &QRadioButton::clicked, this, [this] { chooseApplication(QStringLiteral("R")); });
    connect(v.post, &QPushButton::clicked, this, [this] { postDocuments(); });
    connect(v.propose, &QPushButton::clicked, this, [this] { prepareProposal(); });
    connect(v.exit, &QPushButton::clicked, this, [this] { closeSingleDocument(false); });
    connect(v.rules, &QPushButton::clicked, this, [this] { openDocumentRules(); });
    connect(v.errorRules, &QPushButton::clicked, this, [this] { openDocumentRules(); });
    connect(v.schemasBack, &QPushButton::clicked, this, [this] { leaveSchemasView(); });
    // Enter presses the button that has the keys, as in every dialog of the program.
    for (QPushButton* b : {v.post, v.propose, v.rules, v.exit, v.errorRules, v.schemasBack})
        b->setAutoDefault(true);
    if (auto* header = qobject_cast<QPushButton*>(m_s.single->header))
        header->setAutoDefault(true);
    setMinimumWidth(560);
}

QCoro::Task<void> AutoPostingApp::loadSingle()
{
    const QPointer<QObject> guard(this);
    const AutoPostingRepository repo = api();
    const ZuvRecord rules = co_await repo.call(QStringLiteral("rules/read"));
    if (!guard)
        co_return;
    m_s.singleRules = autoPostingMap(rules);
    m_schemas->setRules(m_s.singleRules);
    m_s.loaded = {m_s.single->document};
    m_s.shown = m_s.loaded;
    m_s.selected = 0;
    ++m_loads;
    redraw();
}

QVariantMap AutoPostingApp::singleDocumentRule() const
{
    const QString key = autoPostingPartnerKey(m_s.single->document.value(QStringLiteral("pib")));
    const QString type = documentType(m_s.single->document);
    for (const QVariantMap& rule : autoPostingRows(m_s.singleRules.value(QStringLiteral("effective")))) {
        if (autoPostingPartnerKey(rule.value(QStringLiteral("partner"))) == key && rule.value(QStringLiteral("document_type")).toString() == type)
            return rule;
    }
    return {};
}

QString AutoPostingApp::singleApplication() const
{
    if (!m_chosenApplication.isEmpty())
        return m_chosenApplication;
    const QString destination = singleDocumentRule().value(QStringLiteral("destination")).toString();
    return destination.isEmpty() ? QStringLiteral("F") : destination;
}

void AutoPostingApp::chooseApplication(const QString& application)
{
    if (!m_s.single || m_s.busy || !m_s.single->localProblem.isEmpty())
        return;
    m_chosenApplication = application;
    m_s.schemaSelection.reset();
    m_s.proposal.clear();
    m_s.postedOrder.reset();
    m_s.error.clear();
    redraw();
}

void AutoPostingApp::setLocalProblem(const QString& text)
{
    if (!m_s.single)
        return;
    m_s.single->localProblem = text;
    redraw();
}

void AutoPostingApp::closeSingleDocument(bool posted)
{
    for (QObject* p = parent(); p; p = p->parent()) {
        if (auto* surface = qobject_cast<ZuvDialogSurface*>(p)) {
            surface->finish(QVariant(posted));
            return;
        }
    }
    close();
}

void AutoPostingApp::redrawSingle()
{
    SingleDocumentView& v = *m_singleView;
    const QVariantMap& document = m_s.single->document;
    const bool blocked = m_s.busy || !m_s.single->localProblem.isEmpty();
    v.busy->setVisible(m_s.busy);
    v.error->setText(m_s.error);
    v.error->setVisible(!m_s.error.isEmpty());
    v.errorRules->setVisible(m_s.schemaSelection.has_value() && m_s.single->localProblem.isEmpty());
    v.errorRules->setEnabled(!m_s.busy);
    v.problem->setText(m_s.single->localProblem);
    v.problem->setVisible(!m_s.single->localProblem.isEmpty());
    v.document->setText(QStringLiteral("Dokument: <b>") + escaped(document.value(QStringLiteral("document")).toString()) + QStringLiteral("</b>"));
    v.partner->setText(document.value(QStringLiteral("partner")).toString() + QStringLiteral("  •  PIB: ")
                       + document.value(QStringLiteral("pib")).toString());
    const QVariantMap rule = singleDocumentRule();
    QString vnal = rule.value(QStringLiteral("vnal")).toString();
    if (singleApplication() == u"F" && !rule.value(QStringLiteral("financial_vnal")).toString().isEmpty())
        vnal = rule.value(QStringLiteral("financial_vnal")).toString();
    else if (singleApplication() == u"R" && !rule.value(QStringLiteral("stock_vnal")).toString().isEmpty())
        vnal = rule.value(QStringLiteral("stock_vnal")).toString();
    if (!m_s.proposal.isEmpty())
        vnal = m_s.proposal.value(QStringLiteral("vnal")).toString();
    if (m_s.postedOrder)
        v.order->setText(QStringLiteral("Nalog: <b>") + escaped(m_s.postedOrder->value(QStringLiteral("vnal")).toString()) + u'/'
                         + escaped(m_s.postedOrder->value(QStringLiteral("nalog")).toString().trimmed()) + QStringLiteral("</b>"));
    else
        v.order->setText(QStringLiteral("Vrsta naloga: <b>") + escaped(vnal) + QStringLiteral("</b>"));
    v.financial->setChecked(singleApplication() == u"F");
    v.goods->setChecked(singleApplication() == u"R");
    v.financial->setEnabled(!blocked);
    v.goods->setEnabled(!blocked);
    v.post->setEnabled(!blocked);
    v.propose->setEnabled(!blocked);
    v.exit->setEnabled(!m_s.busy);
    v.panel->setVisible(!m_s.previewing && !m_s.showingSchemas);
    v.schemasView->setVisible(!m_s.previewing && m_s.showingSchemas);
    v.schemasBack->setEnabled(!m_s.busy);
    // The preview needs the room of its table, 1100 × 650; the panel 560 × 370, more with an error
    // under it; never more than 92 % of the screen's width and 88 % of its height.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const bool wide = m_s.previewing || m_s.showingSchemas;
    const int width = wide ? 1100 : 560;
    const int height = wide ? 650 : m_s.error.isEmpty() ? 370 : 430;
    setMinimumSize(std::min(width, int(room.width() * 0.92)), std::min(height, int(room.height() * 0.88)));
    redrawPreview();
    v.rules->setEnabled(!blocked);
    m_schemas->redraw();
    // Once the document's rules are in, the keys go to "Proknjiži dokument", so that Enter posts;
    // while a local problem holds the posting back, to the document's preview that mends it.
    if (!m_s.busy && (m_loads > 0 || !m_s.error.isEmpty()) && !v.focusGiven) {
        v.focusGiven = true;
        QTimer::singleShot(0, this, [this] {
            SingleDocumentView& view = *m_singleView;
            QWidget* header = m_s.single->header;
            QWidget* target = view.post->isEnabled() ? view.post : header && header->isEnabled() ? header : view.exit;
            if (target->isVisible())
                target->setFocus(Qt::OtherFocusReason);
        });
    }
}

QCoro::Task<std::optional<QString>> documentPostingProblem(AppSession session, QString source, QVariantMap document,
                                                           std::optional<EracRow> invoice, std::optional<EracRepository> repository)
{
    if (source == u"FISK") {
        const QString id = document.value(QStringLiteral("id")).toString();
        QString failure;
        try {
            const FiskRepository receipts(session);
            co_await receipts.getFile(id);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (failure.isEmpty())
            co_return std::nullopt;
        // The server's messages end with a full stop of their own: one, not two, before the advice.
        while (failure.endsWith(u'.'))
            failure.chop(1);
        co_return QStringLiteral("Fiskalni račun postoji, ali njegov sadržaj nije preuzet: ") + failure
            + QStringLiteral(". Ponovite preko Pregleda fiskalnog računa.");
    }
    if (source != u"SEF" && source != u"OUT")
        co_return std::nullopt;
    if (invoice && repository) {
        bool present = false;
        try {
            const QByteArray xml = co_await repository->xmlBytes(*invoice);
            present = !xml.isEmpty();
        } catch (const std::exception&) {
            present = false;
        }
        if (present)
            co_return std::nullopt;
    }
    const QString id = invoice && !invoice->invoiceId.isEmpty() ? invoice->invoiceId : document.value(QStringLiteral("id")).toString();
    co_return QStringLiteral("Nedostaje XML2 za ID: ") + id;
}

namespace {

// The preview needs the room of its table: the dialog takes the screen's, not only the room of
// the window it is opened from, which may be small.
const ZuvDialogOptions kSingleDocumentOptions{.constrainToParent = false};

ZuvDialogSurface* singleDocumentSurface(QWidget* context, const AppSession& session, AutoPostingSingleDocument single,
                                        QPointer<AutoPostingApp>& window)
{
    return showZuvDialog(context, [&](ZuvDialogSurface* surface) {
        auto* holder = new QWidget(surface);
        holder->setObjectName(QStringLiteral("autoPostingSingleHolder"));
        holder->setAutoFillBackground(true);
        holder->setBackgroundRole(QPalette::Window);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(8, 8, 8, 8);
        auto* app = new AutoPostingApp(session, std::move(single), holder);
        layout->addWidget(app);
        window = app;
        return holder;
    }, kSingleDocumentOptions);
}

} // namespace

QCoro::Task<bool> showDocumentPosting(QWidget* context, QVariantMap document, std::function<QCoro::Task<void>(QWidget*)> preview,
                                      AppSession session, QString source, std::optional<EracRow> invoice,
                                      std::optional<EracRepository> repository)
{
    const QPointer<QWidget> guard(context);
    const std::optional<QString> problem = co_await documentPostingProblem(session, source, document, invoice, repository);
    if (!guard)
        co_return false;
    AutoPostingSingleDocument single;
    single.source = source;
    single.document = document;
    single.localProblem = problem.value_or(QString());
    auto* button = new QPushButton(source == u"FISK" ? QStringLiteral("Pregled fiskalnog računa") : QStringLiteral("Pregled eRačuna"));
    button->setFixedWidth(230);
    single.header = button;
    QPointer<AutoPostingApp> window;
    const QPointer<ZuvDialogSurface> surface(singleDocumentSurface(context, session, std::move(single), window));
    QObject::connect(button, &QPushButton::clicked, button, [button, preview, session, source, document, invoice, repository, window] {
        [](QPointer<QPushButton> self, std::function<QCoro::Task<void>(QWidget*)> show, AppSession s, QString src, QVariantMap doc,
           std::optional<EracRow> inv, std::optional<EracRepository> repo, QPointer<AutoPostingApp> app) -> QCoro::Task<void> {
            if (show && self)
                co_await show(self);
            const std::optional<QString> again = co_await documentPostingProblem(s, src, doc, inv, repo);
            if (app)
                app->setLocalProblem(again.value_or(QString()));
        }(button, preview, session, source, document, invoice, repository, window);
    });
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() && result.toBool();
}

QCoro::Task<void> AutoPostingApp::openDocument(int index, bool duringReview)
{
    if ((m_s.busy && !duringReview) || index < 0 || index >= m_s.shown.size())
        co_return;
    const QVariantMap row = m_s.shown.at(index);
    const QString source = rowSource(row);
    if (source == u"BANK") {
        if (!duringReview)
            co_await openBankStatement(index);
        co_return;
    }
    if (source == u"RIZUZ") {
        if (duringReview)
            co_return;
        // An export still waiting in the container goes to the import; an imported document
        // opens its detail.
        const QString id = row.value(QStringLiteral("id")).toString();
        // A window put together without the detail opens the document in the import; one given no
        // services says so.
        const AutoPostingServices* given = autoPostingServices(this);
        const AutoPostingServices::FiscalSalesDetail detail = given ? given->fiscalSalesDetail : AutoPostingServices::FiscalSalesDetail();
        const Action opening = fiscalSalesPending(row) || !detail
            ? Action([this, row]() { return m_batch->importStagedFiscalSales(row); })
            : Action([this, id, detail]() -> QCoro::Task<void> { co_await detail(this, m_s.session, id); });
        m_s.selected = index;
        co_await run(opening);
        co_return;
    }
    if (source != u"SEF" && source != u"OUT" && source != u"FISK")
        co_return;
    m_s.selected = index;
    redraw();
    const QPointer<AutoPostingApp> guard(this);
    const QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
    bool posted = false;
    try {
        if (source == u"FISK") {
            QJsonObject receipt = QJsonObject::fromVariantMap(raw);
            receipt.insert(QStringLiteral("pfr"), row.value(QStringLiteral("id")).toString());
            const AppSession session = m_s.session;
            const std::function<QCoro::Task<void>(QWidget*)> preview = [session, receipt](QWidget* context) -> QCoro::Task<void> {
                co_await showStoredFiskReceipt(context, session, receipt);
            };
            posted = co_await showDocumentPosting(this, row, preview, m_s.session, source);
        } else {
            QVariantMap record = raw;
            record.insert(QStringLiteral("DIRECTION"), source == u"OUT" ? QStringLiteral("OUT") : QStringLiteral("IN"));
            record.insert(QStringLiteral("INVOICE_ID"), row.value(QStringLiteral("id")));
            record.insert(QStringLiteral("ESERV"), row.value(QStringLiteral("eserv")));
            const EracRow invoice = EracRow::fromJson(record);
            const EracRepository repository(m_s.session);
            const std::function<QCoro::Task<void>(QWidget*)> preview = [repository, invoice](QWidget* context) -> QCoro::Task<void> {
                co_await showEracDetailDialog(context, repository, invoice);
            };
            posted = co_await showDocumentPosting(this, row, preview, m_s.session, source, invoice, repository);
        }
    } catch (const AppError& e) {
        if (guard) {
            m_s.error = e.message();
            redraw();
        }
        co_return;
    }
    if (!guard)
        co_return;
    // A schema may have been edited in the window; a written document leaves the list and the
    // next one moves into the selection.
    const QString key = rowKey(row);
    const Action refreshing = [this, key, index, posted]() -> QCoro::Task<void> {
        const QPointer<QObject> guard(this);
        co_await loadTabs();
        if (!guard)
            co_return;
        if (posted) {
            m_s.loaded.removeIf([&](const QVariantMap& r) { return rowKey(r) == key; });
            m_s.marks.remove(key);
        }
        filterDocuments();
        m_s.selected = -1;
        for (int i = 0; i < m_s.shown.size(); ++i) {
            if (rowKey(m_s.shown.at(i)) == key)
                m_s.selected = i;
        }
        if (m_s.selected < 0 && !m_s.shown.isEmpty())
            m_s.selected = std::min(index, int(m_s.shown.size()) - 1);
        redraw();
    };
    // During a review the batch run keeps the window busy and waits for this refresh itself.
    if (duringReview)
        co_await refreshing();
    else
        co_await run(refreshing);
}

namespace {

// A receipt handed over by the received-receipts page, as the window's own list shows it: the
// same row the service lists, so the seller's name and the numbers are where its preparation
// reads them; what the page adds (the kind of document), and what the row leaves empty, stays.
QVariantMap receiptDocument(const QVariantMap& document)
{
    const QVariantMap receipt = document.value(QStringLiteral("raw")).toMap();
    const QVariantMap item{{QStringLiteral("id"), document.value(QStringLiteral("id"))},
                           {QStringLiteral("number"), receipt.value(QStringLiteral("brojac"))},
                           {QStringLiteral("date"), receipt.value(QStringLiteral("datum"))},
                           {QStringLiteral("pib"), receipt.value(QStringLiteral("fpib"))},
                           {QStringLiteral("partner_name"), receipt.value(QStringLiteral("fnaziv"))},
                           {QStringLiteral("gross"), receipt.value(QStringLiteral("iznos"))},
                           {QStringLiteral("receipt"), receipt}};
    QVariantMap row = AutoPostingApp::documentRow(item, QStringLiteral("FISK"));
    for (auto it = document.cbegin(); it != document.cend(); ++it)
        if (!row.contains(it.key()) || (row.value(it.key()).toString().isEmpty() && !it.value().toString().isEmpty()))
            row.insert(it.key(), it.value());
    return row;
}

} // namespace

FiskDocumentPosting autoPostingFiskDocumentPosting()
{
    FiskDocumentPosting posting;
    posting.window = [](QWidget* context, QVariantMap document, FiskDocumentPosting::Preview preview, AppSession session) {
        return showDocumentPosting(context, receiptDocument(document), std::move(preview), std::move(session), QStringLiteral("FISK"));
    };
    posting.allowed = canOpenDocumentPosting;
    return posting;
}

} // namespace zuv

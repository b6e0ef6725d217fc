/*
 * Runs one periodic operation on an accounting order as a strict sequence: parameters, server
 * preview, confirmation, write. Each button starts its coroutine through guarded(), which holds
 * m_busy for the whole run and turns an exception into the message line. The preview's reply and
 * its items are kept as a pair, and a change to a parameter drops both, so the write goes out only
 * with a reply that matches the fields. Closing happens once, through a callback that hands the
 * result to the surrounding dialog. The picker further down uses the same dialog helper but
 * answers with a row. Since the widgets can go away during a wait, the coroutines check a QPointer
 * before touching members again.
 */
#include "finance/fin_periodic_page.h"

#include "ui/table/zuv_table_decimal.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "finance/fin_resizable_dialog.h"
#include "finance/orders/fin_nalozi_api.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// AppError carries a text meant for the user; other exceptions have only what(), which is read as
// UTF-8.
QString failureText(const std::exception& e)
{
    const auto* app = dynamic_cast<const AppError*>(&e);
    return app ? app->message() : QString::fromStdString(e.what());
}

// These keys name both the entries of m_fields and the request parameters, and they exist only on
// the closing page. The constructor's account list must use the same three.
const QStringList kAccountKeys{"account_from", "account_to", "transfer_account"};

} // namespace

// The session argument has been moved from by the time m_api is built, so m_api takes m_session.
// That relies on m_session being declared before m_api in the class.
FinPeriodicPage::FinPeriodicPage(AppSession session, bool closing, QJsonObject header, QString vnal, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_closing(closing)
    , m_header(std::move(header))
    , m_vnal(std::move(vnal))
    , m_api(m_session)
{
    setObjectName(QStringLiteral("FinPeriodicPage"));
    // The order's date as the server stores it (yyyy-MM-dd) or as the window shows it.
    const QString datum = finText(m_header, QStringLiteral("DATUM")).trimmed();
    // Ten characters cut off a time part: "2024-03-05T00:00:00" is read as 2024-03-05.
    // "05.03.2024" fails the ISO reading and falls to the second format. If neither fits, m_day
    // stays invalid and parameters() sends an empty date.
    m_day = QDate::fromString(datum.left(10), Qt::ISODate);
    if (!m_day.isValid())
        m_day = QDate::fromString(datum.left(10), QStringLiteral("dd.MM.yyyy"));
    auto* layout = new QVBoxLayout(this);
    auto* titleBar = new QHBoxLayout();
    auto* title = new QLabel(this->title(), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    titleBar->addWidget(title);
    // The order in the small title style at the right, cut with an ellipsis where the title leaves
    // too little room.
    auto* order = new ZuvElidedLabel(QStringLiteral("— Nalog: ") + m_vnal + u'/' + finText(m_header, QStringLiteral("NALOG")) + QStringLiteral("   ")
                                         + zuvD2c(m_day),
                                     this);
    order->setObjectName(QStringLiteral("finPeriodicOrder"));
    order->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = order->font();
    small.setBold(true);
    order->setFont(small);
    titleBar->addWidget(order, 1);
    auto* closeIcon = new QToolButton(this);
    closeIcon->setObjectName(QStringLiteral("finPeriodicClose"));
    closeIcon->setIcon(zuvIcon(ZuvIcon::Close));
    closeIcon->setAutoRaise(true);
    closeIcon->setToolTip(QStringLiteral("Izlaz"));
    // Without focus of its own, a click on the icon does not pull the focus out of the field being
    // edited.
    closeIcon->setFocusPolicy(Qt::NoFocus);
    // While an operation runs the click is ignored, so the page cannot be closed between sending a
    // write and learning its outcome. Escape follows the same rule.
    connect(closeIcon, &QToolButton::clicked, this, [this] {
        if (!m_busy)
            close(m_applied);
    });
    titleBar->addWidget(closeIcon);
    zuvLeaveRoomForHelp(titleBar, layout->contentsMargins().right());
    layout->addLayout(titleBar);

    // One wrapping line of parameters, 10 apart.
    ZuvFlowLayout* bar = ZuvFlowLayout::inNewBox(this, 10);
    // The flow layout sits on a box of its own. The box is what goes into the page's layout, once
    // the bar has been filled.
    bar->parentWidget()->setObjectName(QStringLiteral("finPeriodicParameters"));
    const SifarnikRepository repository(m_session);
    if (m_closing) {
        const std::pair<const char*, const char*> accounts[] = {{"account_from", "Konto od"}, {"account_to", "Konto do"}, {"transfer_account", "Konto prenosa"}};
        for (const auto& [key, label] : accounts) {
            const QString k = QLatin1StringView(key);
            // The callback needs the field, but the field is only returned by the call that takes
            // the callback. The shared holder bridges this: it is empty at first and filled right
            // after the field exists.
            auto holder = std::make_shared<QPointer<ZuvCodeListField>>();
            ZuvCodeListFieldOptions options;
            options.repository = repository;
            options.table = QStringLiteral("s_kp");
            QPointer<FinPeriodicPage> self(this);
            auto* f = ZuvSifarnik::field(
                QString::fromUtf8(label),
                [self, holder]() {
                    if (!self || !*holder)
                        return;
                    // The lambda captures nothing and takes its pointers as parameters, because
                    // parameters are copied into the coroutine frame while captures would end with
                    // the temporary lambda. The task is not awaited; it runs on by itself and does
                    // not set m_busy.
                    [](QPointer<FinPeriodicPage> self, QPointer<ZuvCodeListField> f) -> QCoro::Task<void> {
                        ZuvSifarnikOpenOptions o;
                        o.initialCode = f->text();
                        auto opening = ZuvSifarnik::open(self, SifarnikRepository(self->m_session), QStringLiteral("s_kp"), o);
                        const std::optional<QVariantMap> chosen = co_await opening;
                        // The picker may outlive the page or the field, and it gives nothing when
                        // no row was chosen; in these cases the text stays as it was.
                        if (self && f && chosen)
                            f->setText(ZuvSifarnik::rowCode(*chosen));
                    }(self, *holder);
                },
                options, this);
            *holder = f;
            f->setFixedWidth(170);
            m_accountFields.append(f);
            // Registering the inner edit under the parameter's key lets the account fields share
            // the change handling and parameters() with the plain edits below.
            m_fields.insert(k, f->edit());
            bar->addWidget(f);
        }
        // "Predlog:" wraps together with its two buttons.
        auto* proposal = new QWidget(this);
        auto* proposalRow = new QHBoxLayout(proposal);
        proposalRow->setContentsMargins(0, 0, 0, 0);
        proposalRow->setSpacing(10);
        proposalRow->addWidget(new QLabel(QStringLiteral("Predlog:"), proposal));
        bar->addWidget(proposal);
        for (const char* digit : {"5", "6"}) {
            auto* b = new QPushButton(QLatin1StringView(digit), proposal);
            b->setObjectName(QStringLiteral("finProposal") + QLatin1StringView(digit));
            b->setFixedWidth(40);
            // A copy of the digit, since the click handler runs long after the loop variable is
            // gone.
            const QString d = QLatin1StringView(digit);
            // The inner lambda only creates the task when guarded() calls it, so a click during
            // another operation starts nothing.
            connect(b, &QPushButton::clicked, this, [this, d] { guarded([this, d]() { return propose(d); }); });
            m_proposalButtons.append(b);
            proposalRow->addWidget(b);
        }
    }
    // Both modes have these two fields; update() relies on that and uses them without a null
    // check.
    for (const auto& [key, label] : {std::pair{"description", "Opis"}, std::pair{"reference", "Broj dokumenta"}}) {
        auto* box = new QWidget(this);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new QLabel(QString::fromUtf8(label), box));
        auto* edit = new QLineEdit(box);
        edit->setFixedWidth(200);
        column->addWidget(edit);
        bar->addWidget(box);
        m_fields.insert(QLatin1StringView(key), edit);
    }
    // From here on a change of text reaches update(), which uses widgets created further down. No
    // field may therefore be given a text before the constructor has finished.
    for (QLineEdit* edit : m_fields)
        connect(edit, &QLineEdit::textChanged, this, [this] { invalidate(); });
    m_orderDate = new QCheckBox(QStringLiteral("Prema datumu naloga"), this);
    // Checked before the signal is connected; otherwise toggled would run invalidate() on a
    // half-built page.
    m_orderDate->setChecked(true);
    m_orderDate->setFixedWidth(240);
    connect(m_orderDate, &QCheckBox::toggled, this, [this] { invalidate(); });
    bar->addWidget(m_orderDate);
    m_previewButton = new QPushButton(QStringLiteral("Pripremi pregled"), this);
    connect(m_previewButton, &QPushButton::clicked, this, [this] { guarded([this]() { return preview(); }); });
    bar->addWidget(m_previewButton);
    m_applyButton = new QPushButton(QStringLiteral("Upiši u nalog"), this);
    connect(m_applyButton, &QPushButton::clicked, this, [this] { guarded([this]() { return apply(); }); });
    bar->addWidget(m_applyButton);
    layout->addWidget(bar->parentWidget());
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("finPeriodicBusy"));
    layout->addWidget(m_progress);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_message);
    scroll->setWidgetResizable(true);
    // Many warnings scroll within 100 pixels instead of squeezing the grid below.
    scroll->setMaximumHeight(100);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("finPeriodicTable"));
    layout->addWidget(m_table, 1);
    // Sets the starting state: the fields open, the write button off since there is no preview,
    // the message area hidden and the grid empty.
    update();
}

QString FinPeriodicPage::title() const
{
    return m_closing ? QStringLiteral("Zatvaranje klasa") : QStringLiteral("Bilansiranje");
}

QString FinPeriodicPage::message() const
{
    return m_message->text();
}

QLineEdit* FinPeriodicPage::field(const QString& key) const
{
    // Gives null for an unknown key, and for the three account keys on the balancing page, where
    // those fields are not created.
    return m_fields.value(key);
}

QJsonObject FinPeriodicPage::parameters() const
{
    // A field that does not exist in this mode reads as empty text.
    const auto text = [this](const char* key) {
        QLineEdit* e = m_fields.value(QLatin1StringView(key));
        return e ? e->text() : QString();
    };
    // Both modes send the same set of keys; balancing leaves the three account values empty. The
    // values come from the fields as they are now, so preview() calls this only after it has put
    // the resolved codes into them.
    return {{"mode", m_closing ? "closing" : "balancing"},
            {"account_from", m_closing ? text("account_from") : QString()},
            {"account_to", m_closing ? text("account_to") : QString()},
            {"transfer_account", m_closing ? text("transfer_account") : QString()},
            {"reference", text("reference")},
            {"description", text("description")},
            {"vnal", m_vnal},
            {"nalog", finText(m_header, QStringLiteral("NALOG"))},
            {"date", m_day.toString(Qt::ISODate)},
            {"order_date", m_orderDate->isChecked()}};
}

void FinPeriodicPage::invalidate()
{
    // The fingerprint in the reply belongs to the parameters it was computed from, so after a
    // change it must not be used for a write. The rows go with it, which also turns the write
    // button off. The message text is left until the next operation clears it.
    m_previewReply.reset();
    m_rows.clear();
    update();
}

// Hides QWidget::update(): a call inside this class refreshes the controls and rebuilds the grid
// rather than asking for a repaint. It must follow each change to m_busy, m_previewReply, m_rows
// or the message.
void FinPeriodicPage::update()
{
    // The inputs are locked during an operation so that the user cannot alter them between a
    // request and its reply. The operations themselves can still set texts, as a disabled edit
    // accepts setText().
    const bool editing = !m_busy && !m_applied;
    for (ZuvCodeListField* f : m_accountFields)
        f->setFieldEnabled(editing);
    for (QPushButton* b : m_proposalButtons)
        b->setEnabled(editing);
    for (const char* key : {"description", "reference"})
        m_fields.value(QLatin1StringView(key))->setEnabled(editing);
    m_orderDate->setEnabled(editing);
    m_previewButton->setEnabled(editing);
    // A preview without items leaves nothing to write, so a reply alone does not enable the
    // button.
    m_applyButton->setEnabled(!m_busy && m_previewReply && !m_rows.empty());
    m_progress->setRunning(m_busy);
    // The scroll area moved the label into its viewport, so the label's grandparent is the scroll
    // area. Hiding that, and not just the label, gives the space back to the grid.
    m_message->parentWidget()->parentWidget()->setVisible(!m_message->text().isEmpty());

    ZuvTableConfig config;
    const std::pair<const char*, const char*> columns[] = {{"KONTO", "Konto"}, {"SIFOJ", "OJ"}, {"SUBANAL", "Subanalitika"}, {"DUG", "Duguje"},
                                                           {"POT", "Potražuje"}, {"BRDOK", "Broj dokumenta"}, {"VK", "Opis"}};
    // Matched to the columns by position: the first width is for KONTO, the last for VK. A new
    // column needs its width at the same place.
    const double widths[] = {110, 80, 150, 150, 150, 180, 240};
    int i = 0;
    for (const auto& [key, title] : columns) {
        ZuvTableColumn c;
        c.key = QLatin1StringView(key);
        c.title = QString::fromUtf8(title);
        c.width = widths[i++];
        if (c.key == u"DUG" || c.key == u"POT") {
            // The display function outlives this loop pass, so it captures its own copy of the
            // key.
            const QString k = c.key;
            c.align = Qt::AlignRight | Qt::AlignVCenter;
            c.display = [k](const ZuvTableRow& row) -> std::optional<QString> { return zuvMoneyText(row.value(k)); };
        }
        config.columns.append(c);
    }
    // Editing and deleting are refused for each row as well as for the grid as a whole; the items
    // change only through a new preview.
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    ZuvTableParams params;
    params.editable = false;
    QList<ZuvTableRow> rows;
    for (const finance::FinPeriodicItem& item : m_rows)
        rows.append(ZuvTableRow(item.toRow().toVariantMap()));
    m_table->build(rows, config, params);
}

// Runs one operation at a time for the page. The function object is taken by value so that it
// lives in the coroutine frame for the whole wait.
QCoro::Task<void> FinPeriodicPage::guarded(std::function<QCoro::Task<void>()> operation)
{
    if (m_busy)
        co_return;
    QPointer<FinPeriodicPage> self(this);
    m_busy = true;
    // The old message goes before the start, so that whatever is shown afterwards comes from this
    // run.
    m_message->clear();
    update();
    QString failure;
    try {
        auto running = operation();
        co_await running;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    // After a successful write the page is closed or already gone. Then m_busy stays set on
    // purpose of this return, and the controls do not open again on a page that has answered.
    if (!self || m_closed)
        co_return;
    // An empty failure keeps the message that the operation set itself, such as the item count of
    // a preview.
    if (!failure.isEmpty())
        m_message->setText(failure);
    m_busy = false;
    update();
}

// Resolves the accounts, asks the server and turns its groups into items. The reply and the items
// are stored only at the end, together, so a failed request leaves no half-replaced preview.
QCoro::Task<void> FinPeriodicPage::preview()
{
    QPointer<FinPeriodicPage> self(this);
    if (m_closing) {
        // The typed text must lead to an existing account. This has to come before the request:
        // writing a resolved code back fires textChanged and so invalidate(), which would wipe a
        // preview stored earlier in the run.
        for (const QString& key : kAccountKeys) {
            QLineEdit* edit = m_fields.value(key);
            auto resolving = ZuvSifarnik::resolve(SifarnikRepository(m_session), QStringLiteral("s_kp"), edit->text());
            const std::optional<QString> code = co_await resolving;
            if (!self)
                co_return;
            // Stops at the first account without a code; guarded() shows the text, and no request
            // is sent.
            if (!code || code->isEmpty())
                throw AppError(QStringLiteral("Izaberite postojeći konto."));
            if (*code != edit->text())
                edit->setText(*code);
        }
    }
    auto request = m_api.request(QStringLiteral("preview"), {{"parameters", parameters()}});
    const QJsonObject reply = co_await request;
    // The reply's parameters are needed twice, for making the items here and for the write later,
    // so a reply without them is refused at once.
    if (!reply.value(u"parameters").isObject())
        throw AppError(QStringLiteral("Server nije vratio parametre obrade."));
    QJsonArray groups;
    for (const QJsonObject& g : finRows(reply.value(u"groups")))
        groups.append(g);
    // The items are made from the parameters the server returned, not from the fields, so the grid
    // shows what apply() will send.
    std::vector<finance::FinPeriodicItem> items = finance::finPeriodicRows(groups, reply.value(u"parameters").toObject());
    if (!self || m_closed)
        co_return;
    m_previewReply = reply;
    m_rows = std::move(items);
    // With 12 items the text reads "Pripremljeno stavki: 12. Proverite pregled pre upisa.";
    // without items the reply is still kept, but the write button stays off.
    QString text = m_rows.empty() ? QStringLiteral("Nema salda za obradu.")
                                  : QStringLiteral("Pripremljeno stavki: ") + QString::number(m_rows.size()) + QStringLiteral(". Proverite pregled pre upisa.");
    QStringList warnings;
    for (const QJsonValue& w : reply.value(u"warnings").toArray())
        warnings << w.toString();
    // Each warning goes on a line of its own below the count.
    if (!warnings.isEmpty())
        text += u'\n' + warnings.join(u'\n');
    m_message->setText(text);
}

// Asks for confirmation and then writes. It sends the stored reply's parameters and fingerprint
// and no value read from the fields, so the write matches the rows that were shown.
QCoro::Task<void> FinPeriodicPage::apply()
{
    if (!m_previewReply)
        co_return;
    QPointer<FinPeriodicPage> self(this);
    const QString question = QStringLiteral("Upisati ") + QString::number(m_rows.size()) + QStringLiteral(" stavki u nalog ") + m_vnal + u'/'
                             + finText(m_header, QStringLiteral("NALOG")) + u'?';
    const QString title = this->title();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [title, question](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(title);
        dialog->setText(question);
        // The two actions answer false and true. A dialog that goes away without an answer gives
        // an invalid QVariant, which is treated below like a refusal.
        dialog->addCloseAction(QStringLiteral("Odustani"), false);
        dialog->addCloseAction(QStringLiteral("Upiši u nalog"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    const QVariant answer = co_await zuvDialogResult(surface);
    // The wait may have outlasted the page or the preview, so both are checked again before the
    // reply is dereferenced.
    if (!self || !answer.isValid() || !answer.toBool() || !m_previewReply)
        co_return;
    auto request = m_api.request(QStringLiteral("apply"), {{"parameters", m_previewReply->value(u"parameters")},
                                                           {"fingerprint", m_previewReply->value(u"fingerprint")},
                                                           {"confirmed", true}});
    co_await request;
    // Comes before the page check: the order has been changed on the server even if the page is
    // gone by now, and the order headers held locally must be dropped either way.
    SifarnikRepository::invalidateOrderHeaders();
    if (!self)
        co_return;
    m_applied = true;
    close(true);
}

// Fills the fields with suggested accounts and a description for class "5" or "6". It needs the
// closing page, since the three account fields it sets are created only there.
QCoro::Task<void> FinPeriodicPage::propose(QString classDigit)
{
    const SifarnikRepository repository(m_session);
    QJsonArray accounts;
    // Account rows already in memory are used without a wait; otherwise they are loaded. Only the
    // loading branch can outlive the page, so only it checks for that.
    if (repository.hasRamAlias(QStringLiteral("s_kp"))) {
        const std::shared_ptr<const SifarnikRamTable> rows = repository.ramAlias(QStringLiteral("s_kp"));
        // The null test stands in the loop condition, so a missing table gives an empty account
        // list.
        for (qsizetype i = 0; rows && i < rows->size(); ++i)
            accounts.append(QJsonObject::fromVariantMap(rows->rowMap(i)));
    } else {
        QPointer<FinPeriodicPage> self(this);
        QFuture<QList<QVariantMap>> loading = repository.loadRows(QStringLiteral("s_kp"));
        const QList<QVariantMap> rows = co_await zuvAwaited(std::move(loading));
        if (!self)
            co_return;
        for (const QVariantMap& row : rows)
            accounts.append(QJsonObject::fromVariantMap(row));
    }
    const finance::FinClassProposal proposal = finance::finClassProposal(accounts, classDigit);
    // Each text that really changes runs invalidate(), so a preview made for the former accounts
    // is dropped.
    m_fields.value(QStringLiteral("account_from"))->setText(proposal.accountFrom);
    m_fields.value(QStringLiteral("account_to"))->setText(proposal.accountTo);
    m_fields.value(QStringLiteral("transfer_account"))->setText(proposal.transferAccount);
    m_fields.value(QStringLiteral("description"))->setText(proposal.description);
    co_return;
}

// Hides QWidget::close() and does not touch the window itself; taking the page away is left to the
// callback. The flag is set before the callback runs, so a second call, even from inside it, does
// nothing.
void FinPeriodicPage::close(bool applied)
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_onClose)
        m_onClose(applied);
}

void FinPeriodicPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Accepted even while busy, so that Escape does not travel on to a parent widget during a
        // running operation.
        event->accept();
        if (!m_busy)
            close(m_applied);
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The content of the picker: its title, the grid and the bottom bar.
class PeriodicPicker : public QWidget
{
public:
    // The rows are kept in the order in which they are given to the grid, because the grid's index
    // is used to look the chosen one up.
    PeriodicPicker(const QString& title, QList<QJsonObject> rows, const QString& keyField, std::function<void(std::optional<QJsonObject>)> done,
                   QWidget* parent)
        : QWidget(parent)
        , m_rows(std::move(rows))
        , m_done(std::move(done))
    {
        setObjectName(QStringLiteral("finPeriodicPicker"));
        auto* layout = new QVBoxLayout(this);
        auto* heading = new QLabel(title, this);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        layout->addWidget(heading);
        m_table = new ZuvTable(this);
        layout->addWidget(m_table, 1);
        ZuvTableConfig config;
        // The key column's heading follows the field: "Vrsta" for VNAL, "Broj" for any other key.
        const std::tuple<QString, QString, double> columns[] = {
            {keyField, keyField == u"VNAL" ? QStringLiteral("Vrsta") : QStringLiteral("Broj"), 100},
            {QStringLiteral("DATUM"), QStringLiteral("Datum"), 125},
            {QStringLiteral("NAZIV"), QStringLiteral("Opis"), 330}};
        for (const auto& [key, name, width] : columns) {
            ZuvTableColumn c;
            c.key = key;
            c.title = name;
            c.width = width;
            c.date = key == u"DATUM";
            config.columns.append(c);
        }
        config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
        config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
        ZuvTableParams params;
        params.editable = false;
        params.onSelectionChanged = [this](int index) { m_current = index; };
        // Activation sets the current row itself and does not count on a selection change having
        // come first.
        params.onActivate = [this](int index) {
            m_current = index;
            choose();
        };
        // Escape is taken here while the grid handles the keys; other keys get no verdict and are
        // left to the grid.
        params.onKey = [this](QKeyEvent* e) -> std::optional<bool> {
            if (e->type() == QEvent::KeyPress && e->key() == Qt::Key_Escape) {
                finish(std::nullopt);
                return true;
            }
            return std::nullopt;
        };
        QList<ZuvTableRow> shown;
        for (const QJsonObject& r : m_rows)
            shown.append(ZuvTableRow(r.toVariantMap()));
        m_table->build(shown, config, params);
        auto* bottom = new QHBoxLayout();
        auto* exit = new QPushButton(QStringLiteral("Izlaz"), this);
        connect(exit, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
        bottom->addWidget(exit);
        bottom->addStretch();
        auto* pick = new QPushButton(QStringLiteral("Izaberi"), this);
        pick->setEnabled(!m_rows.isEmpty());
        connect(pick, &QPushButton::clicked, this, [this] { choose(); });
        bottom->addWidget(pick);
        bottom->addStretch();
        layout->addLayout(bottom);
        // The list takes the keys when the dialog shows.
        zuvSetInitialFocus(m_table);
    }

protected:
    // Covers keys that reach the picker itself, for instance when the focus is outside the grid.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            finish(std::nullopt);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            choose();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    void choose()
    {
        // The check also covers an empty list, where m_current is 0 and the size is 0: Enter then
        // does nothing and the picker stays open.
        if (m_current >= 0 && m_current < m_rows.size())
            finish(m_rows[m_current]);
    }
    void finish(std::optional<QJsonObject> row)
    {
        // The callback is taken out before it is called. A second answer finds nothing to call,
        // and the running function stays alive even if the call leads to the picker's deletion.
        if (m_done)
            std::exchange(m_done, nullptr)(std::move(row));
    }

    QList<QJsonObject> m_rows;
    std::function<void(std::optional<QJsonObject>)> m_done;
    ZuvTable* m_table = nullptr;
    // Starts at the first row, so Enter answers it even before a selection change is reported.
    int m_current = 0;
};

} // namespace

QCoro::Task<std::optional<QJsonObject>> pickPeriodicDocument(QWidget* context, AppSession session, QString title, QList<QJsonObject> rows,
                                                             QString keyField)
{
    // The geometry id contains the key field, so the picker for VNAL has its own id,
    // "periodic.pick.VNAL", apart from pickers for other keys.
    auto showing = finShowResizable<QJsonObject>(context, session, QStringLiteral("periodic.pick.") + keyField, QSizeF(700, 470), QSizeF(320, 240),
                                                 [=](QWidget* parent, std::function<void(std::optional<QJsonObject>)> done) -> QWidget* {
                                                     return new PeriodicPicker(title, rows, keyField, std::move(done), parent);
                                                 });
    co_return co_await showing;
}

QCoro::Task<bool> showFinPeriodicPage(QWidget* context, AppSession session, bool closing, QJsonObject header, QString vnal)
{
    auto showing = finShowResizable<bool>(
        context, session, closing ? QStringLiteral("fin.order.closing") : QStringLiteral("fin.order.balancing"), QSizeF(1100, 650),
        QSizeF(640, 420), [=](QWidget* parent, std::function<void(std::optional<bool>)> done) -> QWidget* {
            auto* page = new FinPeriodicPage(session, closing, header, vnal, parent);
            // Links the page's plain bool to the dialog's optional answer: closing without a write
            // still answers, with false.
            page->setOnClose([done](bool applied) { done(applied); });
            return page;
        });
    const std::optional<bool> applied = co_await showing;
    // No answer at all, when the dialog went away by other means, counts as nothing written.
    co_return applied.value_or(false);
}

} // namespace zuv

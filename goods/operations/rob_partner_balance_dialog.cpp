/*
 * Shows the balance of a document's partner, account by account, with totals.
 * showRobPartnerBalance sends the source document to the server, checks the reply and places a
 * PartnerBalance widget in a resizable dialog; the widget keeps the reply and builds its rows,
 * footer and account cards from it. Cells and totals both read amounts through amountOf, so they
 * agree on what a value means. Activating a row opens the fin.partner report, and m_cardOpen
 * blocks a second one until the first closes. Request failures are not caught here and reach the
 * caller as exceptions.
 */
#include "goods/operations/rob_partner_balance_dialog.h"

#include "app/server/api_client.h"
#include "app/desktop/zuv_native_preview.h"
#include "goods/operations/zuv_business_request.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/zuv_json_number.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"

#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

// A JSON amount as an exact decimal: the server's decimal text, or, from an older server that sent
// numbers, the shortest text that reads back as the number sent. Anything else counts as zero.
ZuvNumber amountOf(const QJsonValue& v)
{
    // Null, missing, boolean and nested values stop here as zero, so one odd field cannot break a
    // total.
    if (!v.isDouble() && !v.isString())
        return ZuvNumber::fromInt(0);
    try {
        return ZuvNumber::parse(v.isString() ? v.toString().trimmed() : zuvJsonNumberText(v.toDouble()));
    } catch (...) {
        // An amount the balance cannot read shows as zero rather than hiding the partner's accounts.
        return ZuvNumber::fromInt(0);
    }
}

// A null or missing amount gives an empty cell, although robBalanceTotal counts it as zero. "12.5"
// shows as "12.50", and unreadable text as "0.00".
QString amountText(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? amountOf(QJsonValue::fromVariant(v)).round(2).fixed(2) : QString();
}

// The accounts of one partner with their totals; Enter opens an account's partner card.
class PartnerBalance : public QWidget
{
public:
    PartnerBalance(AppSession session, QJsonObject reply, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_session(std::move(session))
        , m_reply(std::move(reply))
    {
        setObjectName(QStringLiteral("robPartnerBalance"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* year = new QLabel(QStringLiteral("Poslovna godina: ") + server::ApiClient::valueText(m_reply.value(QStringLiteral("pos_god")))
                                    + QStringLiteral(" • Ozvaničeni finansijski nalozi"),
                                this);
        column->addWidget(year);
        column->addSpacing(8);
        // The focus node and the table must both exist before build() runs, because it passes the
        // one to the other.
        m_focus = new ZuvFocusNode(QStringLiteral("rob-partner-balance"), this);
        m_table = new ZuvTable(this);
        m_table->setObjectName(QStringLiteral("robPartnerBalanceTable"));
        column->addWidget(m_table, 1);
        const QJsonArray rows = m_reply.value(QStringLiteral("rows")).toArray();
        // The table is still built without rows, with "0.00" in its totals; the label explains why
        // it is empty.
        if (rows.isEmpty()) {
            auto* none = new QLabel(QStringLiteral("Partner nema knjiženja na partnerskim kontima."), this);
            none->setObjectName(QStringLiteral("robPartnerBalanceEmpty"));
            column->addWidget(none);
        }
        build();
        // The widget is not in a dialog yet during construction, so the focus request waits for
        // the event loop. Passing this as the context drops the call if the widget is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { m_focus->requestFocus(); });
    }

    ZuvTable* table() const { return m_table; }
    // Set after construction. The key handler looks at it on each press, so a later assignment
    // takes effect without rebuilding the table.
    std::function<void()> onEscape;

private:
    void build()
    {
        // The key must match the field name in the server's rows, since those objects are passed
        // to the table as they are. Amount columns also get right alignment and two decimals.
        const auto col = [](const char* key, const QString& title, double width, bool amount) {
            ZuvTableColumn c;
            c.key = QString::fromLatin1(key);
            c.title = title;
            c.width = width;
            c.numeric = amount;
            if (amount) {
                c.align = Qt::AlignRight | Qt::AlignVCenter;
                c.format = [](const QVariant& v) -> std::optional<QString> { return amountText(v); };
            }
            return c;
        };
        ZuvTableConfig config;
        config.columns = {col("konto", QStringLiteral("Konto"), 105, false), col("naziv", QStringLiteral("Naziv konta"), 275, false),
                          col("duguje", QStringLiteral("Duguje"), 130, true), col("potrazuje", QStringLiteral("Potražuje"), 130, true),
                          col("saldo", QStringLiteral("Saldo"), 130, true)};
        config.rowActions = {};
        config.wholeRows = true;
        // Rows are appended in the reply's order with none left out; openCard relies on this when
        // it uses the table's index on the same array.
        const QJsonArray rows = m_reply.value(QStringLiteral("rows")).toArray();
        QList<ZuvTableRow> shown;
        for (const QJsonValue& r : rows)
            shown.append(r.toObject().toVariantMap());
        ZuvTableParams params;
        params.editable = false;
        params.focusNode = m_focus;
        params.selectedIndex = m_selected;
        params.showFooter = true;
        params.footerTexts = QStringList{QStringLiteral("Ukupno"), QString(), robBalanceTotal(rows, QStringLiteral("duguje")),
                                         robBalanceTotal(rows, QStringLiteral("potrazuje")), robBalanceTotal(rows, QStringLiteral("saldo"))};
        params.onSelectionChanged = [this](int index) { m_selected = index; };
        params.onActivate = [this](int index) { openCard(index); };
        // Escape is consumed only when a handler is set; every other key returns nullopt, meaning
        // it was not handled here.
        params.onKey = [this](QKeyEvent* e) -> std::optional<bool> {
            if (e->type() == QEvent::KeyPress && e->key() == Qt::Key_Escape && onEscape) {
                onEscape();
                return true;
            }
            return std::nullopt;
        };
        m_table->build(std::move(shown), std::move(config), std::move(params));
    }

    void openCard(int index)
    {
        const QJsonArray rows = m_reply.value(QStringLiteral("rows")).toArray();
        // The range test also covers an empty table, where no index is valid.
        if (m_cardOpen || index < 0 || index >= rows.size())
            return;
        const QString konto = server::ApiClient::valueText(rows[index].toObject().value(QStringLiteral("konto"))).trimmed();
        const QString partner = server::ApiClient::valueText(m_reply.value(QStringLiteral("partner"))).trimmed();
        if (konto.isEmpty() || partner.isEmpty())
            return;
        const ZuvDesktopSession session = zuvDesktopSession(m_session);
        // The card covers the whole year the balance is for, and shows it without a further key.
        bool isYear = false;
        // A pos_god of "2026" gives a card from 1 January to 31 December 2026. If the reply's
        // value is not a number, the session's year is used.
        int year = server::ApiClient::valueText(m_reply.value(QStringLiteral("pos_god"))).trimmed().toInt(&isYear);
        if (!isYear)
            year = m_session.posGod.trimmed().toInt();
        const ZuvReportContext context{konto, partner, {}, QDate(year, 1, 1), QDate(year, 12, 31), true};
        // A card whose screen has not joined the program gives no page: nothing opens then.
        QWidget* probe = zuvContextReportPage(QStringLiteral("fin.partner"), session, context, nullptr);
        if (!probe)
            return;
        // The probe only answers whether a page exists. It has no parent, so it must be deleted
        // here; the builder below creates the page that is shown.
        delete probe;
        m_cardOpen = true;
        // The closing callback can run after the balance dialog is gone, so it holds a QPointer
        // instead of this.
        QPointer<PartnerBalance> self(this);
        ZuvModulePageOptions options;
        options.onClosed = [self] {
            if (!self)
                return;
            self->m_cardOpen = false;
            // The keyboard returns to the accounts table, so the operator can go on to another
            // row.
            self->m_focus->requestFocus();
        };
        showZuvModulePage(
            this, [session, context](QWidget* parent) { return zuvContextReportPage(QStringLiteral("fin.partner"), session, context, parent); },
            QStringLiteral("fin.partner.list"), session, options);
    }

    AppSession m_session;
    QJsonObject m_reply;
    ZuvFocusNode* m_focus = nullptr;
    ZuvTable* m_table = nullptr;
    int m_selected = 0;
    bool m_cardOpen = false;
};

} // namespace

// Adds the unrounded amounts and rounds once at the end. Three rows of "0.004" sum to 0.012 and
// give "0.01", while rounding each first would give "0.00". No rows give "0.00".
QString robBalanceTotal(const QJsonArray& rows, const QString& key)
{
    ZuvNumber sum = ZuvNumber::fromInt(0);
    for (const QJsonValue& r : rows)
        sum = sum + amountOf(r.toObject().value(key));
    return sum.round(2).fixed(2);
}

QCoro::Task<void> showRobPartnerBalance(QWidget* context, AppSession session, QVariantMap source)
{
    const QPointer<QWidget> alive(context);
    const QJsonObject body{{QStringLiteral("source"), QJsonObject::fromVariantMap(source)}};
    QCoro::Task<QJsonObject> asking = zuvBusinessRequest(session, QStringLiteral("/fin/partner/stanje-dokumenta"), body);
    const QJsonObject reply = co_await std::move(asking);
    // The window may have been closed while the server was answering; there is then no parent for
    // the dialog.
    if (!alive)
        co_return;
    // toArray on anything but an array gives an empty one, so a malformed reply would otherwise
    // look like a partner without postings.
    if (!reply.value(QStringLiteral("rows")).isArray())
        throw server::ApiRequestError(QStringLiteral("Server nije vratio stanje partnera."));
    QPointer<ZuvDialogSurface> surface = showZuvDialog(alive, [&session, &reply](ZuvDialogSurface* parent) {
        auto* balance = new PartnerBalance(session, reply);
        ZuvResizableAlertConfig config;
        config.session = zuvDesktopSession(session);
        config.geometryId = QStringLiteral("rob.partner.balance");
        config.title = QStringLiteral("Stanje partnera ") + server::ApiClient::valueText(reply.value(QStringLiteral("partner")))
                       + QStringLiteral(" — ") + server::ApiClient::valueText(reply.value(QStringLiteral("naziv")));
        config.size = QSizeF(840, 500);
        // The handlers below may run when the surface is already gone, so they test a QPointer
        // before finishing it.
        QPointer<ZuvDialogSurface> owner(parent);
        config.onEscape = [owner] {
            if (owner)
                owner->finish();
        };
        // The table handles Escape through its own key callback, so the widget gets the same
        // handler as the dialog. It must be assigned after config.onEscape is set, since this
        // copies it.
        balance->onEscape = config.onEscape;
        auto* dialog = new ZuvResizableAlertDialog(parent, config, balance);
        QPushButton* close = dialog->confirmDialog()->addAction(QStringLiteral("Zatvori (ESC)"));
        QObject::connect(close, &QPushButton::clicked, parent, [owner] {
            if (owner)
                owner->finish();
        });
        return dialog;
    });
    // The result carries no choice and is dropped; the wait keeps the caller's task open until the
    // dialog closes.
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
}

} // namespace zuv

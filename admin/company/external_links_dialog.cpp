#include "admin/company/external_links_dialog.h"

#include "admin/company/company_settings_data.h"
#include "admin/company/external_link_rights.h"
#include "app/server/http_client.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>

namespace zuv::admin {

namespace {

QString t(const QJsonObject& o, const char* key) { return firmRawText(o.value(QLatin1StringView(key))).trimmed(); }

QTableWidget* table(QWidget* parent, const QString& name, const QStringList& headers)
{
    auto* w = new QTableWidget(0, int(headers.size()), parent);
    w->setObjectName(name);
    w->setHorizontalHeaderLabels(headers);
    w->setSelectionBehavior(QAbstractItemView::SelectRows);
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    w->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w->verticalHeader()->hide();
    w->horizontalHeader()->setStretchLastSection(true);
    return w;
}

void fillRows(QTableWidget* w, const QList<QStringList>& rows)
{
    const int selected = w->currentRow();
    w->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c)
            w->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    }
    if (selected >= 0 && selected < w->rowCount())
        w->selectRow(selected);
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

// A group that opens and closes by its title; closed at first.
QWidget* foldable(const QString& title, const QString& name, QWidget* parent, QVBoxLayout** inside)
{
    auto* group = new QWidget(parent);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    auto* head = new QToolButton(group);
    head->setObjectName(name);
    head->setCheckable(true);
    head->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    head->setArrowType(Qt::RightArrow);
    head->setText(title);
    column->addWidget(head);
    auto* body = new QWidget(group);
    *inside = new QVBoxLayout(body);
    (*inside)->setContentsMargins(20, 0, 0, 0);
    body->hide();
    column->addWidget(body);
    QObject::connect(head, &QToolButton::toggled, body, [head, body](bool open) {
        head->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        body->setVisible(open);
    });
    return group;
}

// "Privilegije — firma:oznaka": the link's rights, code lists and business scope; closes with the
// members to send, or with nothing.
class ExternalRightsEditor : public QFrame
{
public:
    ExternalRightsEditor(const QString& title, ExternalLinkRights rights, ZuvDialogSurface* surface)
        : m_rights(std::move(rights))
        , m_surface(surface)
    {
        setObjectName(QStringLiteral("externalRightsEditor"));
        setProperty("zuvDialogCard", true);
        setFrameShape(QFrame::StyledPanel);
        auto* outer = new QVBoxLayout(this);
        auto* caption = new QLabel(title, this);
        caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
        outer->addWidget(caption);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        const auto field = [&](const QString& label, const QString& name) {
            column->addWidget(new QLabel(label, content));
            auto* edit = new QLineEdit(m_rights.text(name), content);
            edit->setObjectName(QStringLiteral("externalRight_") + name);
            column->addWidget(edit);
            return edit;
        };
        m_apl = field(QStringLiteral("Aplikacije (R F C r f e o x)"), QStringLiteral("apl"));
        m_komer = field(QStringLiteral("Komercijalista"), QStringLiteral("komer"));
        m_robDok = field(QStringLiteral("Robni dokumenti"), QStringLiteral("rob_dok"));
        for (const auto& [name, label] : externalRightFlags()) {
            auto* check = new QCheckBox(label, content);
            check->setObjectName(QStringLiteral("externalRight_") + name);
            check->setChecked(m_rights.flag(name));
            connect(check, &QCheckBox::toggled, this, [this, name](bool on) { m_rights.setFlag(name, on); });
            column->addWidget(check);
        }
        const std::pair<const char*, const char*> modes[] = {{"fin_unpost_mode", "Razozvaničenje finansijskog"},
                                                             {"rob_unpost_mode", "Razozvaničenje robnog"},
                                                             {"rob_post_gl_mode", "Knjiženje u finansijsko"}};
        for (const auto& [name, label] : modes) {
            column->addWidget(new QLabel(QString::fromUtf8(label), content));
            auto* choice = new QComboBox(content);
            choice->setObjectName(QStringLiteral("externalRight_") + QLatin1StringView(name));
            choice->addItem(QStringLiteral("Sve dozvoljeno"), QStringLiteral("A"));
            choice->addItem(QStringLiteral("Sopstveni dokumenti"), QStringLiteral("O"));
            choice->addItem(QStringLiteral("Zabranjeno"), QStringLiteral("N"));
            choice->setCurrentIndex(choice->findData(m_rights.mode(QString::fromLatin1(name))));
            // Only a choice the owner makes is written: a missing mode stays missing.
            connect(choice, &QComboBox::activated, this,
                    [this, choice, key = QString::fromLatin1(name)](int index) { m_rights.setMode(key, choice->itemData(index).toString()); });
            column->addWidget(choice);
        }
        const QList<QPair<QString, QString>> rightNames{
            {"active", "Aktivan"}, {"add", "Dodavanje"}, {"edit", "Izmena"}, {"delete", "Brisanje"}};
        for (const auto& [list, name] : externalCodeLists()) {
            QVBoxLayout* inside = nullptr;
            column->addWidget(foldable(QStringLiteral("Šifarnik: ") + name, QStringLiteral("externalList_") + list, content, &inside));
            for (const auto& [right, label] : rightNames) {
                auto* check = new QCheckBox(label, content);
                check->setObjectName(QStringLiteral("externalList_%1_%2").arg(list, right));
                check->setChecked(m_rights.codeList(list, right));
                connect(check, &QCheckBox::toggled, this, [this, list, right](bool on) { m_rights.setCodeList(list, right, on); });
                inside->addWidget(check);
            }
        }
        const QList<QPair<QString, QString>> kinds{
            {"warehouses", "Magacini"}, {"rob_types", "Vrste robnih naloga"}, {"fin_types", "Vrste finansijskih naloga"}};
        for (const QString& db : m_rights.databases()) {
            QVBoxLayout* dbInside = nullptr;
            column->addWidget(foldable(externalDatabaseTitle(db), QStringLiteral("externalScope_") + db, content, &dbInside));
            for (const auto& [kind, label] : kinds) {
                QVBoxLayout* inside = nullptr;
                dbInside->addWidget(foldable(label, QStringLiteral("externalScope_%1_%2").arg(db, kind), content, &inside));
                for (const QString& code : m_rights.offered(db, kind)) {
                    auto* check = new QCheckBox(code, content);
                    check->setObjectName(QStringLiteral("externalScope_%1_%2_%3").arg(db, kind, code));
                    check->setChecked(m_rights.inScope(db, kind, code));
                    connect(check, &QCheckBox::toggled, this, [this, db, kind, code](bool on) { m_rights.setInScope(db, kind, code, on); });
                    inside->addWidget(check);
                }
            }
        }
        column->addStretch(1);
        auto* area = new QScrollArea(this);
        area->setWidgetResizable(true);
        area->setWidget(content);
        area->setMinimumSize(560, 520);
        outer->addWidget(area, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("Odustani"), this);
        auto* save = new QPushButton(QStringLiteral("Sačuvaj"), this);
        save->setObjectName(QStringLiteral("externalRightsSave"));
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        outer->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, [this] { m_surface->finish(); });
        connect(save, &QPushButton::clicked, this,
                [this] { m_surface->finish(QVariant(m_rights.changes(m_apl->text(), m_komer->text(), m_robDok->text()))); });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            m_surface->finish();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && !qobject_cast<QCheckBox*>(button))
                button->click();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    ExternalLinkRights m_rights;
    QPointer<ZuvDialogSurface> m_surface;
    QLineEdit* m_apl = nullptr;
    QLineEdit* m_komer = nullptr;
    QLineEdit* m_robDok = nullptr;
};

} // namespace

QString externalStateText(const QString& state)
{
    if (state == u"PENDING")
        return QStringLiteral("Na čekanju");
    if (state == u"ACCEPTED")
        return QStringLiteral("Prihvaćeno");
    if (state == u"REJECTED")
        return QStringLiteral("Odbijeno");
    if (state == u"WITHDRAWN")
        return QStringLiteral("Povučeno");
    if (state == u"REVOKED")
        return QStringLiteral("Raskinuto");
    return state;
}

ExternalLinksDialog::ExternalLinksDialog(QString serverUrl, QString token, QString userId, QString operId, ZuvDialogSurface* surface,
                                         QWidget* parent)
    : QFrame(parent)
    , m_base(std::move(serverUrl))
    , m_token(std::move(token))
    , m_userId(std::move(userId))
    , m_operId(std::move(operId))
    , m_surface(surface)
{
    while (m_base.endsWith(u'/'))
        m_base.chop(1);
    setObjectName(QStringLiteral("externalLinksDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(900, 680);
    auto* column = new QVBoxLayout(this);
    column->addWidget(heading(QStringLiteral("Eksterni operateri i pristupi"), this));
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("externalLinksError"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);
    m_infoLabel = new QLabel(this);
    m_infoLabel->setObjectName(QStringLiteral("externalLinksInfo"));
    m_infoLabel->setWordWrap(true);
    column->addWidget(m_infoLabel);

    column->addWidget(heading(QStringLiteral("Poveži eksternog operatera"), this));
    auto* offerRow = new QHBoxLayout;
    m_firm = new QComboBox(this);
    m_firm->setObjectName(QStringLiteral("externalOfferFirm"));
    m_firm->setToolTip(QStringLiteral("Firma čiji ste vlasnik"));
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("externalOfferUser"));
    m_user->setPlaceholderText(QStringLiteral("ID korisnika"));
    m_user->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), m_user));
    m_oper = new QLineEdit(this);
    m_oper->setObjectName(QStringLiteral("externalOfferOper"));
    m_oper->setPlaceholderText(QStringLiteral("ID operatera"));
    m_oper->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), m_oper));
    m_offer = new QPushButton(QStringLiteral("Poveži eksternog operatera"), this);
    m_offer->setObjectName(QStringLiteral("externalOfferSend"));
    offerRow->addWidget(m_firm, 2);
    offerRow->addWidget(m_user, 1);
    offerRow->addWidget(m_oper, 1);
    offerRow->addWidget(m_offer);
    column->addLayout(offerRow);

    column->addWidget(heading(QStringLiteral("Ponude za povezivanje"), this));
    m_offerTable = table(this, QStringLiteral("externalOffers"),
                         {QStringLiteral("Firma"), QStringLiteral("Korisnik"), QStringLiteral("Operater"), QStringLiteral("Stanje"),
                          QStringLiteral("Ponuđeno")});
    column->addWidget(m_offerTable, 1);
    auto* offerActions = new QHBoxLayout;
    auto* accept = new QPushButton(QStringLiteral("Prihvati"), this);
    accept->setObjectName(QStringLiteral("externalAccept"));
    auto* reject = new QPushButton(QStringLiteral("Odbij"), this);
    reject->setObjectName(QStringLiteral("externalReject"));
    auto* withdraw = new QPushButton(QStringLiteral("Povuci ponudu"), this);
    withdraw->setObjectName(QStringLiteral("externalWithdraw"));
    for (QPushButton* b : {accept, reject, withdraw})
        offerActions->addWidget(b);
    offerActions->addStretch(1);
    column->addLayout(offerActions);

    column->addWidget(heading(QStringLiteral("Povezani operateri / Moji pristupi"), this));
    m_linkTable = table(this, QStringLiteral("externalLinks"),
                        {QStringLiteral("Firma"), QStringLiteral("Povezani korisnik"), QStringLiteral("Povezani operater"),
                         QStringLiteral("Oznaka"), QStringLiteral("Stanje")});
    column->addWidget(m_linkTable, 1);
    auto* linkActions = new QHBoxLayout;
    auto* revoke = new QPushButton(QStringLiteral("Raskini vezu"), this);
    revoke->setObjectName(QStringLiteral("externalRevoke"));
    linkActions->addWidget(revoke);
    m_rights = new QPushButton(QStringLiteral("Privilegije"), this);
    m_rights->setObjectName(QStringLiteral("externalRights"));
    linkActions->addWidget(m_rights);
    linkActions->addStretch(1);
    column->addLayout(linkActions);

    column->addWidget(heading(QStringLiteral("Istorija eksternih pristupa"), this));
    m_history = table(this, QStringLiteral("externalHistory"),
                      {QStringLiteral("Datum i vreme"), QStringLiteral("Firma"), QStringLiteral("Događaj"), QStringLiteral("Izvršilac"),
                       QStringLiteral("Povezani operater")});
    column->addWidget(m_history, 1);

    auto* bottom = new QHBoxLayout;
    auto* reload = new QPushButton(QStringLiteral("Osveži"), this);
    auto* close = new QPushButton(QStringLiteral("Zatvori"), this);
    close->setObjectName(QStringLiteral("externalClose"));
    bottom->addWidget(reload);
    bottom->addStretch(1);
    bottom->addWidget(close);
    column->addLayout(bottom);

    const auto run = [this](auto make) {
        return [this, make] {
            if (m_busy)
                return;
            QCoro::Task<> running = make(this);
            Q_UNUSED(running);
        };
    };
    const auto offerOf = [this] { return m_offers.value(m_offerTable->currentRow()); };
    connect(m_offer, &QPushButton::clicked, this, run([](ExternalLinksDialog* d) { return d->sendOffer(); }));
    connect(reload, &QPushButton::clicked, this, run([](ExternalLinksDialog* d) { return d->load(); }));
    connect(accept, &QPushButton::clicked, this, [=] { run([o = offerOf()](ExternalLinksDialog* d) { return d->answerOffer(t(o, "offer_id"), "accept"); })(); });
    connect(reject, &QPushButton::clicked, this, [=] { run([o = offerOf()](ExternalLinksDialog* d) { return d->answerOffer(t(o, "offer_id"), "reject"); })(); });
    connect(withdraw, &QPushButton::clicked, this, [=] { run([o = offerOf()](ExternalLinksDialog* d) { return d->answerOffer(t(o, "offer_id"), "withdraw"); })(); });
    connect(revoke, &QPushButton::clicked, this, [=, this] {
        const QJsonObject link = m_links.value(m_linkTable->currentRow());
        run([id = t(link, "link_id")](ExternalLinksDialog* d) { return d->revokeLink(id); })();
    });
    connect(m_rights, &QPushButton::clicked, this, [=, this] {
        const QJsonObject link = m_links.value(m_linkTable->currentRow());
        if (!link.isEmpty())
            run([link](ExternalLinksDialog* d) { return d->editRights(link); })();
    });
    connect(m_linkTable, &QTableWidget::currentCellChanged, this, [this] { refresh(); });
    connect(close, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_surface)
            m_surface->finish(true);
    });
    refresh();
    QPointer<ExternalLinksDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            QCoro::Task<> loading = self->load();
            Q_UNUSED(loading);
        }
    });
}

QCoro::Task<QJsonObject> ExternalLinksDialog::request(QByteArray method, QString suffix, std::optional<QJsonObject> body)
{
    server::HttpRequest r;
    r.method = method;
    r.url = QUrl(m_base + QStringLiteral("/user/external-links") + suffix);
    r.headers.append({QByteArray("Authorization"),
                      (m_token.toLower().startsWith(QLatin1String("bearer ")) ? m_token : QStringLiteral("Bearer ") + m_token).toUtf8()});
    r.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    if (body)
        r.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    r.timeoutMs = 80000;
    QFuture<server::HttpResponse> sending = server::HttpClient::send(r);
    const server::HttpResponse reply = co_await sending;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (reply.status >= 200 && reply.status <= 299) {
        if (!doc.isObject())
            throw std::runtime_error("Server nije vratio ispravan odgovor.");
        co_return doc.object();
    }
    const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
    throw std::runtime_error((!detail.isUndefined() && !detail.isNull() ? firmRawText(detail) : QStringLiteral("HTTP %1").arg(reply.status))
                                 .toStdString());
}

QCoro::Task<bool> ExternalLinksDialog::confirm(QString title, QString text)
{
    return ZuvConfirmDialog::askTitled(this, QStringLiteral("externalQuestion"), std::move(title), std::move(text));
}

void ExternalLinksDialog::refresh()
{
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_infoLabel->setText(m_info);
    m_infoLabel->setVisible(!m_info.isEmpty());
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setEnabled(!m_busy || b->objectName() == u"externalClose");
    m_offer->setEnabled(!m_busy && !m_firms.isEmpty());
    // The rights of an active link, only to the user who owns it.
    const QJsonObject link = m_links.value(m_linkTable->currentRow());
    const QJsonValue slot = link.value(QStringLiteral("active_slot"));
    m_rights->setEnabled(!m_busy && !slot.isNull() && !slot.isUndefined() && t(link, "owner_id") == m_userId.trimmed());
}

void ExternalLinksDialog::fill()
{
    const QString firm = m_firm->currentData().toString();
    m_firm->clear();
    for (const QJsonObject& f : m_firms)
        m_firm->addItem(t(f, "firm_id") + QStringLiteral(" - ") + t(f, "naziv"), t(f, "firm_id"));
    if (const int at = m_firm->findData(firm); at >= 0)
        m_firm->setCurrentIndex(at);
    QList<QStringList> offers;
    for (const QJsonObject& o : m_offers)
        offers.append({t(o, "firm_id") + QStringLiteral(" ") + t(o, "firm_name"), t(o, "external_user_id"), t(o, "external_oper_id"),
                       externalStateText(t(o, "state")), t(o, "offered_at").left(16).replace(u'T', u' ')});
    fillRows(m_offerTable, offers);
    QList<QStringList> links;
    for (const QJsonObject& l : m_links) {
        const bool active = !l.value(QStringLiteral("active_slot")).isNull() && !l.value(QStringLiteral("active_slot")).isUndefined();
        links.append({t(l, "firm_id"), t(l, "external_user_id") + QStringLiteral(" ") + t(l, "external_user_name"),
                      t(l, "external_oper_id") + QStringLiteral(" ") + t(l, "external_operator_name"), t(l, "effective_oper_id"),
                      active ? QStringLiteral("Aktivan") : QStringLiteral("Raskinuto")});
    }
    fillRows(m_linkTable, links);
    QList<QStringList> events;
    for (const QJsonObject& e : m_events)
        events.append({t(e, "occurred_at").left(19).replace(u'T', u' '), t(e, "firm_id"), t(e, "event_type"),
                       t(e, "actor_user_id") + u'/' + t(e, "actor_oper_id"), t(e, "external_user_id") + u'/' + t(e, "external_oper_id")});
    fillRows(m_history, events);
}

QCoro::Task<> ExternalLinksDialog::load(bool keepMessage)
{
    QPointer<ExternalLinksDialog> self(this);
    m_busy = true;
    refresh();
    try {
        QCoro::Task<QJsonObject> listing = request("GET", {});
        const QJsonObject all = co_await listing;
        QCoro::Task<QJsonObject> reading = request("GET", QStringLiteral("/history"));
        const QJsonObject history = co_await reading;
        if (!self)
            co_return;
        const auto rows = [](const QJsonValue& v) {
            QList<QJsonObject> out;
            for (const QJsonValue& r : v.toArray())
                out.append(r.toObject());
            return out;
        };
        m_offers = rows(all.value(QStringLiteral("offers")));
        m_links = rows(all.value(QStringLiteral("links")));
        m_firms = rows(all.value(QStringLiteral("owned_firms")));
        m_events = rows(history.value(QStringLiteral("events")));
        if (!keepMessage)
            m_error.clear();
        fill();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_error = firmCleanError(QString::fromUtf8(e.what()));
    }
    m_busy = false;
    ++m_loads;
    refresh();
}

QCoro::Task<> ExternalLinksDialog::sendOffer()
{
    QPointer<ExternalLinksDialog> self(this);
    const QString firm = m_firm->currentData().toString();
    const QString user = m_user->text().trimmed();
    const QString oper = m_oper->text().trimmed();
    if (firm.isEmpty()) {
        m_error = QStringLiteral("Izaberite svoju firmu.");
        refresh();
        co_return;
    }
    if (user.size() != 5 || oper.size() != 2) {
        m_error = QStringLiteral("Korisnik ima pet cifara, a operater dve.");
        refresh();
        co_return;
    }
    m_busy = true;
    m_error.clear();
    m_info.clear();
    refresh();
    QString shown;
    try {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("firm_id"), firm);
        q.addQueryItem(QStringLiteral("user_id"), user);
        q.addQueryItem(QStringLiteral("oper_id"), oper);
        QCoro::Task<QJsonObject> looking = request("GET", QStringLiteral("/lookup?") + q.toString(QUrl::FullyEncoded));
        const QJsonObject who = co_await looking;
        shown = t(who, "user_name") + QStringLiteral(" — ") + t(who, "operator_name");
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_error = firmCleanError(QString::fromUtf8(e.what()));
        m_busy = false;
        refresh();
        co_return;
    }
    if (!self)
        co_return;
    QCoro::Task<bool> asking = confirm(QStringLiteral("Poveži eksternog operatera"),
                                       shown + QStringLiteral("\n\nPoslati ponudu za trajni pristup? Operater mora da je prihvati."));
    const bool yes = co_await asking;
    if (!self)
        co_return;
    if (yes) {
        try {
            // One key per offer the user confirmed: a repeated request is the same offer.
            QCoro::Task<QJsonObject> offering =
                request("POST", QStringLiteral("/offers"),
                        QJsonObject{{"firm_id", firm}, {"user_id", user}, {"oper_id", oper},
                                    {"idempotency_key", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
            co_await offering;
            if (!self)
                co_return;
            m_info = QStringLiteral("Ponuda je poslata. Čeka se prihvatanje eksternog operatera.");
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            m_error = firmCleanError(QString::fromUtf8(e.what()));
        }
    }
    m_busy = false;
    QCoro::Task<> reloading = load(true);
    co_await reloading;
}

QCoro::Task<> ExternalLinksDialog::answerOffer(QString offerId, QString action)
{
    if (offerId.isEmpty())
        co_return;
    QPointer<ExternalLinksDialog> self(this);
    m_busy = true;
    m_error.clear();
    m_info.clear();
    refresh();
    try {
        QCoro::Task<QJsonObject> answering = request("POST", QStringLiteral("/offers/") + offerId + u'/' + action);
        const QJsonObject reply = co_await answering;
        if (!self)
            co_return;
        if (action == u"accept")
            m_info = QStringLiteral("Pristup je prihvaćen. Oznaka u firmi: ") + t(reply, "effective_oper_id");
        else
            m_info = QStringLiteral("Ponuda je završena.");
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_error = firmCleanError(QString::fromUtf8(e.what()));
    }
    m_busy = false;
    QCoro::Task<> reloading = load(true);
    co_await reloading;
}

QCoro::Task<> ExternalLinksDialog::revokeLink(QString linkId)
{
    if (linkId.isEmpty())
        co_return;
    QPointer<ExternalLinksDialog> self(this);
    QCoro::Task<bool> asking = confirm(QStringLiteral("Raskid veze"), QStringLiteral("Raskinuti vezu? Istorija ostaje sačuvana."));
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    m_busy = true;
    m_error.clear();
    refresh();
    try {
        QCoro::Task<QJsonObject> revoking = request("POST", QStringLiteral("/links/") + linkId + QStringLiteral("/revoke"));
        co_await revoking;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_error = firmCleanError(QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    m_busy = false;
    QCoro::Task<> reloading = load(true);
    co_await reloading;
}

QCoro::Task<> ExternalLinksDialog::editRights(QJsonObject link)
{
    const QString linkId = t(link, "link_id");
    if (linkId.isEmpty())
        co_return;
    QPointer<ExternalLinksDialog> self(this);
    m_busy = true;
    m_error.clear();
    refresh();
    bool saved = false;
    try {
        QCoro::Task<QJsonObject> reading = request("GET", QStringLiteral("/links/") + linkId + QStringLiteral("/scope-options"));
        const QJsonObject options = co_await reading;
        if (!self)
            co_return;
        const QJsonValue given = link.value(QStringLiteral("rights"));
        if (!given.isUndefined() && !given.isNull() && !given.isObject())
            throw std::runtime_error("Prava veze nisu ispravna.");
        QString why;
        std::optional<ExternalLinkRights> rights = ExternalLinkRights::begin(given.toObject(), options, &why);
        if (!rights)
            throw std::runtime_error(why.toStdString());
        const QString title = QStringLiteral("Privilegije — ") + t(link, "firm_id") + u':' + t(link, "effective_oper_id");
        ZuvDialogSurface* editing = showZuvDialog(
            this, [title, r = *rights](ZuvDialogSurface* s) { return new ExternalRightsEditor(title, r, s); });
        QCoro::Task<QVariant> closed = zuvDialogResult(editing);
        const QVariant result = co_await closed;
        if (!self)
            co_return;
        const QJsonObject changes = result.toJsonObject();
        if (result.isValid() && !changes.isEmpty()) {
            QCoro::Task<QJsonObject> patching = request("PATCH", QStringLiteral("/links/") + linkId + QStringLiteral("/rights"), changes);
            co_await patching;
            if (!self)
                co_return;
            m_info = QStringLiteral("Privilegije su sačuvane.");
            saved = true;
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_error = firmCleanError(QString::fromUtf8(e.what()));
    }
    m_busy = false;
    if (!saved) {
        refresh();
        co_return;
    }
    QCoro::Task<> reloading = load(true);
    co_await reloading;
}

void ExternalLinksDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!m_busy && m_surface)
            m_surface->finish(true);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

QCoro::Task<> showExternalLinksDialog(QWidget* context, QString serverUrl, QString token, QString userId, QString operId)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    ZuvDialogSurface* surface = showZuvDialog(
        context, [=](ZuvDialogSurface* s) { return new ExternalLinksDialog(serverUrl, token, userId, operId, s, s); }, options);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await closed;
}

} // namespace zuv::admin

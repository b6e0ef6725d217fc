/*
 * Edits a firm's document-link rules in a dialog that works on a local copy and sends it to the
 * work server as a whole. Opening the dialog queues load(), which turns the reply into grid rows
 * through robLinkRows(); presets, added and deleted rows and edited cells then change just those
 * rows, until save() posts them with the revision last received. The methods are coroutines on one
 * widget: they share its rows, reply and busy flag, end the grid's open edit before they touch the
 * rows, and check after each wait that the widget still exists. The end of the file adds the
 * dialog to the firm settings.
 */
#include "goods/operations/rob_document_links.h"

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "goods/operations/zuv_business_request.h"
#include "goods/rob_api.h"
#include "app/desktop/zuv_module_settings.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

constexpr int kTimeoutMs = 60 * 1000;

// Goes back through a JSON value, so a cell from the grid and a value straight from a reply get
// their text from the same valueText() and can be compared as codes.
QString textOf(const QVariant& v)
{
    return server::ApiClient::valueText(QJsonValue::fromVariant(v));
}

// Takes a real boolean as it is and otherwise compares the text: "TRUE" gives true, while any text
// that is not "true" in some letter case gives false.
bool isTrue(const QVariant& v)
{
    return v.typeId() == QMetaType::Bool ? v.toBool() : textOf(v).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

// The dialog: the link data as read, the rule rows, and one call at a time.
class DocumentLinks : public QWidget
{
public:
    DocumentLinks(AppSession session, ZuvDialogSurface* surface)
        : m_session(std::move(session))
        , m_surface(surface)
    {
        setObjectName(QStringLiteral("robDocumentLinks"));
        // 1120 x 600 wherever the window gives that room; a smaller window gets a dialog of its room,
        // whose grid scrolls, so that every button stays in reach.
        setMinimumSize(480, 320);
        setMaximumSize(kSize);
        setAutoFillBackground(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(16);
        auto* title = new QLabel(QStringLiteral("Veze dokumenata"), this);
        zuvSetDesignFont(title, 22);
        column->addWidget(title);
        auto* presets = new QHBoxLayout();
        // The buttons are appended in key order because redraw() finds the key from the position:
        // index 0 stands for preset "1" and index 1 for preset "2". A further preset must keep
        // that numbering.
        for (const char* key : {"1", "2"}) {
            auto* b = new QPushButton(QStringLiteral("Predlog ") + QLatin1StringView(key), this);
            b->setObjectName(QStringLiteral("robLinksPreset") + QLatin1StringView(key));
            const QString k = QString::fromLatin1(key);
            connect(b, &QPushButton::clicked, this, [this, k] { applyPreset(k); });
            presets->addWidget(b);
            m_presets.append(b);
        }
        presets->addStretch(1);
        column->addLayout(presets);
        m_error = new QLabel(this);
        m_error->setObjectName(QStringLiteral("robLinksError"));
        m_error->setStyleSheet(QStringLiteral("color: #B3261E;"));
        m_error->setWordWrap(true);
        column->addWidget(m_error);
        m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
        m_progress->setIndicatorSize(4);
        column->addWidget(m_progress);
        m_controller = new ZuvTableController(this);
        m_focus = new ZuvFocusNode(QStringLiteral("rob-document-links"), this);
        m_table = new ZuvTable(this);
        m_table->setObjectName(QStringLiteral("robLinksTable"));
        column->addWidget(m_table, 1);
        auto* buttons = new QHBoxLayout();
        m_add = new QPushButton(QStringLiteral("Dodaj"), this);
        m_delete = new QPushButton(QStringLiteral("Obriši"), this);
        m_close = new QPushButton(QStringLiteral("Zatvori"), this);
        m_save = new QPushButton(QStringLiteral("Sačuvaj pravila"), this);
        m_save->setObjectName(QStringLiteral("robLinksSave"));
        buttons->addWidget(m_add);
        buttons->addWidget(m_delete);
        buttons->addStretch(1);
        buttons->addWidget(m_close);
        buttons->addWidget(m_save);
        column->addLayout(buttons);
        connect(m_add, &QPushButton::clicked, this, [this] { addRow(); });
        connect(m_delete, &QPushButton::clicked, this, [this] { deleteRow(); });
        connect(m_close, &QPushButton::clicked, this, [this] {
            if (m_surface)
                m_surface->finish();
        });
        connect(m_save, &QPushButton::clicked, this, [this] { save(); });
        // A QPushButton answers Enter and Return itself only when it is an auto-default or default
        // button, and outside a QDialog auto-default is off unless it is set.
        for (QPushButton* b : {m_add, m_delete, m_close, m_save})
            b->setAutoDefault(true);
        // The first draw happens with m_busy still true, so the dialog appears with its buttons
        // disabled and the progress bar running until load() ends.
        redraw();
        QTimer::singleShot(0, this, [this] { load(); });
    }

    QSize sizeHint() const override { return kSize; }

private:
    static constexpr QSize kSize{1120, 600};

    // Reads the rules once, when the dialog opens. Success and failure both end in callEnded(),
    // which releases the busy state that the dialog was built with; leaving without it would keep
    // even the close button disabled.
    QCoro::Task<void> load()
    {
        // The coroutine's frame can outlive the widget if the dialog is destroyed during the call.
        // The QPointer turns null then, and no member may be touched after a wait before it has
        // been tested.
        QPointer<DocumentLinks> self(this);
        QString failure;
        try {
            QCoro::Task<QJsonObject> reading = robLinksCall(m_session, QStringLiteral("read"));
            const QJsonObject reply = co_await std::move(reading);
            if (!self)
                co_return;
            m_data = reply;
            // A reply without a rule array is treated like a failed call: the throw skips the rows
            // and m_readOk, and the catch below turns it into the text shown in the dialog.
            if (!reply.value(QStringLiteral("rules")).isArray())
                throw server::ReplyFormatError(QStringLiteral("Server nije vratio listu pravila."));
            m_rows = robLinkRows(reply.value(QStringLiteral("rules")).toArray(), m_nextId);
            // Only rules read whole may be saved over the stored ones.
            m_readOk = true;
        } catch (const std::exception& e) {
            failure = robErrorText(e);
        }
        // Needed in addition to the test inside the try: a call that throws resumes in the catch,
        // which has not looked at whether the dialog still exists.
        if (!self)
            co_return;
        callEnded(failure);
        m_focus->requestFocus();
    }

    // A call to the server has ended: its failure (or nothing) is shown and the dialog is free again.
    void callEnded(const QString& failure)
    {
        m_errorText = failure;
        m_busy = false;
        redraw();
    }

    // Ends the cell or row edit that is open in the grid and tells whether the caller may go on.
    // It yields false when the controller does not finish the edit or when the dialog has gone
    // meanwhile. An accepted edit reaches m_rows through onSaveRow, so the callers wait for this
    // before they change or send the rows.
    QCoro::Task<bool> finishEditing()
    {
        QPointer<DocumentLinks> self(this);
        QCoro::Task<bool> finishing = m_controller->finishEditing();
        const bool done = co_await std::move(finishing);
        co_return done && self;
    }

    // Replaces all rows with those of a preset from the last reply. Nothing is sent, so the stored
    // rules stay as they are until save(). The key is taken by value because the coroutine may
    // still need it after the click handler has returned.
    QCoro::Task<void> applyPreset(QString key)
    {
        QPointer<DocumentLinks> self(this);
        QCoro::Task<bool> finishing = finishEditing();
        if (!co_await std::move(finishing) || !self)
            co_return;
        const QJsonValue preset = m_data.value(QStringLiteral("presets")).toObject().value(key);
        if (!preset.isArray())
            co_return;
        m_rows.clear();
        // Preset rows are taken with the sign they carry; the default sign of robLinkRows() is not
        // applied here. They do need an `_id`, since onSaveRow finds the row to replace by it.
        for (const QJsonValue& v : preset.toArray()) {
            QVariantMap row = v.toObject().toVariantMap();
            row.insert(QStringLiteral("_id"), m_nextId++);
            m_rows.append(row);
        }
        m_selected = 0;
        m_errorText.clear();
        redraw();
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_focus->requestFocus();
        });
    }

    // Appends a rule with the catalog's first document kind, sign "+" and no other settings, then
    // selects it: with five rows before, the new one has index 5. An empty catalog offers no kind
    // to start from, so nothing is added.
    QCoro::Task<void> addRow()
    {
        QPointer<DocumentLinks> self(this);
        QCoro::Task<bool> finishing = finishEditing();
        if (!co_await std::move(finishing) || !self)
            co_return;
        const QJsonArray catalog = m_data.value(QStringLiteral("catalog")).toArray();
        if (catalog.isEmpty())
            co_return;
        m_rows.append(QVariantMap{{QStringLiteral("_id"), m_nextId++},
                                  {QStringLiteral("vrsta"), server::ApiClient::valueText(catalog.first().toObject().value(QStringLiteral("vrsta")))},
                                  {QStringLiteral("sign"), QStringLiteral("+")},
                                  {QStringLiteral("only_m"), false},
                                  {QStringLiteral("erac"), QString()},
                                  {QStringLiteral("zeva"), false},
                                  {QStringLiteral("fiscal"), QString()}});
        m_selected = int(m_rows.size()) - 1;
        redraw();
    }

    QCoro::Task<void> deleteRow()
    {
        QPointer<DocumentLinks> self(this);
        QCoro::Task<bool> finishing = finishEditing();
        if (!co_await std::move(finishing) || !self || m_rows.isEmpty())
            co_return;
        // The selection is not lowered after a removal, so the index is clamped: if 5 is still
        // selected and five rows are left, row 4 goes. qBound() needs its upper limit not to be
        // below the lower one, which is why an empty list has returned above.
        m_rows.removeAt(qBound(0, m_selected, int(m_rows.size()) - 1));
        redraw();
    }

    // Sends the complete rule list, not the changes. After a failure the rows and the old revision
    // remain, so the operator keeps the edits and can try again.
    QCoro::Task<void> save()
    {
        QPointer<DocumentLinks> self(this);
        QCoro::Task<bool> finishing = finishEditing();
        if (!co_await std::move(finishing) || !self || !m_readOk)
            co_return;
        // Set before the call starts and drawn at once, so that during the wait the rows cannot be
        // edited, a second save cannot be clicked and Escape does not close the dialog.
        m_busy = true;
        m_errorText.clear();
        redraw();
        QJsonArray rules;
        // Each rule is rebuilt from its six fields, which keeps the grid's own `_id` out of the
        // request and turns the cells back into texts and real booleans.
        for (const QVariantMap& r : std::as_const(m_rows))
            rules.append(QJsonObject{{QStringLiteral("vrsta"), textOf(r.value(QStringLiteral("vrsta")))},
                                     {QStringLiteral("sign"), textOf(r.value(QStringLiteral("sign")))},
                                     {QStringLiteral("only_m"), isTrue(r.value(QStringLiteral("only_m")))},
                                     {QStringLiteral("erac"), textOf(r.value(QStringLiteral("erac")))},
                                     {QStringLiteral("zeva"), isTrue(r.value(QStringLiteral("zeva")))},
                                     {QStringLiteral("fiscal"), textOf(r.value(QStringLiteral("fiscal")))}});
        const QJsonObject body{{QStringLiteral("revision"), m_data.value(QStringLiteral("revision"))}, {QStringLiteral("rules"), rules}};
        QString failure;
        try {
            QCoro::Task<QJsonObject> saving = robLinksCall(m_session, QStringLiteral("save"), body);
            const QJsonObject reply = co_await std::move(saving);
            if (!self)
                co_return;
            // The reply is merged key by key: a new revision replaces the old one and so serves
            // the next save, while the catalog, presets and type maps stay when the reply does not
            // repeat them.
            for (auto it = reply.begin(); it != reply.end(); ++it)
                m_data.insert(it.key(), it.value());
        } catch (const std::exception& e) {
            failure = robErrorText(e);
        }
        if (self)
            callEnded(failure);
    }

    // code → label of one of the reply's type maps, the empty code first.
    ZuvOrderedTexts typeChoices(const char* key) const
    {
        // The empty code lets the operator take a type away again. The other entries come in key
        // order, as QJsonObject iterates, each labelled with code and name, such as "380 —
        // Faktura".
        ZuvOrderedTexts choices{{QString(), QStringLiteral("—")}};
        const QJsonObject types = m_data.value(QLatin1StringView(key)).toObject();
        for (auto it = types.begin(); it != types.end(); ++it)
            choices.append({it.key(), it.key() + QStringLiteral(" — ") + server::ApiClient::valueText(it.value())});
        return choices;
    }

    // Derives every button state, the error line, the progress bar and the whole grid from the
    // members. Code that changes the rows, the reply, the error or the busy flag has to call it
    // afterwards, or the screen keeps showing the old state.
    void redraw()
    {
        const bool hasPresets = m_data.value(QStringLiteral("presets")).isObject();
        for (int i = 0; i < m_presets.size(); ++i)
            m_presets[i]->setEnabled(!m_busy && hasPresets
                                     && m_data.value(QStringLiteral("presets")).toObject().contains(QString::number(i + 1)));
        m_error->setText(m_errorText);
        m_error->setVisible(!m_errorText.isEmpty());
        m_progress->setRunning(m_busy);
        m_add->setEnabled(!m_busy && !m_data.value(QStringLiteral("catalog")).toArray().isEmpty());
        m_delete->setEnabled(!m_busy && !m_rows.isEmpty());
        m_close->setEnabled(!m_busy);
        m_save->setEnabled(!m_busy && m_readOk);

        ZuvOrderedTexts kinds;
        for (const QJsonValue& v : m_data.value(QStringLiteral("catalog")).toArray()) {
            const QString code = server::ApiClient::valueText(v.toObject().value(QStringLiteral("vrsta")));
            kinds.append({code, code + QStringLiteral(" — ") + server::ApiClient::valueText(v.toObject().value(QStringLiteral("naziv")))});
        }
        const auto column = [this](const char* key, const QString& title, double width) {
            ZuvTableColumn c;
            c.key = QString::fromLatin1(key);
            c.title = title;
            c.width = width;
            c.editable = !m_busy;
            return c;
        };
        // Finds the label of a code. A code that is not among the choices is shown as it is, so a
        // rule of a kind missing from the catalog stays readable. With emptyForNone an unset type
        // leaves the cell blank, although the choice list shows it as "—".
        const auto labelOf = [](const ZuvOrderedTexts& choices, const QString& code, bool emptyForNone) {
            if (emptyForNone && code.isEmpty())
                return QString();
            for (const auto& [c, label] : choices)
                if (c == code)
                    return label;
            return code;
        };
        ZuvTableColumn vrsta = column("vrsta", QStringLiteral("Dokument u robnom"), 260);
        vrsta.choices = kinds;
        // The display functions go into the table's configuration and may be called after redraw()
        // has returned, so they hold copies of the choices and of labelOf, not references to these
        // locals.
        vrsta.display = [kinds, labelOf](const ZuvTableRow& row) -> std::optional<QString> {
            return labelOf(kinds, textOf(row.value(QStringLiteral("vrsta"))), false);
        };
        ZuvTableColumn sign = column("sign", QStringLiteral("Znak"), 60);
        // The code and the label of the negative sign differ: "-" is what is stored and sent, the
        // longer "−" is what the cell shows.
        sign.choices = {{QStringLiteral("+"), QStringLiteral("+")}, {QStringLiteral("-"), QStringLiteral("−")}};
        const auto check = [&column](const char* key, const QString& title) {
            ZuvTableColumn c = column(key, title, 110);
            c.logical = true;
            c.display = [k = QString::fromLatin1(key)](const ZuvTableRow& row) -> std::optional<QString> {
                return isTrue(row.value(k)) ? QStringLiteral("Da") : QString();
            };
            return c;
        };
        const auto typed = [&column, &labelOf](const char* key, const QString& title, double width, const ZuvOrderedTexts& choices) {
            ZuvTableColumn c = column(key, title, width);
            c.choices = choices;
            c.display = [choices, labelOf, k = QString::fromLatin1(key)](const ZuvTableRow& row) -> std::optional<QString> {
                return labelOf(choices, textOf(row.value(k)), true);
            };
            return c;
        };
        ZuvTableConfig config;
        config.columns = {vrsta,
                          sign,
                          check("only_m", QStringLiteral("Maloprodaja")),
                          typed("erac", QStringLiteral("eRačun"), 190, typeChoices("erac")),
                          check("zeva", QStringLiteral("eOtpremnica")),
                          typed("fiscal", QStringLiteral("Fiskalni račun"), 260, typeChoices("fiscal"))};
        config.rowActions = {ZuvTableRowAction::Edit};
        config.enterEditsRow = true;
        // Reads m_busy when the table asks, whereas the editable flags of the columns and of the
        // parameters are fixed at the time of this build.
        config.rowEditable = [this](const ZuvTableRow&) { return std::optional<bool>(!m_busy); };
        QList<ZuvTableRow> rows;
        for (const QVariantMap& r : std::as_const(m_rows))
            rows.append(ZuvTableRow(r));
        ZuvTableParams params;
        params.controller = m_controller;
        params.focusNode = m_focus;
        params.selectedIndex = m_selected;
        params.editable = !m_busy;
        QPointer<DocumentLinks> self(this);
        // Takes an edited row over into m_rows; the server is not involved. Matching by `_id` and
        // not by position means the right rule is replaced even if rows have moved, and an edit of
        // a row that no longer exists changes nothing.
        params.onSaveRow = [self](ZuvTableRow, ZuvTableRow edited) -> QCoro::Task<void> {
            if (!self)
                co_return;
            const QVariantMap row = edited.toMap();
            for (QVariantMap& r : self->m_rows)
                if (r.value(QStringLiteral("_id")) == row.value(QStringLiteral("_id")))
                    r = row;
            self->redraw();
        };
        // The index is just remembered, without a redraw: deleteRow() uses it, and the next build
        // passes it back so that the selection survives.
        params.onSelectionChanged = [self](int index) {
            if (self)
                self->m_selected = index;
        };
        // Escape closes the dialog like the close button, but not while a call is running. An
        // empty result leaves the key unhandled here, true marks it as used.
        params.onKey = [self](QKeyEvent* e) -> std::optional<bool> {
            if (self && e->type() == QEvent::KeyPress && e->key() == Qt::Key_Escape && !self->m_busy && self->m_surface) {
                self->m_surface->finish();
                return true;
            }
            return std::nullopt;
        };
        m_table->build(rows, config, params);
    }

    AppSession m_session;
    QPointer<ZuvDialogSurface> m_surface;
    // The last read reply with the keys of later save replies merged in. It supplies the catalog,
    // the presets, the type maps and the revision, but not the rows once they have been loaded.
    QJsonObject m_data;
    QList<QVariantMap> m_rows;
    bool m_busy = true;
    // Set in one place, after the rule array has arrived, and required by both the save button and
    // save(): otherwise a failed read could replace the stored rules with an empty list.
    bool m_readOk = false;
    QString m_errorText;
    int m_selected = 0;
    // Only ever counts up, so an `_id` is not used twice within a dialog: three rules read take 0
    // to 2, a preset of five then takes 3 to 7, and an added row gets 8.
    int m_nextId = 0;
    QList<QPushButton*> m_presets;
    QLabel* m_error = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    ZuvTableController* m_controller = nullptr;
    ZuvFocusNode* m_focus = nullptr;
    ZuvTable* m_table = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace

// The parameters are taken by value because the coroutine keeps using them after its caller has
// moved on.
QCoro::Task<QJsonObject> robLinksCall(AppSession session, QString operation, QJsonObject body)
{
    QString base = session.displayWorkServerUrl();
    // Removes every trailing slash, so a base ending in "//" also joins the path with exactly one.
    while (base.endsWith(u'/'))
        base.chop(1);
    // Inserted last, so the session's firm and year replace entries of the same name in the
    // caller's body.
    body.insert(QStringLiteral("firm_id"), session.firmId());
    body.insert(QStringLiteral("pos_god"), session.displayPosGod());
    server::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(base + QStringLiteral("/rob/document-links/") + operation);
    request.headers.append({QByteArray("Authorization"), session.bearerToken().toUtf8()});
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeoutMs = kTimeoutMs;
    QFuture<server::HttpResponse> sent = server::HttpClient::send(request);
    co_await sent;
    // Only 200 answers; any other status is a refusal.
    co_return zuvReplyObject(sent.result(), 200, 200);
}

QList<QVariantMap> robLinkRows(const QJsonArray& rules, int& nextId)
{
    QList<QVariantMap> rows;
    for (const QJsonValue& v : rules) {
        QVariantMap row = v.toObject().toVariantMap();
        const QVariant sign = row.value(QStringLiteral("sign"));
        // A sign can be absent, which gives an invalid variant, or stored as JSON null, which
        // gives a valid but null one; both get the default. So "P:1" without a sign becomes "-",
        // type "380" becomes "+", and a stored "+" on type "381" stays.
        if (!sign.isValid() || sign.isNull()) {
            const bool refund = textOf(row.value(QStringLiteral("fiscal"))).endsWith(QStringLiteral(":1"))
                                || textOf(row.value(QStringLiteral("erac"))) == u"381";
            row.insert(QStringLiteral("sign"), refund ? QStringLiteral("-") : QStringLiteral("+"));
        }
        row.insert(QStringLiteral("_id"), nextId++);
        rows.append(row);
    }
    return rows;
}

QCoro::Task<void> showRobDocumentLinks(QWidget* context, AppSession session)
{
    ZuvDialogOptions options;
    // A click beside the dialog must not close it, as the unsaved rows exist only there.
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface =
        showZuvDialog(context, [&session](ZuvDialogSurface* parent) -> QWidget* { return new DocumentLinks(session, parent); }, options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
}

} // namespace zuv

namespace zuv {

namespace {

// The firm settings dialog ("Osnovni podaci") offers the rules once the program links this screen.
// The rules dialog needs only the server, firm, year and token; the server checks the rights.
const bool kInstalled = [] {
    // Runs while the program initialises its namespace-scope constants; the returned true merely
    // gives the constant a value.
    addZuvSettingsDialogAction({QStringLiteral("global"), QStringLiteral("Veze dokumenata"),
                                [](QWidget* context, const ZuvDesktopSession& desktop) {
                                    AppSession session;
                                    session.masterServerUrl = desktop.masterServerUrl;
                                    session.workServerUrl = desktop.workServerUrl;
                                    session.userId = desktop.userId;
                                    session.operId = desktop.operId;
                                    session.deviceId = desktop.deviceId;
                                    session.token = desktop.token;
                                    session.storedFirmId = desktop.firmId;
                                    session.posGod = desktop.posGod;
                                    // The returned task is dropped on purpose-free terms of QCoro:
                                    // the coroutine has already started and runs on without its
                                    // handle, with its own copy of this local session.
                                    showRobDocumentLinks(context, session);
                                }});
    return true;
}();

} // namespace

} // namespace zuv

/*
 * Lets the operator fill in a new SEF record or change a saved one, and sends it. The two open
 * functions at the end fetch the field template, lay known values over it and show the form in a
 * dialog; its send step turns the typed texts into a JSON document, checks the totals, shows the
 * reviews, asks for a confirmation and posts the request. Texts belong to fields by index, while
 * the document, the totals and the differences go by the field's path. Dialogs and requests are
 * awaited, so a coroutine that needs its widget afterwards holds it in a QPointer and tests it on
 * resuming.
 */
#include "vat/pdv_sef_new_record.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/local_db.h"
#include "erac/register/erac_row.h"
#include "platform/sql/sqlite_db.h"
#include "platform/app_error.h"
#include "platform/decimal/zuv_decimal.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "vat/pdv_api.h"
#include "vat/pdv_page_support.h"
#include "vat/pdv_sef_form_fields.h"
#include "vat/pdv_sef_record_view.h"
#include "vat/pdv_sef_records.h"
#include "vat/pdv_sef_saved_form.h"
#include "vat/pdv_workflow_text.h"
#include "vat/workflow/pdv_record_totals.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace zuv {

namespace {

QString textOf(const ZuvJsonMap& map, const char* key)
{
    return pdvJsonText(map, key);
}

// Sets the value at the path, making the nested maps on the way.
void place(ZuvJsonMap& root, const QStringList& path, const ZuvJsonValue& value)
{
    if (path.isEmpty())
        return;
    if (path.size() == 1) {
        root.set(path.first(), value);
        return;
    }
    // The inner map is copied, changed and set back under its key, so fields placed earlier
    // beneath that key are kept: with A.B there, placing A.C leaves A holding both. A value in the
    // way that is not a map gives way to a new map.
    const ZuvJsonValue* inner = root.find(path.first());
    ZuvJsonMap nested = inner && inner->isMap() ? inner->map() : ZuvJsonMap();
    place(nested, path.mid(1), value);
    root.set(path.first(), nested);
}

} // namespace

QString pdvFieldText(const ZuvJsonValue* value)
{
    return pdvValueText(value);
}

// Pairs texts[i] with fields[i]; where the list of texts is too short, the field counts as empty.
// The first text that does not suit its field's type throws an AppError ending in the field's
// label, so a caller gets a whole document or none.
ZuvJsonMap pdvRecordDocument(const QList<ZuvJsonMap>& fields, const QStringList& texts)
{
    ZuvJsonMap document;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const ZuvJsonMap& f = fields[i];
        const QString type = textOf(f, "type");
        const QString label = textOf(f, "label");
        const QString typed = texts.value(i);
        // Type C keeps the blanks around the text as typed; the other types are read without them.
        const QString text = type == u"C" ? typed : typed.trimmed();
        ZuvJsonValue value;
        if (type == u"N") {
            if (text.isEmpty()) {
                const ZuvJsonValue* nullable = f.find(QStringLiteral("nullable"));
                // An empty amount is left out of the document unless the field is nullable; then
                // its key is still placed, with a default ZuvJsonValue, so that "not entered"
                // differs from 0.
                if (!nullable || !nullable->toBool())
                    continue;
            } else {
                // A comma is taken as the decimal point: "12,50" becomes "12.50". Thousands
                // separators are not understood: "1.234,50" becomes "1.234.50", which matches
                // neither pattern and is refused.
                const QString number = QString(text).replace(u',', u'.').trimmed();
                static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
                static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
                bool whole = false;
                // toLongLong clears the flag when the digits do not fit 64 bits, so
                // 9223372036854775808 is not cut short here but goes on to the decimal branch,
                // whose pattern takes whole numbers too.
                const qint64 n = integer.match(number).hasMatch() ? number.toLongLong(&whole) : 0;
                if (whole) {
                    value = ZuvJsonValue(n);
                } else if (decimal.match(number).hasMatch()) {
                    // Exact: the decimal travels as its digits.
                    try {
                        // The pattern lets a leading plus through, but it is taken off before
                        // parsing. A parse failure is thrown anew with the label, so that the
                        // operator learns which field to correct.
                        value = ZuvJsonValue(ZuvDecimal::parse(number.startsWith(u'+') ? number.mid(1) : number).toString());
                    } catch (const AppError&) {
                        throw AppError(QStringLiteral("Neispravan iznos: ") + label);
                    }
                } else {
                    throw AppError(QStringLiteral("Neispravan iznos: ") + label);
                }
            }
        } else if (type == u"L") {
            // Just the exact text "true" gives true; an empty text gives false, not a missing
            // value.
            value = ZuvJsonValue(text == u"true");
        } else if (type == u"D") {
            // The date is read and written back, and must come out unchanged: "2024-02-30" gives
            // an invalid date, whose text is empty, and is refused. An empty text passes and is
            // placed as an empty string.
            if (!text.isEmpty() && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).toString(QStringLiteral("yyyy-MM-dd")) != text)
                throw AppError(QStringLiteral("Datum mora biti GGGG-MM-DD: ") + label);
            value = ZuvJsonValue(text);
        } else {
            value = ZuvJsonValue(text);
        }
        place(document, PdvFormFields::pathOf(f), value);
    }
    return document;
}

void pdvCheckRecordTotals(const QString& kind, const QList<ZuvJsonMap>& fields, const ZuvJsonMap& document)
{
    // Keyed by the path joined with dots, so that the problems found can be worded with the labels
    // the operator sees on the form.
    QHash<QString, QString> labels;
    for (const ZuvJsonMap& f : fields)
        labels.insert(PdvFormFields::pathOf(f).join(u'.'), textOf(f, "label"));
    const QJsonObject record = QJsonDocument::fromJson(zuvCompactJson(document)).object();
    const QList<PdvRecordProblem> problems = pdvRecordProblems(kind, pdvRecordAmounts(record), labels);
    // One problem is reported at a time; the next one shows up when the corrected form is sent
    // again.
    if (!problems.isEmpty())
        throw AppError(problems.first().message);
}

void pdvRememberSentRecord(const AppSession& session, const ZuvJsonMap& reply)
{
    // A reply without a row is no error, the local copy is just left alone. The session is
    // compared because the local database may by now be open for another one, which must not
    // receive this row.
    const ZuvJsonValue* row = reply.find(QStringLiteral("erac"));
    if (!row || !row->isMap() || !LocalDb::instance().matchesSession(session))
        return;
    const QJsonObject object = QJsonDocument::fromJson(zuvCompactJson(*row)).object();
    LocalDb::instance().run([object](sql::Database& db) {
        // The row counts only from the commit on; an exception before it leaves the function
        // without committing.
        sql::Transaction tx(db);
        applyEracLocalRows(db, {object}, {QStringLiteral("eserv"), QStringLiteral("box"), QStringLiteral("id")});
        tx.commit();
    });
}

QList<ZuvJsonMap> pdvFieldsFrom(const QList<ZuvJsonMap>& fields, const QList<const ZuvJsonMap*>& documents)
{
    QList<ZuvJsonMap> out;
    for (ZuvJsonMap f : fields) {
        for (const ZuvJsonMap* document : documents) {
            // Documents are tried in the order given and the first value that is neither missing
            // nor null wins; a null pointer is passed over. If none has one, the field keeps the
            // value it came with. With {proposal, saved}, a Year found only in the saved document
            // is taken from there.
            const std::optional<ZuvJsonValue> v = document ? pdvSavedValue(*document, PdvFormFields::pathOf(f)) : std::nullopt;
            if (v && !v->isNull()) {
                f.set(QStringLiteral("value"), *v);
                break;
            }
        }
        out.append(f);
    }
    return out;
}

QList<ZuvJsonMap> pdvRecordDifferences(const QList<ZuvJsonMap>& fields, const ZuvJsonMap& saved, const ZuvJsonMap& document)
{
    QList<ZuvJsonMap> rows;
    for (const ZuvJsonMap& f : fields) {
        const QStringList path = PdvFormFields::pathOf(f);
        const std::optional<ZuvJsonValue> before = pdvSavedValue(saved, path);
        const std::optional<ZuvJsonValue> after = pdvSavedValue(document, path);
        // Both sides are compared as compact JSON, so the type counts as well: the number 1 and
        // the text "1" differ by their quotes. A value missing on one side is compared as a
        // default ZuvJsonValue, so a field missing on both gives no row.
        const QString oldText = QString::fromUtf8(zuvCompactJson(before.value_or(ZuvJsonValue())));
        const QString newText = QString::fromUtf8(zuvCompactJson(after.value_or(ZuvJsonValue())));
        if (oldText == newText)
            continue;
        ZuvJsonMap row;
        const QString label = textOf(f, "label");
        row.set(QStringLiteral("FIELD"), label.isEmpty() ? path.join(u'.') : label);
        row.set(QStringLiteral("OLD"), oldText);
        row.set(QStringLiteral("NEW"), newText);
        rows.append(row);
    }
    return rows;
}

namespace {

QList<ZuvJsonMap> mapsOf(const ZuvJsonMap& reply, const char* key)
{
    QList<ZuvJsonMap> out;
    const ZuvJsonValue* list = reply.find(QLatin1String(key));
    // A missing list, or one entry that is not a map, fails the whole reply: a form built from
    // part of the fields would send an incomplete record.
    if (!list || !list->isList())
        throw AppError(QStringLiteral("Server nije vratio polja evidencije."));
    for (const ZuvJsonValue& v : list->list()) {
        if (!v.isMap())
            throw AppError(QStringLiteral("Server nije vratio polja evidencije."));
        out.append(v.map());
    }
    return out;
}

ZuvJsonMap requestBody(const QString& kind, const ZuvJsonMap& period, std::initializer_list<std::pair<const char*, ZuvJsonValue>> more = {})
{
    ZuvJsonMap body;
    body.set(QStringLiteral("kind"), kind);
    for (const ZuvJsonMapEntry& e : period.entries())
        body.set(e.key, e.value);
    // Set after the period's entries, so these values win where a key occurs in both.
    for (const auto& [k, v] : more)
        body.set(QLatin1String(k), v);
    return body;
}

QCoro::Task<bool> showDifferences(QWidget* context, ZuvDesktopSession session, QString title, QList<ZuvJsonMap> rows)
{
    ZuvResizableDialogConfig frame;
    frame.session = session;
    frame.geometryId = QStringLiteral("pdv-evidence-differences");
    frame.initialSize = QSizeF(900, 550);
    frame.minimumSize = QSizeF(320, 240);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [frame, title, rows](ZuvDialogSurface* s) {
            // The buttons reach the surface through this guarded pointer, since it may be gone by
            // the time a click is handled.
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, frame, [title, rows, guard](QWidget* parent) {
                auto* view = new QWidget(parent);
                view->setObjectName(QStringLiteral("pdv-evidence-differences"));
                auto* column = new QVBoxLayout(view);
                auto* heading = new QLabel(title, view);
                QFont bold = heading->font();
                bold.setBold(true);
                heading->setFont(bold);
                column->addWidget(heading);
                auto* grid = pdvReadOnlyTable(view, QStringLiteral("pdv-differences-rows"),
                                              {{QStringLiteral("FIELD"), QStringLiteral("Polje"), 400, false, {}},
                                               {QStringLiteral("OLD"), QStringLiteral("Prethodno"), 180, true, {}},
                                               {QStringLiteral("NEW"), QStringLiteral("Predlog"), 180, true, {}}},
                                              rows);
                column->addWidget(grid, 1);
                auto* buttons = new QHBoxLayout;
                buttons->addStretch(1);
                auto* cancel = new QPushButton(QStringLiteral("Odustani"), view);
                auto* go = new QPushButton(QString::fromUtf8("Pregledano — nastavi"), view);
                for (QPushButton* b : {cancel, go}) {
                    b->setAutoDefault(true);
                    buttons->addWidget(b);
                }
                column->addLayout(buttons);
                QObject::connect(cancel, &QPushButton::clicked, view, [guard] {
                    if (guard)
                        guard->finish(false);
                });
                QObject::connect(go, &QPushButton::clicked, view, [guard] {
                    if (guard)
                        guard->finish(true);
                });
                view->setFocusProxy(go);
                return view;
            });
        },
        ZuvDialogOptions{true, true, std::nullopt, true, std::nullopt});
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(closed);
    // An invalid QVariant converts to false, so a result that carries no answer counts as not
    // reviewed.
    co_return answer.toBool();
}

// The form for one record; an empty id means a new one, otherwise it is a change of that saved
// record. Three flags steer it: m_busy while the request runs, m_sent from the moment it starts,
// and m_reviewed once the appendix of a PPP has been shown. m_sent is not taken back, even after a
// failure, so one form sends at most one request and another attempt needs a new form.
class PdvNewRecordForm : public QWidget
{
public:
    PdvNewRecordForm(std::shared_ptr<PdvApi> api, AppSession session, QString kind, ZuvJsonMap period, ZuvJsonMap templ, QString id,
                     QString previousRevision, ZuvJsonMap saved, std::function<void()> close, std::shared_ptr<PdvFormGroupStates> groupStates,
                     QWidget* parent)
        : QWidget(parent)
        , m_api(std::move(api))
        , m_session(std::move(session))
        , m_kind(std::move(kind))
        , m_period(std::move(period))
        , m_template(std::move(templ))
        , m_id(std::move(id))
        , m_previousRevision(std::move(previousRevision))
        , m_saved(std::move(saved))
        , m_close(std::move(close))
        , m_groupStates(std::move(groupStates))
        , m_requestId(pdvNewRequestId())
    {
        setObjectName(QStringLiteral("pdv-new-record"));
        m_fields = mapsOf(m_template, "fields");
        QStringList texts;
        // One text for each field, in the same order; the document is later built from the form's
        // texts by that index.
        for (const ZuvJsonMap& f : m_fields)
            texts.append(pdvFieldText(f.find(QStringLiteral("value"))));
        auto* column = new QVBoxLayout(this);
        const bool correction = !m_id.isEmpty();
        auto* title = new QLabel(m_kind == u"PPP"  ? QString::fromUtf8("Nova preliminarna prijava — Prilog 2")
                                 : correction      ? QStringLiteral("Izmena ") + m_kind + QStringLiteral(" · ID ") + m_id
                                                   : QStringLiteral("Nova evidencija ") + m_kind,
                                 this);
        title->setObjectName(QStringLiteral("pdv-new-title"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        column->addWidget(title);
        column->addWidget(new QLabel(textOf(m_period, "date_from") + QString::fromUtf8(" — ") + textOf(m_period, "date_to")
                                         + QStringLiteral(" · SEF ") + textOf(m_template, "service") + QStringLiteral(" · PIB ")
                                         + textOf(m_template, "pib"),
                                     this));
        if (m_kind == u"PPP")
            column->addWidget(new QLabel(QStringLiteral("Prazan iznos znači da podatak nije unet. Nula se unosi izričito."), this));
        m_form = new PdvFormFields(m_kind, m_fields, texts, false, this, m_groupStates);
        column->addWidget(m_form, 1);
        if (m_kind == u"PPP") {
            m_review = new QPushButton(QStringLiteral("Pregledaj Prilog 1"), this);
            m_review->setObjectName(QStringLiteral("pdv-new-review"));
            ZuvConfirmDialog::styleButton(m_review, ZuvConfirmDialog::ActionStyle::Text);
            connect(m_review, &QPushButton::clicked, this, [this] { reviewAppendix(); });
            column->addWidget(m_review, 0, Qt::AlignLeft);
        }
        m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
        column->addWidget(m_progress);
        m_status = new QLabel(this);
        m_status->setObjectName(QStringLiteral("pdv-new-status"));
        m_status->setWordWrap(true);
        m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(m_status);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        m_send = new QPushButton(QStringLiteral("Pregledaj i pošalji na SEF"), this);
        m_send->setObjectName(QStringLiteral("pdv-new-send"));
        m_closeButton = new QPushButton(QStringLiteral("Zatvori"), this);
        for (QPushButton* b : {m_send, m_closeButton}) {
            b->setAutoDefault(true);
            buttons->addWidget(b);
        }
        column->addLayout(buttons);
        connect(m_send, &QPushButton::clicked, this, [this] { send(); });
        connect(m_closeButton, &QPushButton::clicked, this, [this] {
            if (!m_busy)
                m_close();
        });
        if (!m_form->edits().isEmpty())
            setFocusProxy(m_form->edits().first());
        // Comes last because refresh uses the form, the buttons and the progress bar without
        // testing them; m_review alone may be null, as it is made just for PPP.
        refresh();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Esc closes as "Zatvori" does, from whichever part of the form left the key alone (a
        // group's caption box among them); a send under way keeps the form.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            event->accept();
            // An auto-repeated Esc is swallowed without closing, so a key still held from closing
            // a dialog above does not take the form with it.
            if (!m_busy && !event->isAutoRepeat())
                m_close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    bool editable() const
    {
        // A template without the flag counts as one that may be edited.
        const ZuvJsonValue* readOnly = m_template.find(QStringLiteral("readonly"));
        return !m_busy && !m_sent && !(readOnly && readOnly->toBool());
    }
    void refresh()
    {
        m_form->setEnabledFields(editable());
        m_send->setEnabled(editable());
        m_closeButton->setEnabled(!m_busy);
        m_progress->setRunning(m_busy);
        if (m_review) {
            m_review->setText(m_reviewed ? QString::fromUtf8("Prilog 1 — pregledan") : QStringLiteral("Pregledaj Prilog 1"));
            m_review->setEnabled(!m_busy && !m_sent);
        }
    }
    ZuvJsonMap appendix() const
    {
        const ZuvJsonValue* a = m_template.find(QStringLiteral("appendix1"));
        return a && a->isMap() ? a->map() : ZuvJsonMap();
    }

    QCoro::Task<void> reviewAppendix()
    {
        QPointer<PdvNewRecordForm> self(this);
        PdvSavedFormOptions options;
        options.titleOverride = QString::fromUtf8("Prilog 1 — podaci za novu prijavu");
        QCoro::Task<void> shown = showPdvSavedForm(this, zuvDesktopSession(m_session), appendix(), QStringLiteral("priprema"), QStringLiteral("PPP"),
                                                   QStringLiteral("system-calculation"), textOf(m_template, "service"), options);
        co_await std::move(shown);
        if (!self)
            co_return;
        // Closing the appendix dialog is what counts as the review; no answer is read from it. The
        // mark then lasts as long as the form.
        m_reviewed = true;
        refresh();
    }

    QCoro::Task<void> send()
    {
        // Every await below can outlast the form. After each one self is tested before a member is
        // touched, and a form that is gone ends the step quietly.
        QPointer<PdvNewRecordForm> self(this);
        if (m_busy || m_sent)
            co_return;
        m_status->clear();
        try {
            if (m_kind == u"PPP" && !m_reviewed)
                throw AppError(QStringLiteral("Najpre pregledajte Prilog 1."));
            // Built once and constant from here on: the preview, the comparison and the request
            // all use this document, so what the operator confirms is what is sent.
            const ZuvJsonMap document = pdvRecordDocument(m_fields, m_form->texts());
            pdvCheckRecordTotals(m_kind, m_fields, document);
            const QString title = QStringLiteral("Pregled pred slanje · ") + m_kind;
            if (m_kind == u"PE") {
                QCoro::Task<void> shown = showPdvRecord(this, zuvDesktopSession(m_session), title, document);
                co_await std::move(shown);
            } else {
                // The appendix is added to the preview only. The document that is sent stays
                // without it, and the request carries a flag that it was reviewed.
                ZuvJsonMap preview;
                if (m_kind == u"PPP")
                    preview.set(QStringLiteral("Appendix1"), appendix());
                for (const ZuvJsonMapEntry& e : document.entries())
                    preview.set(e.key, e.value);
                PdvSavedFormOptions options;
                options.fields = m_fields;
                options.titleOverride = title;
                options.groupStates = m_groupStates;
                QCoro::Task<void> shown = showPdvSavedForm(this, zuvDesktopSession(m_session), preview, QStringLiteral("nova"), m_kind,
                                                           QStringLiteral("record"), textOf(m_template, "service"), options);
                co_await std::move(shown);
            }
            if (!self)
                co_return;
            if (!m_id.isEmpty()) {
                const QList<ZuvJsonMap> differences = pdvRecordDifferences(m_fields, m_saved, document);
                // A change that alters nothing ends in the handler below as a message; the flags
                // are still unset, so the operator can go on editing.
                if (differences.isEmpty())
                    throw AppError(QStringLiteral("Nema promenjenih polja. Evidencija nije poslata."));
                QCoro::Task<bool> reviewed = showDifferences(this, zuvDesktopSession(m_session),
                                                             QStringLiteral("Izmena ") + m_kind + QStringLiteral(" · ID ") + m_id, differences);
                // Answering no here, or to the question below, returns with nothing sent and the
                // form still editable.
                if (!co_await std::move(reviewed) || !self)
                    co_return;
            }
            const QString question = m_id.isEmpty()
                                         ? QStringLiteral("Poslati novu ") + m_kind + QStringLiteral(" evidenciju/prijavu na SEF za ")
                                               + textOf(m_period, "date_from") + QString::fromUtf8(" – ") + textOf(m_period, "date_to") + u'?'
                                         : QStringLiteral("Poslati pregledanu izmenu ") + m_kind + QStringLiteral(" evidencije ID ") + m_id
                                               + QStringLiteral(" na SEF?");
            QCoro::Task<bool> asked = ZuvConfirmDialog::ask(this, question, false);
            if (!co_await std::move(asked) || !self)
                co_return;
            // Both flags are set before the request is awaited, so refresh has locked the fields
            // and both buttons while it runs. m_sent cannot wait for the reply: a request whose
            // reply is lost may still have been carried out, and must not be repeated from this
            // form.
            m_busy = true;
            m_sent = true;
            m_status->setText(QStringLiteral("Slanje na SEF…"));
            refresh();
            ZuvJsonMap body;
            body.set(QStringLiteral("kind"), m_kind);
            for (const ZuvJsonMapEntry& e : m_period.entries())
                body.set(e.key, e.value);
            // Made once, when the form was built, and shown again in the title of the reply, so
            // that the operator can match the two.
            body.set(QStringLiteral("request_id"), m_requestId);
            body.set(QStringLiteral("document"), document);
            body.set(QStringLiteral("confirmed"), true);
            if (!m_id.isEmpty()) {
                body.set(QStringLiteral("id"), m_id);
                // Tells the server which version of the record the operator's change was based on.
                body.set(QStringLiteral("previous_revision"), m_previousRevision);
            }
            if (m_kind == u"PPP") {
                const ZuvJsonValue* preparation = m_template.find(QStringLiteral("preparation"));
                body.set(QStringLiteral("preparation"), preparation ? *preparation : ZuvJsonValue());
                body.set(QStringLiteral("appendix1_reviewed"), true);
            }
            QCoro::Task<ZuvJsonMap> sending = pdvRequest(m_api, m_id.isEmpty() ? QStringLiteral("sef-save") : QStringLiteral("sef-update"), body);
            const ZuvJsonMap reply = co_await std::move(sending);
            if (!self)
                co_return;
            pdvRememberSentRecord(m_session, reply);
            // The form may be closed again, but m_sent keeps its fields and the send button
            // locked.
            m_busy = false;
            refresh();
            const ZuvJsonValue* result = reply.find(QStringLiteral("result"));
            QCoro::Task<void> answer = showPdvRecord(this, zuvDesktopSession(m_session), QStringLiteral("Odgovor SEF-a · zahtev ") + m_requestId,
                                                     result ? *result : ZuvJsonValue());
            co_await std::move(answer);
            if (self)
                m_close();
            co_return;
        } catch (...) {
            // An exception can also arrive after the form is gone; no member may be used then, not
            // even to show the message.
            if (!self)
                co_return;
            QString text = pdvFailureText(std::current_exception());
            // Separates errors found before sending, which are corrected in the form, from a
            // failure after it, where the outcome is unknown and the list has to be looked at
            // first.
            if (m_sent)
                text += QStringLiteral("\nZahtev nije automatski ponovljen. Pre novog slanja osvežite listu na SEF-u.");
            m_status->setText(text);
        }
        // Reached only after a caught exception, since the successful path has returned. The
        // fields open again if nothing had been sent.
        m_busy = false;
        refresh();
    }

    std::shared_ptr<PdvApi> m_api;
    AppSession m_session;
    QString m_kind;
    ZuvJsonMap m_period;
    ZuvJsonMap m_template;
    QString m_id;
    QString m_previousRevision;
    // The document as the server holds it, against which a change is compared; empty for a new
    // record.
    ZuvJsonMap m_saved;
    std::function<void()> m_close;
    // Handed to the preview dialog as well as to this form's fields; null when a saved record is
    // changed.
    std::shared_ptr<PdvFormGroupStates> m_groupStates;
    QString m_requestId;
    QList<ZuvJsonMap> m_fields;
    PdvFormFields* m_form = nullptr;
    QPushButton* m_review = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_closeButton = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_status = nullptr;
    bool m_busy = false;
    bool m_sent = false;
    bool m_reviewed = false;
};

QCoro::Task<void> showForm(QWidget* context, std::shared_ptr<PdvApi> api, AppSession session, QString kind, ZuvJsonMap period, ZuvJsonMap templ,
                           QString id, QString revision, ZuvJsonMap saved, std::shared_ptr<PdvFormGroupStates> groupStates)
{
    QCoro::Task<void> shown = pdvShowSefDialog(context, zuvDesktopSession(session), (id.isEmpty() ? QStringLiteral("pdv-new-") : QStringLiteral("pdv-update-")) + kind,
                                               QSizeF(1000, 750), false, [=](QWidget* parent, std::function<void()> close) {
                                                   return new PdvNewRecordForm(api, session, kind, period, templ, id, revision, saved, std::move(close), groupStates, parent);
                                               });
    co_await std::move(shown);
}

} // namespace

QCoro::Task<void> openPdvNewRecord(QWidget* context, std::shared_ptr<PdvApi> api, AppSession session, QString kind, ZuvJsonMap period,
                                   ZuvJsonMap initialDocument, std::shared_ptr<PdvFormGroupStates> groupStates)
{
    QPointer<QWidget> screen(context);
    // A failed request leaves through the exception to the caller, before any dialog is open.
    QCoro::Task<ZuvJsonMap> loading = pdvRequest(api, QStringLiteral("sef-template"), requestBody(kind, period));
    ZuvJsonMap templ = co_await std::move(loading);
    // Values from the given document replace the template's own; fields it does not hold, or holds
    // as null, keep theirs.
    if (!initialDocument.isEmpty()) {
        QList<ZuvJsonValue> fields;
        for (const ZuvJsonMap& f : pdvFieldsFrom(mapsOf(templ, "fields"), {&initialDocument}))
            fields.append(f);
        templ.set(QStringLiteral("fields"), ZuvJsonList(fields.begin(), fields.end()));
    }
    // The widget may have been closed while the template was loading; there is then nothing to
    // show the form over.
    if (!screen)
        co_return;
    // The empty id makes the form treat this as a new record; revision and saved document are not
    // used then.
    QCoro::Task<void> shown = showForm(screen, api, session, kind, period, templ, {}, {}, {}, std::move(groupStates));
    co_await std::move(shown);
}

QCoro::Task<void> openPdvEvidenceUpdate(QWidget* context, std::shared_ptr<PdvApi> api, AppSession session, QString kind, QString id,
                                        ZuvJsonMap period, ZuvJsonMap proposal)
{
    QPointer<QWidget> screen(context);
    QCoro::Task<ZuvJsonMap> preparing = pdvRequest(api, QStringLiteral("sef-update-prepare"), requestBody(kind, period, {{"id", ZuvJsonValue(id)}}));
    const ZuvJsonMap prepared = co_await std::move(preparing);
    // Points into prepared, which therefore has to live until revision is read for the form, after
    // another await.
    const ZuvJsonValue* revision = prepared.find(QStringLiteral("revision"));
    const ZuvJsonValue* saved = prepared.find(QStringLiteral("document"));
    // Without the same id, a revision and a document there is nothing to compare a change with, so
    // it stops before the template is even requested.
    if (pdvJsonText(prepared, "id") != id || !revision || !revision->isText() || !saved || !saved->isMap())
        throw AppError(QStringLiteral("Nije potvrđena prethodna verzija evidencije."));
    const ZuvJsonMap savedDocument = saved->map();
    QCoro::Task<ZuvJsonMap> loading = pdvRequest(api, QStringLiteral("sef-template"), requestBody(kind, period));
    ZuvJsonMap templ = co_await std::move(loading);
    QList<ZuvJsonValue> fields;
    // The proposal comes first, so its values fill the form and the saved ones just the gaps. The
    // form still compares with the saved document, so proposed values show up as differences.
    for (const ZuvJsonMap& f : pdvFieldsFrom(mapsOf(templ, "fields"), {&proposal, &savedDocument}))
        fields.append(f);
    templ.set(QStringLiteral("fields"), ZuvJsonList(fields.begin(), fields.end()));
    if (!screen)
        co_return;
    QCoro::Task<void> shown = showForm(screen, api, session, kind, period, templ, id, revision->text(), savedDocument, nullptr);
    co_await std::move(shown);
}

} // namespace zuv

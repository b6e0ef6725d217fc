/*
 * Turns the parameters of an open-item statement into a JSON request and lets the user edit them.
 * Stored or default values seed the dialog's fields; confirm() checks the account against the
 * loaded chart, gathers the fields into one map and emits confirmed(). FinIosApi then puts the
 * session's firm and year before that map, posts it from a worker and turns the answer into an
 * object or an AppError. The dialog's coroutines watch it through a QPointer, because it may be
 * destroyed while a list loads or a picker is open.
 */
#include "finance/ios/fin_ios_api.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/server/http_client.h"
#include "finance/ios/fin_generic_report_page.h"
#include "finance/reports/fin_report_pages.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/table/zuv_parameter_scroll_pane.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace zuv {

namespace {

// These keys become check boxes in the dialog and booleans in the confirmed map. Together with
// kTexts and the account they make the 14 keys: 1 + 5 + 8.
const QStringList kSwitches{QStringLiteral("automatsko"), QStringLiteral("prazni"), QStringLiteral("pretplate"), QStringLiteral("sve_promene"),
                            QStringLiteral("storno_uplata")};
// The order here is the order of the form's rows and of m_fields, so datum_od is the first field;
// load() gives that one the focus when the chart cannot be read.
const QStringList kTexts{QStringLiteral("datum_od"),   QStringLiteral("datum_do"), QStringLiteral("presek_valute"), QStringLiteral("partner_od"),
                         QStringLiteral("partner_do"), QStringLiteral("sifoj"),    QStringLiteral("vnal"),          QStringLiteral("odpovedna_osoba")};

// The session keeps its year as text: "2024" or " 2024 " gives 2024, while a text that is no
// number falls back to the year of today's date.
int businessYear(const AppSession& s)
{
    bool ok = false;
    const int y = s.posGod.trimmed().toInt(&ok);
    return ok ? y : QDate::currentDate().year();
}

// A key missing from this table gives an empty label, so a new entry in kSwitches or kTexts needs
// its line here too.
QString labelOf(const QString& key)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("automatsko"), QStringLiteral("Automatsko zatvaranje stavki")},
        {QStringLiteral("prazni"), QStringLiteral("Prikaži i prazne IOS-e")},
        {QStringLiteral("pretplate"), QStringLiteral("Prebijanje preplata")},
        {QStringLiteral("sve_promene"), QStringLiteral("Prikaži sve promene")},
        {QStringLiteral("storno_uplata"), QStringLiteral("Storno tretiraj kao uplatu")},
        {QStringLiteral("datum_od"), QStringLiteral("Period od (dd.mm.gggg)")},
        {QStringLiteral("datum_do"), QStringLiteral("Period do (dd.mm.gggg)")},
        {QStringLiteral("presek_valute"), QStringLiteral("Presek valute (prazno: sve)")},
        {QStringLiteral("partner_od"), QStringLiteral("Partner od")},
        {QStringLiteral("partner_do"), QStringLiteral("Partner do")},
        {QStringLiteral("sifoj"), QStringLiteral("Organizaciona jedinica")},
        {QStringLiteral("vnal"), QStringLiteral("Vrsta naloga (prazno: sve)")},
        {QStringLiteral("odpovedna_osoba"), QStringLiteral("Odgovorno lice eForme")},
    };
    return labels.value(key);
}

// Stored values may have another JSON type than the text field needs: the number 12 becomes "12"
// and true becomes "true". Null, an array or an object gives an empty text.
QString textForm(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return v.toVariant().toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

const QStringList& iosParameterKeys()
{
    // The list is built on the first call and shared afterwards; its order decides the order of
    // the request's fields in requestBody().
    static const QStringList keys = QStringList{QStringLiteral("konto")} + kSwitches + kTexts;
    return keys;
}

QString iosParameterPrefKey(const AppSession& session)
{
    return QStringLiteral("fin.ios.%1.%2.%3").arg(session.firmId(), session.posGod, session.operId);
}

QJsonObject iosStoredParameters(const AppSession& session)
{
    // The map is kept as compact JSON text under one key, so a change of firm, year or operator
    // reads another set.
    const QVariant stored = ZuvPreferences::value(iosParameterPrefKey(session));
    if (!stored.isValid())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

bool iosStoreParameters(const AppSession& session, const QJsonObject& parameters)
{
    // Replaces the whole stored map; keys missing from the given one are not merged in from the
    // earlier text. The result tells whether the preferences took the value.
    return ZuvPreferences::setValue(iosParameterPrefKey(session), QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact)));
}

// Only the two period bounds have a default; other keys start empty. With today at 15.03.2025, the
// year 2025 gives datum_do "15.03.2025" and the year 2024 gives "31.12.2024".
QString iosParameterDefault(const AppSession& session, const QString& key, QDate today)
{
    const int year = businessYear(session);
    if (key == u"datum_od")
        return QStringLiteral("01.01.") + session.posGod;
    if (key == u"datum_do")
        return (year == today.year() ? today : QDate(year, 12, 31)).toString(QStringLiteral("dd.MM.yyyy"));
    return {};
}

FinIosApi::FinIosApi(AppSession session)
    : m_session(std::move(session))
{
}

// A QJsonObject keeps its keys sorted, so the fixed order has to be built as a list of pairs. A
// known key that the map lacks is left out of the body, not sent empty.
QByteArray FinIosApi::requestBody(const AppSession& session, const QJsonObject& parameters)
{
    server::JsonFields fields{{QStringLiteral("firm_id"), session.firmId()}, {QStringLiteral("pos_god"), session.posGod}};
    for (const QString& key : iosParameterKeys())
        if (parameters.contains(key))
            fields.append({key, parameters.value(key)});
    // Keys outside the known list are still sent, after the known ones and in the map's own sorted
    // order.
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        if (!iosParameterKeys().contains(it.key()))
            fields.append({it.key(), it.value()});
    return server::orderedJson(fields);
}

// The checks run from the outside in: is it JSON, is it an object, did it succeed. A 502 with an
// HTML page therefore reports the parse error, a 502 with the body [] reports "HTTP 502", and an
// object with a detail reports that detail.
QJsonObject FinIosApi::replyOf(int status, const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("Odgovor servera nije JSON: ") + error.errorString());
    if (!doc.isObject())
        throw AppError(QStringLiteral("HTTP %1").arg(status));
    const QJsonObject o = doc.object();
    // Both signs of success are needed: a status below 400 and "ok" as a JSON true. A 200 with ok
    // false fails, and so does a 500 with ok true.
    if (status < 400 && o.value(QStringLiteral("ok")).toBool())
        return o;
    // A detail that is missing, blank or not a string counts as none and gives the general
    // message.
    const QString detail = o.value(QStringLiteral("detail")).toString().trimmed();
    throw AppError(detail.isEmpty() ? QStringLiteral("Greška IOS-a") : detail);
}

// The map is taken by value because the coroutine outlives the call. After the wait it uses only
// its own locals and the static replyOf(), not the object's members.
QCoro::Task<QJsonObject> FinIosApi::calculate(QJsonObject parameters) const
{
    QString base = m_session.workServerUrl;
    // The path added below starts with a slash, so each slash at the end of the base is dropped
    // first.
    while (base.endsWith(u'/'))
        base.chop(1);
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(base + QStringLiteral("/fin/ios"));
    r.headers = {{QByteArray("Authorization"), m_session.bearerToken().toUtf8()}, {QByteArray("Content-Type"), QByteArray("application/json")}};
    r.body = requestBody(m_session, parameters);
    // The calculation may take up to 90 seconds before the exchange is given up.
    r.timeoutMs = 90000;
    // The request is copied into the job, so the worker shares no data with this coroutine.
    QFuture<server::HttpResponse> exchange = runAsync([r] { return server::HttpClient::perform(r); });
    const server::HttpResponse response = co_await zuvAwaited(std::move(exchange));
    QJsonObject reply = replyOf(response.status, response.body);
    co_return reply;
}

// ---- the dialog ----

FinIosParametersDialog::FinIosParametersDialog(AppSession session, QJsonObject given, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_api(m_session.workServerUrl)
{
    // The widgets come first and load() last: load() runs at once up to its first wait and
    // afterwards touches the account field, the status line and m_fields, which must exist by
    // then.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    // An account that is not a string is ignored and the field starts without one.
    if (given.value(QStringLiteral("konto")).isString())
        m_konto = given.value(QStringLiteral("konto")).toString();
    // The account is a code field over the chart: it takes only the loaded partner accounts (none
    // before they are in), and F2 or its button opens the chart limited to them.
    m_account = new ZuvDictionarySelector(accountOptions(), content);
    m_account->setObjectName(QStringLiteral("iosKonto"));
    // The form's own label stands beside the field.
    m_account->field()->label()->hide();
    form->addRow(QStringLiteral("Konto"), m_account);
    for (const QString& key : kTexts) {
        // A given value wins even when it is empty: a period start that was cleared and stored
        // stays cleared and does not return to 1 January. The default applies only when the key is
        // absent.
        const QString initial = given.contains(key) ? textForm(given.value(key)) : iosParameterDefault(m_session, key);
        // True for datum_od, datum_do and presek_valute, which get a date editor.
        const bool date = key.startsWith(u"datum") || key == u"presek_valute";
        if (key == u"partner_od" || key == u"partner_do" || key == u"sifoj") {
            ZuvCodeListField* code = codeField(key, content);
            code->setText(initial);
            code->edit()->setObjectName(QStringLiteral("ios_") + key);
            form->addRow(labelOf(key), code);
            // The inner editor is registered, not the code field around it, so field() and
            // confirm() treat code fields and plain ones alike.
            m_fields.append({key, code->edit()});
            continue;
        }
        QLineEdit* edit = date ? finDateEdit(initial, content) : new QLineEdit(initial, content);
        edit->setObjectName(QStringLiteral("ios_") + key);
        form->addRow(labelOf(key), edit);
        m_fields.append({key, edit});
    }
    for (const QString& key : kSwitches) {
        auto* box = new QCheckBox(labelOf(key), content);
        box->setObjectName(QStringLiteral("ios_") + key);
        const QJsonValue v = given.value(key);
        // Only a JSON boolean counts as given. Otherwise the box starts off, except automatsko,
        // which starts on.
        box->setChecked(v.isBool() ? v.toBool() : key == u"automatsko");
        form->addRow(box);
        m_switches.append({key, box});
    }
    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("iosParametersStatus"));
    m_status->setWordWrap(true);
    m_status->hide();
    form->addRow(m_status);
    // The parameters' pane: 620 x 560 where the window has the room; on a smaller one it is
    // narrower (the fields shorten) and lower (it scrolls), never cut off.
    auto* pane = new ZuvParameterScrollPane(content, 24, 12, false, this);
    pane->setObjectName(QStringLiteral("iosParametersPane"));
    // The keys go to the fields, never to the scroll area around them.
    pane->scrollArea()->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(pane);
    load();
}

ZuvCodeListField* FinIosParametersDialog::codeField(const QString& key, QWidget* parent)
{
    // A code field with its search button: F2 or the button opens the code list, Enter checks the
    // typed code. The partners' codes are checked within the account chosen at that moment.
    QPointer<FinIosParametersDialog> self(this);
    // The unit is looked up in s_mag without an account, the partner bounds in s_pp within the
    // dialog's account.
    const bool unit = key == u"sifoj";
    ZuvCodeListFieldOptions options;
    options.onCheck = [self, key, unit](QString typed) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const QString account = unit ? QString() : self->m_konto;
        QCoro::Task<std::optional<QString>> resolving
            = ZuvSifarnik::resolve(SifarnikRepository(self->m_session), unit ? QStringLiteral("s_mag") : QStringLiteral("s_pp"), typed, account);
        // An unknown code gives no value: the typed text then stays as it is and the check answers
        // false. The dialog may have gone during the wait, so self is tested again before the
        // field is written.
        const std::optional<QString> code = co_await std::move(resolving);
        // Written as a choice from the list writes it: without the stored code's padding.
        if (self && code)
            self->field(key)->setText(code->trimmed());
        co_return code.has_value();
    };
    // The pickers are coroutines whose tasks are not kept here: they run on by themselves and put
    // their own errors in the status line.
    auto* code = ZuvSifarnik::field(
        labelOf(key),
        [self, key, unit] {
            if (!self)
                return;
            if (unit)
                self->chooseUnit();
            else
                self->choosePartner(key);
        },
        options, parent);
    // The form's own label stands beside the field.
    code->label()->hide();
    return code;
}

QSize FinIosParametersDialog::sizeHint() const
{
    return {620, 560};
}

QSize FinIosParametersDialog::minimumSizeHint() const
{
    // As small as the pane may go: the dialog's frame decides how much of it the window shows.
    return layout() ? layout()->minimumSize() : QWidget::minimumSizeHint();
}

QString FinIosParametersDialog::statusText() const
{
    return m_status->text();
}

// Returns null for a key that is no text entry, such as konto or a switch. The callers in this
// class pass keys from kTexts and use the result without a test.
QLineEdit* FinIosParametersDialog::field(const QString& key) const
{
    for (const auto& [k, e] : m_fields)
        if (k == key)
            return e;
    return nullptr;
}

// Finds the five switches only; another key gives null.
QCheckBox* FinIosParametersDialog::switchBox(const QString& key) const
{
    for (const auto& [k, b] : m_switches)
        if (k == key)
            return b;
    return nullptr;
}

// Fills the account field once the chart has arrived. An error leaves m_loaded false and
// m_accounts empty, so confirm() keeps refusing, and its text goes to the status line.
QCoro::Task<void> FinIosParametersDialog::load()
{
    QPointer<FinIosParametersDialog> self(this);
    try {
        QCoro::Task<QList<FinCode>> loading = m_api.kontniPlan(m_session.firmId(), m_session.posGod, m_session.token, {}, true);
        const QList<FinCode> accounts = co_await std::move(loading);
        // Past a wait no member may be touched before this test, since the dialog can have been
        // closed meanwhile.
        if (!self)
            co_return;
        m_accounts = accounts;
        m_loaded = true;
        // A stored account shows once the list holds it.
        m_account->update(accountOptions());
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_status->setText(QString::fromUtf8(e.what()).trimmed());
        m_status->show();
    }
    // The account, off while the chart loads, takes the keys once it is there (the first field
    // when it could not load), unless the user has already gone on or typed.
    QWidget* focus = QApplication::focusWidget();
    // Untouched means the focus is nowhere in this dialog, or still in the first field with
    // nothing typed there. Without a focus widget isAncestorOf() gets null and answers false,
    // which also counts as untouched.
    const bool untouched = !isAncestorOf(focus)
                           || (!m_fields.isEmpty() && focus == m_fields.first().second && !m_fields.first().second->isModified());
    if (untouched) {
        if (m_loaded)
            m_account->setFocus(Qt::OtherFocusReason);
        else if (!m_fields.isEmpty())
            m_fields.first().second->setFocus(Qt::OtherFocusReason);
    }
}

ZuvDictionarySelectorOptions FinIosParametersDialog::accountOptions()
{
    // The field shows the dialog's account only while the loaded list holds it; an account the
    // list lacks stays the dialog's until another is chosen.
    const bool listed = std::any_of(m_accounts.cbegin(), m_accounts.cend(), [this](const FinCode& a) { return a.sifra.trimmed() == m_konto.trimmed(); });
    QPointer<FinIosParametersDialog> self(this);
    return finCodeSelectorOptions(m_session, false, listed ? m_konto : QString(), true, m_accounts, {}, [self](const QString& code) {
        if (self)
            self->chooseAccount(code);
    });
}

// The selector shows what its options say, so they are rebuilt after the account changes. The
// partner bounds keep their texts.
void FinIosParametersDialog::chooseAccount(const QString& code)
{
    m_konto = code;
    m_account->update(accountOptions());
}

// Either stores a full map and emits confirmed(), or shows a message and leaves the earlier result
// as it was.
void FinIosParametersDialog::confirm()
{
    // Only an account of the loaded partner accounts is confirmed: a stored one the chart no
    // longer offers would be refused by the server anyway.
    bool known = false;
    for (const FinCode& a : m_accounts)
        known = known || a.sifra == m_konto;
    if (m_konto.trimmed().isEmpty() || !known) {
        m_status->setText(QStringLiteral("Izaberite konto."));
        m_status->show();
        return;
    }
    QJsonObject out{{"konto", m_konto}};
    for (const auto& [key, box] : m_switches)
        out.insert(key, box->isChecked());
    // The texts go out as typed, empty ones included, so a field the user cleared is stored as
    // cleared. The order of insertion does not matter: requestBody() sets the order.
    for (const auto& [key, edit] : m_fields) {
        out.insert(key, edit->text());
    }
    // The result is set before the signal, because a slot connected directly reads result() while
    // the signal is being emitted.
    m_result = out;
    emit confirmed();
}

// Works in two steps: it loads the partners that have postings on the account, then opens the
// partner list limited to their codes. The key is taken by value because the coroutine outlives
// its caller.
QCoro::Task<void> FinIosParametersDialog::choosePartner(QString key)
{
    if (m_konto.trimmed().isEmpty()) {
        m_status->setText(QStringLiteral("Prvo izaberite konto."));
        m_status->show();
        co_return;
    }
    QPointer<FinIosParametersDialog> self(this);
    QList<FinCode> partners;
    try {
        QCoro::Task<QList<FinCode>> loading = m_api.partneriZaKonto(m_session.firmId(), m_konto, m_session.posGod, m_session.token);
        partners = co_await std::move(loading);
    } catch (const std::exception& e) {
        // The same test guards the error path: the status label belongs to the dialog and goes
        // with it.
        if (self) {
            m_status->setText(QString::fromUtf8(e.what()).trimmed());
            m_status->show();
        }
        co_return;
    }
    if (!self)
        co_return;
    // The partners' code list within the account, offering only those with postings on it.
    ZuvSifarnikOpenOptions options;
    options.accountCode = m_konto;
    options.initialCode = field(key)->text().trimmed();
    QSet<QString> allowed;
    // Codes are compared without padding, so the set holds them trimmed.
    for (const FinCode& p : partners)
        allowed.insert(p.sifra.trimmed());
    options.allowedCodes = allowed;
    try {
        QCoro::Task<std::optional<QVariantMap>> picking = ZuvSifarnik::open(this, SifarnikRepository(m_session), QStringLiteral("s_pp"), options);
        const std::optional<QVariantMap> row = co_await std::move(picking);
        // Without a chosen row the field keeps its text.
        if (self && row)
            field(key)->setText(ZuvSifarnik::rowCode(*row).trimmed());
    } catch (const std::exception& e) {
        if (self) {
            m_status->setText(QString::fromUtf8(e.what()).trimmed());
            m_status->show();
        }
    }
}

// Unlike choosePartner() it needs no account and no list of allowed codes, so it opens the picker
// directly.
QCoro::Task<void> FinIosParametersDialog::chooseUnit()
{
    QPointer<FinIosParametersDialog> self(this);
    ZuvSifarnikOpenOptions options;
    options.initialCode = field(QStringLiteral("sifoj"))->text().trimmed();
    try {
        QCoro::Task<std::optional<QVariantMap>> picking = ZuvSifarnik::open(this, SifarnikRepository(m_session), QStringLiteral("s_mag"), options);
        const std::optional<QVariantMap> row = co_await std::move(picking);
        if (self && row)
            field(QStringLiteral("sifoj"))->setText(row->value(QStringLiteral("sifra")).toString().trimmed());
    } catch (const std::exception& e) {
        if (self) {
            m_status->setText(QString::fromUtf8(e.what()).trimmed());
            m_status->show();
        }
    }
}

void FinIosParametersDialog::keyPressEvent(QKeyEvent* event)
{
    // Child widgets get a key first; this sees only what they did not take. The modifier is tested
    // as a bit, so Alt together with another modifier confirms as well.
    if (event->key() == Qt::Key_P && (event->modifiers() & Qt::AltModifier)) {
        confirm();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zuv

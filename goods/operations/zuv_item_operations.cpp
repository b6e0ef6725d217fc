/*
 * Runs the operations on the items of a goods document, from the operator's first choice to the
 * applied change. showZuvItemOperation guards the run: runItemOperation gathers defaults, choices
 * and form values into one body and hands it to zuvTwoPhaseOperation, and anything thrown on the
 * way becomes a message. Copying fields and asking for article data are separate entries that
 * build their bodies the same way. These entries hold their window in a QPointer and test it after
 * waits, because it may be closed while a reply or an answer is pending.
 */
#include "goods/operations/zuv_item_operations.h"

#include "app/server/api_client.h"
#include "app/desktop/zuv_native_preview.h"
#include "goods/operations/zuv_business_operations.h"
#include "goods/operations/zuv_business_request.h"
#include "goods/rob_api.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/zuv_json_number.h"
#include "reports/screens/zuv_report_parameters.h"
#include "reports/screens/zuv_setparam_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/help/zuv_help_topic.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_decimal.h"

#include <QDate>
#include <QJsonArray>
#include <QPushButton>

#include <cmath>
#include <memory>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace zuv {

namespace {

// A quantity as the grid holds it (exact text, "," or "." as the decimal mark) or as a number.
std::optional<ZuvNumber> typedQuantity(const QVariant& value)
{
    // A value that is already a number skips the text step. Text such as "12,5" becomes "12.5" and
    // goes to the decimal parser, not through a double. The empty result lets callers tell
    // unreadable input from a quantity of 0.
    if (zuvIsNumberVariant(value))
        return zuvNumberFromVariant(value);
    const QString text = value.toString().trimmed().replace(u',', u'.');
    return zuvTryParseNumber(text);
}

// Questions about the document or an article go here: `defaults`, `price_lists`, `general_all` and
// `barcode`.
const QString kInfoPath = QStringLiteral("/rob/dokument/stavke/info");
// Previews and applies go here, including the first preview of `stock_order` that only fetches the
// candidates.
const QString kOperationPath = QStringLiteral("/rob/dokument/stavke/operation");

QString valueText(const QVariant& v)
{
    // Going back through QJsonValue gives a value taken from a variant map the same text as one
    // read straight from a reply, so codes from either source can be compared.
    return server::ApiClient::valueText(QJsonValue::fromVariant(v));
}

// A choice list from the server's {field, label} (or {SIFRA, NAZIV}) rows, in the server's order.
ZuvChoiceList choicesOf(const QJsonArray& rows, const char* code, const char* label, bool joined)
{
    ZuvChoiceList choices;
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        const QString c = server::ApiClient::valueText(r.value(QLatin1StringView(code)));
        const QString l = server::ApiClient::valueText(r.value(QLatin1StringView(label)));
        // With `joined`, code "3" and label "Veleprodaja" show as "3 — Veleprodaja". The first
        // member of the pair stays the bare code, which is what the choice returns.
        choices.append({c, joined ? c + QStringLiteral(" — ") + l : l});
    }
    return choices;
}

QVariantMap choiceMap(const ZuvChoiceList& choices)
{
    // The map is keyed by code, so a code listed twice keeps the label of its last entry.
    QVariantMap map;
    for (const auto& [code, label] : choices)
        map.insert(code, label);
    return map;
}

// yyyy-mm-dd (a time may follow) as dd.mm.yyyy; empty when it is no such date.
QString shownDate(const QVariant& iso)
{
    // "2026-03-05T10:30" gives "05.03.2026", while "2026-03-051" gives nothing, because its
    // eleventh character is neither T nor a space. The length is tested first, so that character
    // is read only when it exists.
    const QString text = valueText(iso).trimmed();
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    return d.isValid() && (text.size() == 10 || text.at(10) == u'T' || text.at(10) == u' ') ? d.toString(QStringLiteral("dd.MM.yyyy"))
                                                                                            : QString();
}

// The body of an item request: the document, the action and the selected item, then `more`.
QJsonObject itemBody(const QVariantMap& document, const QString& action, int rbr, const QJsonObject& more = {})
{
    // The members of `more` are inserted last and replace one of the same name, so a caller should
    // not reuse `source`, `action` or `selected_rbr` there unless it means to override them.
    QJsonObject body{{"source", QJsonObject::fromVariantMap(document)}, {"action", action}, {"selected_rbr", rbr}};
    for (auto it = more.begin(); it != more.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

QCoro::Task<QJsonObject> itemInfo(AppSession session, QVariantMap document, QString action)
{
    // These requests send 0 in place of an item number. The task is held in a local variable, so
    // the temporaries of the call are gone before the wait begins.
    auto zuvBusinessRequestTask = zuvBusinessRequest(session, kInfoPath, itemBody(document, action, 0));
    co_return co_await zuvBusinessRequestTask;
}

// One choice, failing with `none` when there is nothing to choose; a single one is taken unasked.
QCoro::Task<std::optional<QString>> takeOrChoose(QWidget* context, AppSession session, QString title, ZuvChoiceList choices, QString none)
{
    // An empty list is a failure, not a cancelled choice. The exception travels through the
    // awaiting coroutines to showZuvItemOperation, which shows `none` as its message, whereas an
    // empty result ends the operation silently.
    if (choices.isEmpty())
        throw server::ApiRequestError(none);
    if (choices.size() == 1)
        co_return choices.first().first;
    co_return co_await zuvBusinessChoice(context, session, title, choices);
}

// The price column of `price` and `price_import`: the linear columns when the server names them.
ZuvChoiceList priceColumns(const QString& action, const QVariantMap& defaults)
{
    // The presence of the linear columns decides, not their content: if the server sends that
    // member as an empty list, the ordinary columns are not used in its place and the caller
    // reports that there is nothing to choose.
    const QString key = action == u"price" && defaults.contains(QStringLiteral("linear_price_columns")) ? QStringLiteral("linear_price_columns")
                                                                                                     : QStringLiteral("price_columns");
    return choicesOf(QJsonArray::fromVariantList(defaults.value(key).toList()), "field", "label", false);
}

const ZuvChoiceList& priceSources()
{
    // The first member of each pair is sent to the server as `price_source`, and the second is
    // only shown. The list is built once, on the first call, so the returned reference stays valid
    // for the run of the program.
    static const ZuvChoiceList sources{{QStringLiteral("list"), QStringLiteral("Iz cenovnika")},
                                       {QStringLiteral("last_purchase"), QStringLiteral("Poslednja nabavna")},
                                       {QStringLiteral("last_in"), QStringLiteral("Poslednja ulazna")},
                                       {QStringLiteral("last_out"), QStringLiteral("Poslednja izlazna")},
                                       {QStringLiteral("average"), QStringLiteral("Prosečna")},
                                       {QStringLiteral("planned"), QStringLiteral("Planska")}};
    return sources;
}

// The code is sent to the server. The kind stays on the client, where "2" adds the price date to
// the form.
struct PriceList
{
    QString code;
    QString kind;
};

QCoro::Task<std::optional<PriceList>> choosePriceList(QWidget* context, AppSession session, QVariantMap document)
{
    const QJsonObject reply = co_await itemInfo(session, document, QStringLiteral("price_lists"));
    const QJsonArray rows = reply.value(QStringLiteral("rows")).toArray();
    // No lists at all is reported as a failure here, because zuvBusinessChoice would answer an
    // empty list the same way as a cancelled one.
    if (rows.isEmpty())
        throw server::ApiRequestError(QStringLiteral("Nema definisanih cenovnika."));
    // Unlike takeOrChoose, this asks even when there is a single price list, so the operator can
    // still back out.
    auto zuvBusinessChoiceTask = zuvBusinessChoice(context, session, QStringLiteral("Cenovnik"), choicesOf(rows, "SIFRA", "NAZIV", true));
    const std::optional<QString> code = co_await zuvBusinessChoiceTask;
    if (!code)
        co_return std::nullopt;
    // The choice returns only a code, so its row is looked up again for the kind. Both sides use
    // the same text conversion, which makes a code sent as a number match as well.
    for (const QJsonValue& r : rows)
        if (server::ApiClient::valueText(r.toObject().value(QStringLiteral("SIFRA"))) == *code)
            co_return PriceList{*code, server::ApiClient::valueText(r.toObject().value(QStringLiteral("VRSTA")))};
    // A code with no matching row leaves the kind empty, and an empty kind adds no price date to
    // the form.
    co_return PriceList{*code, {}};
}

bool isOn(const QVariant& v)
{
    // Only a real boolean counts: the text "true" or the number 1 is treated as off.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// Declared ahead because runItemOperation calls it and its definition follows further down.
QCoro::Task<std::optional<QJsonArray>> chooseRows(QWidget* context, QString title, QJsonArray candidates);

// Only these actions wait for the server's defaults before the form. The others, such as
// `quantity` or `round_price`, run with an empty map, and their fields start from fixed values.
const QStringList kWithDefaults{QStringLiteral("discount_delta"), QStringLiteral("from_stock"), QStringLiteral("stock_order"),
                                QStringLiteral("level"),          QStringLiteral("bom"),        QStringLiteral("price"),
                                QStringLiteral("price_import"),   QStringLiteral("price_export")};

QCoro::Task<std::optional<QString>> chooseColumn(QPointer<QWidget> alive, AppSession session, QString action, QVariantMap defaults)
{
    // With a single price column the operator is not asked. With none the call throws, so an empty
    // result here means that the operator gave up.
    auto takeOrChooseTask = takeOrChoose(alive, session, QStringLiteral("Promena cene"), priceColumns(action, defaults),
                                         QStringLiteral("API nije vratio definisane cene dokumenta. Potrebna je usklađena API verzija."));
    co_return co_await takeOrChooseTask;
}

// What the operation needs before and after its form; false when the operator gave up.
QCoro::Task<bool> runItemOperation(QPointer<QWidget> alive, AppSession session, QString action, int rbr, QVariantMap document, QString title)
{
    // The order of the steps matters: defaults feed the choices, the choices made before the form
    // decide its fields, the form's answer and the later choices make the parameters, and only
    // then is anything sent to the operation path. Leaving at any step returns false without a
    // message, while a failure is thrown.
    QVariantMap defaults;
    if (kWithDefaults.contains(action)) {
        defaults = (co_await itemInfo(session, document, QStringLiteral("defaults"))).toVariantMap();
        if (!alive)
            co_return false;
    }
    // Holds what is chosen outside the main form. It is merged with the form's answer just before
    // sending, so each branch adds its members here and nowhere else.
    QVariantMap collected;
    QString listKind;
    // The column is asked first and the price list follows further down, in the step shared with
    // `price_import`.
    if (action == QStringLiteral("price_export")) {
        auto takeOrChooseTask = takeOrChoose(alive, session, title,
                                             choicesOf(QJsonArray::fromVariantList(defaults.value(QStringLiteral("price_columns")).toList()), "field", "label", false),
                                             QStringLiteral("API nije vratio definisane cene dokumenta."));
        const std::optional<QString> field = co_await takeOrChooseTask;
        if (!field || !alive)
            co_return false;
        collected.insert(QStringLiteral("field"), *field);
    }
    // The source must be known before the form is built, because only the source "list" leads to a
    // price list and its column field.
    if (action == QStringLiteral("price_import")) {
        auto zuvBusinessChoiceTask = zuvBusinessChoice(alive, session, QStringLiteral("Izvor cene"), priceSources());
        const std::optional<QString> source = co_await zuvBusinessChoiceTask;
        if (!source || !alive)
            co_return false;
        collected.insert(QStringLiteral("price_source"), *source);
        const std::optional<QString> field = co_await chooseColumn(alive, session, action, defaults);
        if (!field || !alive)
            co_return false;
        collected.insert(QStringLiteral("field"), *field);
    }
    // An import needs a price list only when its source is one. An export has no `price_source`
    // yet always needs a list, so it is named separately.
    if (collected.value(QStringLiteral("price_source")).toString() == QStringLiteral("list") || action == QStringLiteral("price_export")) {
        const std::optional<PriceList> list = co_await choosePriceList(alive, session, document);
        if (!list || !alive)
            co_return false;
        collected.insert(QStringLiteral("price_list"), list->code);
        // The kind is not added to the collected values, since it only shapes the form.
        listKind = list->kind;
    }

    // Built after the choices above because it reads both the price source and the list's kind.
    // For `price` and `level` the source is still empty here, as they ask for it after the form.
    const QVariantList fields =
        zuvItemOperationFields(action, defaults, session, document, collected.value(QStringLiteral("price_source")).toString(), listKind);
    const QVariantMap question{{QStringLiteral("title"), title}, {QStringLiteral("accept_label"), QStringLiteral("Prihvati")},
                               {QStringLiteral("fields"), fields}};
    ZuvReportParametersOptions options;
    // More than five fields get the wider form. `price` has three and stays at 460. An import from
    // a list of kind "2" has six, namely coefficient, mode, goods type, date, assembly price and
    // column, and gets 700.
    options.layout = fields.size() > 5 ? ZuvParameterLayout{3, 2, false, 700, true, true, 26, 14} : ZuvParameterLayout{3, 2, false, 460, true, false};
    if (action == QStringLiteral("price")) {
        // A coefficient other than 0 and an amount other than 0 never travel together.
        options.resolveOn = {QStringLiteral("coefficient")};
        options.resolve = [](QVariantMap values, std::optional<QString>) -> QCoro::Task<QVariantMap> {
            bool ok = false;
            // "1,05" is read as 1.05, so the amount is set to "0" and locked. "0" or text that is
            // no number unlocks the amount and leaves its value as it is.
            const double k = values.value(QStringLiteral("coefficient")).toString().trimmed().replace(u',', u'.').toDouble(&ok);
            if (ok && k != 0)
                co_return QVariantMap{{QStringLiteral("amount"), QVariantMap{{QStringLiteral("readonly"), true}, {QStringLiteral("value"), QStringLiteral("0")}}}};
            co_return QVariantMap{{QStringLiteral("amount"), QVariantMap{{QStringLiteral("readonly"), false}}}};
        };
    }
    auto showZuvReportParametersTask = showZuvReportParameters(alive, question, zuvDesktopSession(session), options);
    const std::optional<QVariantMap> answer = co_await showZuvReportParametersTask;
    // No answer means that the form was given up, and nothing has been sent to the operation path
    // yet.
    if (!answer || !alive)
        co_return false;

    // For `price` the column and the basis are asked after the form, since neither changes which
    // fields it shows.
    if (action == QStringLiteral("price")) {
        const std::optional<QString> field = co_await chooseColumn(alive, session, action, defaults);
        if (!field || !alive)
            co_return false;
        collected.insert(QStringLiteral("field"), *field);
        ZuvChoiceList bases;
        bases.append({QStringLiteral("entered"), QStringLiteral("Unetu")});
        bases.append({QStringLiteral("average"), QStringLiteral("Knjigovodstvenu")});
        bases.append({QStringLiteral("planned"), QStringLiteral("Plansku")});
        // The foreign price is offered only when the defaults carry it as a true boolean. A
        // missing member leaves three choices.
        if (isOn(defaults.value(QStringLiteral("foreign_price"))))
            bases.append({QStringLiteral("foreign"), QStringLiteral("Deviznu cenu")});
        const std::optional<QString> basis = co_await zuvBusinessChoice(alive, session, QStringLiteral("U odnosu na cenu"), bases);
        if (!basis || !alive)
            co_return false;
        // The member name is shared with the import, but the values differ: here it names the
        // price the change is measured against, such as `entered` or `foreign`.
        collected.insert(QStringLiteral("price_source"), *basis);
    }
    if (action == QStringLiteral("level")) {
        // The form of `level` has no field for the article kind, so the fixed value is added here.
        // Without this line the request would carry none.
        collected.insert(QStringLiteral("article_kind"), QStringLiteral("R"));
        // The last incoming price goes to the front because zuvBusinessChoice preselects the first
        // entry. The loop skips it afterwards so that it is not listed twice, and the others keep
        // their order.
        ZuvChoiceList sources;
        sources.append({QStringLiteral("last_in"), QStringLiteral("Poslednja ulazna")});
        for (const auto& s : priceSources())
            if (s.first != QStringLiteral("last_in"))
                sources.append(s);
        const std::optional<QString> source =
            co_await zuvBusinessChoice(alive, session, QStringLiteral("Izravnanje knjigovodstvene cene na cenu"), sources);
        if (!source || !alive)
            co_return false;
        collected.insert(QStringLiteral("price_source"), *source);
        // The main form was shown before this source was known, so a price list needs a second,
        // smaller form for its column and, for kind "2", its date.
        if (*source == QStringLiteral("list")) {
            const std::optional<PriceList> list = co_await choosePriceList(alive, session, document);
            if (!list || !alive)
                co_return false;
            collected.insert(QStringLiteral("price_list"), list->code);
            QString column = valueText(defaults.value(QStringLiteral("price_column")));
            // Only a missing default becomes column "0". A default that is present keeps its own
            // text.
            if (!defaults.contains(QStringLiteral("price_column")))
                column = QStringLiteral("0");
            QVariantList second{zuvOperationField(QStringLiteral("price_column"), QStringLiteral("Kolona cenovnika (0–9)"), column)};
            // The same rule as in zuvItemOperationFields, where lists of kind "2" also ask for a
            // date. A change to one has to be made in the other.
            if (list->kind == QStringLiteral("2"))
                second << zuvOperationField(QStringLiteral("price_date"), QStringLiteral("Datum cene"), shownDate(defaults.value(QStringLiteral("date"))),
                                            QStringLiteral("date"));
            ZuvReportParametersOptions narrow;
            narrow.layout = ZuvParameterLayout{3, 2, false, 460, true, false};
            const QVariantMap secondQuestion{{QStringLiteral("title"), QStringLiteral("Cena za nivelaciju")}, {QStringLiteral("fields"), second}};
            auto showZuvReportParametersTask = showZuvReportParameters(alive, secondQuestion, zuvDesktopSession(session), narrow);
            const std::optional<QVariantMap> more = co_await showZuvReportParametersTask;
            if (!more || !alive)
                co_return false;
            // Merges the second form's members into the collected ones, replacing any of the same
            // name, so its column and date are sent together with the price list's code.
            collected.insert(*more);
        }
    }

    QVariantMap parameters = *answer;
    // The collected choices are merged over the form's answer and win if both hold a member of the
    // same name.
    parameters.insert(collected);
    // The dates are converted after the merge, so a `price_date` typed in the second form of
    // `level` is covered too.
    QJsonObject sent = QJsonObject::fromVariantMap(zuvItemOperationDates(parameters));
    if (action == QStringLiteral("stock_order")) {
        // The first preview offers the articles; the picked ones go with every later request.
        QJsonObject offer = itemBody(document, action, rbr, QJsonObject{{QStringLiteral("parameters"), sent}});
        // This preview is sent directly, without a question, because its reply is needed for the
        // grid. zuvTwoPhaseOperation later makes its own preview with the selection in place.
        offer.insert(QStringLiteral("preview"), true);
        QCoro::Task<QJsonObject> offering = zuvBusinessRequest(session, kOperationPath, offer);
        const QJsonObject offered = co_await std::move(offering);
        if (!alive)
            co_return false;
        QCoro::Task<std::optional<QJsonArray>> picking = chooseRows(alive, title, offered.value(QStringLiteral("candidates")).toArray());
        const std::optional<QJsonArray> selection = co_await std::move(picking);
        if (!selection || !alive)
            co_return false;
        // The selection is put among the parameters before the final body is built, so the
        // confirmed preview and the apply both carry the same articles and quantities.
        sent.insert(QStringLiteral("selection"), *selection);
    }
    const QJsonObject body = itemBody(document, action, rbr, QJsonObject{{QStringLiteral("parameters"), sent}});
    // Named and started in statements of their own: no temporary of the call spans the waits.
    const std::function<QString(const QJsonObject&)> ask = [title](const QJsonObject& preview) {
        // For a count of 12 the operator reads the title, then "Broj stavki za obradu: 12." and
        // the request to confirm, each on its own line. The title is captured by value, so the
        // text does not depend on this function's variables.
        return title + QStringLiteral("\nBroj stavki za obradu: ") + server::ApiClient::valueText(preview.value(QStringLiteral("count")))
               + QStringLiteral(".\nPotvrdite izvršenje.");
    };
    // The same body serves both phases, and the last argument makes Da the default answer.
    QCoro::Task<std::optional<QJsonObject>> running = zuvTwoPhaseOperation(alive, session, kOperationPath, body, ask, true);
    const std::optional<QJsonObject> done = co_await std::move(running);
    // True needs both an applied operation and a window that is still there. Ne, a closed question
    // and a window that has gone all answer false.
    co_return done.has_value() && alive;
}

// The selection of an order from the stock list: the candidates in a grid whose "Količina
// porudžbine" the operator types; the rows with a quantity above 0 come back, in row order.
QCoro::Task<std::optional<QJsonArray>> chooseRows(QWidget* context, QString title, QJsonArray candidates)
{
    // The save handler replaces rows in this list and the accept button reads them. Shared
    // ownership keeps the list alive for whichever of them finishes last.
    auto rows = std::make_shared<QList<ZuvTableRow>>();
    for (const QJsonValue& c : candidates)
        rows->append(ZuvTableRow(c.toObject().toVariantMap()));
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) -> QWidget* {
            // The handlers below outlive this builder, and the dialog may close while one of them
            // waits. The guarded pointer turns a late finish into a tested null instead of a stale
            // address.
            QPointer<ZuvDialogSurface> owner(parent);
            auto* dialog = new ZuvConfirmDialog();
            dialog->setObjectName(QStringLiteral("robBusinessRows"));
            dialog->setTitle(title);
            // F1 in the grid explains the selection, whatever the window behind it is about.
            ZuvHelpScope::set(dialog,
                              ZuvHelpTopic{QStringLiteral("table.business_rows"), QStringLiteral("Poslovni podaci i izbor artikala za porudžbinu")},
                              7);
            auto* table = new ZuvTable();
            table->setObjectName(QStringLiteral("robBusinessRowsTable"));
            // 1100 wide where the window has room; in a narrower one the grid keeps inside the
            // dialog (the surface's 40 on either side and the dialog's own margins) and scrolls
            // sideways to the quantity column.
            const QMargins margins = dialog->layout() ? dialog->layout()->contentsMargins() : QMargins();
            // With dialog margins of 20 on each side, the rule keeps 80 + 40 = 120 of the window's
            // width free, up to the limit of 1100 for the grid.
            const ZuvDialogSizeRule rule{.widthMargin = 80.0 + margins.left() + margins.right(), .maxWidth = 1100};
            table->setFixedSize(int(zuvDialogSize(context, rule, QSizeF(1100, 360)).width()), 360);
            auto* controller = new ZuvTableController(table);
            const auto col = [](const char* key, const char* heading, double width, bool numeric) {
                ZuvTableColumn c;
                c.key = QString::fromLatin1(key);
                // Headings contain Serbian letters and are decoded as UTF-8. The keys are plain
                // ASCII names, for which Latin-1 is enough.
                c.title = QString::fromUtf8(heading);
                c.width = width;
                c.numeric = numeric;
                if (numeric) {
                    c.align = Qt::AlignRight | Qt::AlignVCenter;
                    // Quantities arrive as exact decimal text and show as the firm writes them.
                    c.format = [](const QVariant& v) -> std::optional<QString> {
                        // A quantity that can be read is shown with three decimals and digit
                        // grouping. For one that cannot, no formatted text is returned.
                        if (const std::optional<ZuvNumber> n = typedQuantity(v))
                            return zuvGroupedDecimalText(*n, 3);
                        return std::nullopt;
                    };
                }
                return c;
            };
            ZuvTableConfig config;
            ZuvTableColumn quantity = col("KOLICINA", "Količina porudžbine", 180, true);
            quantity.editable = true;
            quantity.format = nullptr; // as typed, until it is taken
            quantity.onCommit = [](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
                // A returned text refuses the entry and an empty result accepts it. "abc" and "-1"
                // are refused. "0" is accepted, which lets the operator undo a choice, since rows
                // with 0 are left out at the end.
                const std::optional<ZuvNumber> q = typedQuantity(value);
                if (!q || q->sign() < 0)
                    co_return QStringLiteral("Unesite nenegativnu količinu.");
                co_return std::nullopt;
            };
            config.columns = {col("SIFRA", "Šifra", 150, false),  col("OP_NAME", "Naziv", 290, false), col("OP_UNIT", "J.M.", 65, false),
                              col("OP_IN", "Ulaz", 105, true),    col("OP_OUT", "Izlaz", 105, true),   col("OP_STOCK", "Stanje", 140, true),
                              col("OP_MIN", "Min. količina", 105, true), quantity};
            config.rowActions = {ZuvTableRowAction::Edit};
            config.enterEditsRow = true;
            // Every row may be opened for editing, but the quantity is the one column marked
            // editable above, so the article data stay as the server sent them.
            config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(true); };
            ZuvTableParams params;
            params.controller = controller;
            params.editable = true;
            QPointer<ZuvTable> grid(table);
            params.onSaveRow = [rows, grid](ZuvTableRow, ZuvTableRow edited) -> QCoro::Task<void> {
                // The edited row is found by its article code, and the first match is replaced.
                // The shared list has to be updated here because the accept button reads that list
                // and not the grid.
                for (ZuvTableRow& r : *rows) {
                    if (r.value(QStringLiteral("SIFRA")) == edited.value(QStringLiteral("SIFRA"))) {
                        r = edited;
                        break;
                    }
                }
                // The grid may have been closed by now. The shared list is already up to date, and
                // only the display is skipped.
                if (grid)
                    grid->setRows(*rows);
                co_return;
            };
            params.onKey = [owner](QKeyEvent* e) -> std::optional<bool> {
                // Esc finishes without a value, which the end of this function reads as a
                // cancelled selection. Returning true marks the key as handled, and other keys get
                // no decision here.
                if (e->type() == QEvent::KeyPress && e->key() == Qt::Key_Escape && owner) {
                    owner->finish();
                    return true;
                }
                return std::nullopt;
            };
            table->build(*rows, config, params);
            dialog->setContent(table);
            dialog->setKeyboardActions(true);
            dialog->addCloseAction(QStringLiteral("Zatvori (ESC)"), QVariant());
            QPushButton* take = dialog->addAction(QStringLiteral("Preuzmi izabrane stavke"), ZuvConfirmDialog::ActionStyle::Filled);
            QObject::connect(take, &QPushButton::clicked, dialog, [owner, controller, rows] {
                // The inner coroutine takes everything as parameters, which are copied into its
                // own frame. Captures would belong to the temporary lambda, which is gone at the
                // end of this statement while the coroutine may still be waiting.
                [](QPointer<ZuvDialogSurface> owner, QPointer<ZuvTableController> controller,
                   std::shared_ptr<QList<ZuvTableRow>> rows) -> QCoro::Task<void> {
                    if (!controller)
                        co_return;
                    // A quantity still being typed is committed first, otherwise it would be
                    // missing from the shared list. If the edit cannot be finished, the dialog
                    // stays open for the operator to correct it.
                    QCoro::Task<bool> finishing = controller->finishEditing();
                    if (!co_await std::move(finishing) || !owner)
                        co_return;
                    QJsonArray selection;
                    for (const ZuvTableRow& r : *rows) {
                        const std::optional<ZuvNumber> q = typedQuantity(r.value(QStringLiteral("KOLICINA")));
                        // Rows with an empty or unreadable quantity, or with 0, are left out. Of
                        // the others only the code and the quantity are sent, because the rest of
                        // the row came from the server.
                        if (q && q->sign() > 0)
                            selection.append(QJsonObject{{QStringLiteral("SIFRA"), QJsonValue::fromVariant(r.value(QStringLiteral("SIFRA")))},
                                                         {QStringLiteral("KOLICINA"), QJsonValue::fromVariant(r.value(QStringLiteral("KOLICINA")))}});
                    }
                    // An array without rows is still a value, so accepting with nothing picked
                    // differs from closing the dialog: the run goes on with an empty selection.
                    owner->finish(selection);
                }(owner, controller, rows);
            });
            zuvSetInitialFocus(table);
            return dialog;
        },
        [] {
            ZuvDialogOptions o;
            o.barrierDismissible = false;
            return o;
        }());
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(waiting);
    // An invalid variant is what a finish without a value leaves, from Esc or from the close
    // button. It becomes an empty result, and the caller stops before the two-phase run.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toJsonArray();
}

// The article's data per warehouse side by side: one row per label, one column per warehouse.
QCoro::Task<void> showArticleInformation(QWidget* context, QJsonArray sections)
{
    // Collects the labels of all sections in the order they first appear, and one lookup of values
    // per section. If the first has Saldo and Marža and the second Saldo and Datum, the rows are
    // Saldo, Marža, Datum, with an empty cell where a section lacks the label.
    QStringList labels;
    QList<QHash<QString, QJsonValue>> values;
    for (const QJsonValue& section : sections) {
        QHash<QString, QJsonValue> byLabel;
        for (const QJsonValue& r : section.toObject().value(QStringLiteral("rows")).toArray()) {
            const QString label = server::ApiClient::valueText(r.toObject().value(QStringLiteral("label")));
            if (!labels.contains(label))
                labels.append(label);
            byLabel.insert(label, r.toObject().value(QStringLiteral("value")));
        }
        values.append(byLabel);
    }
    ZuvTableConfig config;
    ZuvTableColumn first;
    first.key = QStringLiteral("label");
    first.title = QStringLiteral("Podatak");
    first.width = 280;
    config.columns.append(first);
    for (int i = 0; i < sections.size(); ++i) {
        ZuvTableColumn c;
        // The column keys are "value0", "value1" and so on. The row loop below builds the same
        // keys from the same index, and a cell would stay empty if the two differed.
        c.key = QStringLiteral("value") + QString::number(i);
        c.title = (i == 0 ? QStringLiteral("Magacin") : QStringLiteral("Magacin 2")) + QStringLiteral(": ")
                  + server::ApiClient::valueText(sections[i].toObject().value(QStringLiteral("mag")));
        c.width = 330;
        config.columns.append(c);
    }
    config.rowActions = {};
    config.wholeRows = true;
    config.rowTextStyle = [](const ZuvTableRow& row) -> std::optional<ZuvTableTextStyle> {
        // Two balance rows are set in bold blue by an exact match of their labels. For the others
        // no style is returned.
        const QString label = row.value(QStringLiteral("label")).toString();
        if (label != u"Proknjiženo stanje" && label != u"Saldo")
            return std::nullopt;
        ZuvTableTextStyle style;
        style.color = QColor(0x15, 0x65, 0xC0);
        style.weight = QFont::DemiBold;
        return style;
    };
    QList<ZuvTableRow> rows;
    for (const QString& label : std::as_const(labels)) {
        ZuvTableRow row;
        row[QStringLiteral("label")] = label;
        // The index runs over the sections again, so cell i belongs to the column of section i.
        // The label goes along with the value because it decides the number of decimals.
        for (int i = 0; i < values.size(); ++i)
            row[QStringLiteral("value") + QString::number(i)] =
                values[i].contains(label) ? zuvArticleValueText(label, values[i].value(label)) : QString();
        rows.append(row);
    }
    const QScreen* screen = context ? context->screen() : nullptr;
    // The grid takes 65 % of the screen's usable height, kept between 160 and 520. A height of 600
    // gives 390 and one of 1080 is cut to 520. Without a screen, 800 is assumed, which gives
    // exactly 520.
    const int height = std::clamp(int((screen ? screen->availableGeometry().height() : 800) * 0.65), 160, 520);
    // One section needs 280 + 330 = 610 and fits into 700. Two need 280 + 660 = 940 and fit into
    // 1000.
    const int width = sections.size() < 2 ? 700 : 1000;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&](ZuvDialogSurface* parent) -> QWidget* {
        QPointer<ZuvDialogSurface> owner(parent);
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("robArticleInformation"));
        dialog->setTitle(QStringLiteral("Prikaz generalija artikla"));
        ZuvHelpScope::set(dialog, ZuvHelpTopic{QStringLiteral("table.article_information"), QStringLiteral("Prikaz generalija artikla")}, 7);
        auto* table = new ZuvTable();
        table->setObjectName(QStringLiteral("robArticleInformationTable"));
        table->setFixedSize(width, height);
        ZuvTableParams params;
        params.editable = false;
        params.onKey = [owner](QKeyEvent* e) -> std::optional<bool> {
            if (e->type() == QEvent::KeyPress && e->key() == Qt::Key_Escape && owner) {
                owner->finish();
                return true;
            }
            return std::nullopt;
        };
        table->build(rows, config, params);
        dialog->setContent(table);
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Zatvori (Esc)"), QVariant());
        dialog->setInitialFocus(table);
        return dialog;
    });
    // The result is dropped, since the dialog has nothing to choose. The wait only keeps the
    // caller from going on before the dialog is closed.
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
}

} // namespace

QCoro::Task<std::optional<QString>> zuvBusinessChoice(QWidget* context, AppSession session, QString title, ZuvChoiceList choices)
{
    // An empty list answers like a cancelled choice and opens no window. Callers that must tell
    // the operator about it test the list themselves first.
    if (choices.isEmpty())
        co_return std::nullopt;
    ZuvSetParamI::Options options;
    options.layout = ZuvParameterLayout{1, 2, false, 520, true, true};
    options.session = zuvDesktopSession(session);
    // The form has a single field, and its name VALUE links the definition, the starting value,
    // the override with the choices and the answer read in `onAccept`. It has to be the same in
    // all four places.
    options.definitions = {QStringLiteral("{NIL,\"VALUE\",\"Izbor\"}")};
    // The first entry is preselected, so the order in which a caller builds its list decides the
    // default.
    options.variables = {{QStringLiteral("VALUE"), choices.first().first}};
    options.overrides = {{QStringLiteral("VALUE"), QVariantMap{{QStringLiteral("width"), 0}, {QStringLiteral("choices"), choiceMap(choices)}}}};
    options.title = title;
    options.acceptLabel = QStringLiteral("Prihvati");
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&options](ZuvDialogSurface* parent) {
        QPointer<ZuvDialogSurface> owner(parent);
        // The surface to be finished is known only inside this builder, so both handlers are set
        // here, before the form is created from the options.
        options.onAccept = [owner](QVariantMap values) -> QCoro::Task<void> {
            if (owner)
                owner->finish(values.value(QStringLiteral("VALUE")).toString().trimmed());
            co_return;
        };
        options.onCancel = [owner] {
            // Finishing without a value leaves the result invalid, which is how a cancelled choice
            // is told from a chosen code.
            if (owner)
                owner->finish();
        };
        return new ZuvSetParamI(options, parent);
    });
    const QVariant chosen = co_await zuvDialogResult(surface);
    // Validity is tested instead of emptiness, so a code that is an empty text would still count
    // as chosen.
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toString();
}

QVariantList zuvItemOperationFields(const QString& action, const QVariantMap& defaults, const AppSession& session,
                                    const QVariantMap& document, const QString& priceSource, const QString& listKind)
{
    // The form is assembled block by block, and the order of the blocks is the order of the fields
    // on screen. An action may match several blocks, while one that matches none gets an empty
    // list. Field names become the names of the request's parameters, so renaming one changes what
    // the server receives.
    const auto in = [&action](std::initializer_list<const char*> actions) {
        for (const char* a : actions)
            if (action == QLatin1StringView(a))
                return true;
        return false;
    };
    const auto optional = [](const char* name, const QString& label, const QString& lookup = {}, std::optional<int> width = std::nullopt) {
        return zuvOperationField(QString::fromLatin1(name), label, QString(), QStringLiteral("text"), false, lookup, {}, width);
    };
    const auto flag = [](const char* name, const QString& label, bool on) {
        return zuvOperationField(QString::fromLatin1(name), label, on, QStringLiteral("bool"));
    };
    const auto number = [](const char* name, const QString& label, const QVariant& value) {
        return zuvOperationField(QString::fromLatin1(name), label, value, QStringLiteral("number"));
    };
    const auto choice = [](const char* name, const QString& label, const QString& value, const QVariantMap& choices) {
        QVariantMap f = zuvOperationField(QString::fromLatin1(name), label, value);
        f.insert(QStringLiteral("choices"), choices);
        return f;
    };
    // A default that is missing or blank gives way to the fallback: a `discount` of "  " shows as
    // "0", and one of "5" stays "5".
    const auto defaultText = [&defaults](const char* key, const QString& fallback) {
        const QString v = valueText(defaults.value(QLatin1StringView(key))).trimmed();
        return v.isEmpty() ? fallback : v;
    };
    // Empty when the defaults were not requested or hold no proper date, in which case the date
    // fields start blank.
    const QString date = shownDate(defaults.value(QStringLiteral("date")));
    const bool priceAndMode = in({"quantity", "price", "price_import", "price_export"});
    // The two stock actions belong to both groups, so they get the article filters and the stock
    // fields, while `from_goods` gets the filters only.
    const bool filters = in({"from_goods", "from_stock", "stock_order"});
    const bool stock = in({"from_stock", "stock_order"});

    QVariantList f;
    if (priceAndMode) {
        // A coefficient of 1 changes nothing whether it multiplies or divides, so it is the
        // neutral start. `price` starts from 0 instead, because any other coefficient locks its
        // amount field.
        f << number("coefficient", QStringLiteral("Koeficijent"), action == u"price" ? QStringLiteral("0") : QStringLiteral("1"))
          << choice("mode", QStringLiteral("Množenje / deljenje (M/D)"), QStringLiteral("M"),
                    {{QStringLiteral("M"), QStringLiteral("Množenje")}, {QStringLiteral("D"), QStringLiteral("Deljenje")}});
    }
    if (action == u"price")
        f << number("amount", QStringLiteral("Iznos (+/-)"), QStringLiteral("0"));
    // The starting value comes from the document's own discount in the defaults, when there is
    // one.
    if (action == u"discount_delta")
        f << number("delta", QStringLiteral("Promena rabata (+/- %)"), defaultText("discount", QStringLiteral("0")));
    if (action == u"round_price")
        f << number("decimals", QStringLiteral("Broj decimala"), QStringLiteral("0"));
    if (action == u"discount_amount")
        f << flag("scale", QStringLiteral("Primeni rabatnu skalu partnera"), false)
          << number("amount", QStringLiteral("Iznos rabata za raspodelu"), QStringLiteral("0"))
          << flag("second", QStringLiteral("Raspodeli na rabat II"), false);
    if (in({"price_import", "price_export"})) {
        f << optional("goods_type", QStringLiteral("Tip robe (prazno — svi)"));
        // Relies on the price list having been chosen before the form, which is the order
        // runItemOperation keeps.
        if (listKind == u"2")
            f << zuvOperationField(QStringLiteral("price_date"), QStringLiteral("Datum cene"), date, QStringLiteral("date"));
    }
    if (action == u"price_import")
        f << flag("bom_price", QStringLiteral("Za gotov proizvod cena po sastavnici"), false);
    // An import from another source, such as the average price, has no price list and so no column
    // to ask for.
    if ((action == u"price_import" && priceSource == u"list") || action == u"price_export")
        f << zuvOperationField(QStringLiteral("price_column"), QStringLiteral("Kolona cenovnika (0–9)"), defaultText("price_column", QStringLiteral("0")));
    // The lookup S_ROBA lets the product be picked from the goods register, and the quantity
    // starts at 1.
    if (action == u"bom")
        f << zuvOperationField(QStringLiteral("product"), QStringLiteral("Gotov proizvod"), QString(), QStringLiteral("text"), true, QStringLiteral("S_ROBA"))
          << number("quantity", QStringLiteral("Količina gotovog proizvoda"), QStringLiteral("1"));
    // `level` shares only the range of article codes with the goods filters and takes none of the
    // fields in the next block.
    if (filters || action == u"level")
        f << optional("sifra_od", QStringLiteral("Od šifre robe"), QStringLiteral("S_ROBA"), 13)
          << optional("sifra_do", QStringLiteral("Do šifre robe"), QStringLiteral("S_ROBA"), 13);
    if (filters)
        f << optional("tariff", QStringLiteral("Tarifni broj (prazno — sve)")) << optional("manufacturer", QStringLiteral("Proizvođač (prazno — svi)"))
          << optional("brand", QStringLiteral("Marka (prazno — sve)")) << optional("goods_type", QStringLiteral("Tip robe (prazno — svi)"))
          << zuvOperationField(QStringLiteral("article_kind"), QStringLiteral("Sva roba/usluge (S), roba (R), usluge (U)"), QStringLiteral("S"));
    // The warehouse comes from the defaults, else from the document's SIFOJ. The period starts on
    // the first day of the session's year: for "2026" that is "01.01.2026", already in the form
    // that zuvItemOperationDates converts.
    if (stock)
        f << zuvOperationField(QStringLiteral("stock_mag"), QStringLiteral("Izvorni magacin"),
                               defaultText("stock_mag", valueText(document.value(QStringLiteral("SIFOJ")))), QStringLiteral("text"), true,
                               QStringLiteral("S_MAG"))
          << zuvOperationField(QStringLiteral("date_from"), QStringLiteral("Od datuma"), QStringLiteral("01.01.") + session.posGod, QStringLiteral("date"));
    // `level` needs the day of the stock but not the start of a period, so this field stands apart
    // from the stock block above.
    if (stock || action == u"level")
        f << zuvOperationField(QStringLiteral("as_of"), QStringLiteral("Stanje na dan"), date, QStringLiteral("date"));
    if (stock) {
        f << flag("include_unposted", QStringLiteral("Uključi neozvaničene dokumente"), false)
          << flag("order_date", QStringLiteral("Period prema datumu naloga"), false)
          << zuvOperationField(QStringLiteral("quantity_filter"), QStringLiteral("Količinsko stanje (S, +, -, 0, R)"), QStringLiteral("S"))
          << zuvOperationField(QStringLiteral("balance_filter"), QStringLiteral("Finansijski saldo (S, +, -, 0, R)"), QStringLiteral("S"))
          << optional("order_type", QStringLiteral("Vrsta naloga"), QStringLiteral("R_VNAL"))
          << optional("document_types", QStringLiteral("Oznake dokumenata"))
          << optional("reference", QStringLiteral("Vezni dokument / radni nalog"))
          << optional("supplier", QStringLiteral("Dobavljač"), QStringLiteral("S_PP")) << optional("customer", QStringLiteral("Kupac"), QStringLiteral("S_PP"))
          << flag("auxiliary_partner", QStringLiteral("Pomoćna subanalitika"), false);
        // Adds the three text fields `sub1`, `sub2` and `sub3`, with the number in both the name
        // and the label.
        for (int i = 1; i <= 3; ++i)
            f << zuvOperationField(QStringLiteral("sub") + QString::number(i),
                                   QStringLiteral("Dodatna oznaka ") + QString::number(i) + QStringLiteral(" dokumenta"), QString(),
                                   QStringLiteral("text"), false);
    }
    if (action == u"stock_order")
        f << optional("name", QStringLiteral("Naziv (sa # — počinje sa)")) << optional("group", QStringLiteral("Grupa robe"))
          << optional("importer", QStringLiteral("Uvoznik / dobavljač"))
          << choice("sort", QStringLiteral("Uređenje"), QStringLiteral("S"), {{QStringLiteral("S"), QStringLiteral("Šifra")}, {QStringLiteral("N"), QStringLiteral("Naziv")}})
          << optional("stock_above", QStringLiteral("Stanje veće od")) << optional("stock_below", QStringLiteral("Stanje manje od"))
          << flag("below_minimum", QStringLiteral("Stanje ispod minimalnih zaliha"), false);
    // Articles with no stock are included unless the operator switches this off, unlike the flags
    // of the other actions, which start off.
    if (action == u"level")
        f << flag("include_zero_stock", QStringLiteral("Uzeti u obzir i robu na nuli"), true);
    if (action == u"from_stock")
        f << flag("total_price", QStringLiteral("Preuzmi ukupan saldo umesto jedinične cene"), false);
    return f;
}

QVariantMap zuvItemOperationDates(QVariantMap parameters)
{
    // The expression is built once and shared by later calls. It must match the whole text, so a
    // date with anything before or after it is not converted.
    static const QRegularExpression typed(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(\\d{4})$"));
    for (const char* key : {"price_date", "as_of", "date_from"}) {
        const QString name = QString::fromLatin1(key);
        if (!parameters.contains(name))
            continue;
        // "05.03.2026" becomes "2026-03-05". Text of another shape, such as an empty one or a date
        // already written as "2026-03-05", is left alone, so converting twice does no harm. Only
        // the pattern is checked, not the calendar.
        const QRegularExpressionMatch m = typed.match(parameters.value(name).toString());
        if (m.hasMatch())
            parameters.insert(name, m.captured(3) + u'-' + m.captured(2) + u'-' + m.captured(1));
    }
    return parameters;
}

QCoro::Task<bool> showZuvItemOperation(QWidget* context, AppSession session, QString action, int rbr, QVariantMap document, QString title)
{
    // The failure is kept as text because C++ does not allow `co_await` inside a catch block, and
    // the message window has to be awaited.
    const QPointer<QWidget> alive(context);
    QString failure;
    bool applied = false;
    try {
        applied = co_await runItemOperation(alive, session, action, rbr, document, title);
    } catch (const std::exception& e) {
        failure = robErrorText(e);
    }
    // Without a failure the answer is the run's own, so a false here means that the operator gave
    // up or the window is gone, and no message is shown.
    if (failure.isEmpty())
        co_return applied;
    if (alive)
        co_await ZuvConfirmDialog::inform(alive, failure, QStringLiteral("Operacija nije izvršena"));
    co_return false;
}

QString zuvArticleValueText(const QString& label, const QJsonValue& value)
{
    // Labels that begin with "Datum" hold dates: "2026-03-05T00:00:00" shows as "05.03.2026". A
    // value that is no date is shown as it came.
    if (label.startsWith(QStringLiteral("Datum"))) {
        const QDate d = QDate::fromString(server::ApiClient::valueText(value).left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : server::ApiClient::valueText(value);
    }
    // A number comes as exact text tagged {"$number": "12.5"}; a plain JSON number is read by the
    // shortest text that gives it back, never through a double's digits.
    const QJsonValue tagged = value.toObject().value(QStringLiteral("$number"));
    // A tagged number and a plain one both end as text for the decimal parser below. Other values
    // return here: null and missing ones as an empty cell, the rest as their plain text.
    QString numberText;
    if (value.isObject() && tagged.isString())
        numberText = tagged.toString().trimmed();
    else if (value.isDouble())
        numberText = zuvJsonNumberText(value.toDouble());
    else
        return value.isNull() || value.isUndefined() ? QString() : server::ApiClient::valueText(value);
    // Quantities and other numbers get three places, prices and the margin in percent five,
    // amounts two. So 12.5 is rounded to three places by default, to five under a label containing
    // "cena" and to two under "Saldo". "Marža %" and "Marža" are matched exactly, as they differ
    // in places.
    int places = 3;
    if (label.contains(QStringLiteral("cena")) || label == u"Marža %")
        places = 5;
    else if (label == u"Duguje" || label == u"Potražuje" || label == u"Saldo" || label == u"Marža")
        places = 2;
    try {
        return ZuvNumber::parse(numberText).fixed(places);
    } catch (const ZuvNumberError&) {
        return numberText; // shown as it came rather than as a number it is not
    }
}

ZuvChoiceList zuvCopyItemChoices(const QString& definition)
{
    // Positions count from 1, so position 19 reads index 18. A definition shorter than the
    // position reads as a space, which switches that field off.
    const auto at = [&definition](int position) { return definition.size() >= position ? definition.at(position - 1) : QChar(u' '); };
    ZuvChoiceList choices;
    if (at(19) == u'D')
        choices.append({QStringLiteral("MARZA"), QStringLiteral("Marža")});
    if (at(11) == u'D')
        choices.append({QStringLiteral("RABAT"), QStringLiteral("Rabat")});
    // Two different marks enable the second discount, unlike the fields above, which accept only
    // D. A space or any other character leaves it out.
    if (at(28) == u'1' || at(28) == u'2')
        choices.append({QStringLiteral("RABAT2"), QStringLiteral("Rabat 2")});
    return choices;
}

QCoro::Task<bool> showZuvCopyItemFields(QWidget* context, AppSession session, QString definition, int rbr, QVariantMap document)
{
    const QPointer<QWidget> alive(context);
    const ZuvChoiceList choices = zuvCopyItemChoices(definition);
    // When the definition allows no field there is nothing to offer, and the call ends without a
    // window or a request.
    if (choices.isEmpty())
        co_return false;
    QVariantList fields;
    // Each code serves as the name of a checkbox and later as the value sent, so the answer can be
    // read back with the same list. The boxes start unticked.
    for (const auto& [code, label] : choices)
        fields << zuvOperationField(code, label, false, QStringLiteral("bool"));
    const QVariantMap question{{QStringLiteral("title"), QStringLiteral("Kopiranje po svim ostalim pozicijama")},
                               {QStringLiteral("accept_label"), QStringLiteral("Kopiraj")},
                               {QStringLiteral("fields"), fields}};
    ZuvReportParametersOptions options;
    options.layout = ZuvParameterLayout{3, 2, false, 460, true, false};
    // The form is shown again only when nothing was ticked. Every other way through the loop ends
    // with a return.
    while (alive) {
        auto showZuvReportParametersTask = showZuvReportParameters(alive, question, zuvDesktopSession(session), options);
        const std::optional<QVariantMap> answer = co_await showZuvReportParametersTask;
        if (!answer || !alive)
            co_return false;
        QJsonArray chosen;
        for (const auto& [code, label] : choices)
            if (isOn(answer->value(code)))
                chosen.append(code);
        // An empty list of fields is stopped here and never sent. After the message the loop tests
        // the window again before reopening the form.
        if (chosen.isEmpty()) {
            co_await ZuvConfirmDialog::inform(alive, QStringLiteral("Označite makar jedno polje za kopiranje."), QStringLiteral("Kopiranje"));
            continue;
        }
        // With Rabat and Rabat 2 ticked, `fields` is ["RABAT","RABAT2"], and `rbr` names the item
        // whose values are copied to the others.
        const QJsonObject body = itemBody(document, QStringLiteral("copy_fields"), rbr,
                                          QJsonObject{{QStringLiteral("parameters"), QJsonObject{{QStringLiteral("fields"), chosen}}}});
        const std::function<QString(const QJsonObject&)> ask = [rbr](const QJsonObject& preview) {
            // The number quoted comes from the preview: with item 3 and a count of 7 the operator
            // is asked about copying from item 3 to 7 other items.
            return QStringLiteral("Preneti odabrane vrednosti i njihove tipove sa stavke ") + QString::number(rbr) + QStringLiteral(" na ")
                   + server::ApiClient::valueText(preview.value(QStringLiteral("count"))) + QStringLiteral(" ostalih stavki?");
        };
        // No failure is caught here, unlike in showZuvItemOperation: an error of the preview or
        // the apply goes on to the caller, which has to report it.
        QCoro::Task<std::optional<QJsonObject>> running = zuvTwoPhaseOperation(alive, session, kOperationPath, body, ask, true);
        const std::optional<QJsonObject> done = co_await std::move(running);
        co_return done.has_value() && alive;
    }
    // Reached only when the window was missing at the start or went away while the message about
    // an empty choice was open.
    co_return false;
}

QCoro::Task<std::optional<int>> showZuvItemInformation(QWidget* context, AppSession session, QString action, int rbr, QVariantMap document,
                                                       QString title)
{
    // Only `barcode` produces a value, the number of the item found. The empty result covers all
    // the rest: data that were merely shown, a form given up, a window that has gone and a failure
    // already reported.
    const QPointer<QWidget> alive(context);
    QString failure;
    try {
        if (action == QStringLiteral("general_all")) {
            QCoro::Task<QJsonObject> asking = zuvBusinessRequest(session, kInfoPath, itemBody(document, action, rbr));
            const QJsonObject reply = co_await std::move(asking);
            if (!alive)
                co_return std::nullopt;
            // An empty array passes and shows a grid without warehouse columns. A missing member,
            // or one of another type, is a failure and reaches the operator through the catch
            // block below.
            if (!reply.value(QStringLiteral("sections")).isArray())
                throw server::ApiRequestError(QStringLiteral("Server nije vratio podatke o artiklu."));
            QCoro::Task<void> showing = showArticleInformation(alive, reply.value(QStringLiteral("sections")).toArray());
            co_await std::move(showing);
            co_return std::nullopt;
        }
        // Refused before a form opens or a request is sent, so an unknown action costs the
        // operator nothing but the message.
        if (action != QStringLiteral("barcode"))
            throw server::ApiRequestError(QStringLiteral("Ovaj podatak o artiklu server ne daje."));
        ZuvReportParametersOptions options;
        options.layout = ZuvParameterLayout{3, 2, false, 460, true, false};
        const QVariantMap question{{QStringLiteral("title"), title},
                                   {QStringLiteral("fields"), QVariantList{zuvOperationField(QStringLiteral("barcode"), QStringLiteral("Barkod"), QString())}}};
        auto showZuvReportParametersTask = showZuvReportParameters(alive, question, zuvDesktopSession(session), options);
        const std::optional<QVariantMap> answer = co_await showZuvReportParametersTask;
        if (!answer || !alive)
            co_return std::nullopt;
        // The barcode is sent as text, which keeps leading zeros: "0012" would become 12 as a
        // number. It stands beside `action` in the body, not under `parameters` as in the
        // operations.
        const QJsonObject typed{{QStringLiteral("barcode"), answer->value(QStringLiteral("barcode")).toString()}};
        auto zuvBusinessRequestTask = zuvBusinessRequest(session, kInfoPath, itemBody(document, action, rbr, typed));
        const QJsonObject reply = co_await zuvBusinessRequestTask;
        if (!alive)
            co_return std::nullopt;
        // The type is checked first because `toInt` turns a missing number into 0, which the
        // caller would take for an item.
        if (!reply.value(QStringLiteral("rbr")).isDouble())
            throw server::ApiRequestError(QStringLiteral("Server nije vratio broj stavke."));
        co_return reply.value(QStringLiteral("rbr")).toInt();
    } catch (const std::exception& e) {
        failure = robErrorText(e);
    }
    // Every successful path inside the try block has returned, so only a failure gets here, and it
    // is shown under the action's own title.
    if (alive)
        co_await ZuvConfirmDialog::inform(alive, failure, title, QStringLiteral("Zatvori"));
    co_return std::nullopt;
}

} // namespace zuv

/*
 * Asks the operator for the parameters of a requisition run and hands them back as a
 * RobTrebovanjeChoice. showRobTrebovanjeDialog puts up a waiting dialog, awaits loadTemplate,
 * builds the form from kFields, fieldOptions and the loaded values, and awaits the answer.
 * Parameter names are lower case in the defaults, the loaded values and the returned choice but
 * upper case inside the form, so both crossings convert the case. The template's revision travels
 * unchanged from the load into the choice. The work order field resolves typed text through
 * robFindCode and opens a picker through its second hook.
 */
#include "goods/operations/rob_trebovanje_dialog.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/sifarnik_ram_table.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "goods/rob_api.h"
#include "reports/screens/zuv_setparam_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"

#include <QCoro/QCoroFuture>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

namespace {

// name, label, options kind: the form's fields in their order.
struct FieldDef
{
    // Read as Latin-1, so it must stay plain ASCII. Apart from SINGLE and SAVE_TEMPLATE, its
    // lower-case form has to be a key of the loaded parameters, because only those keys are copied
    // into the result.
    const char* name;
    // Decoded as UTF-8 for letters such as č, and pasted unescaped between double quotes into the
    // field's definition text.
    const char* label;
};

// Both fieldOptions and showRobTrebovanjeDialog loop over this table; a field added here also
// needs a default in robTrebovanjeDefaults to reach the choice.
const FieldDef kFields[] = {
    {"SINGLE", "Samo odabrani dokument"},
    {"RAW_MAG", "Magacin sirovina"},
    {"SEMI_MAG", "Magacin poluproizvoda"},
    {"PRODUCT_MAG", "Magacin gotovih proizvoda"},
    {"WORK_ORDER", "Radni nalog"},
    {"ONLY_BOM", "Ulaz u magacin GP samo proizvoda sa sastavnicom"},
    {"RAW_PRICE", "Predlog cene u trebovanju"},
    {"PRODUCT_PRICE", "Predlog cene u prijemnici GP"},
    {"SEMI_MODE", "Trebovati materijal poluproizvoda"},
    {"SEMI_PRICE", "Predlog cene poluproizvoda"},
    {"IGNORE_RECEIPT", "Ignorisati prijemnicu poluproizvoda"},
    {"HOSPITALITY", "Proizvodnja za ugostiteljski objekat"},
    {"INCLUDE_WITHOUT_BOM", "Obuhvatiti GP bez sastavnice"},
    {"INCLUDE_STORNO", "Obuhvatiti i storno dokumente"},
    {"IGNORE_NESTED", "Ignorisati GP u okviru GP"},
    {"RAW_LIST", "Cenovnik materijala za C (prazno = iz magacina)"},
    {"RAW_COLUMN", "Kolona cenovnika materijala"},
    {"PRODUCT_LIST", "Cenovnik GP za C (prazno = iz magacina)"},
    {"PRODUCT_COLUMN", "Kolona cenovnika GP"},
    {"SAVE_TEMPLATE", "Sačuvaj kao šablon firme"},
};

// QVariantMap sorts by key, so the entries come back by code and not as written: D, P, K, U, I, C
// iterates as C, D, I, K, P, U. A code given twice keeps its last label.
QVariantMap choiceMap(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    QVariantMap map;
    for (const auto& [code, label] : entries)
        map.insert(QString::fromUtf8(code), QString::fromUtf8(label));
    return map;
}

// The raw material and semi-product prices offer the six common sources; `product` adds S and R
// for the finished goods.
QVariantMap priceSources(bool product)
{
    QVariantMap map = choiceMap({{"D", "D — Iz dokumenta"}, {"P", "P — Planska"}, {"K", "K — Knjigovodstvena (iz totala)"},
                                 {"U", "U — Poslednja ulazna"}, {"I", "I — Poslednja izlazna"}, {"C", "C — Iz cenovnika"}});
    if (product) {
        map.insert(QStringLiteral("S"), QStringLiteral("S — Materijal iz sastavnice"));
        map.insert(QStringLiteral("R"), QStringLiteral("R — Iz dokumenta bez poreza"));
    }
    return map;
}

// The per-field options of the form: choices, required marks, lookups.
QVariantMap fieldOptions(const QList<RobLookupRow>& warehouses)
{
    // Keyed by the code with its padding, since the stored values carry it too; only the label is
    // trimmed. A code "   1" named "Centar" is shown as "1 — Centar", and a blank name leaves the
    // code alone.
    QVariantMap mags;
    for (const RobLookupRow& w : warehouses)
        mags.insert(w.sifra, w.naziv.trimmed().isEmpty() ? w.sifra.trimmed() : w.sifra.trimmed() + QStringLiteral(" — ") + w.naziv.trimmed());
    QVariantMap semiMags = mags;
    // The empty key equals the default of semi_mag, so the field starts on this entry unless the
    // template names a warehouse. It goes into a copy, which keeps it out of the two required
    // warehouse fields.
    semiMags.insert(QString(), QStringLiteral("Isti kao magacin sirovina"));
    QVariantMap columns;
    for (int i = 0; i <= 9; ++i)
        columns.insert(QString::number(i), QString::number(i));
    const auto with = [](QVariantMap o) {
        o.insert(QStringLiteral("width"), 0);
        return o;
    };
    QVariantMap options;
    // Has to run before the inserts below: they replace these plain entries for the fields that
    // need more, and a later loop would wipe their choices.
    for (const FieldDef& f : kFields)
        options.insert(QString::fromLatin1(f.name), with({}));
    options.insert(QStringLiteral("RAW_MAG"), with({{QStringLiteral("required"), true}, {QStringLiteral("choices"), mags}}));
    options.insert(QStringLiteral("SEMI_MAG"), with({{QStringLiteral("choices"), semiMags}}));
    options.insert(QStringLiteral("PRODUCT_MAG"), with({{QStringLiteral("required"), true}, {QStringLiteral("choices"), mags}}));
    options.insert(QStringLiteral("WORK_ORDER"), with({{QStringLiteral("lookup"), QStringLiteral("S_RN")}}));
    options.insert(QStringLiteral("RAW_PRICE"), with({{QStringLiteral("choices"), priceSources(false)}}));
    options.insert(QStringLiteral("PRODUCT_PRICE"), with({{QStringLiteral("choices"), priceSources(true)}}));
    // The "Ne" key is one blank, not an empty string, to match the default of semi_mode.
    options.insert(QStringLiteral("SEMI_MODE"), with({{QStringLiteral("choices"), choiceMap({{" ", "Ne"}, {"S", "Sve"}, {"K", "Nedostajuća količina"}})}}));
    options.insert(QStringLiteral("SEMI_PRICE"), with({{QStringLiteral("choices"), priceSources(false)}}));
    options.insert(QStringLiteral("RAW_LIST"), with({{QStringLiteral("lookup"), QStringLiteral("S_CEN")}}));
    options.insert(QStringLiteral("RAW_COLUMN"), with({{QStringLiteral("choices"), columns}}));
    options.insert(QStringLiteral("PRODUCT_LIST"), with({{QStringLiteral("lookup"), QStringLiteral("S_CEN")}}));
    options.insert(QStringLiteral("PRODUCT_COLUMN"), with({{QStringLiteral("choices"), columns}}));
    options.insert(QStringLiteral("SAVE_TEMPLATE"),
                   with({{QStringLiteral("leading_check"), true}, {QStringLiteral("label_color"), QStringLiteral("#1565C0")}}));
    return options;
}

// The outcome of loadTemplate: a value for every default parameter under lower-case names, the
// template's revision as text, and the warehouses to choose from.
struct Loaded
{
    QVariantMap parameters;
    QString revision;
    QList<RobLookupRow> warehouses;
};

// Session and document come by value, so the coroutine owns them across its suspensions. Errors
// leave as exceptions, which the caller turns into text.
QCoro::Task<Loaded> loadTemplate(AppSession session, RobDokument document)
{
    const RobApi api(session.displayWorkServerUrl());
    // Both requests are issued before the first await, so the second does not wait for the first
    // one's answer.
    QFuture<QJsonObject> templ = api.trebovanjeTemplate(session.firmId(), session.displayPosGod(), session.bearerToken());
    QFuture<QList<RobLookupRow>> mags = api.lookup(session.firmId(), session.displayPosGod(), session.bearerToken(), QStringLiteral("MAG"));
    const QJsonObject t = co_await robAwait(templ);
    const QList<RobLookupRow> warehouses = co_await robAwait(mags);
    // A missing, null or numeric revision fails the whole load; the text "0" is accepted.
    if (!t.value(QStringLiteral("revision")).isString())
        throw server::ApiRequestError(QStringLiteral("Šablon trebovanja nema reviziju."));
    // Three layers, each overriding the one before: the defaults, the document's own warehouse as
    // product_mag, then the stored template. For a document of warehouse "   1" and a template
    // with "   2" the form starts on "   2"; without a stored value it starts on "   1".
    Loaded loaded{robTrebovanjeDefaults(), t.value(QStringLiteral("revision")).toString(), warehouses};
    loaded.parameters.insert(QStringLiteral("product_mag"), document.sifoj);
    const QVariantMap stored = t.value(QStringLiteral("parameters")).toObject().toVariantMap();
    // Lower-casing makes a stored PRODUCT_MAG replace product_mag instead of standing beside it.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        loaded.parameters.insert(it.key().toLower(), it.value());
    co_return loaded;
}

// The work order field: typed codes are found in the local copy of the work orders, F2 opens
// their code list.
ZuvParameterCodeHooks workOrderHooks(const AppSession& session, std::shared_ptr<QPointer<QWidget>> over)
{
    const QString table = QStringLiteral("s_rn");
    ZuvParameterCodeHooks hooks;
    // The captures live in the lambda object and not in the coroutine's frame, so the hooks must
    // outlive a search that is still suspended.
    hooks.find = [session, table](QString text) -> QCoro::Task<std::optional<QString>> {
        const SifarnikRepository repository(session);
        // The rows are asked for only after prepareLookup has completed; a null table counts as no
        // match.
        co_await repository.prepareLookup(table);
        const std::shared_ptr<const SifarnikRamTable> rows = repository.ramAlias(table);
        co_return rows ? robFindCode(table, *rows, text) : std::nullopt;
    };
    // `over` is filled after this hook is made and is null again once the form's content is
    // destroyed; nothing is picked then.
    hooks.pick = [session, table, over](QString text) -> QCoro::Task<std::optional<QString>> {
        if (!*over)
            co_return std::nullopt;
        ZuvSifarnikOpenOptions options;
        options.initialCode = text;
        QCoro::Task<std::optional<QVariantMap>> picking = ZuvSifarnik::open(*over, SifarnikRepository(session), table, options);
        const std::optional<QVariantMap> row = co_await std::move(picking);
        if (!row)
            co_return std::nullopt;
        // The row's key may come in either case. If it has neither, the result is an empty string
        // and not nullopt.
        co_return row->contains(QStringLiteral("SIFRA")) ? row->value(QStringLiteral("SIFRA")).toString()
                                                         : row->value(QStringLiteral("sifra")).toString();
    };
    return hooks;
}

} // namespace

// Each candidate is tried over all rows before the next one, so a match as typed wins over an
// upper-cased match in an earlier row. For work orders "rn-7" is tried as "rn-7", then "RN-7",
// then "RN-7" with eight blanks.
std::optional<QString> robFindCode(const QString& table, const SifarnikRamTable& rows, const QString& text)
{
    const bool workOrders = table.compare(QLatin1String("s_rn"), Qt::CaseInsensitive) == 0;
    QStringList candidates{text, text.toUpper()};
    // At 12 characters the padding adds nothing and the repeat is dropped below; from 13 on there
    // is no padded candidate.
    if (workOrders && text.size() < 13)
        candidates.append(text.toUpper().leftJustified(12, QLatin1Char(' ')));
    candidates.removeDuplicates();
    const int code = rows.column(QStringLiteral("sifra"));
    const int tip = rows.column(QStringLiteral("tip"));
    // Without a code column nothing can match, while a missing `tip` column only switches the
    // master row filter off.
    if (code < 0)
        return std::nullopt;
    for (const QString& candidate : candidates) {
        for (qsizetype r = 0; r < rows.size(); ++r) {
            // A `tip` of blanks counts as empty and marks a master row; any other value, such as
            // "*", skips the row.
            if (workOrders && tip >= 0 && !rows.value(r, tip).trimmed().isEmpty())
                continue;
            if (rows.value(r, code) == candidate)
                return candidate;
        }
    }
    return std::nullopt;
}

// Choice values are text that must equal a key offered by fieldOptions, such as "0" for a column;
// the yes/no parameters are real bools.
QVariantMap robTrebovanjeDefaults()
{
    return {{QStringLiteral("raw_mag"), QString()},        {QStringLiteral("semi_mag"), QString()},
            {QStringLiteral("product_mag"), QString()},    {QStringLiteral("work_order"), QString()},
            {QStringLiteral("only_bom"), true},            {QStringLiteral("raw_price"), QStringLiteral("K")},
            {QStringLiteral("product_price"), QStringLiteral("D")}, {QStringLiteral("semi_mode"), QStringLiteral(" ")},
            {QStringLiteral("semi_price"), QStringLiteral("P")},   {QStringLiteral("ignore_receipt"), false},
            {QStringLiteral("hospitality"), false},        {QStringLiteral("include_without_bom"), false},
            {QStringLiteral("include_storno"), false},     {QStringLiteral("ignore_nested"), false},
            {QStringLiteral("raw_list"), QString()},       {QStringLiteral("raw_column"), QStringLiteral("0")},
            {QStringLiteral("product_list"), QString()},   {QStringLiteral("product_column"), QStringLiteral("0")}};
}

// The result is empty when the operator cancels, when the load fails, and when the context is
// destroyed while loading. Widgets used after an await are held by QPointer, because they may be
// deleted while this coroutine is suspended.
QCoro::Task<std::optional<RobTrebovanjeChoice>> showRobTrebovanjeDialog(QWidget* context, AppSession session, RobDokument document)
{
    const QPointer<QWidget> alive(context);
    // While the template and the warehouses come: a progress mark and "Otkaži".
    QPointer<ZuvDialogSurface> waitingSurface = showZuvDialog(context, [](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("robTrebovanjeLoading"));
        dialog->setTitle(QStringLiteral("Automatsko formiranje trebovanja"));
        auto* bar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar);
        dialog->setContent(bar);
        // Started once inside the dialog: a parentless widget made visible would open its own window.
        bar->start();
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Otkaži"), QVariant(), ZuvConfirmDialog::ActionStyle::Text, true);
        return dialog;
    });
    std::optional<Loaded> loaded;
    QString failure;
    try {
        QCoro::Task<Loaded> loading = loadTemplate(session, document);
        loaded = co_await std::move(loading);
    } catch (const std::exception& e) {
        // Only the text is kept here, since co_await is not allowed inside a catch block; the
        // message is shown further down.
        failure = robErrorText(e);
    }
    // While the requests ran, the context may have gone or the operator may have cancelled; the
    // loaded data, or the error, is then dropped without a message.
    if (!alive || !waitingSurface || waitingSurface->isFinished())
        co_return std::nullopt;
    waitingSurface->finish();
    if (!loaded) {
        // The load's one way out stays the same "Otkaži" as while it ran.
        co_await ZuvConfirmDialog::inform(alive, failure, QStringLiteral("Automatsko formiranje trebovanja"), QStringLiteral("Otkaži"));
        co_return std::nullopt;
    }
    ZuvSetParamI::Options options;
    options.layout = ZuvParameterLayout{4, 5, true, 780, false, true, 28, 12};
    options.session = zuvDesktopSession(session);
    // Builds texts of the form {NIL,"RAW_MAG","Magacin sirovina"}, one for each field.
    for (const FieldDef& f : kFields)
        options.definitions.append(QStringLiteral("{NIL,\"") + QLatin1StringView(f.name) + QStringLiteral("\",\"") + QString::fromUtf8(f.label)
                                   + QStringLiteral("\"}"));
    for (auto it = loaded->parameters.begin(); it != loaded->parameters.end(); ++it)
        options.variables.insert(it.key().toUpper(), it.value());
    // Set after the copy above, so that a stored parameter of the same name cannot preset them;
    // both start unticked each time.
    options.variables.insert(QStringLiteral("SINGLE"), false);
    options.variables.insert(QStringLiteral("SAVE_TEMPLATE"), false);
    options.overrides = fieldOptions(loaded->warehouses);
    // Made empty because the hooks need it now, while the widget it points to is created later,
    // inside the dialog's builder.
    const auto pickerParent = std::make_shared<QPointer<QWidget>>();
    options.codeHooks.insert(QStringLiteral("WORK_ORDER"), workOrderHooks(session, pickerParent));
    options.title = QStringLiteral("Predlog trebovanja i prijemnica");
    options.acceptLabel = QStringLiteral("Pokreni");
    const QVariantMap defaults = loaded->parameters;
    // Reads like "Nalog OTP/2 — FAK 1/1"; a blank `dokument` falls back to `vrsta`.
    const QString line = QStringLiteral("Nalog ") + document.vnal + u'/' + document.nalog + QStringLiteral(" — ")
                         + (document.dokument.trimmed().isEmpty() ? document.vrsta : document.dokument.trimmed()) + u' ' + document.sifoj + u'/'
                         + document.broj;
    // `options` and `line` are captured by reference: they live in this coroutine's frame, which
    // remains until the answer is in.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(alive, [&options, &line, pickerParent, alive](ZuvDialogSurface* parent) -> QWidget* {
        QPointer<ZuvDialogSurface> owner(parent);
        // The surface is known only inside the builder, so both handlers are set here, before
        // ZuvSetParamI is constructed from the options. Accepting finishes with the values,
        // cancelling without any.
        options.onAccept = [owner](QVariantMap values) -> QCoro::Task<void> {
            if (owner)
                owner->finish(values);
            co_return;
        };
        options.onCancel = [owner] {
            if (owner)
                owner->finish();
        };
        auto* content = new QWidget();
        content->setObjectName(QStringLiteral("robTrebovanje"));
        *pickerParent = content;
        // The form takes the screen's height less a margin, within what its fields need at least and use at most.
        const QScreen* screen = alive ? alive->screen() : nullptr;
        // A screen 1080 high gives 880 and is cut to 680, 768 gives 568, 400 gives 200 and is
        // raised to 220; with no screen known the height is 600.
        content->setFixedSize(780, std::clamp((screen ? screen->geometry().height() : 800) - 200, 220, 680));
        auto* column = new QVBoxLayout(content);
        auto* title = new QLabel(QStringLiteral("Automatsko formiranje trebovanja"), content);
        QFont bold = title->font();
        bold.setPointSizeF(bold.pointSizeF() * 1.3);
        bold.setBold(true);
        title->setFont(bold);
        column->addWidget(title);
        auto* caption = new QLabel(line, content);
        zuvSetDesignFont(caption, 11);
        column->addWidget(caption);
        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        column->addWidget(new ZuvSetParamI(options, content), 1);
        return content;
    });
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(waiting);
    // An invalid answer means the dialog ended without values, as after cancelling.
    if (!answer.isValid())
        co_return std::nullopt;
    const QVariantMap values = answer.toMap();
    RobTrebovanjeChoice choice;
    // Walks the loaded keys and not the form's, so SINGLE and SAVE_TEMPLATE stay out of the
    // parameters and go into their own members. A key the form does not return gets an invalid
    // QVariant.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        choice.parameters.insert(it.key(), values.value(it.key().toUpper()));
    choice.single = values.value(QStringLiteral("SINGLE")).toBool();
    choice.saveAsTemplate = values.value(QStringLiteral("SAVE_TEMPLATE")).toBool();
    choice.revision = loaded->revision;
    co_return choice;
}

} // namespace zuv

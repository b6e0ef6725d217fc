/*
 * Runs the inventory count page: the "popis" editor with a command bar, the option and preview
 * dialogs, and the requests behind them. A click goes to command(), which finishes pending edits,
 * marks the page busy and awaits run(); run() opens a list, a card or the article code list, or
 * goes on to change(). change() gathers parameters, has the server prepare a preview and applies
 * it only after a confirmation. m_busy lets one command run at a time, and m_abort belongs to the
 * request last started. After a wait the page may be gone, so the coroutines test a QPointer
 * before they touch it again.
 */
#include "goods/reports/rob_inventory_page.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "finance/fin_periodic_page.h"
#include "finance/orders/fin_nalozi_api.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "goods/reports/engine/rob_inventory_engine.h"
#include "goods/reports/rob_inventory_api.h"
#include "goods/reports/rob_inventory_commands.h"
#include "goods/reports/rob_inventory_report.h"
#include "goods/reports/rob_kartica_robe_page.h"
#include "goods/reports/rob_report_widgets.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace zuv {

namespace {

// A key missing from a row and a null value both come out as empty text, so callers can trim, cut
// or parse the result without a check of their own.
QString valueText(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// The rows of a reply's list with their keys upper-cased, values unchanged.
QList<QJsonObject> upperRows(const QJsonValue& value)
{
    QList<QJsonObject> rows;
    for (const QJsonObject& row : finRows(value)) {
        QJsonObject upper;
        // Lets change() look up VNAL, NALOG and STATUS whatever the case of the reply's keys. Keys
        // that differ only in case fall together, and the one met last keeps its value.
        for (auto it = row.begin(); it != row.end(); ++it)
            upper.insert(it.key().toUpper(), it.value());
        rows.append(upper);
    }
    return rows;
}

// A reply's list that must be a list of rows (none is none).
QList<QJsonObject> replyRows(const QJsonObject& reply, const char* key)
{
    const QJsonValue value = reply.value(QLatin1StringView(key));
    // A missing or null list goes on to finRows; an object, text or number under the key throws.
    // The exception travels through change() and run() to command(), which shows it in the status
    // line, so a malformed reply is not reported as one without items.
    if (!value.isUndefined() && !value.isNull() && !value.isArray())
        throw AppError(QStringLiteral("Neispravan odgovor servera: lista stavki nije niz."));
    return finRows(value);
}

// A number 12 and the text "12" both show as "12"; a reply without a count gives empty text.
QString countText(const QJsonValue& count)
{
    return count.isString() ? count.toString() : count.toVariant().toString();
}

// Makes one read-only column of the preview. Every format but Text is aligned to the right, and
// the cell's text comes from inventoryCellText.
ZuvTableColumn previewColumn(const char* key, const QString& title, double width, RobInventoryFormat format)
{
    ZuvTableColumn c;
    c.key = QString::fromLatin1(key);
    c.title = title;
    c.width = width;
    if (format != RobInventoryFormat::Text)
        c.align = Qt::AlignRight | Qt::AlignVCenter;
    const RobInventoryColumn shown{c.key, title, format, format != RobInventoryFormat::Text};
    // The column description is captured by value because the table calls this long after
    // previewColumn has returned. The whole row is turned back into JSON for each cell, since
    // inventoryCellText takes the row and picks the value itself.
    c.display = [shown](const ZuvTableRow& row) -> std::optional<QString> {
        return inventoryCellText(QJsonObject::fromVariantMap(row), shown);
    };
    return c;
}

// The editor's rows as the inventory code reads them.
QList<QJsonObject> jsonRows(const QList<QVariantMap>& rows)
{
    QList<QJsonObject> items;
    items.reserve(rows.size());
    for (const QVariantMap& row : rows)
        items.append(QJsonObject::fromVariantMap(row));
    return items;
}

} // namespace

// ---- options ----------------------------------------------------------------------------------

RobInventoryOptions::RobInventoryOptions(AppSession session, QJsonObject commandParameters, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_p(robInventoryOptionsStart(commandParameters))
{
    setObjectName(QStringLiteral("robInventoryOptions"));
    // 650 wide where the window has room, narrower (the period's dates wrapping) where it has not.
    setMaximumWidth(650);
    // The action decides the inputs: copy has one date; generate has the period, two flags, the
    // goods range and two filters; update has the period, the same two flags and five more. The
    // inputs write their changes straight into m_p, except the goods codes, which stay in their
    // fields until confirm() has checked them.
    const QString action = m_p.value(QStringLiteral("action")).toString();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (action == u"copy") {
        column->addWidget(dateInput(QStringLiteral("copy_date"), QStringLiteral("Novi datum")));
    } else {
        // The period's two dates side by side, the second under the first where the room ends.
        ZuvFlowLayout* dates = ZuvFlowLayout::inNewBox(this, 10);
        dates->setObjectName(QStringLiteral("robInventoryPeriod"));
        dates->addWidget(dateInput(QStringLiteral("date_from"), QStringLiteral("Period od")));
        dates->addWidget(dateInput(QStringLiteral("date_to"), QStringLiteral("Period do")));
        column->addWidget(dates->parentWidget());
        const auto flag = [this, column](const char* key, const QString& label) {
            const QString k = QString::fromLatin1(key);
            auto* box = new QCheckBox(label, this);
            box->setObjectName(QStringLiteral("robInventoryOption_") + k);
            // An update flag stays out of the answer until it is first ticked or cleared.
            box->setChecked(m_p.value(k) == QJsonValue(true));
            // Connected after the starting state is set, so building the box writes nothing into
            // m_p. Ticking a box and clearing it again leaves an explicit false, which is not the
            // same as a missing key.
            connect(box, &QCheckBox::toggled, this, [this, k](bool on) { m_p.insert(k, on); });
            m_flags.insert(k, box);
            column->addWidget(box);
        };
        flag("order_date", QStringLiteral("Prema datumu naloga"));
        flag("total_prices", QStringLiteral("Cene kao ukupan iznos"));
        if (action == u"generate") {
            for (const auto& [key, label] : {std::pair{"goods_from", "Roba od"}, std::pair{"goods_to", "Roba do"}}) {
                const QString k = QString::fromLatin1(key);
                ZuvCodeListFieldOptions options;
                options.repository = SifarnikRepository(m_session);
                options.table = QStringLiteral("s_roba");
                QPointer<RobInventoryOptions> self(this);
                ZuvCodeListField* field = ZuvSifarnik::field(
                    QString::fromUtf8(label),
                    [self, k] {
                        if (self)
                            self->pickArticle(k);
                    },
                    options, this);
                field->setObjectName(QStringLiteral("robInventoryOption_") + k);
                // Only generate fills this map. For update and copy the lookups in confirm() find
                // no field, so nothing is checked and both goods codes go out empty.
                m_codes.insert(k, field);
                column->addWidget(field);
            }
            // The first of each pair is the value stored in m_p, the second is only what the
            // operator reads. "S" must stay among them, as robInventoryOptionsStart begins with
            // it.
            const QList<std::pair<QString, QString>> choices{{QStringLiteral("S"), QStringLiteral("Sva roba")},
                                                             {QStringLiteral("+"), QStringLiteral("Veće od nule")},
                                                             {QStringLiteral("-"), QStringLiteral("Manje od nule")},
                                                             {QStringLiteral("0"), QStringLiteral("Jednako nuli")},
                                                             {QStringLiteral("R"), QStringLiteral("Različito od nule")}};
            for (const auto& [key, label] : {std::pair{"quantity_filter", "Količinsko stanje"}, std::pair{"balance_filter", "Finansijski saldo"}}) {
                const QString k = QString::fromLatin1(key);
                auto* box = new QComboBox(this);
                box->setObjectName(QStringLiteral("robInventoryOption_") + k);
                for (const auto& [value, text] : choices)
                    box->addItem(text, value);
                // findData gives -1 for a value that is not in the list, and the first choice is
                // then shown. With the usual start "S" the index is 0, "Sva roba".
                box->setCurrentIndex(std::max(0, box->findData(m_p.value(k).toString())));
                // `activated` comes from the operator's own choice and not from setCurrentIndex,
                // so the preselection above does not write to m_p.
                connect(box, &QComboBox::activated, this, [this, box, k](int at) { m_p.insert(k, box->itemData(at).toString()); });
                m_filters.insert(k, box);
                column->addWidget(robLabelled(QString::fromUtf8(label), box, 300, this));
            }
        } else {
            // robInventoryOptionsStart sets none of these five, in contrast to `order_date` and
            // `total_prices`, which go out as false even when nobody touches them.
            flag("book_quantity", QStringLiteral("Knjigovodstvena količina"));
            flag("book_price", QStringLiteral("Knjigovodstvena cena"));
            flag("actual_quantity", QStringLiteral("Popisna količina"));
            flag("actual_price", QStringLiteral("Popisna cena"));
            flag("copy_book_price", QStringLiteral("Kopiraj knjigovodstvenu cenu u popisnu"));
        }
    }
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("robInventoryOptionsError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_error->hide();
    column->addWidget(m_error);
}

QSize RobInventoryOptions::sizeHint() const
{
    // Asks for the same 650 that the constructor sets as the maximum, so the content neither
    // starts narrower than it may be nor grows beyond it; the height follows the layout.
    return {650, QWidget::sizeHint().height()};
}

QString RobInventoryOptions::title() const
{
    return m_p.value(QStringLiteral("action")).toString() == u"copy" ? QStringLiteral("Kopiranje popisa") : QStringLiteral("Podaci iz lager liste");
}

QString RobInventoryOptions::error() const
{
    return m_error->text();
}

// Makes the button that shows and changes one date of m_p. The button must be in m_dateButtons
// before showDate() runs, because showDate() finds it there by its key. The label is kept as a
// property so that the text can be built anew after each choice without adding to the previous
// one.
QWidget* RobInventoryOptions::dateInput(const QString& key, const QString& label)
{
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("robInventoryOption_") + key);
    zuvStyleButton(button, ZuvActionLook::Outlined);
    button->setProperty("zuvLabel", label);
    m_dateButtons.insert(key, button);
    connect(button, &QPushButton::clicked, this, [this, key] { pickDate(key); });
    showDate(key);
    return button;
}

void RobInventoryOptions::showDate(const QString& key)
{
    QPushButton* button = m_dateButtons.value(key);
    button->setText(button->property("zuvLabel").toString() + QStringLiteral(": ") + zuvD2c(m_p.value(key).toString()));
}

QCoro::Task<void> RobInventoryOptions::pickDate(QString key)
{
    QPointer<RobInventoryOptions> self(this);
    // A date that cannot be read opens no picker. The limits below come from this date's own year,
    // so repeated choices cannot drift into another year: 2024-06-30 allows 2024-01-01 to
    // 2024-12-31.
    const QDate current = QDate::fromString(m_p.value(key).toString(), QStringLiteral("yyyy-MM-dd"));
    if (!current.isValid())
        co_return;
    ZuvDatePickerDialog::Options options;
    options.initialDate = current;
    // Each date stays within the count's year.
    options.firstDate = QDate(current.year(), 1, 1);
    options.lastDate = QDate(current.year(), 12, 31);
    QCoro::Task<std::optional<QDate>> picking = showZuvDatePicker(this, options);
    const std::optional<QDate> chosen = co_await std::move(picking);
    // The dialog may have closed while the picker was open, so `self` is tested before m_p and the
    // buttons are used. A cancelled picker leaves the old date in place.
    if (!self || !chosen)
        co_return;
    m_p.insert(key, chosen->toString(QStringLiteral("yyyy-MM-dd")));
    showDate(key);
}

QCoro::Task<void> RobInventoryOptions::pickArticle(QString key)
{
    QPointer<RobInventoryOptions> self(this);
    QPointer<ZuvCodeListField> field(m_codes.value(key));
    ZuvSifarnikOpenOptions options;
    options.initialCode = field ? field->text() : QString();
    QCoro::Task<std::optional<QVariantMap>> opening = ZuvSifarnik::open(this, SifarnikRepository(m_session), QStringLiteral("s_roba"), options);
    const std::optional<QVariantMap> chosen = co_await std::move(opening);
    // The code is put into the field only and not into m_p. It takes the same way as a typed code:
    // confirm() resolves it before it enters the answer.
    if (self && field && chosen)
        field->setText(ZuvSifarnik::rowCode(*chosen));
}

// Checks the goods codes one after the other and gives the finished options, or nothing when the
// dialog has to stay open or is already gone. The first code that fails ends the check, so the
// second is not looked up then.
QCoro::Task<std::optional<QJsonObject>> RobInventoryOptions::confirm()
{
    QPointer<RobInventoryOptions> self(this);
    for (const char* key : {"goods_from", "goods_to"}) {
        QPointer<ZuvCodeListField> field(m_codes.value(QLatin1StringView(key)));
        // A blank field sets no limit on that side and needs no lookup. A missing field, as for
        // update and copy, is passed over in the same way.
        if (!field || field->text().trimmed().isEmpty())
            continue;
        std::optional<QString> stored;
        try {
            QCoro::Task<std::optional<QString>> resolving =
                ZuvSifarnik::resolve(SifarnikRepository(m_session), QStringLiteral("s_roba"), field->text());
            stored = co_await std::move(resolving);
        } catch (const std::exception&) {
            // A lookup that throws is treated like a code that was not found: the message appears
            // and the dialog stays open. The exception must not leave here, as the click handler
            // that awaits confirm() does not catch it.
            stored.reset();
        }
        if (!self || !field)
            co_return std::nullopt;
        if (!stored) {
            m_error->setText(QStringLiteral("Šifra robe ne postoji. Koristite izbor F2."));
            m_error->show();
            co_return std::nullopt;
        }
        // The field takes the code as the code list returned it, and the answer below reads the
        // field again. What goes to the server is therefore the resolved code and not the typed
        // one.
        field->setText(*stored);
    }
    const auto text = [this](const char* key) {
        const ZuvCodeListField* field = m_codes.value(QLatin1StringView(key));
        return field ? field->text() : QString();
    };
    co_return robInventoryOptionsAnswer(m_p, text("goods_from"), text("goods_to"));
}

// Shows the options in a dialog and waits for its end. The builder takes the session and the
// parameters by reference; both live in this coroutine's frame, which stays while it waits for the
// result.
QCoro::Task<std::optional<QJsonObject>> showRobInventoryOptions(QWidget* context, AppSession session, QJsonObject commandParameters)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            auto* options = new RobInventoryOptions(session, commandParameters);
            dialog->setObjectName(QStringLiteral("robInventoryOptionsDialog"));
            dialog->setTitle(options->title());
            dialog->setContent(options);
            dialog->setScrollable(true);
            dialog->setKeyboardActions(true);
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
            QPushButton* confirm = dialog->addAction(QStringLiteral("Pripremi pregled"), ZuvConfirmDialog::ActionStyle::Filled, true);
            QPointer<ZuvConfirmDialog> owner(dialog);
            QPointer<RobInventoryOptions> inner(options);
            QObject::connect(confirm, &QPushButton::clicked, dialog, [owner, inner] {
                // The click cannot wait for the check, so it starts a coroutine of its own. The
                // pointers are passed as parameters because those are copied into the coroutine's
                // frame; captures would live in the temporary lambda, which is destroyed while the
                // check may still be waiting.
                [](QPointer<ZuvConfirmDialog> owner, QPointer<RobInventoryOptions> inner) -> QCoro::Task<void> {
                    if (!inner)
                        co_return;
                    QCoro::Task<std::optional<QJsonObject>> checking = inner->confirm();
                    const std::optional<QJsonObject> answer = co_await std::move(checking);
                    // Without an answer the dialog stays open and the operator can correct the
                    // code shown as unknown. The owner is tested because the dialog may have been
                    // closed during the lookup.
                    if (owner && answer)
                        owner->closeWith(QVariant::fromValue(*answer));
                }(owner, inner);
            });
            return dialog;
        },
        ZuvDialogOptions{.barrierDismissible = false});
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant result = co_await std::move(waiting);
    // "Odustani" carries an empty QVariant, which holds no JSON object and so comes back as no
    // answer. change() then ends without a request for a preview.
    if (!result.isValid() || !result.canConvert<QJsonObject>())
        co_return std::nullopt;
    co_return result.value<QJsonObject>();
}

// ---- preview ----------------------------------------------------------------------------------

QCoro::Task<bool> showRobInventoryPreview(QWidget* context, AppSession session, QList<QJsonObject> rows, QJsonValue count, bool documents)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) -> QWidget* {
            auto* content = new QWidget();
            content->setObjectName(QStringLiteral("robInventoryPreview"));
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            using F = RobInventoryFormat;
            ZuvTableConfig config;
            // The documents' lines are the differences worked out in change(), with a kind and a
            // single quantity and price. The other commands show the counted values beside the
            // book ones, each with its own price type.
            if (documents) {
                config.columns = {previewColumn("kind", QStringLiteral("Dokument"), 100, F::Text),
                                  previewColumn("sifra", QStringLiteral("Šifra"), 150, F::Text),
                                  previewColumn("naziv", QStringLiteral("Naziv"), 320, F::Text),
                                  previewColumn("quantity", QStringLiteral("Količina"), 150, F::Number),
                                  previewColumn("price", QStringLiteral("Cena / iznos"), 150, F::Money)};
            } else {
                config.columns = {previewColumn("sifra", QStringLiteral("Šifra"), 150, F::Text),
                                  previewColumn("naziv", QStringLiteral("Naziv"), 320, F::Text),
                                  previewColumn("kol", QStringLiteral("Količina"), 150, F::Number),
                                  previewColumn("cena", QStringLiteral("Cena / iznos"), 150, F::Money),
                                  previewColumn("tip_cen", QStringLiteral("Cena/ukupno"), 150, F::Text),
                                  previewColumn("k_kol", QStringLiteral("Knjig. količina"), 150, F::Number),
                                  previewColumn("k_cena", QStringLiteral("Knjig. cena / iznos"), 150, F::Money),
                                  previewColumn("tip_kcen", QStringLiteral("Cena/ukupno"), 150, F::Text)};
            }
            config.rowActions = {};
            config.wholeRows = true;
            QList<ZuvTableRow> shown;
            for (const QJsonObject& row : std::as_const(rows))
                shown.append(row.toVariantMap());
            auto* table = new ZuvTable(content);
            table->setObjectName(QStringLiteral("robInventoryPreviewTable"));
            ZuvTableParams params;
            params.editable = false;
            params.selectedIndex = 0;
            // The focus node has `content` as its parent, so it goes away together with the
            // dialog's content.
            params.focusNode = new ZuvFocusNode(QStringLiteral("rob-inventory-preview"), content);
            table->build(std::move(shown), std::move(config), std::move(params));
            column->addWidget(table, 1);

            QPointer<ZuvDialogSurface> owner(parent);
            auto* buttons = new QHBoxLayout();
            auto* cancel = new QPushButton(QStringLiteral("Odustani"), content);
            QObject::connect(cancel, &QPushButton::clicked, content, [owner] {
                if (owner)
                    owner->finish(false);
            });
            buttons->addWidget(cancel);
            buttons->addStretch(1);
            // Shows the count from the reply and not the number of rows in the table. For the
            // documents the rows are derived on this side from the reply's `inventory` list, so
            // the two numbers need not be equal.
            auto* counted = new QLabel(QStringLiteral("Stavki: ") + countText(count), content);
            counted->setObjectName(QStringLiteral("robInventoryPreviewCount"));
            buttons->addWidget(counted);
            buttons->addSpacing(16);
            auto* confirm = new QPushButton(documents ? QStringLiteral("Formiraj dokumente") : QStringLiteral("Potvrdi upis"), content);
            confirm->setObjectName(QStringLiteral("robInventoryPreviewConfirm"));
            QObject::connect(confirm, &QPushButton::clicked, content, [owner] {
                if (owner)
                    owner->finish(true);
            });
            buttons->addWidget(confirm);
            column->addLayout(buttons);

            ZuvResizableAlertConfig dialog;
            dialog.session = zuvDesktopSession(session);
            dialog.geometryId = QStringLiteral("popis.preview");
            dialog.title = QStringLiteral("Pregled pripremljene obrade popisa");
            dialog.size = QSizeF(1080, 680);
            dialog.minimumSize = QSizeF(320, 240);
            // Escape gives the same answer as "Odustani". Since the barrier does not close the
            // dialog either, a click beside it cannot end the preview by accident.
            dialog.onEscape = [owner] {
                if (owner)
                    owner->finish(false);
            };
            return new ZuvResizableAlertDialog(parent, dialog, content);
        },
        ZuvDialogOptions{.barrierDismissible = false});
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant result = co_await std::move(waiting);
    // Only finish(true) from the confirming button counts. A dialog that ends without a value is
    // read as a refusal, so change() sends no apply request for it.
    co_return result.isValid() && result.toBool();
}

// ---- the page ---------------------------------------------------------------------------------

RobInventoryPage::RobInventoryPage(AppSession session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("robInventoryPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("robInventoryProgress"));
    m_progress->setIndicatorSize(6);
    auto* waiting = new QHBoxLayout();
    waiting->addWidget(m_progress, 1);
    // The button gets a function and not the flag itself, because ask() puts a new flag into
    // m_abort for each request. A flag copied here would be the empty one from before the first
    // request.
    m_cancel = robCancelButton(QStringLiteral("robInventoryCancel"), [this] { return m_abort; }, this);
    m_cancel->hide();
    waiting->addWidget(m_cancel);
    column->addLayout(waiting);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("robInventoryStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_status->hide();
    column->addWidget(m_status);

    ZuvFinancialDictionaryPage::Options options;
    QPointer<RobInventoryPage> self(this);
    options.hostBusy = [self] { return self && self->m_busy; };
    options.onClose = [self](std::optional<QVariantMap>) {
        if (self)
            zuvClosePage(self);
    };
    // The editor may ask for its bar while it is still being constructed, when m_editor is not
    // assigned yet. buildBar() and refreshBar() must therefore do without m_editor and m_shield,
    // as they do now.
    options.actionsBuilder = [self](QWidget* parent, const ZuvDictionaryActions& actions) -> QWidget* {
        return self ? self->buildBar(parent, actions) : nullptr;
    };
    m_editor = new ZuvFinancialDictionaryPage(m_session, QStringLiteral("popis"), std::move(options), this);
    column->addWidget(m_editor, 1);
    // The wait and the outcome line stand in from the page's edges as the editor's own content does,
    // not on the edge of the dialog the page fills.
    const QMargins inner = m_editor->layout() ? m_editor->layout()->contentsMargins() : QMargins();
    waiting->setContentsMargins(inner.left(), inner.top(), inner.right(), 0);
    m_status->setContentsMargins(inner.left(), inner.top(), inner.right(), 0);
    // While a command runs the editor takes no pointer input.
    m_shield = new QWidget(m_editor);
    m_shield->setObjectName(QStringLiteral("robInventoryShield"));
    m_shield->hide();
    // The filters are installed last, once the shield exists, because the resize branch of
    // eventFilter() uses m_shield without a test.
    m_shield->installEventFilter(this);
    m_editor->installEventFilter(this);
}

// Defined here, where RobInventoryApi is a complete type; the std::unique_ptr in m_api needs that
// to delete it.
RobInventoryPage::~RobInventoryPage() = default;

bool RobInventoryPage::eventFilter(QObject* watched, QEvent* event)
{
    // The shield is a plain child outside the editor's layout, so it has to be resized by hand.
    // Otherwise a window enlarged during a command would leave a strip of the editor open to the
    // mouse.
    if (watched == m_editor && event->type() == QEvent::Resize)
        m_shield->setGeometry(m_editor->rect());
    // The shield holds the keys while a command runs: they reach neither the lists nor the search;
    // Tab still walks on, to "Prekini čekanje" while a request waits.
    if (watched == m_shield && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key != Qt::Key_Tab && key != Qt::Key_Backtab;
    }
    return QWidget::eventFilter(watched, event);
}

QPushButton* RobInventoryPage::commandButton(const QString& id) const
{
    return m_buttons.value(id);
}

QString RobInventoryPage::statusText() const
{
    return m_status->text();
}

// Creates the client on the first request and keeps it for the life of the page.
RobInventoryApi& RobInventoryPage::api()
{
    if (!m_api)
        m_api = std::make_unique<RobInventoryApi>(m_session);
    return *m_api;
}

// Sends one request with its own abort flag and shows the cancel button for as long as it waits.
// The documents command comes through here up to four times (order kinds, orders, preview, apply),
// the other changing commands up to twice.
QCoro::Task<QJsonObject> RobInventoryPage::ask(QString path, QJsonObject body, bool get)
{
    QPointer<RobInventoryPage> self(this);
    // A new flag for each request: one set by an earlier cancel would otherwise stop the next
    // request at once. The request holds its own share of the flag, so replacing m_abort later
    // does not take it away.
    m_abort = std::make_shared<std::atomic_bool>(false);
    m_cancel->show();
    // The button's visibility follows the call however it ends.
    const auto hide = qScopeGuard([self] {
        if (self)
            self->m_cancel->hide();
    });
    QCoro::Task<QJsonObject> asking = api().request(std::move(path), std::move(body), get, m_abort);
    co_return co_await std::move(asking);
}

QWidget* RobInventoryPage::buildBar(QWidget* parent, const ZuvDictionaryActions& actions)
{
    // Kept so that refreshBar() can judge the buttons again when only m_busy has changed. A click
    // does not read this copy; it uses the one captured with its button.
    m_actions = actions;
    ZuvFlowLayout* row = ZuvFlowLayout::inNewBox(parent, 6);
    QWidget* bar = row->parentWidget();
    bar->setObjectName(QStringLiteral("robInventoryBar"));
    // The map must hold the buttons of the newest bar only, as commandButton() and refreshBar()
    // reach them through it.
    m_buttons.clear();
    for (const RobInventoryCommand& c : robInventoryCommands()) {
        auto* button = new QPushButton(c.label, bar);
        button->setObjectName(QStringLiteral("robInventory_") + c.id);
        QPointer<RobInventoryPage> self(this);
        const QString id = c.id;
        // The command works on the editor's state as this bar received it.
        connect(button, &QPushButton::clicked, this, [self, id, actions] {
            if (self)
                self->command(id, actions);
        });
        row->addWidget(button);
        m_buttons.insert(c.id, button);
    }
    m_bar = bar;
    refreshBar();
    return bar;
}

void RobInventoryPage::refreshBar()
{
    for (const RobInventoryCommand& c : robInventoryCommands()) {
        // Before the first bar is built the map is empty and value() gives null, so the loop then
        // does nothing.
        if (QPushButton* button = m_buttons.value(c.id))
            button->setEnabled(robInventoryCommandEnabled(c, m_actions, m_busy));
    }
}

// Switches the page between idle and busy. The order matters in both directions: when a command
// starts, the shield takes the keys before refreshBar() disables the pressed button; when it ends,
// refreshBar() enables that button before the focus is offered back to it, because a disabled
// widget fails the test below.
void RobInventoryPage::setBusy(bool busy)
{
    m_busy = busy;
    m_progress->setRunning(busy);
    m_shield->setGeometry(m_editor->rect());
    m_shield->setVisible(busy);
    QWidget* focused = QApplication::focusWidget();
    if (busy) {
        m_shield->raise();
        // The bar's buttons go disabled below, and Qt would hand the keys of a disabled button to
        // the search; the shield keeps them instead, and a dialog of the command gives them back
        // to it when it closes.
        m_keysBeforeBusy = focused && isAncestorOf(focused) ? focused : nullptr;
        if (m_keysBeforeBusy)
            m_shield->setFocus(Qt::OtherFocusReason);
    }
    refreshBar();
    if (!busy && m_keysBeforeBusy) {
        QWidget* back = m_keysBeforeBusy;
        m_keysBeforeBusy = nullptr;
        // Only when nothing else took the keys meanwhile (another window, a dialog still open).
        focused = QApplication::focusWidget();
        // Hiding the shield above can already have moved the focus to some other widget of the
        // page, so a focus anywhere inside the page may be taken back. One in another window is
        // left alone, and a widget hidden or disabled meanwhile gets nothing.
        if (back->isVisible() && back->isEnabled() && (!focused || focused == m_shield || isAncestorOf(focused)))
            back->setFocus(Qt::OtherFocusReason);
    }
}

void RobInventoryPage::setStatus(const QString& text)
{
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
}

// Runs one command from the click to its end. It works on the state captured with the button,
// whatever bar the editor has asked for since.
QCoro::Task<void> RobInventoryPage::command(QString id, ZuvDictionaryActions actions)
{
    if (m_busy || !actions.finishEdits)
        co_return;
    QPointer<RobInventoryPage> self(this);
    QCoro::Task<bool> finishing = actions.finishEdits();
    const bool finished = co_await std::move(finishing);
    // Finishing the edits can take time, during which another command may have started or the page
    // may have closed, so m_busy is tested a second time. From here to setBusy(true) there is no
    // wait, and two commands cannot both get through.
    if (!finished || !self || m_busy)
        co_return;
    // The enabled button already implies a warehouse, but the row is dereferenced next, so this
    // path makes sure of it itself.
    if (actions.selectedRows.size() < 2 || !actions.selectedRows[1])
        co_return;
    const QVariantMap warehouse = *actions.selectedRows[1];
    setBusy(true);
    // Clears the line of the previous command before the new one starts. Whatever run() or the
    // handler below writes then stays after the command has ended.
    setStatus(QString());
    try {
        QCoro::Task<void> running = run(id, actions, warehouse);
        co_await std::move(running);
    } catch (const std::exception& e) {
        if (self)
            setStatus(robFailureMessage(e));
    }
    if (self)
        setBusy(false);
}

QCoro::Task<void> RobInventoryPage::run(QString id, ZuvDictionaryActions actions, QVariantMap warehouse)
{
    if (id == u"full" || id == u"blank" || id == u"prices") {
        // Index 2 is the item level, and the lists print the rows visible there. value() gives an
        // empty list if the editor reported fewer levels, so the report then opens without items.
        QCoro::Task<void> listing = countList(id, jsonRows(actions.visibleRows.value(2)), warehouse);
        co_await std::move(listing);
        co_return;
    }
    if (id == u"goods" || id == u"card") {
        const std::optional<QVariantMap> item = actions.selectedRows.value(2);
        // The bar enables these two commands for a warehouse alone, so a missing item is an
        // ordinary case and simply ends the command.
        if (!item)
            co_return;
        if (id == u"card") {
            QCoro::Task<void> card = openCard(warehouse, *item);
            co_await std::move(card);
            co_return;
        }
        ZuvSifarnikOpenOptions options;
        options.initialCode = valueText(item->value(QStringLiteral("sifra")));
        // The code list is only looked at from here; what is chosen there is not used.
        QCoro::Task<std::optional<QVariantMap>> opening = ZuvSifarnik::open(this, SifarnikRepository(m_session), QStringLiteral("s_roba"), options);
        co_await std::move(opening);
        co_return;
    }
    // What remains is generate, update, copy and documents. A command added to the table without a
    // branch above would also arrive here, and its id would be sent to the server as the action.
    QCoro::Task<void> changing = change(id, warehouse, actions);
    co_await std::move(changing);
}

QCoro::Task<void> RobInventoryPage::countList(QString id, QList<QJsonObject> items, QVariantMap warehouse)
{
    // The warehouse is trimmed for reading, so "   1" becomes "1", and the date loses its time
    // part before it is formatted. The result has the form "Popis — firm — 1 — date".
    const QString title = QStringLiteral("Popis — ") + m_session.displayFirmName() + QStringLiteral(" — ")
                          + valueText(warehouse.value(QStringLiteral("mag"))).trimmed() + QStringLiteral(" — ")
                          + zuvD2c(valueText(warehouse.value(QStringLiteral("datum"))).left(10));
    ZuvResizableDialogConfig config;
    config.session = zuvDesktopSession(m_session);
    // Each of the three lists has its own geometry id, for example "popis.report.full", so they do
    // not share one entry.
    config.geometryId = QStringLiteral("popis.report.") + id;
    config.initialSize = QSizeF(1120, 720);
    config.minimumSize = QSizeF(320, 240);
    // A copy in this coroutine's frame. The builders below refer to it, and m_session would
    // disappear with the page.
    const AppSession session = m_session;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [&](ZuvDialogSurface* parent) -> QWidget* {
        QPointer<ZuvDialogSurface> owner(parent);
        // `title`, `items` and `id` are captured by reference and live in this frame until the
        // dialog's result arrives. `owner` is captured by value, since it is local to the outer
        // builder and is gone once that returns.
        return new ZuvResizableDialog(parent, config, [&, owner](QWidget* holder) -> QWidget* {
            auto* report = new RobInventoryReport(session, title, items, id, holder);
            report->onClose = [owner] {
                if (owner)
                    owner->finish();
            };
            return report;
        });
    });
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
}

QCoro::Task<void> RobInventoryPage::openCard(QVariantMap warehouse, QVariantMap item)
{
    RobKarticaPreset preset;
    // The warehouse goes to the card untrimmed, as the editor's row holds it; only the title of
    // the lists trims it.
    preset.magacin = valueText(warehouse.value(QStringLiteral("mag")));
    preset.sifraRobe = valueText(item.value(QStringLiteral("sifra")));
    preset.nazivRobe = valueText(item.value(QStringLiteral("naziv")));
    // The time part is cut off because the format expects exactly ten characters:
    // "2026-12-31T00:00:00" is read as 2026-12-31. Text that is no date gives an invalid QDate.
    preset.datumDo = QDate::fromString(valueText(warehouse.value(QStringLiteral("datum"))).left(10), QStringLiteral("yyyy-MM-dd"));
    preset.autoShow = true;
    ZuvResizableDialogConfig config;
    config.session = zuvDesktopSession(m_session);
    config.geometryId = QStringLiteral("popis.card");
    config.initialSize = QSizeF(1120, 720);
    config.minimumSize = QSizeF(320, 240);
    const AppSession session = m_session;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [&](ZuvDialogSurface* parent) -> QWidget* {
        return new ZuvResizableDialog(parent, config, [&](QWidget* holder) -> QWidget* {
            return new RobKarticaRobePage(session, preset, holder);
        });
    });
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
}

// Carries out a data-changing command in three stages: gather the parameters, show what the server
// would do, and apply it after a confirmation. Giving up in a dialog ends it quietly with an empty
// status line; a failed request leaves by exception and is reported by command().
QCoro::Task<void> RobInventoryPage::change(QString id, QVariantMap warehouse, ZuvDictionaryActions actions)
{
    QPointer<RobInventoryPage> self(this);
    const bool documents = id == u"documents";
    QJsonObject parameters = robInventoryParameters(id, warehouse);
    if (documents) {
        QCoro::Task<QJsonObject> asking = ask(QStringLiteral("nalozi/vrste"), {}, true);
        const QJsonObject kinds = co_await std::move(asking);
        if (!self)
            co_return;
        QCoro::Task<std::optional<QJsonObject>> pickingKind =
            pickPeriodicDocument(this, m_session, QStringLiteral("Vrsta robnog naloga"), upperRows(kinds.value(QStringLiteral("rows"))),
                                 QStringLiteral("VNAL"));
        const std::optional<QJsonObject> kind = co_await std::move(pickingKind);
        if (!self || !kind)
            co_return;
        // The kind is kept as the JSON value the server sent. The same value selects the orders in
        // the query and later goes into the parameters, so both name the same kind.
        const QJsonValue vnal = kind->value(QStringLiteral("VNAL"));
        QCoro::Task<QJsonObject> listing = ask(QStringLiteral("nalozi"), {{"vnal", vnal}}, true);
        const QJsonObject orders = co_await std::move(listing);
        if (!self)
            co_return;
        // Only an order not yet made official takes the documents.
        QList<QJsonObject> open;
        for (const QJsonObject& row : upperRows(orders.value(QStringLiteral("rows")))) {
            const QJsonValue status = row.value(QStringLiteral("STATUS"));
            // A missing or null status and one made of spaces both count as empty, and the order
            // stays in the list. A number is turned into text first, so a status of 0 becomes "0"
            // and the order is left out.
            const QString text = status.isString() ? status.toString() : (status.isNull() || status.isUndefined() ? QString() : status.toVariant().toString());
            if (text.trimmed().isEmpty())
                open.append(row);
        }
        QCoro::Task<std::optional<QJsonObject>> pickingOrder =
            pickPeriodicDocument(this, m_session, QStringLiteral("Neozvaničeni robni nalog"), open, QStringLiteral("NALOG"));
        const std::optional<QJsonObject> order = co_await std::move(pickingOrder);
        if (!self || !order)
            co_return;
        parameters.insert(QStringLiteral("vnal"), vnal);
        parameters.insert(QStringLiteral("nalog"), order->value(QStringLiteral("NALOG")));
    } else {
        QCoro::Task<std::optional<QJsonObject>> asking = showRobInventoryOptions(this, m_session, parameters);
        const std::optional<QJsonObject> answer = co_await std::move(asking);
        if (!self || !answer)
            co_return;
        // The answer started as a copy of these parameters, and the dialog changes only its own
        // option keys. Action, date and warehouse are therefore written back with the values they
        // had.
        for (auto it = answer->begin(); it != answer->end(); ++it)
            parameters.insert(it.key(), it.value());
    }

    // The same `parameters` object is sent again with apply and must not change in between.
    // Otherwise the operator would confirm one command and the server would be asked for another.
    QCoro::Task<QJsonObject> previewing = ask(QStringLiteral("preview"), {{"parameters", parameters}});
    const QJsonObject preview = co_await std::move(previewing);
    if (!self)
        co_return;
    QList<QJsonObject> rows;
    // For the documents the reply brings the count's items under `inventory`, and the lines to
    // show are worked out from them by inventoryDifferences. The other commands get their lines
    // ready under `rows`.
    if (documents) {
        for (const RobInventoryDifference& line : inventoryDifferences(replyRows(preview, "inventory")))
            rows.append(line.toJson());
    } else {
        rows = replyRows(preview, "rows");
    }
    // An empty result ends the command before any confirmation. Copy is the exception: it goes on
    // to the preview dialog even without rows.
    if (rows.isEmpty() && id != u"copy") {
        setStatus(QStringLiteral("Nema stavki za izabranu obradu."));
        co_return;
    }
    QCoro::Task<bool> confirming = showRobInventoryPreview(this, m_session, rows, preview.value(QStringLiteral("count")), documents);
    const bool confirmed = co_await std::move(confirming);
    if (!self || !confirmed)
        co_return;
    // Only the parameters and the fingerprint go back: the server derives the lines again itself.
    QCoro::Task<QJsonObject> applying = ask(
        QStringLiteral("apply"), {{"parameters", parameters}, {"fingerprint", preview.value(QStringLiteral("fingerprint"))}, {"confirmed", true}});
    const QJsonObject applied = co_await std::move(applying);
    if (!self)
        co_return;
    // Done once the server has accepted the change and before the reload, so nothing read from
    // here on relies on order headers held from earlier.
    SifarnikRepository::invalidateOrderHeaders();
    if (actions.reload) {
        QCoro::Task<> reloading = actions.reload();
        co_await std::move(reloading);
    }
    // The status is written last, after the reload has ended, and only if the page outlived it.
    // The count comes from the reply to apply and not from the preview.
    if (self)
        setStatus(robInventoryDoneText(applied.value(QStringLiteral("count")), documents));
}

namespace {

// The constant exists for the effect of its initializer: the builder for "rob.popis" is registered
// while the program's static objects are set up, with no call from elsewhere. That happens only if
// this object file is linked into the program.
const bool kRegistered = [] {
    ZuvNavigationRegistry::setBuilder(QStringLiteral("rob.popis"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new RobInventoryPage(robSessionOf(s), parent);
    });
    return true;
}();

} // namespace

} // namespace zuv

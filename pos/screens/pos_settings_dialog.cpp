/*
 * Lets operator 00 edit the registers, their assignment to operators and the per-register
 * parameters, all drawn from the one record that PosSettingsState holds. The constructor makes the
 * widgets once; afterwards the state's changed signal leads to redraw(), which fills the two grids
 * and the parameter tab again. Register rows, operator assignments, entry parameters and the
 * training switch are written through the state's save(), which hands the action a record to take
 * the revision from. The barcode and shortcut editors instead write over the revision read when
 * they were opened, and the record is loaded again after they report success. Methods that wait on
 * a dialog are coroutines, so they hold a QPointer to this dialog and test it before touching
 * members again.
 */
#include "pos/screens/pos_settings_dialog.h"

#include "pos/pos_settings.h"
#include "pos/pos_settings_state.h"
#include "pos/screens/pos_barcode_dialog.h"
#include "pos/screens/pos_fiscal_settings.h"
#include "pos/screens/pos_screen_support.h"
#include "pos/screens/pos_shortcut_editor.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_tab_keys.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_closing_row.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zuv::pos {

namespace {

// An invalid or null value becomes an empty string. The register grid relies on that: a row whose
// `auto` reads empty here counts as not yet stored.
QString text(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// A value that is not an array gives an empty list, so an operator row without assignments opens
// with no box ticked.
QStringList codesOf(const QJsonValue& value)
{
    QStringList codes;
    for (const QJsonValue& code : value.toArray())
        codes.append(posValueText(code));
    return codes;
}

} // namespace

// The widgets made here carry mostly fixed texts; whatever depends on the record or on the right
// to write is set in redraw() and the fill methods, so that a later load can change it.
PosSettingsDialog::PosSettingsDialog(AppSession session, const PosRepository& repository, QWidget* parent)
    : QDialog(parent)
    , m_session(std::move(session))
    , m_repository(repository)
{
    setObjectName(QStringLiteral("posSettingsDialog"));
    setWindowTitle(QStringLiteral("Podešavanja KASE"));
    // The state and both controllers have to exist before the first redraw() at the end of the
    // constructor, which uses all three.
    m_state = new PosSettingsState(m_repository, this);
    m_cashController = new ZuvTableController(this);
    m_operatorController = new ZuvTableController(this);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Podešavanja KASE"), this);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(heading, 20);
    zuvMoveDialogByTitle(heading);
    layout->addWidget(heading);
    m_progress = posProgressBar(this);
    layout->addWidget(m_progress);
    m_error = posErrorLine(this);
    layout->addWidget(m_error);
    m_retry = new QPushButton(QStringLiteral("Pokušaj ponovo"), this);
    m_retry->setObjectName(QStringLiteral("posSettingsRetry"));
    // Repeats the condition redraw() uses to enable the button, so a second load is not started
    // over one that is running, nor over a save.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (!m_state->loading() && !m_state->saving())
            m_state->load();
    });
    auto* retryRow = new QHBoxLayout;
    retryRow->addWidget(m_retry);
    retryRow->addStretch(1);
    layout->addLayout(retryRow);
    // Why nothing can be changed, said rather than only shown by disabled controls.
    m_readOnlyNote = new QLabel(QStringLiteral("Firma je otvorena samo za pregled. Unos prodajnih mesta nije dozvoljen."), this);
    m_readOnlyNote->setObjectName(QStringLiteral("posSettingsReadOnly"));
    m_readOnlyNote->setWordWrap(true);
    layout->addWidget(m_readOnlyNote);
    m_codesUsedNote = new QLabel(QStringLiteral("Iskorišćene su šifre kasa od 0001 do 9999."), this);
    m_codesUsedNote->setObjectName(QStringLiteral("posSettingsCodesUsed"));
    layout->addWidget(m_codesUsedNote);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("posSettingsTabs"));
    auto* cashTab = new QWidget(tabs);
    auto* cashLayout = new QVBoxLayout(cashTab);
    m_cashes = new ZuvTable(cashTab);
    m_cashes->setObjectName(QStringLiteral("posSettingsCashes"));
    cashLayout->addWidget(m_cashes, 1);
    m_add = new QPushButton(QStringLiteral("+ Dodaj"), cashTab);
    // A new row needs both the right to write and a free register code, since fillCashes() offers
    // that code as the row's default. The same pair decides in redraw() whether the button is
    // enabled.
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (writable() && m_state->nextCashCode())
            m_cashController->addRow();
    });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(m_add);
    addRow->addStretch(1);
    cashLayout->addLayout(addRow);
    tabs->addTab(cashTab, QStringLiteral("Prodajna mesta / SIFOJ"));
    auto* operatorTab = new QWidget(tabs);
    auto* operatorLayout = new QVBoxLayout(operatorTab);
    auto* hint = new QLabel(QStringLiteral("Kliknite na ćeliju „Dodeljena prodajna mesta“ i izaberite jednu ili više kasa. Dodela je "
                                           "obavezna i za operatera 00."),
                            operatorTab);
    hint->setWordWrap(true);
    operatorLayout->addWidget(hint);
    m_operators = new ZuvTable(operatorTab);
    m_operators->setObjectName(QStringLiteral("posSettingsOperators"));
    operatorLayout->addWidget(m_operators, 1);
    tabs->addTab(operatorTab, QStringLiteral("Prodavci i prodajna mesta"));
    auto* parameterScroll = new QScrollArea(tabs);
    parameterScroll->setWidgetResizable(true);
    // Made without a parent because QScrollArea::setWidget takes ownership of it further down,
    // once its layout is in place.
    m_parameters = new QWidget;
    auto* parameterLayout = new QVBoxLayout(m_parameters);
    auto* entryHeading = new QLabel(QStringLiteral("Unos računa i cenovnik po kasi"), m_parameters);
    entryHeading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    parameterLayout->addWidget(entryHeading);
    m_parameterRows = new QWidget(m_parameters);
    new QVBoxLayout(m_parameterRows);
    m_parameterRows->layout()->setContentsMargins(0, 0, 0, 0);
    parameterLayout->addWidget(m_parameterRows);
    auto* divider = new QFrame(m_parameters);
    divider->setFrameShape(QFrame::HLine);
    parameterLayout->addWidget(divider);
    auto* shortcutHeading = new QLabel(QStringLiteral("Skraćenice po magacinu — zajedničke za sve kase"), m_parameters);
    shortcutHeading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    parameterLayout->addWidget(shortcutHeading);
    m_shortcutBox = new QWidget(m_parameters);
    new QHBoxLayout(m_shortcutBox);
    m_shortcutBox->layout()->setContentsMargins(0, 0, 0, 0);
    parameterLayout->addWidget(m_shortcutBox);
    auto* trainingDivider = new QFrame(m_parameters);
    trainingDivider->setFrameShape(QFrame::HLine);
    parameterLayout->addWidget(trainingDivider);
    m_training = new QCheckBox(QStringLiteral("Dozvoli režim OBUKA"), m_parameters);
    m_training->setObjectName(QStringLiteral("posAllowTraining"));
    // Bound to clicked and not to toggled: setChecked() in fillParameters() emits no clicked, so
    // showing the stored value cannot start a save.
    connect(m_training, &QCheckBox::clicked, this, [this](bool on) -> QCoro::Task<void> {
        // The action gets its own copy of the repository and of the new tick, so it does not reach
        // back into the dialog while the call is running.
        const PosRepository repository = m_repository;
        const PosSettingsState::Action write = [repository, on](const QJsonObject& record) -> QCoro::Task<void> {
            // The operators go back just as the record has them; the flag is the one value that
            // differs from what was read.
            const QJsonObject arguments{{QStringLiteral("revision"), record.value(QStringLiteral("revision"))},
                                        {QStringLiteral("operators"), record.value(QStringLiteral("operators"))},
                                        {QStringLiteral("allow_training"), on}};
            co_await repository.call(QStringLiteral("settings/save"), arguments);
        };
        // Nothing awaits the coroutine of this slot, so a refused save has to end here and not
        // travel further as an exception.
        try {
            co_await m_state->save(write);
        } catch (const std::exception&) {
            // The error line shows it; the box follows the record read again.
        }
    });
    parameterLayout->addWidget(m_training);
    parameterLayout->addWidget(new QLabel(QStringLiteral("Podrazumevano isključeno. Primenjuje se pri povezivanju fiskalizacije."),
                                          m_parameters));
    parameterLayout->addStretch(1);
    parameterScroll->setWidget(m_parameters);
    tabs->addTab(parameterScroll, QStringLiteral("Parametri KASE i ZUV.INI"));
    zuvInstallTabKeys(tabs);
    layout->addWidget(tabs, 1);
    auto* buttons = new QDialogButtonBox(this);
    m_close = buttons->addButton(QStringLiteral("Zatvori"), QDialogButtonBox::RejectRole);
    // Without this, a push button in a QDialog is an auto-default button and Enter pressed
    // elsewhere in the dialog could close it.
    m_close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumSize(500, 320);

    // Connected before load(), so no change the load announces is lost. The direct redraw() first
    // puts the widgets in their state for a record that has not been read: notes hidden and
    // editing disabled.
    connect(m_state, &PosSettingsState::changed, this, &PosSettingsDialog::redraw);
    redraw();
    m_state->load();
}

// Deleting a child widget by hand also takes it out of its parent's list, so QWidget's destructor
// does not delete the grids a second time.
PosSettingsDialog::~PosSettingsDialog()
{
    // The grids let go of their controllers, which are children made before them.
    delete m_cashes;
    delete m_operators;
}

// True for operator 00 with the right to write, while a record is present and neither a load nor a
// save is running. Callers dereference m_state->record() straight after this check, so the record
// condition must stay in it. It turns false during each load or save, which is why the handlers
// ask again at the click and do not rely on the button having been disabled.
bool PosSettingsDialog::writable() const
{
    return m_session.operId == u"00" && m_session.canWriteApplication() && !m_state->saving() && !m_state->loading()
        && m_state->record();
}

// Asks for the parent window's height less 200, so a window 700 high gives 500; with no parent the
// request is 650. The rule's minimum of 500 by 320 matches the minimum size set in the
// constructor.
QSize PosSettingsDialog::sizeHint() const
{
    const QWidget* view = parentWidget() ? parentWidget()->window() : nullptr;
    const double height = view ? view->height() - 200.0 : 650.0;
    const ZuvDialogSizeRule rule{.widthMargin = 100, .maxWidth = 1250, .minWidth = 500, .maxHeight = 650, .minHeight = 320};
    return zuvDialogSize(parentWidget(), rule, QSizeF(1250, height)).toSize();
}

// Esc and "Zatvori" both arrive here. While a save is running the request is dropped, so the
// dialog stays to show how the save ended.
void PosSettingsDialog::reject()
{
    if (!m_state->saving())
        QDialog::reject();
}

// Runs on every change of the state, also at the start and end of a load or save, so it must not
// disturb what the user is doing. The steps below therefore skip or reuse parts that are in use or
// unchanged.
void PosSettingsDialog::redraw()
{
    m_progress->setRunning(m_state->loading() || m_state->saving());
    posShowError(m_error, m_state->error());
    m_retry->setVisible(m_state->error().has_value());
    m_retry->setEnabled(!m_state->loading() && !m_state->saving());
    // Both notes wait for a record that has been read. Before that, the lack of a next register
    // code would not mean that the codes are used up.
    const bool shown = !m_state->loading() && m_state->record().has_value();
    m_readOnlyNote->setVisible(shown && m_session.firmReadOnly);
    m_codesUsedNote->setVisible(shown && !m_state->nextCashCode());
    m_close->setEnabled(!m_state->saving());
    m_add->setEnabled(writable() && m_state->nextCashCode());
    // Building the grid again would discard a row being typed, for example when its own save sets
    // off a redraw. The rows are brought up to date by the next redraw that finds no row in edit.
    if (!m_cashes->isRowEditing())
        fillCashes();
    fillOperators();
    fillParameters();
}

// Compares the registers and the shortcut data with what was last drawn and rebuilds each part
// when it differs; the enabled state and the training tick are set on every call.
void PosSettingsDialog::fillParameters()
{
    const bool write = writable();
    const QList<QJsonObject> cashes = m_state->rows(QStringLiteral("cashes"));
    // The lines are made again only when the registers changed, so a redraw keeps what has focus.
    if (cashes != m_parameterCashes) {
        m_parameterCashes = cashes;
        // Direct children are the register lines; their labels and buttons go with them. A line is
        // hidden at once and deleted later, because this can run while one of its own buttons is
        // still handling a click, and the old line must not stand beside the new one until then.
        for (QWidget* old : m_parameterRows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->deleteLater();
        }
        for (const QJsonObject& cash : cashes) {
            auto* line = new QWidget(m_parameterRows);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(new QLabel(posValueText(cash.value(QStringLiteral("kasa_id"))) + QStringLiteral(" — ")
                                          + posValueText(cash.value(QStringLiteral("naziv"))),
                                      line),
                           1);
            auto* barcode = new QPushButton(QStringLiteral("Barkod"), line);
            // The register code makes the name unique among the lines: register 0001 gets
            // posBarcode0001, posEntry0001 and posFiscal0001.
            barcode->setObjectName(QStringLiteral("posBarcode") + posValueText(cash.value(QStringLiteral("kasa_id"))));
            // The row is captured by value, as it was when the line was built. That stays current
            // because any change in the registers rebuilds the lines together with their handlers.
            connect(barcode, &QPushButton::clicked, this, [this, cash] { barcodeSettings(cash); });
            row->addWidget(barcode);
            auto* other = new QPushButton(QStringLiteral("Ostalo"), line);
            other->setObjectName(QStringLiteral("posEntry") + posValueText(cash.value(QStringLiteral("kasa_id"))));
            connect(other, &QPushButton::clicked, this, [this, cash] { entrySettings(cash); });
            row->addWidget(other);
            auto* fiscal = new QPushButton(QStringLiteral("Fiskalna komunikacija"), line);
            fiscal->setObjectName(QStringLiteral("posFiscal") + posValueText(cash.value(QStringLiteral("kasa_id"))));
            // The right to write is asked at the click, as barcodeSettings() and entrySettings()
            // do for themselves. This dialog is passed just the register's `auto`, not the whole
            // row.
            connect(fiscal, &QPushButton::clicked, this, [this, cash] {
                if (writable())
                    showPosFiscalSettings(this, m_session, m_repository, QJsonObject{{QStringLiteral("cash_auto"), cash.value(QStringLiteral("auto"))}});
            });
            row->addWidget(fiscal);
            m_parameterRows->layout()->addWidget(line);
            // A child added to a parent that is already on the screen stays hidden until it is
            // shown explicitly.
            line->show();
        }
    }
    // Done outside the rebuild, since the right to write changes with each load and save while the
    // lines themselves stay.
    for (QPushButton* button : m_parameterRows->findChildren<QPushButton*>())
        button->setEnabled(write);
    // The warehouse list is made again when what it shows changed, or the right to open it.
    const QJsonValue shortcuts = QJsonArray{m_state->record() ? m_state->record()->value(QStringLiteral("shortcuts")) : QJsonValue(),
                                            m_state->record() ? m_state->record()->value(QStringLiteral("warehouses")) : QJsonValue(), write};
    // The right to write is part of the compared value because the list's open handler depends on
    // it: when a redraw finds that right gone, the list is made again without a handler, and with
    // one when it is back.
    if (shortcuts != m_shownShortcuts) {
        m_shownShortcuts = shortcuts;
        // Every item goes, the stretch beside the old list too, or each rebuild would add one more.
        auto* box = static_cast<QHBoxLayout*>(m_shortcutBox->layout());
        // takeAt() hands over the layout item but not its widget, which still belongs to
        // m_shortcutBox; the two are therefore disposed of separately. For the stretch, widget()
        // is null and the item alone is deleted.
        while (QLayoutItem* item = box->takeAt(0)) {
            if (QWidget* old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        // Collects the warehouses that have at least one group with a title other than blanks.
        // With {"01": [{"title": " "}], "02": [{"title": "Piće"}]} the set holds 02 alone.
        QSet<QString> configured;
        const QJsonObject stored = m_state->record() ? m_state->record()->value(QStringLiteral("shortcuts")).toObject() : QJsonObject();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            for (const QJsonValue& group : it.value().toArray())
                if (group.isObject() && !posValueText(group.toObject().value(QStringLiteral("title"))).trimmed().isEmpty())
                    configured.insert(it.key());
        QPointer<PosSettingsDialog> self(this);
        // Stays an empty function when writing is not allowed, so the list has nothing to call for
        // a chosen warehouse.
        std::function<void(QString)> open;
        if (write)
            open = [self](QString warehouse) {
                // The list's handler can outlast this dialog's interest in it, hence the guarded
                // pointer in place of a plain `this`.
                if (self)
                    self->shortcuts(std::move(warehouse));
            };
        QListWidget* list = posWarehouseShortcutList(m_shortcutBox, m_state->rows(QStringLiteral("warehouses")), configured, open);
        // The list takes 30 % of the row whatever its own size hint asks.
        list->setSizePolicy(QSizePolicy::Ignored, list->sizePolicy().verticalPolicy());
        box->setSpacing(0);
        box->addWidget(list, 3);
        box->addStretch(7);
        list->show();
    }
    // The tick follows the record and not the last click, so after a refused save the box goes
    // back to the stored value.
    const QSignalBlocker block(m_training);
    m_training->setChecked(m_state->allowTraining());
    m_training->setEnabled(write);
}

// Edits the entry parameters of one register. The row is taken by value because the coroutine is
// suspended while its dialog is open, and the button whose handler held the row may be rebuilt in
// that time.
QCoro::Task<void> PosSettingsDialog::entrySettings(QJsonObject cashRow)
{
    if (!writable())
        co_return;
    QPointer<PosSettingsDialog> self(this);
    const QString code = posValueText(cashRow.value(QStringLiteral("kasa_id")));
    // Entries are keyed by register code. A register without one gives an empty object, and the
    // fields then start from their fallbacks.
    const QJsonObject entry = m_state->record()->value(QStringLiteral("entries")).toObject().value(code).toObject();
    auto* dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("posEntrySettings"));
    const QString title = QStringLiteral("Ostalo — ") + code + u' ' + posValueText(cashRow.value(QStringLiteral("naziv")));
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(560);
    auto* layout = new QVBoxLayout(dialog);
    auto* caption = new QLabel(title, dialog);
    caption->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvMoveDialogByTitle(caption);
    layout->addWidget(caption);
    // These are the values in effect, which can differ from the ones stored for the register and
    // shown in the fields below. When both are empty the line reads "cenovnik S, kolona 1".
    const QString list = posValueText(entry.value(QStringLiteral("effective_price_list")));
    const QString column = posValueText(entry.value(QStringLiteral("effective_price_column")));
    layout->addWidget(new QLabel(QStringLiteral("Podrazumevano: cenovnik ") + (list.isEmpty() ? QStringLiteral("S") : list)
                                     + QStringLiteral(", kolona ") + (column.isEmpty() ? QStringLiteral("1") : column)
                                     + QStringLiteral(". Podešavanje važi za ovu kasu."),
                                 dialog));
    // The key serves three times: to read the stored entry, as the field's object name, and as the
    // name under which the text is sent.
    struct Field
    {
        const char* key;
        const char* label;
        const char* fallback;
        int limit;
    };
    const Field fields[] = {{"suggested_quantity", "Predlog količine prilikom unosa računa", "1", 32},
                            {"quantity_wait", "Čekanje potvrde količine (sekunde, 0 = bez automatske potvrde)", "2", 32},
                            {"price_list", "Oznaka cenovnika (prazno = magacin, zatim S)", "", 1},
                            {"price_column", "Oznaka kolone (prazno = magacin, zatim 1)", "", 1}};
    QMap<QString, QLineEdit*> edits;
    for (const Field& field : fields) {
        layout->addWidget(new QLabel(QString::fromUtf8(field.label), dialog));
        const QString key = QLatin1String(field.key);
        // The fallback applies when the key is absent, not when its text is empty: without
        // quantity_wait the field shows 2, while a stored empty text stays empty. That keeps a
        // price list deliberately left blank apart from one not set.
        auto* edit = new QLineEdit(entry.contains(key) ? posValueText(entry.value(key)) : QLatin1String(field.fallback), dialog);
        edit->setObjectName(key);
        // QLineEdit cuts text that is already longer, so a stored price list of two characters
        // would show its first one.
        edit->setMaxLength(field.limit);
        layout->addWidget(edit);
        edits.insert(key, edit);
    }
    // The closing row as the program draws it: "Odustani" before "Sačuvaj".
    const ZuvClosingRow closing = zuvClosingRow(dialog, QStringLiteral("Odustani"), QStringLiteral("Sačuvaj"));
    QHBoxLayout* buttons = closing.row;
    QPushButton* cancel = closing.cancel;
    QPushButton* save = closing.confirm;
    // The texts are taken as "Sačuvaj" closes the dialog, which goes away with its fields.
    const auto typed = std::make_shared<QJsonObject>();
    // The texts are passed on as typed, numbers included; nothing is checked on this side. The
    // object is shared because the handler belongs to the dialog while the coroutine reads it
    // after the dialog has closed.
    connect(save, &QPushButton::clicked, dialog, [dialog, edits, typed] {
        for (auto it = edits.cbegin(); it != edits.cend(); ++it)
            typed->insert(it.key(), it.value()->text());
        dialog->accept();
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addLayout(buttons);
    const int result = co_await zuvExecDialog(dialog, this);
    // The settings dialog may have been destroyed during the wait, so this test has to come before
    // m_repository and m_state are used.
    if (!self || result != QDialog::Accepted)
        co_return;
    const PosRepository repository = m_repository;
    const QJsonValue cash = cashRow.value(QStringLiteral("auto"));
    // The revision comes from the record handed to the action and not from the one read when the
    // fields were filled.
    const PosSettingsState::Action write = [repository, cash, typed](const QJsonObject& record) -> QCoro::Task<void> {
        const QJsonObject arguments{{QStringLiteral("cash_auto"), cash},
                                    {QStringLiteral("revision"), record.value(QStringLiteral("revision"))},
                                    {QStringLiteral("entry"), *typed}};
        co_await repository.call(QStringLiteral("entry/save"), arguments);
    };
    try {
        co_await m_state->save(write);
    } catch (const std::exception&) {
        // The error line shows it.
    }
}

// Unlike entrySettings(), the write is passed into the barcode dialog, which runs it itself. The
// state does not take part in that save, so the record has to be loaded afterwards to pick up the
// new settings and revision.
QCoro::Task<void> PosSettingsDialog::barcodeSettings(QJsonObject cashRow)
{
    if (!writable())
        co_return;
    QPointer<PosSettingsDialog> self(this);
    const QString code = posValueText(cashRow.value(QStringLiteral("kasa_id")));
    const QJsonValue settings = m_state->record()->value(QStringLiteral("barcodes")).toObject().value(code);
    // The message goes straight to the error line without passing through the state, so the next
    // redraw() replaces it with whatever error the state holds.
    if (!settings.isObject()) {
        posShowError(m_error, QStringLiteral("API nema barkod podešavanja po kasi. Osvežite API i ponovo otvorite podešavanja."));
        co_return;
    }
    const PosRepository repository = m_repository;
    const QJsonValue cash = cashRow.value(QStringLiteral("auto"));
    // Fixed at opening: if the settings change elsewhere meanwhile, the save still names the
    // revision the user was looking at.
    const QJsonValue revision = m_state->record()->value(QStringLiteral("revision"));
    const PosBarcodeDialog::Save save = [repository, cash, revision](QJsonObject barcode) -> QCoro::Task<void> {
        const QJsonObject arguments{{QStringLiteral("cash_auto"), cash}, {QStringLiteral("revision"), revision},
                                    {QStringLiteral("barcode"), barcode}};
        co_await repository.call(QStringLiteral("barcode/save"), arguments);
    };
    const QJsonObject current = settings.toObject();
    const bool saved = co_await showPosBarcodeSettings(this, code, current, save);
    // A dialog closed without saving changed nothing, so the record in hand is kept and no load is
    // made.
    if (self && saved)
        co_await m_state->load();
}

// Opens the shortcut groups of one warehouse. As with the barcode settings, the editor performs
// the save and a successful result leads to a fresh load.
QCoro::Task<void> PosSettingsDialog::shortcuts(QString warehouse)
{
    if (!writable())
        co_return;
    QPointer<PosSettingsDialog> self(this);
    // A copy, so the groups, the view and the revision all come from the same reading even if the
    // state's record is replaced while the editor is open.
    const QJsonObject record = *m_state->record();
    // The save goes over the revision the editor was opened with.
    const QJsonValue revision = record.value(QStringLiteral("revision"));
    const PosShortcutLayout layout = PosShortcutLayout::from(record.value(QStringLiteral("shortcut_views")).toObject().value(warehouse).toObject());
    const PosRepository repository = m_repository;
    const PosGroupsDialog::Save save = [repository, warehouse, revision](QList<PosShortcutGroup> groups,
                                                                           PosShortcutLayout view) -> QCoro::Task<void> {
        // The whole list of groups is sent in the editor's order, not just the changed ones. A
        // group titled "Piće" with article 1001 becomes {"title": "Piće", "articles": ["1001"]}.
        QJsonArray list;
        for (const PosShortcutGroup& g : groups) {
            QJsonArray codes;
            for (const QString& code : g.articles)
                codes.append(code);
            list.append(QJsonObject{{QStringLiteral("title"), g.title}, {QStringLiteral("articles"), codes}});
        }
        const QJsonObject arguments{{QStringLiteral("warehouse"), warehouse},
                                    {QStringLiteral("revision"), revision},
                                    {QStringLiteral("groups"), list},
                                    {QStringLiteral("view"), QJsonObject{{QStringLiteral("shortcut_layout"), view.layoutCode()},
                                                                        {QStringLiteral("shortcut_image"), view.pictureSize()}}}};
        co_await repository.call(QStringLiteral("shortcuts/save"), arguments);
    };
    auto* editor = new PosGroupsDialog(m_session, m_repository, warehouse, record.value(QStringLiteral("shortcuts")).toObject().value(warehouse),
                                       layout, save);
    // An optional callback that receives the editor before it is opened, since control does not
    // come back here until the editor has closed.
    if (m_groupsOpened)
        m_groupsOpened(editor);
    const auto result = co_await editPosShortcuts(this, editor);
    if (self && result)
        co_await m_state->load();
}

// Gives the grid fresh columns, rights and rows from the record. The handlers capture values of
// this moment, such as the right to write and the next free code, so the grid has to be built
// again when those change.
void PosSettingsDialog::fillCashes()
{
    QPointer<PosSettingsDialog> self(this);
    const bool write = writable();
    ZuvOrderedTexts warehouses;
    for (const QJsonObject& row : m_state->rows(QStringLiteral("warehouses"))) {
        const QString code = posValueText(row.value(QStringLiteral("sifra")));
        warehouses.append({code, code + QStringLiteral(" — ") + posValueText(row.value(QStringLiteral("naziv")))});
    }
    ZuvTableColumn code = posColumn("kasa_id", "Šifra kase", 140);
    code.editable = true;
    // The code can be typed while the row has no `auto`, that is until it is stored; after that
    // the register keeps its code.
    code.canEdit = [](const ZuvTableRow& row) { return std::optional<bool>(text(row.value(QStringLiteral("auto"))).isEmpty()); };
    code.picture = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral("####")); };
    // Returns a message to refuse the value and nothing to accept it. "12" passes, "0000" matches
    // the pattern but fails as zero, and "00012" fails for having five digits. The value is
    // checked here but not padded to four digits.
    code.onCommit = [](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
        const QString typed = text(value).trimmed();
        if (!digits.match(typed).hasMatch() || typed.toInt() <= 0)
            co_return QStringLiteral("Unesite broj od 0001 do 9999.");
        co_return std::nullopt;
    };
    ZuvTableColumn name = posColumn("naziv", "Naziv prodajnog mesta", 260);
    name.editable = true;
    ZuvTableColumn shop = posColumn("sifoj", "Prodavnica / magacin (SIFOJ)", 240);
    shop.editable = true;
    shop.choices = warehouses;
    shop.choiceOnEdit = true;
    ZuvTableConfig config;
    config.columns = {code, name, shop};
    config.searchKey = QStringLiteral("kasa_id");
    config.rowActions = {ZuvTableRowAction::Add, ZuvTableRowAction::Edit};
    config.enterEditsRow = true;
    // With all codes used the existing rows can still be edited, but no new one is offered.
    config.allowInsert = write && m_state->nextCashCode();
    config.rowEditable = [write](const ZuvTableRow&) { return std::optional<bool>(write); };
    const QString next = m_state->nextCashCode().value_or(QString());
    const QString firstShop = warehouses.isEmpty() ? QString() : warehouses.first().first;
    // The row deliberately has no `auto`: that absence makes its code editable and later sends it
    // to cash/save. The warehouse starts as the first in the list, or empty when there is none.
    config.newRowDefaults = [next, firstShop] {
        return ZuvTableRow{{QStringLiteral("kasa_id"), next}, {QStringLiteral("naziv"), QString()}, {QStringLiteral("sifoj"), firstShop}};
    };
    config.memoryKey = QStringLiteral("pos-settings-cashes");
    ZuvTableParams params;
    params.controller = m_cashController;
    params.editable = write;
    if (config.allowInsert)
        params.onAdd = []() -> QCoro::Task<void> { co_return; };
    // The grid awaits this task, so an exception from saveCash() reaches the grid that holds the
    // edited row.
    params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            co_await self->saveCash(std::move(stored), std::move(edited));
    };
    m_cashes->build(posGridRows(m_state->record() ? m_state->record()->value(QStringLiteral("cashes")) : QJsonValue()),
                    std::move(config), std::move(params));
}

// The grid itself is read-only; assignments change through assignCash(), which asks for the right
// to write. With no row ever in edit here, redraw() can rebuild it each time.
void PosSettingsDialog::fillOperators()
{
    QPointer<PosSettingsDialog> self(this);
    ZuvTableColumn cashes = posColumn("cash_ids", "Dodeljena prodajna mesta", 380);
    // Codes 0001 and 0003 read "0001, 0003"; an operator without registers gets a prompt in place
    // of an empty cell, so there is something to click.
    cashes.display = [](const ZuvTableRow& row) {
        const QStringList codes = row.value(QStringLiteral("cash_ids")).toStringList();
        return std::optional<QString>(codes.isEmpty() ? QStringLiteral("Izaberite prodajna mesta") : codes.join(QStringLiteral(", ")));
    };
    cashes.onTap = [self](const ZuvTableRow& row) {
        if (self)
            self->assignCash(QJsonObject::fromVariantMap(row.toMap()));
    };
    ZuvTableConfig config;
    config.columns = {posColumn("oper_id", "Operater", 85), posColumn("naziv", "Prodavac", 250), cashes};
    config.rowActions = {};
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.memoryKey = QStringLiteral("pos-settings-operators");
    ZuvTableParams params;
    params.controller = m_operatorController;
    params.editable = false;
    params.onSaveRow = [](ZuvTableRow, ZuvTableRow) -> QCoro::Task<void> { co_return; };
    // Kept in a variable because onActivate captures the list as well: the index is resolved
    // against the same rows this build was given, and one outside them is ignored.
    const QList<ZuvTableRow> rows =
        posGridRows(m_state->record() ? m_state->record()->value(QStringLiteral("operators")) : QJsonValue());
    // Enter on an operator opens his registers, as a click on the cell does.
    params.onActivate = [self, rows](int index) {
        if (self && index >= 0 && index < rows.size())
            self->assignCash(QJsonObject::fromVariantMap(rows[index].toMap()));
    };
    m_operators->build(rows, std::move(config), std::move(params));
}

// Saves a register row, new or changed. It catches nothing, unlike the other saves here, so that a
// refusal reaches the grid waiting on the row.
QCoro::Task<void> PosSettingsDialog::saveCash(ZuvTableRow stored, ZuvTableRow edited)
{
    // Decided from the row as it was before editing: with an `auto` the register exists and goes
    // to cash/update, without one it goes to cash/save.
    const bool stored_ = !text(stored.value(QStringLiteral("auto"))).isEmpty();
    QJsonObject payload = QJsonObject::fromVariantMap(edited.toMap());
    // The warehouse is sent under both names; the grid edits just `sifoj`, so the second is set
    // from it each time and the two cannot drift apart.
    payload.insert(QStringLiteral("rob_sifoj"), payload.value(QStringLiteral("sifoj")));
    const PosRepository repository = m_repository;
    // Every settings write carries the revision it was made over.
    const PosSettingsState::Action write = [repository, payload, stored_](const QJsonObject& record) -> QCoro::Task<void> {
        const QString operation = stored_ ? QStringLiteral("cash/update") : QStringLiteral("cash/save");
        QJsonObject arguments = payload;
        // Inserted last, so it replaces a revision that may have come along with the row's own
        // fields.
        arguments.insert(QStringLiteral("revision"), record.value(QStringLiteral("revision")));
        co_await repository.call(operation, arguments);
    };
    co_await m_state->save(write);
}

// Lets one operator's registers be ticked and saves the resulting list as a whole. Both the cell
// click and Enter on the row lead here.
QCoro::Task<void> PosSettingsDialog::assignCash(QJsonObject operatorRow)
{
    if (!writable())
        co_return;
    QPointer<PosSettingsDialog> self(this);
    QStringList chosen = codesOf(operatorRow.value(QStringLiteral("cash_ids")));
    auto* dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("posAssignCash"));
    const QString title = QStringLiteral("Prodajna mesta — ") + posValueText(operatorRow.value(QStringLiteral("naziv")));
    dialog->setWindowTitle(title);
    dialog->setMinimumSize(500, 350);
    auto* layout = new QVBoxLayout(dialog);
    auto* caption = new QLabel(title, dialog);
    caption->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvMoveDialogByTitle(caption);
    layout->addWidget(caption);
    auto* list = new QWidget;
    auto* ticks = new QVBoxLayout(list);
    // The closing row as the program draws it: "Odustani" before "Sačuvaj".
    const ZuvClosingRow closing = zuvClosingRow(dialog, QStringLiteral("Odustani"), QStringLiteral("Sačuvaj"));
    QHBoxLayout* buttons = closing.row;
    QPushButton* cancel = closing.cancel;
    QPushButton* save = closing.confirm;
    // Shared by the tick handlers and by the coroutine, which reads it after the dialog has
    // closed. It starts from the stored codes, so a code with no matching box in the list stays in
    // it and is sent back unchanged.
    auto shared = std::make_shared<QStringList>(chosen);
    for (const QJsonObject& cash : m_state->rows(QStringLiteral("cashes"))) {
        const QString code = posValueText(cash.value(QStringLiteral("kasa_id")));
        auto* box = new QCheckBox(code + QStringLiteral(" — ") + posValueText(cash.value(QStringLiteral("naziv"))), list);
        box->setObjectName(code);
        // Set before the handler is connected, so the initial ticks do not reorder the list.
        box->setChecked(chosen.contains(code));
        // Removing before appending keeps a code from standing twice. A code ticked again moves to
        // the end: from 0001, 0003, clearing and ticking 0001 gives 0003, 0001.
        connect(box, &QCheckBox::toggled, dialog, [shared, code, save](bool on) {
            shared->removeAll(code);
            if (on)
                shared->append(code);
            // An operator must keep at least one register, so clearing the last box disables
            // "Sačuvaj" until another is ticked.
            save->setEnabled(!shared->isEmpty());
        });
        ticks->addWidget(box);
    }
    ticks->addStretch(1);
    // The list scrolls only when the registers do not fit; it never scrolls sideways.
    layout->addWidget(zuvScrollingContent(list, dialog), 1);
    // The handlers run on a change only; an operator who has no registers yet needs the button
    // disabled from the start.
    save->setEnabled(!shared->isEmpty());
    connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addLayout(buttons);
    const int result = co_await zuvExecDialog(dialog, this);
    // Past this point members are used again, so both a destroyed settings dialog and a cancelled
    // choice end the work here.
    if (!self || result != QDialog::Accepted)
        co_return;
    const PosRepository repository = m_repository;
    const QString operId = posValueText(operatorRow.value(QStringLiteral("oper_id")));
    const QStringList codes = *shared;
    const PosSettingsState::Action write = [repository, operId, codes](const QJsonObject& record) -> QCoro::Task<void> {
        const QJsonObject arguments{{QStringLiteral("oper_id"), operId},
                                    {QStringLiteral("revision"), record.value(QStringLiteral("revision"))},
                                    {QStringLiteral("changes"), QJsonObject{{QStringLiteral("cash_ids"), QJsonArray::fromStringList(codes)}}}};
        co_await repository.call(QStringLiteral("operator/save"), arguments);
    };
    try {
        co_await m_state->save(write);
    } catch (const std::exception&) {
        // The error line shows it.
    }
}

// Does nothing for an operator other than 00, the same condition writable() sets for editing.
// Session and repository are taken by value, so the coroutine keeps its own copies until the
// dialog has closed.
QCoro::Task<void> showPosSettings(QWidget* context, AppSession session, PosRepository repository)
{
    if (session.operId != u"00")
        co_return;
    auto* dialog = new PosSettingsDialog(session, repository);
    co_await zuvExecDialog(dialog, context);
}

} // namespace zuv::pos

// The outgoing-invoice section of the setup dialog: a general tab (replacement goods, matching
// options, the general warehouse) and a tab per invoice type 380, 381, 383, 386 with its
// application, order choice, order kinds, entry rows and trial balance, warehouse, document kind
// and quantity sign. Order kinds and the server's stock options are read once per dialog.

#include "auto_posting/auto_posting_setup_dialog.h"

#include "app/desktop/zuv_native_preview.h"
#include "auto_posting/auto_posting_editor_elements.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "auto_posting/engine/auto_posting_schema_probe.h"
#include "code_lists/common/zuv_row_picker.h"
#include "platform/zuv_awaited.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "reports/screens/zuv_reports_menu.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zuv {

namespace {

const QStringList& outTypes()
{
    static const QStringList types{QStringLiteral("380"), QStringLiteral("381"), QStringLiteral("383"), QStringLiteral("386")};
    return types;
}

QString typeTitle(const QString& type)
{
    static const QHash<QString, QString> titles{{QStringLiteral("380"), QStringLiteral("Račun")},
                                                {QStringLiteral("381"), QStringLiteral("Odobrenje")},
                                                {QStringLiteral("383"), QStringLiteral("Zaduženje")},
                                                {QStringLiteral("386"), QStringLiteral("Avans")}};
    return type + QStringLiteral(" — ") + titles.value(type);
}

QString textOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

bool usesCmd(const QVariant& warehouse)
{
    return !warehouse.isValid() || warehouse.isNull() ? true : outgoingUsesCmd(ZuvValue(textOf(warehouse)));
}

// The code of a warehouse row: its sifra, else its vrsta.
QString optionCode(const QVariantMap& row)
{
    const QString sifra = textOf(row.value(QStringLiteral("sifra")));
    return sifra.isEmpty() ? textOf(row.value(QStringLiteral("vrsta"))) : sifra;
}

// The code of a document kind: its vrsta, else its sifra (a warehouse's kinds are named by vrsta).
QString kindCode(const QVariantMap& row)
{
    const QString vrsta = textOf(row.value(QStringLiteral("vrsta")));
    return vrsta.isEmpty() ? textOf(row.value(QStringLiteral("sifra"))) : vrsta;
}

QPushButton* listButton(QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("☰"), parent);
    button->setToolTip(QStringLiteral("Šifarnik (F2)"));
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(32);
    return button;
}

} // namespace

bool AutoPostingSetupDialog::outCanChange(const QString& key) const
{
    const AutoPostingSetupField* field = autoPostingSetupSection(QStringLiteral("OUT")).field(key);
    return canSave() && field && field->isActive();
}

QString AutoPostingSetupDialog::balanceMessage(const QString& type) const
{
    return m_balanceMessages.value(type);
}

void AutoPostingSetupDialog::clearBalanceMessages()
{
    m_balanceMessages.clear();
    for (const QString& type : outTypes())
        showBalance(type);
}

void AutoPostingSetupDialog::showBalance(const QString& type)
{
    if (QLabel* label = m_balanceLabels.value(type)) {
        label->setText(m_balanceMessages.value(type));
        label->setVisible(!m_balanceMessages.value(type).isEmpty());
        label->raise();
    }
    if (QPushButton* button = m_balanceButtons.value(type)) {
        const bool running = m_balanceRunning.contains(type);
        button->setText(running ? QStringLiteral("Provera…") : QStringLiteral("Proveri ravnotežu naloga"));
        button->setEnabled(!m_loading && !running);
    }
}

QWidget* AutoPostingSetupDialog::outBody()
{
    const AutoPostingSetupSection& section = autoPostingSetupSection(QStringLiteral("OUT"));
    // The general tab.
    auto* general = new QWidget;
    auto* generalLayout = new QVBoxLayout(general);
    auto* boxes = new QWidget(general);
    auto* boxesLayout = new QVBoxLayout(boxes);
    boxesLayout->setContentsMargins(0, 0, 0, 0);
    for (const char* key : {"xml_code_is_barcode", "use_xml_barcode", "ask_add_partner", "ignore_jbkjs", "reference_in_description"}) {
        if (const AutoPostingSetupField* field = section.field(QLatin1String(key)))
            boxesLayout->addWidget(fieldControl(*field, boxes));
    }
    boxesLayout->addStretch(1);
    auto* top = new QHBoxLayout;
    QWidget* goods = replacementGoodsBox(general);
    goods->setFixedWidth(360);
    top->addWidget(goods, 0, Qt::AlignTop);
    top->addWidget(boxes, 1);
    generalLayout->addLayout(top);
    auto* warehouseLine = new QHBoxLayout;
    if (const AutoPostingSetupField* warehouse = section.field(QStringLiteral("warehouse"))) {
        QWidget* field = fieldWithLabel(*warehouse, general);
        warehouseLine->addWidget(field, 1);
    }
    QPushButton* cmd = outNumberingButton(general);
    cmd->setObjectName(QStringLiteral("outNumbering_general"));
    cmd->setVisible(usesCmd(values().value(QStringLiteral("warehouse"))));
    m_outCmdButtons.insert(QStringLiteral("general"), cmd);
    warehouseLine->addWidget(cmd);
    warehouseLine->addStretch(1);
    generalLayout->addLayout(warehouseLine);
    generalLayout->addStretch(1);

    QList<QWidget*> pages{new ZuvParameterScrollPane(general, 24, 12, true)};
    QStringList titles{QStringLiteral("Podešavanja")};
    for (const QString& type : outTypes()) {
        titles.append(typeTitle(type));
        pages.append(new ZuvParameterScrollPane(outDocumentPage(type), 24, 12, true));
    }
    QWidget* body = tabbedBody(titles, pages, &m_outTab);
    body->setObjectName(QStringLiteral("setupBody"));
    for (const QString& type : outTypes())
        refreshOutChoices(type);
    return body;
}

QPushButton* AutoPostingSetupDialog::outNumberingButton(QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("Podešavanja CMD-a"), parent);
    button->setAutoDefault(false);
    // The report editor of the window opens the numbering program; a window without one keeps it off.
    button->setEnabled(!m_loading && zuvReportEditorOf(this));
    connect(button, &QPushButton::clicked, this, [this] { outNumberingSettings(); });
    return button;
}

QWidget* AutoPostingSetupDialog::outCompact(const QString& key, const QString& label, bool tight, QWidget* parent)
{
    const AutoPostingSetupField* field = autoPostingSetupSection(QStringLiteral("OUT")).field(key);
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(tight ? 2 : 6);
    line->addWidget(new QLabel(tight ? label + QStringLiteral(": ") : label, row));
    auto* combo = new QComboBox(row);
    combo->setObjectName(QStringLiteral("field_") + key);
    const QString value = textOf(values().value(key));
    if (field) {
        for (const AutoPostingSetupChoice& choice : field->choices)
            combo->addItem(choice.second, choice.first);
    }
    int at = combo->findData(value);
    if (at < 0) {
        combo->addItem(value, value);
        at = combo->count() - 1;
    }
    combo->setCurrentIndex(at);
    combo->setEnabled(outCanChange(key));
    connect(combo, &QComboBox::activated, this, [this, key, combo](int index) { change(key, combo->itemData(index).toString()); });
    line->addWidget(combo);
    row->setFocusProxy(combo);
    return row;
}

QWidget* AutoPostingSetupDialog::outDocumentPage(const QString& type)
{
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    const QString destination = textOf(values().value(type + QStringLiteral("_destination")));

    // The application, the order choice and the note.
    auto* top = new QWidget(page);
    auto* topLine = new QHBoxLayout(top);
    topLine->setContentsMargins(0, 0, 0, 0);
    topLine->addWidget(new QLabel(QStringLiteral("Standardno knjiženje u aplikaciji:"), top));
    auto* group = new QButtonGroup(top);
    const QString destinationKey = type + QStringLiteral("_destination");
    const QPair<QString, QString> apps[] = {{QStringLiteral("F"), QStringLiteral("Finansijsko")}, {QStringLiteral("R"), QStringLiteral("Robno")}};
    for (const auto& [code, caption] : apps) {
        auto* radio = new QRadioButton(caption, top);
        radio->setObjectName(QStringLiteral("destination_") + type + QStringLiteral("_") + code);
        radio->setChecked(code == u"R" ? destination == u"R" : destination != u"R");
        const bool allowed = code == u"F" ? m_session.canUseFinansijskoApp() : m_session.canUseRobnoApp();
        radio->setEnabled(outCanChange(destinationKey) && allowed);
        group->addButton(radio);
        const QString value = code;
        connect(radio, &QRadioButton::toggled, this, [this, destinationKey, value](bool on) {
            if (on)
                change(destinationKey, value);
        });
        topLine->addWidget(radio);
    }
    topLine->addWidget(outCompact(type + QStringLiteral("_method"), QStringLiteral("Izbor naloga"), true, top));
    auto* note = new QLabel(QStringLiteral("ⓘ"), top);
    note->setObjectName(QStringLiteral("outNote_") + type);
    QString tip = QStringLiteral("Podešavanja važe kao podrazumevana za ovaj tip dokumenta. Pojedinačna šema partnera ima prednost. "
                                 "Provera ravnoteže ne upisuje podatke.");
    if (!infoText().isEmpty())
        tip += QStringLiteral("\n") + infoText();
    note->setToolTip(tip);
    note->setStyleSheet(infoText().isEmpty() ? QString() : QStringLiteral("color: #1565c0;"));
    topLine->addWidget(note);
    topLine->addStretch(1);

    // The financial part: the order kind, the balance check and the entry rows.
    auto* financial = new QWidget;
    auto* financialLayout = new QVBoxLayout(financial);
    financialLayout->setContentsMargins(4, 4, 4, 4);
    auto* check = new QPushButton(QStringLiteral("Proveri ravnotežu naloga"), financial);
    check->setObjectName(QStringLiteral("outBalance_") + type);
    check->setAutoDefault(false);
    m_balanceButtons.insert(type, check);
    connect(check, &QPushButton::clicked, this, [this, type] { checkOutBalance(type); });
    financialLayout->addWidget(new AutoPostingFinancialHeader(outOrderField(type, QStringLiteral("F"), financial), check, financial));
    QWidget* table = tableControl(QStringLiteral("entries_") + type, true, false, financial);
    financialLayout->addWidget(table, 1);
    auto* balance = new QLabel(financial);
    balance->setObjectName(QStringLiteral("outBalanceMessage_") + type);
    balance->setStyleSheet(QStringLiteral("QLabel { color: #c62828; background: palette(window); border: 1px solid palette(mid); padding: 4px; }"));
    balance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    balance->setAttribute(Qt::WA_TransparentForMouseEvents);
    balance->hide();
    m_balanceLabels.insert(type, balance);
    // The message floats over the upper part of the box, right-aligned.
    financial->installEventFilter(this);
    financial->setProperty("balanceType", type);

    // The goods part.
    // Two lines, so that the box fits the dialog's width.
    auto* goods = new QWidget;
    auto* goodsLines = new QVBoxLayout(goods);
    auto* goodsLine = new QHBoxLayout;
    goodsLine->addWidget(outOrderField(type, QStringLiteral("R"), goods));
    goodsLine->addWidget(outStockField(type, QStringLiteral("warehouse"), goods), 1);
    QPushButton* cmd = outNumberingButton(goods);
    cmd->setObjectName(QStringLiteral("outNumbering_") + type);
    m_outCmdButtons.insert(type, cmd);
    goodsLine->addWidget(cmd);
    goodsLines->addLayout(goodsLine);
    auto* secondLine = new QHBoxLayout;
    secondLine->addWidget(outStockField(type, QStringLiteral("document_kind"), goods));
    secondLine->addWidget(outCompact(type + QStringLiteral("_stock_sign"), QStringLiteral("Znak količine"), false, goods));
    secondLine->addStretch(1);
    goodsLines->addLayout(secondLine);

    pageLayout->addWidget(new AutoPostingDocumentLayout(top, financial, goods, 360, page));
    pageLayout->addStretch(1);
    return page;
}

bool AutoPostingSetupDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        const QString type = watched->property("balanceType").toString();
        if (QLabel* label = m_balanceLabels.value(type); label && !type.isEmpty()) {
            auto* box = static_cast<QWidget*>(watched);
            label->adjustSize();
            const int width = std::min(box->width() - 8, std::max(label->sizeHint().width(), 240));
            label->setGeometry(box->width() - width - 4, 50, width, label->sizeHint().height());
        }
    }
    return QFrame::eventFilter(watched, event);
}

QWidget* AutoPostingSetupDialog::outOrderField(const QString& type, const QString& application, QWidget* parent)
{
    const QString key = type + (application == u"F" ? QStringLiteral("_financial_vnal") : QStringLiteral("_stock_vnal"));
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    if (application == u"R")
        line->addWidget(new QLabel(QStringLiteral("Vrsta naloga"), row));
    auto* combo = new QComboBox(row);
    combo->setObjectName(QStringLiteral("field_") + key);
    combo->setMinimumWidth(160);
    m_outCombos.insert(key, combo);
    line->addWidget(combo, 1);
    auto* list = listButton(row);
    list->setObjectName(QStringLiteral("lookup_") + key);
    line->addWidget(list);
    row->setFocusProxy(combo);
    const bool allowed = application == u"F" ? m_session.canUseFinansijskoApp() : m_session.canUseRobnoApp();
    const bool editable = outCanChange(key) && allowed;
    combo->setEnabled(editable);
    list->setEnabled(editable);
    connect(combo, &QComboBox::activated, this, [this, key, combo](int index) { change(key, combo->itemData(index).toString()); });
    connect(list, &QPushButton::clicked, this, [this, type, application] { lookupOrderKind(type, application); });
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), combo, nullptr, nullptr, Qt::WidgetShortcut);
    connect(f2, &QShortcut::activated, this, [this, type, application] { lookupOrderKind(type, application); });
    if (allowed)
        loadOrderKinds(application);
    return row;
}

QString AutoPostingSetupDialog::outShownOrderKind(const QString& type, const QString& application) const
{
    const QVariantMap shown = values();
    const QString key = type + (application == u"F" ? QStringLiteral("_financial_vnal") : QStringLiteral("_stock_vnal"));
    const QString value = textOf(shown.value(key));
    if (!value.isEmpty())
        return value;
    const bool stock = textOf(shown.value(type + QStringLiteral("_destination"))) == u"R";
    if ((application == u"R") == stock)
        return textOf(shown.value(type + QStringLiteral("_vnal")));
    return {};
}

QString AutoPostingSetupDialog::outRequestWarehouse(const QString& type) const
{
    const QVariant warehouse = values().value(type + QStringLiteral("_warehouse"));
    return usesCmd(warehouse) ? QStringLiteral("****") : textOf(warehouse);
}

QWidget* AutoPostingSetupDialog::outStockField(const QString& type, const QString& kind, QWidget* parent)
{
    const QString key = type + QStringLiteral("_") + kind;
    auto* row = new QWidget(parent);
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(kind == u"warehouse" ? QStringLiteral("Magacin") : QStringLiteral("Vrsta dokumenta"), row));
    auto* combo = new QComboBox(row);
    combo->setObjectName(QStringLiteral("field_") + key);
    combo->setMinimumWidth(kind == u"warehouse" ? 200 : 140);
    m_outCombos.insert(key, combo);
    line->addWidget(combo, 1);
    const bool editable = outCanChange(key) && m_session.canUseRobnoApp();
    combo->setEnabled(editable);
    if (kind == u"warehouse") {
        auto* list = listButton(row);
        list->setObjectName(QStringLiteral("lookup_") + key);
        list->setEnabled(editable);
        line->addWidget(list);
        connect(list, &QPushButton::clicked, this, [this, type] { lookupWarehouse(type); });
        auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), combo, nullptr, nullptr, Qt::WidgetShortcut);
        connect(f2, &QShortcut::activated, this, [this, type] { lookupWarehouse(type); });
    }
    outer->addLayout(line);
    auto* problem = new QLabel(QStringLiteral("Nije moguće učitati dozvoljene vrednosti."), row);
    problem->setObjectName(QStringLiteral("stockProblem_") + key);
    problem->setStyleSheet(QStringLiteral("color: #c62828;"));
    problem->hide();
    m_outProblems.insert(key, problem);
    outer->addWidget(problem);
    row->setFocusProxy(combo);
    connect(combo, &QComboBox::activated, this, [this, key, type, kind, combo](int index) {
        change(key, combo->itemData(index).toString());
        if (kind == u"warehouse") {
            // The document kinds belong to the warehouse.
            change(type + QStringLiteral("_document_kind"), QString());
            if (m_session.canUseRobnoApp())
                loadStockOptions(outRequestWarehouse(type));
            refreshOutChoices(type);
        }
    });
    if (m_session.canUseRobnoApp())
        loadStockOptions(outRequestWarehouse(type));
    return row;
}

void AutoPostingSetupDialog::refreshOutChoices(const QString& type)
{
    const QVariantMap shown = values();
    for (const QString& application : {QStringLiteral("F"), QStringLiteral("R")}) {
        const QString key = type + (application == u"F" ? QStringLiteral("_financial_vnal") : QStringLiteral("_stock_vnal"));
        QComboBox* combo = m_outCombos.value(key);
        if (!combo)
            continue;
        const QSignalBlocker block(combo);
        combo->clear();
        const QString value = outShownOrderKind(type, application);
        bool listed = false;
        for (const QVariantMap& row : m_orderKinds.value(application)) {
            const QString code = textOf(row.value(QStringLiteral("vnal")));
            combo->addItem(code + QStringLiteral("  ") + textOf(row.value(QStringLiteral("naziv"))), code);
            listed = listed || code == value;
        }
        if (!listed && !value.isEmpty())
            combo->addItem(value + QStringLiteral("  "), value);
        combo->setCurrentIndex(value.isEmpty() ? -1 : combo->findData(value));
    }
    const QString request = outRequestWarehouse(type);
    const QVariantMap options = m_stockOptions.value(request);
    const bool failed = m_stockFailed.contains(request);
    if (QComboBox* combo = m_outCombos.value(type + QStringLiteral("_warehouse"))) {
        const QSignalBlocker block(combo);
        combo->clear();
        const QVariant current = shown.value(type + QStringLiteral("_warehouse"));
        const bool cmd = usesCmd(current);
        bool listed = false;
        for (const QVariant& value : options.value(QStringLiteral("warehouses")).toList()) {
            const QVariantMap row = value.toMap();
            const QString code = optionCode(row);
            combo->addItem(code + QStringLiteral("  ") + textOf(row.value(QStringLiteral("naziv"))), code);
            listed = listed || code == textOf(current);
        }
        combo->addItem(QStringLiteral("  Prema CMD definiciji"), QString());
        if (!cmd && !listed)
            combo->addItem(textOf(current) + QStringLiteral("  "), textOf(current));
        combo->setCurrentIndex(combo->findData(cmd ? QString() : textOf(current)));
        if (QPushButton* button = m_outCmdButtons.value(type))
            button->setVisible(cmd);
    }
    if (QComboBox* combo = m_outCombos.value(type + QStringLiteral("_document_kind"))) {
        const QSignalBlocker block(combo);
        combo->clear();
        const QString current = textOf(shown.value(type + QStringLiteral("_document_kind")));
        bool listed = false;
        for (const QVariant& value : options.value(QStringLiteral("document_kinds")).toList()) {
            const QVariantMap row = value.toMap();
            const QString code = kindCode(row);
            combo->addItem(code + QStringLiteral("  ") + textOf(row.value(QStringLiteral("naziv"))), code);
            listed = listed || code == current;
        }
        if (!current.isEmpty() && !listed)
            combo->addItem(current + QStringLiteral("  "), current);
        combo->setCurrentIndex(current.isEmpty() ? -1 : combo->findData(current));
    }
    for (const char* kind : {"_warehouse", "_document_kind"}) {
        if (QLabel* problem = m_outProblems.value(type + QLatin1String(kind)))
            problem->setVisible(failed);
    }
    if (QPushButton* button = m_outCmdButtons.value(QStringLiteral("general")))
        button->setVisible(usesCmd(shown.value(QStringLiteral("warehouse"))));
    showBalance(type);
}

QCoro::Task<void> AutoPostingSetupDialog::loadOrderKinds(QString application)
{
    if (m_orderKindsAsked.contains(application))
        co_return;
    m_orderKindsAsked.insert(application);
    const QPointer<AutoPostingSetupDialog> self(this);
    try {
        auto reading = localDictionary(application == u"F" ? QStringLiteral("f_vnal") : QStringLiteral("r_vnal"));
        const QList<QVariantMap> rows = co_await reading;
        if (!self)
            co_return;
        m_orderKinds.insert(application, rows);
    } catch (const std::exception&) {
        // A list that cannot be read offers only the value shown; no message.
        if (!self)
            co_return;
    }
    for (const QString& type : outTypes())
        refreshOutChoices(type);
}

QCoro::Task<void> AutoPostingSetupDialog::loadStockOptions(QString warehouse)
{
    if (m_stockAsked.contains(warehouse))
        co_return;
    m_stockAsked.insert(warehouse);
    const QPointer<AutoPostingSetupDialog> self(this);
    try {
        const AutoPostingRepository api = m_api;
        const QString operation = QStringLiteral("stock/options");
        auto reading = api.call(operation, autoPostingRecord({{QStringLiteral("warehouse"), warehouse}}));
        const QVariantMap reply = autoPostingMap(co_await reading);
        if (!self)
            co_return;
        m_stockOptions.insert(warehouse, reply);
    } catch (const std::exception&) {
        if (!self)
            co_return;
        m_stockFailed.insert(warehouse);
    }
    for (const QString& type : outTypes()) {
        if (outRequestWarehouse(type) == warehouse)
            refreshOutChoices(type);
    }
}

QCoro::Task<void> AutoPostingSetupDialog::lookupOrderKind(QString type, QString application)
{
    const QString key = type + (application == u"F" ? QStringLiteral("_financial_vnal") : QStringLiteral("_stock_vnal"));
    QComboBox* combo = m_outCombos.value(key);
    if (!combo || !combo->isEnabled())
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    ZuvSifarnikRowsOptions options;
    options.title = application == u"F" ? QStringLiteral("Vrste finansijskih naloga") : QStringLiteral("Vrste robnih naloga");
    options.session = zuvDesktopSession(m_session);
    options.geometryId = application == u"F" ? QStringLiteral("fin.lookup.f_vnal") : QStringLiteral("rob.lookup.r_vnal");
    for (QVariantMap row : m_orderKinds.value(application)) {
        row.insert(QStringLiteral("sifra"), row.value(QStringLiteral("vnal")));
        options.rows.append(row);
    }
    options.initialCode = outShownOrderKind(type, application);
    auto picking = ZuvSifarnikRowsDialog::pick(this, options);
    const std::optional<QVariantMap> row = co_await picking;
    if (!self || !row || row->value(QStringLiteral("vnal")).typeId() != QMetaType::QString)
        co_return;
    change(key, row->value(QStringLiteral("vnal")).toString());
    refreshOutChoices(type);
}

QCoro::Task<void> AutoPostingSetupDialog::lookupWarehouse(QString type)
{
    const QString key = type + QStringLiteral("_warehouse");
    QComboBox* combo = m_outCombos.value(key);
    if (!combo || !combo->isEnabled())
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    ZuvSifarnikPickerOptions options;
    options.initialCode = textOf(values().value(key));
    auto picking = openSifarnikPicker(this, QStringLiteral("magacini"), m_session, QStringLiteral("Magacini"), options);
    const std::optional<QVariantMap> row = co_await picking;
    if (!self || !row)
        co_return;
    const QVariant code = row->contains(QStringLiteral("sifra")) ? row->value(QStringLiteral("sifra")) : row->value(QStringLiteral("SIFRA"));
    if (code.typeId() != QMetaType::QString)
        co_return;
    bool allowed = false;
    for (const QVariant& value : m_stockOptions.value(outRequestWarehouse(type)).value(QStringLiteral("warehouses")).toList())
        allowed = allowed || textOf(value.toMap().value(QStringLiteral("sifra"))) == code.toString();
    if (!allowed) {
        setError(QStringLiteral("Izabrani magacin nije dozvoljen."));
        co_return;
    }
    change(key, code.toString());
    change(type + QStringLiteral("_document_kind"), QString());
    if (m_session.canUseRobnoApp())
        loadStockOptions(outRequestWarehouse(type));
    refreshOutChoices(type);
}

QCoro::Task<void> AutoPostingSetupDialog::outNumberingSettings()
{
    const ZuvReportEditorServices* given = zuvReportEditorOf(this);
    if (m_loading || !given)
        co_return;
    const auto editor = given->open;
    const QPointer<AutoPostingSetupDialog> self(this);
    try {
        const AutoPostingRepository api = m_api;
        const QString operation = QStringLiteral("out-numbering/read");
        auto reading = api.call(operation, autoPostingRecord({{QStringLiteral("refresh"), true}}));
        const QVariantMap reply = autoPostingMap(co_await reading);
        if (!self)
            co_return;
        ZuvReportEditorCall call;
        call.file = textOf(reply.value(QStringLiteral("file")));
        call.fixedScope = QStringLiteral("user");
        call.serverSource = true;
        call.initialTextWhenEmpty = QStringLiteral("PARAM __cBD__\n__cMag__  := \"\"\n__cBroj__ := \"\"\nRETURN {__cMag__, __cBroj__}\n");
        auto editing = editor(this, m_session, call);
        co_await editing;
        if (!self)
            co_return;
        // The engine's cached numbering program follows the edit.
        auto again = api.call(operation, autoPostingRecord({{QStringLiteral("refresh"), true}}));
        co_await again;
    } catch (const std::exception& e) {
        if (self)
            setError(zuvErrorText(e));
    }
}

QCoro::Task<void> AutoPostingSetupDialog::checkOutBalance(QString type)
{
    if (m_balanceRunning.contains(type))
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    // Running from the press on, so that a second press while the edits finish starts nothing.
    m_balanceRunning.insert(type);
    m_balanceMessages.remove(type);
    showBalance(type);
    auto finishing = finishEdits();
    const bool finished = co_await finishing;
    if (!self)
        co_return;
    if (!finished) {
        m_balanceRunning.remove(type);
        showBalance(type);
        co_return;
    }
    const int revision = m_draftRevision;
    QVariantList entries;
    for (QVariantMap row : m_rows.value(QStringLiteral("entries_") + type)) {
        row.insert(QStringLiteral("account"), row.value(QStringLiteral("ledger")));
        entries.append(row);
    }
    QString vnal = textOf(values().value(type + QStringLiteral("_financial_vnal")));
    if (vnal.isEmpty())
        vnal = textOf(values().value(type + QStringLiteral("_vnal")));
    QString message;
    try {
        // The dry run posts many synthetic documents: off the screen's thread, stored nowhere.
        const ZuvRecord rule = autoPostingRecord(
            {{QStringLiteral("document_type"), type}, {QStringLiteral("vnal"), vnal}, {QStringLiteral("entries"), entries}});
        auto probing = zuvAwaited(QtConcurrent::run([rule] { return probeAutoPostingSchema(rule); }));
        message = co_await probing;
        if (!self)
            co_return;
        if (revision != m_draftRevision)
            message = QStringLiteral("Šema je izmenjena; ponovite probnu proveru.");
    } catch (const std::exception& e) {
        message = QStringLiteral("Probna provera nije završena: ") + zuvErrorText(e);
    }
    if (!self)
        co_return;
    m_balanceRunning.remove(type);
    m_balanceMessages.insert(type, message);
    showBalance(type);
}

} // namespace zuv

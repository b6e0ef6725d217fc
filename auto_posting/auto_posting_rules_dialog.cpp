/*
 * Builds the dialog that edits one partner's posting rules, a rule per document type, and gives
 * back the saved rules or nothing. The type on screen lives in plain members; types already
 * changed wait as maps in m_edited, which storedRule() reads before the given rules. A tab change
 * parks one type and loads the next, while finish() collects and checks all types before calling
 * the save callback. Controls are refilled from the members by redraw(), with m_filling set so
 * that they don't answer back. Waiting work runs in coroutines that test a QPointer to the editor
 * before touching it again.
 */
#include "auto_posting/auto_posting_rules_dialog.h"
#include "ui/widgets/zuv_elided_combo_box.h"

#include "app/desktop/app_appearance_controller.h"
#include "app/local_db/sifarnik_repository.h"
#include "auto_posting/auto_posting_editor_elements.h"
#include "auto_posting/auto_posting_setup_support.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/engine/auto_posting_prerequisites.h"
#include "auto_posting/engine/auto_posting_schema_probe.h"
#include "auto_posting/engine/auto_posting_setup_template.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/help/zuv_help.h"
#include "ui/widgets/zuv_fit_label.h"
#include "ui/widgets/zuv_icon.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zuv {

namespace {

// A choice whose long items are cut with an ellipsis, closed and in its list, instead of widening
// the row; the whole text stays in each item's tooltip.
QComboBox* elidedChoice(QWidget* parent)
{
    // With this policy the size hint is worked out from the minimum contents length, eight
    // characters here, and not from the longest item.
    auto* combo = new ZuvElidedComboBox(parent);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    combo->setListAtFieldWidth(true);
    return combo;
}

// The order of this list is also the order of the tabs: a tab's index is used as an index into it
// and the other way round, so both have to come from here.
const QStringList& ruleTypes()
{
    return autoPostingTemplateTypes();
}

// Missing and null values both read as empty text, so callers need just one isEmpty() test. A
// number comes out as its digits, so a type held as the number 380 still equals the text "380".
QString textOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// Type 380 gives P and 386 gives X. Other types have no default and get empty text, so a goods
// rule for 381 is refused by collectRules() until a document kind has been chosen for it.
QString defaultKind(const QString& type)
{
    return type == u"380" ? QStringLiteral("P") : type == u"386" ? QStringLiteral("X") : QString();
}

// Items that aren't maps are left out, and a value that holds no list gives an empty result.
// Positions in the result can therefore differ from those in the source, so an index has to be
// used on the filtered list.
QList<QVariantMap> autoRows(const QVariant& value)
{
    QList<QVariantMap> rows;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() == QMetaType::QVariantMap)
            rows.append(item.toMap());
    }
    return rows;
}

// Wraps each map in a QVariant of its own, the form in which autoRows() finds it again.
QVariantList listOf(const QList<QVariantMap>& rows)
{
    QVariantList list;
    for (const QVariantMap& row : rows)
        list.append(row);
    return list;
}

// Starting values of a new entry, and also the base that saving a grid row falls back on when the
// selected index hits no entry. Its keys are the same eight that the grid shows as columns.
QVariantMap newEntry()
{
    return {{"mode", "S"}, {"category", ""}, {"rate", ""}, {"account", ""}, {"side", "D"}, {"amount", "nIzn"}, {"condition", ""},
            {"description", ""}};
}

// The financial order kind of a rule in its older form too, and the goods one.
QString financialOf(const QVariantMap& rule)
{
    // A key that is present wins even when its value is empty: {financial_vnal: "", vnal: "10"}
    // gives empty text, and the older vnal isn't looked at.
    const QString own = textOf(rule.value(QStringLiteral("financial_vnal")));
    if (!own.isEmpty() || rule.contains(QStringLiteral("financial_vnal")))
        return own;
    // In the older form one vnal serves both parts and the destination says whose it is. With R it
    // is the goods kind, so nothing is returned here; with F, or with no destination, it is the
    // financial one.
    return textOf(rule.value(QStringLiteral("destination"))) != u"R" ? textOf(rule.value(QStringLiteral("vnal"))) : QString();
}

// Mirror of financialOf(). The older vnal counts here just when the destination is exactly R, so a
// rule without the two newer keys gives its vnal to one part and leaves the other empty.
QString stockOf(const QVariantMap& rule)
{
    const QString own = textOf(rule.value(QStringLiteral("stock_vnal")));
    if (!own.isEmpty() || rule.contains(QStringLiteral("stock_vnal")))
        return own;
    return textOf(rule.value(QStringLiteral("destination"))) == u"R" ? textOf(rule.value(QStringLiteral("vnal"))) : QString();
}

// The code of a document kind: its vrsta, else its sifra.
QString kindCode(const QVariantMap& row)
{
    // The same code becomes the item's data in redraw() and is compared with m_documentKind in
    // collectRules(), so a change here also changes which kinds count as allowed.
    const QString vrsta = textOf(row.value(QStringLiteral("vrsta")));
    return vrsta.isEmpty() ? textOf(row.value(QStringLiteral("sifra"))) : vrsta;
}

// The code stands before the dash in each title. A type that has no name in the table still gets a
// usable tab, with nothing after the dash.
QString typeTitle(const QString& type)
{
    static const QHash<QString, QString> titles{{QStringLiteral("380"), QStringLiteral("Račun")},
                                                {QStringLiteral("381"), QStringLiteral("Odobrenje")},
                                                {QStringLiteral("383"), QStringLiteral("Zaduženje")},
                                                {QStringLiteral("386"), QStringLiteral("Avans")}};
    return type + QStringLiteral(" — ") + titles.value(type);
}

} // namespace

// Tells whether a stored code picks out one order kind. An exact key settles it at once. Otherwise
// the keys that postingCharEquals() accepts are counted and there must be just one; with two the
// code is ambiguous and the answer is no. An exact key further down the list still wins, because
// the loop doesn't stop at the second match.
bool postingOrderAvailable(const QString& code, const QList<QPair<QString, QString>>& kinds)
{
    if (code.isEmpty())
        return false;
    int matches = 0;
    for (const auto& [key, name] : kinds) {
        if (key == code)
            return true;
        if (postingCharEquals(ZuvValue(key), ZuvValue(code)))
            ++matches;
    }
    return matches == 1;
}

// Builds the items of an order combo so that a stored value can be found among them by its own
// text, even when the list doesn't hold it. An empty value, or one listed exactly, leaves the
// kinds as they are; otherwise one item with the stored text as its key is added at the end.
QList<QPair<QString, QString>> postingOrderChoiceItems(const QString& value, const QList<QPair<QString, QString>>& kinds, bool loading)
{
    QList<QPair<QString, QString>> items = kinds;
    bool listed = false;
    QList<int> matches;
    for (int i = 0; i < kinds.size(); ++i) {
        listed = listed || kinds.at(i).first == value;
        if (postingCharEquals(ZuvValue(kinds.at(i).first), ZuvValue(value)))
            matches.append(i);
    }
    if (value.isEmpty() || listed)
        return items;
    QString text;
    if (matches.size() == 1) {
        // The stored value stands in place of the key it matches.
        text = kinds.at(matches.first()).second;
        // Take kinds A, B and C and a value V that matches only B: B's item is dropped and V comes
        // last under B's name, giving A, C, V. The rule keeps its own spelling, and the same kind
        // isn't offered twice.
        items.removeAt(matches.first());
    } else if (loading) {
        // While a load is running, a list without the value proves nothing yet, so this test comes
        // before the one that reports the value as not existing.
        text = QStringLiteral("Učitavanje…");
    } else if (matches.isEmpty()) {
        text = QStringLiteral("Ne postoji u učitanoj listi vrsta naloga");
    } else {
        text = QStringLiteral("Nejednoznačno u šifarniku");
    }
    items.append({value, text});
    return items;
}

// Fills the members from the rule first, because the tab, the partner field and the lists depend
// on them, then builds the controls and starts the loads. m_api is made from the members and not
// from the parameters, which have been moved from by then; this needs m_session and m_source to be
// declared before m_api in the class.
AutoPostingRuleEditor::AutoPostingRuleEditor(AppSession session, QString source, QVariantMap rule, QString partnerName,
                                             QList<QVariantMap> scopeRules, Save save, QWidget* parent)
    : QFrame(parent)
    , m_session(std::move(session))
    , m_source(std::move(source))
    , m_partnerName(std::move(partnerName))
    , m_scopeRules(std::move(scopeRules))
    , m_save(std::move(save))
    , m_api(m_session, m_source)
{
    setObjectName(QStringLiteral("autoPostingRuleEditor"));
    setMinimumWidth(850);
    // A balance message goes away by itself four seconds after checkBalance() starts this timer.
    // Starting it again while it runs begins the four seconds anew.
    m_balanceTimer.setSingleShot(true);
    m_balanceTimer.setInterval(4000);
    connect(&m_balanceTimer, &QTimer::timeout, this, [this] { setBalance({}); });
    // A rule that brings its partner keeps it. The field for typing one is made just for a rule
    // without a partner, which is why redraw() tests m_partnerField before using it.
    const bool hadPartner = !textOf(rule.value(QStringLiteral("partner"))).isEmpty();
    readRule(rule);

    auto* layout = new QVBoxLayout(this);
    if (!hadPartner) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(QStringLiteral("PIB[:JBKJS]"), this));
        m_partnerField = new QLineEdit(this);
        m_partnerField->setObjectName(QStringLiteral("rulePartner"));
        // textEdited comes from the operator's typing and not from setText(), so the refill in
        // redraw() doesn't run back into this handler.
        connect(m_partnerField, &QLineEdit::textEdited, this, [this](const QString& text) { m_partner = text; });
        line->addWidget(m_partnerField, 1);
        layout->addLayout(line);
    }
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("ruleTabs"));
    for (const QString& type : ruleTypes())
        m_tabs->addTab(typeTitle(type));
    // The first tab is chosen before the signal is connected, so opening the editor doesn't count
    // as a change of type. Later moves made by the code itself are held back by m_filling.
    m_tabs->setCurrentIndex(int(ruleTypes().indexOf(m_code)));
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_filling && index >= 0 && index < ruleTypes().size())
            changeCode(ruleTypes().at(index));
    });
    layout->addWidget(m_tabs);

    // The application.
    auto* top = new QWidget;
    auto* topLine = new QHBoxLayout(top);
    topLine->setContentsMargins(0, 0, 0, 0);
    topLine->addWidget(new QLabel(QStringLiteral("Standardno knjiženje u aplikaciji:"), top));
    m_financial = new QRadioButton(QStringLiteral("Finansijsko"), top);
    m_financial->setObjectName(QStringLiteral("ruleDestination_F"));
    m_goods = new QRadioButton(QStringLiteral("Robno"), top);
    m_goods->setObjectName(QStringLiteral("ruleDestination_R"));
    auto* group = new QButtonGroup(top);
    group->addButton(m_financial);
    group->addButton(m_goods);
    topLine->addWidget(m_financial);
    topLine->addWidget(m_goods);
    topLine->addStretch(1);
    // Choosing one radio button unchecks the other, so both send toggled. The test of "on" lets
    // only the newly checked one set the destination, and m_filling keeps redraw() from calling
    // itself through here.
    connect(m_financial, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_filling) {
            m_destination = QStringLiteral("F");
            redraw();
        }
    });
    connect(m_goods, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_filling) {
            m_destination = QStringLiteral("R");
            redraw();
        }
    });

    // The financial part.
    auto* financial = new QWidget;
    auto* financialLayout = new QVBoxLayout(financial);
    financialLayout->setContentsMargins(4, 4, 4, 4);
    m_financialKind = elidedChoice(nullptr);
    m_financialKind->setObjectName(QStringLiteral("posting-order-choice"));
    m_financialKind->setPlaceholderText(QStringLiteral("Vrsta naloga"));
    // activated is sent for the operator's pick and not when the code changes the index. The
    // combos can therefore be cleared and refilled in redraw() without an m_filling test in their
    // handlers.
    connect(m_financialKind, &QComboBox::activated, this, [this](int index) {
        const QString code = m_financialKind->itemData(index).toString();
        m_vnal = code;
        // Also offers the pick to the other types, so that an order kind chosen once doesn't have
        // to be chosen again on each tab.
        fillMissing(QStringLiteral("financial_vnal"), code);
        redraw();
    });
    m_check = new QPushButton(QStringLiteral("Proveri ravnotežu naloga"));
    m_check->setObjectName(QStringLiteral("ruleBalance"));
    m_check->setAutoDefault(false);
    connect(m_check, &QPushButton::clicked, this, [this] { checkBalance(); });
    financialLayout->addWidget(new AutoPostingFinancialHeader(m_financialKind, m_check, financial));
    m_grid = new ZuvTable(financial);
    m_grid->setObjectName(QStringLiteral("ruleEntries"));
    m_controller = new ZuvTableController(this);
    financialLayout->addWidget(m_grid, 1);
    // The message isn't put into the layout. It lies over the grid at a fixed place, so showing or
    // hiding it moves no rows, and mouse events pass through it to what is below.
    m_balanceLabel = new QLabel(financial);
    m_balanceLabel->setObjectName(QStringLiteral("ruleBalanceMessage"));
    m_balanceLabel->setStyleSheet(QStringLiteral("QLabel { color: #c62828; background: palette(window); border: 1px solid palette(mid); padding: 4px; }"));
    m_balanceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_balanceLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_balanceLabel->setGeometry(4, 50, 600, 28);
    m_balanceLabel->hide();

    // The goods part.
    auto* goods = new QWidget;
    auto* goodsLine = new QHBoxLayout(goods);
    m_stockKind = elidedChoice(goods);
    m_stockKind->setObjectName(QStringLiteral("ruleStockKind"));
    m_stockKind->setFixedWidth(160);
    m_stockKind->setPlaceholderText(QStringLiteral("Vrsta naloga"));
    connect(m_stockKind, &QComboBox::activated, this, [this](int index) {
        const QString code = m_stockKind->itemData(index).toString();
        m_stockVnal = code;
        fillMissing(QStringLiteral("stock_vnal"), code);
        redraw();
    });
    m_warehouseChoice = elidedChoice(goods);
    m_warehouseChoice->setObjectName(QStringLiteral("ruleWarehouse"));
    m_warehouseChoice->setPlaceholderText(QStringLiteral("Magacin"));
    connect(m_warehouseChoice, &QComboBox::activated, this, [this](int index) {
        const QString code = m_warehouseChoice->itemData(index).toString();
        m_warehouse = code;
        fillMissing(QStringLiteral("warehouse"), code);
        // The document kinds belong to the warehouse that was picked before. They are dropped at
        // once, and loadChoices() asks for those of the new one.
        m_documentKinds.clear();
        setError({});
        loadChoices();
    });
    m_kindChoice = new QComboBox(goods);
    m_kindChoice->setObjectName(QStringLiteral("ruleDocumentKind"));
    m_kindChoice->setPlaceholderText(QStringLiteral("Vrsta dokumenta"));
    connect(m_kindChoice, &QComboBox::activated, this, [this](int index) { m_documentKind = m_kindChoice->itemData(index).toString(); });
    m_signChoice = new QComboBox(goods);
    m_signChoice->setObjectName(QStringLiteral("ruleStockSign"));
    m_signChoice->addItem(QStringLiteral("Izvorni znak"), QStringLiteral("1"));
    m_signChoice->addItem(QStringLiteral("Obrnut znak"), QStringLiteral("-1"));
    connect(m_signChoice, &QComboBox::activated, this, [this](int index) { m_stockSign = m_signChoice->itemData(index).toString(); });
    goodsLine->addWidget(m_stockKind);
    goodsLine->addWidget(m_warehouseChoice, 1);
    goodsLine->addWidget(m_kindChoice);
    goodsLine->addWidget(m_signChoice);
    layout->addWidget(new AutoPostingDocumentLayout(top, financial, goods, 360, this));

    m_noVat = new QCheckBox(QStringLiteral("Ulazni PDV se ne koristi"), this);
    m_noVat->setObjectName(QStringLiteral("ruleNoInputVat"));
    // Unlike activated, toggled is also sent when redraw() sets the box, hence the m_filling test.
    // A real change makes the last balance message out of date, so it is cleared.
    connect(m_noVat, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        m_noInputVat = on;
        setBalance({});
    });
    layout->addWidget(m_noVat);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("ruleError"));
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    // The actions, taken into the dialog's row by its frame.
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_finish = new QPushButton(QStringLiteral("Zapamti i izađi"), this);
    m_finish->setObjectName(QStringLiteral("ruleFinish"));
    m_help = new QPushButton(this);
    zuvSetIconOnly(m_help, ZuvIcon::Help, QStringLiteral("Pomoć za izraze"));
    m_help->setObjectName(QStringLiteral("ruleHelp"));
    m_templates = new QPushButton(QStringLiteral("Šabloni"), this);
    m_templates->setObjectName(QStringLiteral("ruleTemplates"));
    auto* menu = new QMenu(m_templates);
    menu->setStyleSheet(autoPostingMenuItemStyle());
    const QPair<QString, QString> entries[] = {{QStringLiteral("Učitaj iz šablona"), QStringLiteral("load")},
                                               {QStringLiteral("Zapamti kao šablon"), QStringLiteral("save")},
                                               {QStringLiteral("Učitaj iz fajla"), QStringLiteral("load-file")},
                                               {QStringLiteral("Zapamti u fajl"), QStringLiteral("save-file")},
                                               {QStringLiteral("Učitaj standardni šablon"), QStringLiteral("standard")}};
    for (const auto& [text, value] : entries) {
        QAction* action = menu->addAction(text);
        // The lambda gets a copy of its own, since the loop variable refers into a local array
        // that is gone by the time a menu entry is chosen.
        const QString chosen = value;
        connect(action, &QAction::triggered, this, [this, chosen] {
            if (chosen == u"standard")
                loadStandardTemplate();
            else
                templateAction(chosen);
        });
    }
    m_templates->setMenu(menu);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // An empty result stands for "cancelled"; showAutoPostingRuleEditor() turns it into no
        // value. While a save is running the button does nothing, so the dialog can't close under
        // it.
        if (!m_saving)
            emit finished({});
    });
    connect(m_finish, &QPushButton::clicked, this, [this] { finish(); });
    connect(m_help, &QPushButton::clicked, this, [this] {
        ZuvHelp::open(this, ZuvHelpTopic(QStringLiteral("eknjizenje.rules"), QStringLiteral("Šeme knjiženja — finansijsko i robno")));
    });

    // Both loads are started here and not waited for. The given rule is already on screen
    // meanwhile, with the choice lists locked until no load is running.
    redraw();
    loadChoices();
    loadTemplate(false);
}

AutoPostingRuleEditor::~AutoPostingRuleEditor()
{
    m_balanceTimer.stop();
}

QString AutoPostingRuleEditor::errorText() const
{
    return m_error->text();
}

// Empty text hides the line, which is how callers clear an earlier error.
void AutoPostingRuleEditor::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// The text is kept in m_balance as well, so that the grid's change handler can tell whether there
// is a message to clear. The label is raised because it shares its place with the grid.
void AutoPostingRuleEditor::setBalance(const QString& text)
{
    m_balance = text;
    if (m_balanceLabel) {
        m_balanceLabel->setText(text);
        m_balanceLabel->setVisible(!text.isEmpty());
        m_balanceLabel->raise();
    }
}

// Takes a rule apart into the members behind the controls; currentRule() puts them together again.
// The whole map stays in m_rule, so keys that the editor doesn't show survive the round trip.
void AutoPostingRuleEditor::readRule(const QVariantMap& rule)
{
    m_rule = rule;
    m_partner = textOf(rule.value(QStringLiteral("partner")));
    m_code = textOf(rule.value(QStringLiteral("document_type")));
    // An absent or unknown type is shown as 380, so that m_code names a type with a tab.
    if (!ruleTypes().contains(m_code))
        m_code = QStringLiteral("380");
    // Anything but R, an absent destination included, is read as financial.
    m_destination = textOf(rule.value(QStringLiteral("destination"))) == u"R" ? QStringLiteral("R") : QStringLiteral("F");
    m_vnal = financialOf(rule);
    m_stockVnal = stockOf(rule);
    m_warehouse = textOf(rule.value(QStringLiteral("warehouse")));
    m_documentKind = textOf(rule.value(QStringLiteral("document_kind")));
    // Only an absent key gives "1". A sign that is present is taken over as it stands, and
    // redraw() shows anything but "-1" as the unchanged sign.
    m_stockSign = rule.contains(QStringLiteral("stock_sign")) ? textOf(rule.value(QStringLiteral("stock_sign"))) : QStringLiteral("1");
    m_noInputVat = rule.value(QStringLiteral("no_input_vat")) == QVariant(true);
    m_rows = autoRows(rule.value(QStringLiteral("entries")));
}

// Finds the rule of a type for the partner now in the editor: an edited copy first, then the first
// given rule whose normalised partner and type both agree, else an empty map. Edited copies are
// kept by type alone, so they stay in force when the partner text changes. An edited map that is
// empty also counts and hides the given rule.
QVariantMap AutoPostingRuleEditor::storedRule(const QString& type) const
{
    if (m_edited.contains(type))
        return m_edited.value(type);
    const QString partner = autoPostingPartnerKey(m_partner);
    for (const QVariantMap& rule : m_scopeRules) {
        if (autoPostingPartnerKey(textOf(rule.value(QStringLiteral("partner")))) == partner
            && textOf(rule.value(QStringLiteral("document_type"))) == type)
            return rule;
    }
    return {};
}

QVariantMap AutoPostingRuleEditor::currentRule() const
{
    // The members are laid over the map the rule came from, so its other keys, the id among them,
    // are carried along.
    QVariantMap rule = m_rule;
    rule.insert(QStringLiteral("partner"), autoPostingPartnerKey(m_partner));
    if (!m_partnerName.isEmpty())
        rule.insert(QStringLiteral("name"), m_partnerName);
    // The older shared key follows the active destination. With financial kind 10 and goods kind
    // 20 it becomes 10 under F and 20 under R, while both newer keys keep their own values.
    rule.insert(QStringLiteral("vnal"), m_destination == u"F" ? m_vnal : m_stockVnal);
    rule.insert(QStringLiteral("financial_vnal"), m_vnal);
    rule.insert(QStringLiteral("stock_vnal"), m_stockVnal);
    rule.insert(QStringLiteral("document_type"), m_code);
    rule.insert(QStringLiteral("destination"), m_destination);
    rule.insert(QStringLiteral("no_input_vat"), m_noInputVat);
    rule.insert(QStringLiteral("entries"), listOf(m_rows));
    rule.insert(QStringLiteral("warehouse"), m_warehouse);
    rule.insert(QStringLiteral("document_kind"), m_documentKind);
    rule.insert(QStringLiteral("stock_sign"), m_stockSign);
    return rule;
}

QCoro::Task<QList<QVariantMap>> AutoPostingRuleEditor::localDictionary(QString table) const
{
    return autoPostingLocalDictionary(m_session, table);
}

// Reads the order kinds, the warehouses and the document kinds one after the other. The financial
// kinds are shown as soon as they arrive; the rest is set together at the end. Runs may overlap,
// for example when a second warehouse is picked during a load.
QCoro::Task<void> AutoPostingRuleEditor::loadChoices()
{
    const QPointer<AutoPostingRuleEditor> self(this);
    // Only the load started last may set the lists: an older one never resets a newer pick.
    const int generation = ++m_choiceGeneration;
    // A count and not a flag, because loads can overlap: the controls open again only when the
    // last one has ended. Each way out that leaves the editor alive, the failing one too, has to
    // pass the decrement at the end.
    ++m_choicesLoading;
    redraw();
    try {
        const auto kindsOf = [](const QList<QVariantMap>& rows) {
            QList<QPair<QString, QString>> kinds;
            for (const QVariantMap& row : rows)
                kinds.append({textOf(row.value(QStringLiteral("vnal"))), textOf(row.value(QStringLiteral("naziv")))});
            return kinds;
        };
        auto readingFinancial = localDictionary(QStringLiteral("f_vnal"));
        const QList<QVariantMap> financial = co_await readingFinancial;
        if (!self)
            co_return;
        // Set without the generation test, since this reading depends on nothing the operator can
        // pick in the editor.
        m_financialKinds = kindsOf(financial);
        redraw();
        QList<QPair<QString, QString>> stockKinds;
        QList<QVariantMap> warehouses;
        QList<QVariantMap> documentKinds;
        // Without the goods application these lists stay empty. No warehouse can then be confirmed
        // below, so the goods part ends up without one.
        if (m_session.canUseRobnoApp()) {
            auto readingStock = localDictionary(QStringLiteral("r_vnal"));
            stockKinds = kindsOf(co_await readingStock);
            if (!self)
                co_return;
            // The copy lives in the coroutine's frame, so the call doesn't lean on m_api if the
            // editor is destroyed during the wait.
            const AutoPostingRepository api = m_api;
            const QString operation = QStringLiteral("stock/options");
            auto readingWarehouses = api.call(operation);
            warehouses = autoPostingRows(autoPostingMap(co_await readingWarehouses).value(QStringLiteral("warehouses")));
            if (!self)
                co_return;
        }
        // The warehouse survives only if the fresh list holds it. Otherwise it becomes empty, and
        // the document kinds, which depend on it, aren't asked for.
        QString kept;
        for (const QVariantMap& row : warehouses) {
            if (textOf(row.value(QStringLiteral("sifra"))) == m_warehouse)
                kept = m_warehouse;
        }
        if (!kept.isEmpty()) {
            const AutoPostingRepository api = m_api;
            const QString operation = QStringLiteral("stock/options");
            // The same operation answers with the document kinds once a warehouse is passed to it.
            auto readingKinds = api.call(operation, autoPostingRecord({{QStringLiteral("warehouse"), kept}}));
            documentKinds = autoPostingRows(autoPostingMap(co_await readingKinds).value(QStringLiteral("document_kinds")));
            if (!self)
                co_return;
        }
        if (generation == m_choiceGeneration) {
            m_stockKinds = stockKinds;
            m_warehouses = warehouses;
            m_warehouse = kept;
            m_documentKinds = documentKinds;
            // A kind that is already chosen stays. An empty one takes the default of the type on
            // screen, such as P for 380.
            if (m_documentKind.isEmpty())
                m_documentKind = defaultKind(m_code);
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // After a failure the warehouse and document lists keep what they held before; only the
        // financial kinds may already be new.
        setError(zuvErrorText(e));
    }
    --m_choicesLoading;
    redraw();
}

// Parks the type on screen in m_edited and shows another one. When a tab click leads here the tab
// bar has already moved, so each refusal has to move it back. collectRules() also calls this to
// bring up a type that has a problem.
QCoro::Task<void> AutoPostingRuleEditor::changeCode(QString type)
{
    const QPointer<AutoPostingRuleEditor> self(this);
    // Puts the tab bar on the tab of m_code. Under m_filling this doesn't start another change.
    // Before m_code is assigned it undoes a click; after that it shows the new type, which matters
    // when no tab was clicked.
    const auto back = [this] {
        m_filling = true;
        m_tabs->setCurrentIndex(int(ruleTypes().indexOf(m_code)));
        m_filling = false;
    };
    if (type == m_code)
        co_return;
    // A running load writes its warehouse and document kind into whichever type is on screen, so
    // the type must not change under it. Template work holds the change back in the same way.
    if (m_choicesLoading > 0 || m_templateWork) {
        back();
        co_return;
    }
    // An open cell has to be taken into m_rows first, or the parked rule would lack the last entry
    // typed. If it can't be finished, the type stays.
    auto finishing = m_controller->finishEditing();
    const bool finished = co_await finishing;
    if (!self)
        co_return;
    if (!finished) {
        back();
        co_return;
    }
    const QVariantMap previous = currentRule();
    // This must come before m_code changes, because currentRule() writes m_code into the map as
    // the document type.
    m_edited.insert(m_code, previous);
    m_selected = 0;
    setBalance({});
    m_code = type;
    m_rule = storedRule(type);
    const QString destination = textOf(m_rule.value(QStringLiteral("destination")));
    const auto first = [](std::initializer_list<QString> values) {
        for (const QString& value : values) {
            if (!value.isEmpty())
                return value;
        }
        return QString();
    };
    // The type's own kind comes first, then its older vnal if the destination fits, then the kind
    // of the type just left. Coming from a type with kind 10, a rule {destination F, vnal 20}
    // shows 20, and a type without a rule shows 10. Unlike in financialOf(), an empty stored value
    // counts here as absent.
    m_vnal = first({textOf(m_rule.value(QStringLiteral("financial_vnal"))),
                    destination == u"F" ? textOf(m_rule.value(QStringLiteral("vnal"))) : QString(),
                    textOf(previous.value(QStringLiteral("financial_vnal")))});
    m_stockVnal = first({textOf(m_rule.value(QStringLiteral("stock_vnal"))),
                         destination == u"R" ? textOf(m_rule.value(QStringLiteral("vnal"))) : QString(),
                         textOf(previous.value(QStringLiteral("stock_vnal")))});
    // A type without a stored destination stays on the one just shown.
    if (!destination.isEmpty())
        m_destination = destination;
    m_warehouse = first({textOf(m_rule.value(QStringLiteral("warehouse"))), textOf(previous.value(QStringLiteral("warehouse")))});
    // The document kind isn't inherited from the type just left, because its default differs by
    // type: P belongs to 380 and X to 386.
    m_documentKind = first({textOf(m_rule.value(QStringLiteral("document_kind"))), defaultKind(type)});
    m_stockSign = first({textOf(m_rule.value(QStringLiteral("stock_sign"))), QStringLiteral("1")});
    m_noInputVat = m_rule.value(QStringLiteral("no_input_vat")) == QVariant(true);
    const QList<QVariantMap> entries = autoRows(m_rule.value(QStringLiteral("entries")));
    // A type without entries starts from those of the standard template, as far as it has been
    // loaded by now.
    m_rows = entries.isEmpty() ? autoRows(m_standard.value(type)) : entries;
    m_financialKinds.clear();
    m_warehouses.clear();
    m_documentKinds.clear();
    setError({});
    back();
    redraw();
    loadChoices();
}

// Gives a picked value to each other type that has none for this key, and leaves alone those that
// do. The results go to m_edited, so they appear when the tab is opened and are collected on
// finishing.
void AutoPostingRuleEditor::fillMissing(const QString& key, const QString& value)
{
    for (const QString& type : ruleTypes()) {
        if (type == m_code)
            continue;
        QVariantMap rule = storedRule(type);
        QString current = textOf(rule.value(key));
        // A rule in the older form has its kind in vnal. If 381 holds {destination F, vnal 20},
        // picking financial kind 10 on 380 leaves it untouched, while a type 383 with no rule gets
        // 10.
        if (!rule.contains(key)) {
            const QString destination = textOf(rule.value(QStringLiteral("destination")));
            if ((key == u"financial_vnal" && destination == u"F") || (key == u"stock_vnal" && destination == u"R"))
                current = textOf(rule.value(QStringLiteral("vnal")));
        }
        if (!current.isEmpty())
            continue;
        rule.insert(key, value);
        // Once the map is in m_edited it stands for the whole rule of its type, and collectRules()
        // no longer builds one from the rule on screen. The basic keys are therefore completed
        // here; those already present aren't touched.
        for (const auto& [missing, fallback] : {QPair<QString, QVariant>{QStringLiteral("document_type"), type},
                                                QPair<QString, QVariant>{QStringLiteral("document_kind"), defaultKind(type)},
                                                QPair<QString, QVariant>{QStringLiteral("destination"), QStringLiteral("F")},
                                                QPair<QString, QVariant>{QStringLiteral("entries"), m_standard.value(type)}}) {
            if (!rule.contains(missing))
                rule.insert(missing, fallback);
        }
        m_edited.insert(type, rule);
    }
}

// F reads the financial kinds; any other destination reads the goods kinds.
QStringList AutoPostingRuleEditor::kindCodes(const QString& destination) const
{
    QStringList codes;
    for (const auto& kind : destination == u"F" ? m_financialKinds : m_stockKinds)
        codes.append(kind.first);
    return codes;
}

// Returns one rule per type, or no value after an error has been shown. The rule on screen is
// checked first and most closely, then each type is completed and checked in tab order, and the
// first problem ends the run. A cell that can't be finished also ends it, with no message set
// here.
QCoro::Task<std::optional<QVariantList>> AutoPostingRuleEditor::collectRules()
{
    const QPointer<AutoPostingRuleEditor> self(this);
    auto finishing = m_controller->finishEditing();
    const bool finished = co_await finishing;
    if (!self || !finished)
        co_return std::nullopt;
    if (m_partner.trimmed().isEmpty()) {
        setError(QStringLiteral("Unesite PIB[:JBKJS]."));
        co_return std::nullopt;
    }
    // The checks below compare with the loaded lists, so a half-loaded list would refuse a kind
    // that is valid.
    if (m_choicesLoading > 0) {
        setError(QStringLiteral("Sačekajte učitavanje vrsta naloga."));
        co_return std::nullopt;
    }
    const QString firm = m_session.firmId();
    const QString year = m_session.displayPosGod();
    // Only the order kind of the active destination is checked; the one for the other part may be
    // empty.
    if (const auto problem = postingOrderProblem(m_destination, m_destination == u"F" ? m_vnal : m_stockVnal, kindCodes(m_destination), firm, year)) {
        setError(*problem);
        co_return std::nullopt;
    }
    if (m_destination == u"R") {
        // Only the type on screen can be compared with the allowed kinds, because m_documentKinds
        // belongs to its warehouse. For the other types the loop below just requires that both
        // values are filled in.
        bool allowed = false;
        for (const QVariantMap& kind : m_documentKinds)
            allowed = allowed || kindCode(kind) == m_documentKind;
        if (m_warehouse.isEmpty() || !allowed) {
            setError(QStringLiteral("Izaberite dozvoljeni magacin i vrstu dokumenta."));
            co_return std::nullopt;
        }
    }
    // Types without entries are completed from the standard template, so nothing can be collected
    // before it has been read.
    if (m_standard.isEmpty()) {
        setError(QStringLiteral("Učitajte šablon za sva četiri tipa."));
        co_return std::nullopt;
    }
    // Puts the screen's state where storedRule() looks first, so the loop can treat the current
    // type like the others.
    m_edited.insert(m_code, currentRule());
    QVariantList rules;
    for (const QString& type : ruleTypes()) {
        QVariantMap rule = storedRule(type);
        if (rule.isEmpty()) {
            // A type without a rule becomes a copy of the one on screen, with its own type,
            // default kind and standard entries. With 380 on screen as goods, 381 gets the same
            // warehouse but an empty document kind, and the check further down asks for it.
            rule = currentRule();
            rule.insert(QStringLiteral("document_type"), type);
            rule.insert(QStringLiteral("document_kind"), defaultKind(type));
            rule.insert(QStringLiteral("entries"), m_standard.value(type));
        }
        // A copied rule would otherwise carry the id of the rule on screen, and several types
        // would share it.
        rule.remove(QStringLiteral("id"));
        const QString destination = textOf(rule.value(QStringLiteral("destination")));
        // An absent or null kind is taken from the older vnal if the destination fits, otherwise
        // from the screen. Empty text that is present stays empty and is left to the check below.
        if (!rule.contains(QStringLiteral("financial_vnal")) || rule.value(QStringLiteral("financial_vnal")).isNull())
            rule.insert(QStringLiteral("financial_vnal"),
                        destination == u"F" && rule.contains(QStringLiteral("vnal")) ? rule.value(QStringLiteral("vnal")) : QVariant(m_vnal));
        if (!rule.contains(QStringLiteral("stock_vnal")) || rule.value(QStringLiteral("stock_vnal")).isNull())
            rule.insert(QStringLiteral("stock_vnal"),
                        destination == u"R" && rule.contains(QStringLiteral("vnal")) ? rule.value(QStringLiteral("vnal")) : QVariant(m_stockVnal));
        // The shared key is written anew from the completed kinds, by the same rule as in
        // currentRule().
        rule.insert(QStringLiteral("vnal"), destination == u"R" ? rule.value(QStringLiteral("stock_vnal")) : rule.value(QStringLiteral("financial_vnal")));
        if (!rule.contains(QStringLiteral("document_kind")) || rule.value(QStringLiteral("document_kind")).isNull())
            rule.insert(QStringLiteral("document_kind"), defaultKind(type));
        if (autoRows(rule.value(QStringLiteral("entries"))).isEmpty())
            rule.insert(QStringLiteral("entries"), m_standard.value(type));
        const QString vnal = textOf(rule.value(QStringLiteral("vnal")));
        if (const auto problem = postingOrderProblem(destination, vnal, kindCodes(destination == u"F" ? destination : QStringLiteral("R")), firm, year)) {
            // The switch has to be finished before the error is set, because changeCode() clears
            // the error line. For the type already on screen it returns at once.
            auto switching = changeCode(type);
            co_await switching;
            if (self)
                setError(type + QStringLiteral(": ") + *problem);
            co_return std::nullopt;
        }
        if (destination == u"R" && (textOf(rule.value(QStringLiteral("warehouse"))).isEmpty()
                                    || textOf(rule.value(QStringLiteral("document_kind"))).isEmpty())) {
            auto switching = changeCode(type);
            co_await switching;
            if (self)
                setError(QStringLiteral("Dopunite postavke za ") + type + QStringLiteral("."));
            co_return std::nullopt;
        }
        // Set on each rule last, since rules made by fillMissing() for a type without one carry no
        // partner yet.
        rule.insert(QStringLiteral("partner"), autoPostingPartnerKey(m_partner));
        if (!m_partnerName.isEmpty())
            rule.insert(QStringLiteral("name"), m_partnerName);
        rules.append(rule);
    }
    co_return rules;
}

// Tries the rule on screen with probeAutoPostingSchema() in a pool thread and shows its answer for
// a few seconds. Only the current type is tried, and m_balanceRunning locks the button meanwhile.
QCoro::Task<void> AutoPostingRuleEditor::checkBalance()
{
    if (m_balanceRunning)
        co_return;
    const QPointer<AutoPostingRuleEditor> self(this);
    auto finishing = m_controller->finishEditing();
    if (!co_await finishing || !self)
        co_return;
    const QVariantMap rule = currentRule();
    // A text picture of the rule at the start. A QVariantMap keeps its keys sorted, so equal rules
    // give equal text, and the comparison after the wait shows whether the answer still belongs to
    // what is on screen.
    const QByteArray kept = QJsonDocument::fromVariant(rule).toJson(QJsonDocument::Compact);
    m_balanceRunning = true;
    setBalance({});
    redraw();
    QString message;
    try {
        const ZuvRecord record = autoPostingRecord(rule);
        // The record is captured by value, so the worker thread touches no member of the editor.
        auto probing = zuvAwaited(QtConcurrent::run([record] { return probeAutoPostingSchema(record); }));
        message = co_await probing;
        if (!self)
            co_return;
        if (QJsonDocument::fromVariant(currentRule()).toJson(QJsonDocument::Compact) != kept)
            message = QStringLiteral("Šema je izmenjena; ponovite probnu proveru.");
    } catch (const std::exception& e) {
        message = QStringLiteral("Probna provera nije završena: ") + zuvErrorText(e);
    }
    if (!self)
        co_return;
    m_balanceRunning = false;
    setBalance(message);
    m_balanceTimer.start();
    redraw();
}

// Collects the rules, hands them to the save callback and reports them through finished(). If
// collecting or saving fails, the editor stays open with its message and its edits.
QCoro::Task<void> AutoPostingRuleEditor::finish()
{
    if (m_saving)
        co_return;
    const QPointer<AutoPostingRuleEditor> self(this);
    auto collecting = collectRules();
    const std::optional<QVariantList> rules = co_await collecting;
    if (!self || !rules)
        co_return;
    // From here until the callback ends, the buttons, Cancel and Escape all look at this flag, so
    // the editor can't be closed or saved a second time.
    m_saving = true;
    setError({});
    redraw();
    try {
        auto saving = m_save(*rules);
        co_await saving;
        if (!self)
            co_return;
        m_saving = false;
        // The dialog closes itself on this signal and the editor may go with it, so the coroutine
        // returns straight away without touching a member.
        emit finished(*rules);
        co_return;
    } catch (const std::exception& e) {
        if (self)
            setError(zuvErrorText(e));
    }
    if (!self)
        co_return;
    m_saving = false;
    redraw();
}

// Reads the standard template into m_standard. With replace off it fills in just the rows of a
// rule that has none; with replace on its entries take the place of those in each type that has a
// rule.
QCoro::Task<void> AutoPostingRuleEditor::loadTemplate(bool replace)
{
    if (m_templateWork)
        co_return;
    const QPointer<AutoPostingRuleEditor> self(this);
    auto finishing = m_controller->finishEditing();
    if (!co_await finishing || !self)
        co_return;
    m_templateWork = true;
    redraw();
    try {
        const QHash<QString, QVariantList> rows = decodeStandardRuleTemplate(autoPostingStandardTemplateAsset());
        m_standard = rows;
        if (replace) {
            for (const QString& type : ruleTypes()) {
                // The type on screen is taken from the members, since its latest changes aren't in
                // m_edited yet.
                QVariantMap rule = type == m_code ? currentRule() : storedRule(type);
                // Nothing is lost by skipping a type without a rule: changeCode() and
                // collectRules() give it the standard entries anyway.
                if (rule.isEmpty())
                    continue;
                rule.insert(QStringLiteral("entries"), rows.value(type));
                m_edited.insert(type, rule);
            }
        }
        if (replace || m_rows.isEmpty())
            m_rows = autoRows(rows.value(m_code));
    } catch (const std::exception& e) {
        setError(QStringLiteral("Šablon kontiranja: ") + zuvErrorText(e));
    }
    m_templateWork = false;
    redraw();
}

QCoro::Task<void> AutoPostingRuleEditor::loadStandardTemplate()
{
    const QPointer<AutoPostingRuleEditor> self(this);
    // The question is asked only when there are rows on screen that would be replaced.
    if (!m_rows.isEmpty()) {
        AutoPostingQuestion question;
        question.title = QStringLiteral("Šablon kontiranja");
        question.text = QStringLiteral("Učitati stavove iz šablona za sva četiri tipa?");
        question.no = QStringLiteral("Otkaži");
        question.yes = QStringLiteral("Zameni");
        auto asking = autoPostingAsk(this, question);
        if (!co_await asking || !self)
            co_return;
    }
    auto loading = loadTemplate(true);
    co_await loading;
}

// Puts a template in place of the edits of all types. A type the template doesn't hold gets an
// empty map, which hides its given rule, and collectRules() then builds that type from the rule on
// screen.
void AutoPostingRuleEditor::applyTemplate(const QVariantList& rules)
{
    const QHash<QString, QVariantMap> byType = autoPostingRuleTemplate(autoPostingPortableRules(rules));
    for (const QString& type : ruleTypes())
        m_edited.insert(type, byType.value(type));
    // readRule() overwrites both members from the map. An empty map would leave no partner and
    // jump to 380, so the values in the editor are kept and put back.
    const QString partner = m_partner;
    const QString code = m_code;
    readRule(m_edited.value(m_code));
    m_partner = partner;
    m_code = code;
    // Also checks the template's warehouse against the loaded list, and empties it if it isn't
    // there.
    loadChoices();
}

// Shows the template list and returns the picked row with a name, or no value when the dialog is
// left. When saving, row -1 stands for a new entry.
QCoro::Task<std::optional<QPair<int, QString>>> AutoPostingRuleEditor::selectTemplate(QVariantList templates, bool saving)
{
    const ZuvDialogBuilder build = [templates, saving](ZuvDialogSurface* surface) {
        auto* dialog = new ZuvConfirmDialog(surface);
        dialog->setObjectName(QStringLiteral("ruleTemplatePicker"));
        dialog->setKeyboardActions(true);
        dialog->setTitle(saving ? QStringLiteral("Zapamti šablon") : QStringLiteral("Odaberi šablon"));
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* list = new QListWidget(content);
        list->setObjectName(QStringLiteral("templateList"));
        list->setFixedWidth(420);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The chosen entry in the tables' selection colour, focused or not.
        const QColor selected = AppAppearanceController::instance().tableColor(QStringLiteral("selected"));
        QPalette colours = list->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            colours.setColor(group, QPalette::Highlight, selected);
            colours.setColor(group, QPalette::HighlightedText, AppAppearanceController::readableForeground(selected));
        }
        list->setPalette(colours);
        for (const QVariant& entry : templates)
            list->addItem(textOf(entry.toMap().value(QStringLiteral("name"))));
        // When loading, the height follows the number of entries within limits: 3 give 3 × 36 + 12
        // = 120, 1 gives 48 and is raised to 72, 8 give 300 and are cut to 270.
        list->setFixedHeight(saving ? 270 : std::clamp(int(templates.size()) * 36 + 12, 72, 270));
        if (!saving && !templates.isEmpty())
            list->setCurrentRow(0);
        layout->addWidget(list);
        QLineEdit* name = nullptr;
        if (saving) {
            layout->addWidget(new QLabel(QStringLiteral("Naziv šablona"), content));
            name = new QLineEdit(content);
            name->setObjectName(QStringLiteral("templateName"));
            name->setMaxLength(100);
            layout->addWidget(name);
        }
        dialog->setContent(content);
        dialog->addLeadingAction(QStringLiteral("Odustani"));
        // The button is found as the last one in the dialog, so this line has to follow
        // addLeadingAction() directly, before another button is made.
        QObject::connect(dialog->findChildren<QPushButton*>().last(), &QPushButton::clicked, dialog, [dialog] { dialog->closeWith({}); });
        if (saving) {
            QPushButton* add = dialog->addAction(QStringLiteral("Dodaj"));
            QObject::connect(add, &QPushButton::clicked, dialog, [list, name] {
                // With no row chosen, the answer carries -1 and the typed name becomes a new
                // entry.
                list->setCurrentRow(-1);
                list->clearSelection();
                name->clear();
            });
        }
        QPushButton* confirm = dialog->addAction(saving ? QStringLiteral("Zapamti") : QStringLiteral("Odaberi"), ZuvConfirmDialog::ActionStyle::Filled);
        const auto enable = [confirm, list, name] {
            // Saving needs a name that isn't blank, loading needs a chosen row. This also keeps
            // currentItem() from being null when the choice is read for loading.
            confirm->setEnabled(name ? !name->text().trimmed().isEmpty() : list->currentRow() >= 0);
        };
        // A picked row puts its name into the field. The row stays chosen if the name is then
        // edited, so the answer means "replace this entry under the new name".
        QObject::connect(list, &QListWidget::currentRowChanged, confirm, [name, list, enable](int row) {
            if (name && row >= 0)
                name->setText(list->item(row)->text());
            enable();
        });
        if (name)
            QObject::connect(name, &QLineEdit::textChanged, confirm, enable);
        const auto choose = [dialog, list, name] {
            dialog->closeWith(QVariantList{list->currentRow(), name ? name->text().trimmed() : list->currentItem()->text()});
        };
        QObject::connect(confirm, &QPushButton::clicked, dialog, choose);
        if (!saving)
            QObject::connect(list, &QListWidget::itemDoubleClicked, dialog, choose);
        enable();
        (name ? static_cast<QWidget*>(name) : list)->setFocus();
        return dialog;
    };
    const QPointer<ZuvDialogSurface> surface(showZuvDialog(this, build));
    auto answering = zuvDialogResult(surface);
    const QVariant answer = co_await answering;
    // Cancelling closes with an empty value, which isn't a list and so ends up here.
    if (answer.typeId() != QMetaType::QVariantList)
        co_return std::nullopt;
    co_return QPair<int, QString>(answer.toList().value(0).toInt(), answer.toList().value(1).toString());
}

// Carries out the four template menu actions. The text is split into two questions: "save-file" is
// saving and file, "load" is neither. m_templateWork stays set until the end, so tab changes and
// other template work wait.
QCoro::Task<void> AutoPostingRuleEditor::templateAction(QString value)
{
    const QPointer<AutoPostingRuleEditor> self(this);
    const bool saving = value.startsWith(u"save");
    const bool file = value.endsWith(u"file");
    auto finishing = m_controller->finishEditing();
    if (!co_await finishing || !self)
        co_return;
    m_templateWork = true;
    redraw();
    try {
        if (file && saving) {
            // The rules are collected before a path is asked for, so a rule with an error is
            // reported and no file is written.
            auto collecting = collectRules();
            const std::optional<QVariantList> rules = co_await collecting;
            if (self && rules) {
                const QString path = autoPostingTemplateFileChooser()(this, true, QStringLiteral("Kontiranje.json"));
                // An empty path means that no file was chosen. The editor is tested again because
                // it may have gone while the chooser was open.
                if (self && !path.isEmpty())
                    autoPostingWriteTemplateFile(path, encodeRuleTemplateFile(autoPostingPortableRules(*rules)));
            }
        } else if (file) {
            const QString path = autoPostingTemplateFileChooser()(this, false, {});
            if (self && !path.isEmpty()) {
                applyTemplate(decodeRuleTemplateFile(autoPostingReadTemplateFile(path)));
                setError({});
            }
        } else {
            const AutoPostingRepository api = m_api;
            const QString operation = QStringLiteral("templates/read");
            auto reading = api.call(operation);
            const QVariantMap library = autoPostingMap(co_await reading);
            if (!self)
                co_return;
            // The filtered list is what the picker shows and what is changed below, so the row
            // number it returns fits this list and not necessarily the one received.
            QVariantList templates = listOf(autoRows(library.value(QStringLiteral("templates"))));
            // Thrown so that the catch below shows it like any other error. An absent can_save
            // refuses as well.
            if (saving && library.value(QStringLiteral("can_save")) != QVariant(true))
                throw AppError(QStringLiteral("Šablone USER-a može da snima supervisor."));
            auto choosing = selectTemplate(templates, saving);
            std::optional<QPair<int, QString>> chosen = co_await choosing;
            if (self && chosen && saving) {
                // Only the entry the operator picked in the list is replaced, and only after a
                // question; a typed name, even one the library holds, adds a new entry.
                bool confirmed = true;
                if (chosen->first >= 0) {
                    auto confirming = autoPostingConfirmTemplateOverwrite(this, chosen->second);
                    confirmed = co_await confirming;
                }
                std::optional<QVariantList> rules;
                if (self && confirmed) {
                    // Collected only after the question has been answered; if a rule has a
                    // problem, nothing is stored and the message is shown in the editor.
                    auto collecting = collectRules();
                    rules = co_await collecting;
                }
                if (self && rules) {
                    const QVariantMap entry{{QStringLiteral("name"), chosen->second},
                                            {QStringLiteral("rules"), autoPostingPortableRules(*rules)}};
                    if (chosen->first < 0)
                        templates.append(entry);
                    else
                        templates[chosen->first] = entry;
                    const QString saveOperation = QStringLiteral("templates/save");
                    // The whole list goes back, not just the changed entry, together with the
                    // revision it was read with.
                    auto storing = api.call(saveOperation, autoPostingRecord({{QStringLiteral("revision"), library.value(QStringLiteral("revision"))},
                                                                              {QStringLiteral("templates"), templates}}));
                    co_await storing;
                    if (self)
                        setError({});
                }
            } else if (self && chosen) {
                applyTemplate(listOf(autoRows(templates.value(chosen->first).toMap().value(QStringLiteral("rules")))));
                setError({});
            }
        }
    } catch (const std::exception& e) {
        if (self)
            setError(zuvErrorText(e));
    }
    if (!self)
        co_return;
    // Reached after success, failure and cancelling alike, or the template button and the tabs
    // would stay locked.
    m_templateWork = false;
    redraw();
}

// Returns a message for an account that can't be used and no value for one that can. After the
// wait it reads just its own copy of the text, so the editor may be gone by then.
QCoro::Task<std::optional<QString>> AutoPostingRuleEditor::checkAccount(QString value) const
{
    // Blank text is refused, and the length counts the text as typed: 12345678 goes on to the
    // lookup, 123456789 doesn't.
    if (value.trimmed().isEmpty() || value.size() > 8)
        co_return QStringLiteral("Unesite konto do 8 znakova.");
    const SifarnikRepository codeLists(m_session);
    // The binary collation asks for the exact code, so another case doesn't match. One row is
    // enough to prove that it exists.
    auto reading = zuvAwaited(codeLists.loadRows(QStringLiteral("s_kp"), QStringLiteral("sifra COLLATE BINARY = ?"), {value}, {}, 1));
    const QList<QVariantMap> rows = co_await reading;
    if (rows.isEmpty())
        co_return QStringLiteral("Konto ne postoji: ") + value;
    co_return std::nullopt;
}

// Builds the table anew from m_rows; the callbacks write changes back there and call this again.
// They hold a QPointer and not a plain one, because the table may call them after the editor has
// gone.
void AutoPostingRuleEditor::buildGrid()
{
    const QPointer<AutoPostingRuleEditor> self(this);
    ZuvTableConfig config;
    struct Column
    {
        const char* key;
        const char* title;
        int width;
    };
    // The keys are those of the stored entries. A new column also needs its key in newEntry() and
    // in the two key lists below, or its cells would be left out of new and shown rows.
    const Column columns[] = {{"mode", "Tip", 65},       {"category", "Kategorija", 90}, {"rate", "Stopa %", 80},
                              {"account", "Konto", 105}, {"side", "D/P", 65},            {"amount", "Izraz", 180},
                              {"condition", "Uslov", 180}, {"description", "Opis", 180}};
    for (const Column& c : columns) {
        ZuvTableColumn column;
        column.key = QLatin1String(c.key);
        column.title = QString::fromUtf8(c.title);
        column.width = c.width;
        column.editable = true;
        if (column.key == u"mode") {
            column.choices = {{"S", "S"}, {"L", "L"}, {"A", "A"}};
            column.choiceConfirmOnDoubleTap = true;
        } else if (column.key == u"side") {
            column.choices = {{"D", "D - duguje"}, {"P", "P - potražuje"}};
            column.choiceWidth = 180;
            column.choiceKeyShortcuts = true;
            column.letterChoice = true;
            column.choiceConfirmOnDoubleTap = true;
        } else if (column.key == u"account") {
            // Hands on the answer of checkAccount(); a vanished editor gives no message.
            column.onCommit = [self](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
                if (!self)
                    co_return std::nullopt;
                auto checking = self->checkAccount(textOf(value));
                co_return co_await checking;
            };
            column.lookup = [self](QWidget* anchor, ZuvTableRow&, QString, QString text) -> QCoro::Task<ZuvLookupAnswer> {
                if (!self)
                    co_return std::nullopt;
                ZuvSifarnikPickerOptions options;
                options.initialCode = text;
                auto picking = openSifarnikPicker(anchor, QStringLiteral("konta"), self->m_session, QStringLiteral("Kontni plan"), options);
                const std::optional<QVariantMap> row = co_await picking;
                if (!row)
                    co_return std::nullopt;
                // The picked row may carry its code under a lower-case or an upper-case key, and
                // map lookups tell the two apart.
                co_return ZuvLookupResult::plain(row->contains(QStringLiteral("sifra")) ? row->value(QStringLiteral("sifra"))
                                                                                       : row->value(QStringLiteral("SIFRA")));
            };
        }
        config.columns.append(column);
    }
    config.allowInsert = true;
    config.allowDelete = true;
    config.enterEditsRow = true;
    config.readOnlyMessage = QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga).");
    config.newRowDefaults = [] {
        ZuvTableRow row;
        const QVariantMap entry = newEntry();
        for (const char* key : {"mode", "category", "rate", "account", "side", "amount", "condition", "description"})
            row.insert(QLatin1String(key), entry.value(QLatin1String(key)));
        return row;
    };
    QList<ZuvTableRow> shown;
    for (const QVariantMap& row : m_rows) {
        ZuvTableRow r;
        // Keys an entry lacks are shown as empty text, so each shown row has all eight cells.
        for (const char* key : {"mode", "category", "rate", "account", "side", "amount", "condition", "description"})
            r.insert(QLatin1String(key), textOf(row.value(QLatin1String(key))));
        shown.append(r);
    }
    ZuvTableParams params;
    params.controller = m_controller;
    // With 3 rows a remembered selection of 5 becomes 2; without rows it is 0.
    params.selectedIndex = m_rows.isEmpty() ? 0 : std::clamp(m_selected, 0, int(m_rows.size()) - 1);
    params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (!self)
            co_return;
        // The edited cells are laid over the entry at the selected index, so keys that the grid
        // doesn't show are kept.
        QVariantMap row = self->m_rows.value(self->m_selected, newEntry());
        for (auto it = edited.cbegin(); it != edited.cend(); ++it) {
            // Keys that begin with two underscores, such as the create mode read below, are marks
            // for the table and must not get into a stored entry.
            if (!it.key().startsWith(u"__"))
                row.insert(it.key(), it.value());
        }
        // The mark decides where the row goes. With 3 rows and row 1 selected, "append" makes it
        // row 3, another mark inserts it as row 1 and pushes the old one to 2, and no mark
        // overwrites row 1. Each insertion also moves the selection to the new row.
        const QString mode = textOf(stored.value(QStringLiteral("__ZUV_CREATE_MODE")));
        if (mode == u"append") {
            self->m_rows.append(row);
            self->m_selected = int(self->m_rows.size()) - 1;
        } else if (!mode.isEmpty()) {
            const int at = std::clamp(self->m_selected, 0, int(self->m_rows.size()));
            self->m_rows.insert(at, row);
            self->m_selected = at;
        } else if (self->m_selected < 0 || self->m_selected >= self->m_rows.size()) {
            throw AppError(QStringLiteral("Red šeme više ne postoji."));
        } else {
            self->m_rows[self->m_selected] = row;
        }
        // The last balance answer no longer fits the changed entries. The same holds after a
        // deletion.
        self->setBalance({});
        self->buildGrid();
    };
    params.onDeleteRow = [self](ZuvTableRow) -> QCoro::Task<void> {
        if (self && self->m_selected >= 0 && self->m_selected < self->m_rows.size()) {
            self->m_rows.removeAt(self->m_selected);
            self->m_selected = zuvSelectionAfterDelete(self->m_selected, int(self->m_rows.size()));
            self->setBalance({});
            self->buildGrid();
        }
        co_return;
    };
    // Nothing to do when adding begins: the new row enters m_rows through onSaveRow.
    params.onAdd = []() -> QCoro::Task<void> { co_return; };
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_selected = index;
    };
    // A message already disappears while a cell is being edited, before the row is saved.
    params.onWorkingRowChanged = [self](const std::optional<ZuvTableRow>&) {
        if (self && !self->m_balance.isEmpty())
            self->setBalance({});
    };
    m_grid->build(shown, config, params);
}

// Copies the members into the controls and sets what is enabled. Whoever changes a member that is
// on screen calls this afterwards. m_filling stays set from the first to the last control, because
// radio buttons, the check box and the tab bar also signal changes made by code.
void AutoPostingRuleEditor::redraw()
{
    m_filling = true;
    const bool loading = m_choicesLoading > 0;
    m_tabs->setCurrentIndex(int(ruleTypes().indexOf(m_code)));
    // Setting the text moves the cursor to the end, so an unchanged field is left alone while
    // someone types in it.
    if (m_partnerField && m_partnerField->text() != m_partner)
        m_partnerField->setText(m_partner);
    m_financial->setChecked(m_destination != u"R");
    m_goods->setChecked(m_destination == u"R");
    const auto fillKinds = [loading](QComboBox* combo, const QString& value, const QList<QPair<QString, QString>>& kinds) {
        combo->clear();
        for (const auto& [code, text] : postingOrderChoiceItems(value, kinds, loading)) {
            combo->addItem(code + QStringLiteral("  ") + text, code);
            combo->setItemData(combo->count() - 1, code + QStringLiteral("  ") + text, Qt::ToolTipRole);
            // The stored value's own item is offered again only while it can be used.
            if (code == value && !postingOrderAvailable(value, kinds)) {
                if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()))
                    model->item(combo->count() - 1)->setEnabled(false);
            }
        }
        // Index -1 shows the placeholder. For a value that isn't empty the item is found, because
        // postingOrderChoiceItems() puts the stored text among the items.
        combo->setCurrentIndex(value.isEmpty() ? -1 : combo->findData(value));
        combo->setEnabled(!loading);
    };
    fillKinds(m_financialKind, m_vnal, m_financialKinds);
    fillKinds(m_stockKind, m_stockVnal, m_stockKinds);
    m_warehouseChoice->clear();
    for (const QVariantMap& row : m_warehouses)
    {
        const QString shown = textOf(row.value(QStringLiteral("sifra"))) + QStringLiteral("  ") + textOf(row.value(QStringLiteral("naziv")));
        m_warehouseChoice->addItem(shown, textOf(row.value(QStringLiteral("sifra"))));
        m_warehouseChoice->setItemData(m_warehouseChoice->count() - 1, shown, Qt::ToolTipRole);
    }
    // A warehouse that isn't in the list gives -1, so the placeholder is shown.
    m_warehouseChoice->setCurrentIndex(m_warehouseChoice->findData(m_warehouse));
    m_warehouseChoice->setEnabled(!loading);
    m_kindChoice->clear();
    for (const QVariantMap& row : m_documentKinds)
        m_kindChoice->addItem(kindCode(row) + QStringLiteral(" ") + textOf(row.value(QStringLiteral("naziv"))), kindCode(row));
    m_kindChoice->setCurrentIndex(m_kindChoice->findData(m_documentKind));
    m_kindChoice->setEnabled(!loading);
    m_signChoice->setCurrentIndex(m_stockSign == u"-1" ? 1 : 0);
    m_noVat->setChecked(m_noInputVat);
    m_check->setText(m_balanceRunning ? QStringLiteral("Provera…") : QStringLiteral("Proveri ravnotežu naloga"));
    m_check->setEnabled(!m_balanceRunning && !m_templateWork);
    m_finish->setEnabled(!loading && !m_templateWork && !m_saving);
    m_templates->setEnabled(!loading && !m_templateWork);
    m_cancel->setEnabled(!m_saving);
    m_help->setVisible(m_destination == u"F");
    // While saving, mouse events pass the whole editor by, so clicks can't change the rule under a
    // running save.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_saving);
    m_filling = false;
    // The grid isn't rebuilt while a table cell is being edited. The first call builds it in any
    // case, since the controller isn't bound to a table yet.
    if (!m_controller->isBound() || !ZuvTable::anyEditing())
        buildGrid();
}

namespace {

// The title's lead in the dialog's title type; the partner after it on the same line, drawn smaller
// where a long name would not fit the rest of the line.
QWidget* ruleEditorTitle(ZuvConfirmDialog* frame, const QString& partner, const QString& partnerName)
{
    auto* title = new QWidget(frame);
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* lead = new QLabel(QStringLiteral("Knjiženje ulaznih faktura:"), title);
    lead->setObjectName(QStringLiteral("ruleTitleLead"));
    // The font is borrowed from the frame's own title label, found by name. Without such a label
    // the lead keeps its default font.
    if (const auto* dialogTitle = frame->findChild<QLabel*>(QStringLiteral("zuvDialogTitle")))
        lead->setFont(dialogTitle->font());
    auto* who = new ZuvFitLabel(QStringLiteral("(") + partner + QStringLiteral(") ") + partnerName, title);
    who->setObjectName(QStringLiteral("ruleTitlePartner"));
    // Only the room the line leaves: a long name never widens the dialog.
    who->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(lead, 0, Qt::AlignVCenter);
    row->addWidget(who, 1, Qt::AlignVCenter);
    return title;
}

} // namespace

// Opens the editor in a dialog over the given widget and waits for its end. Gives the saved rules,
// or no value if the editor was cancelled.
QCoro::Task<std::optional<QVariantList>> showAutoPostingRuleEditor(QWidget* context, AppSession session, QString source,
                                                                   QVariantMap rule, QString partnerName,
                                                                   QList<QVariantMap> scopeRules, AutoPostingRuleEditor::Save save)
{
    const QString partner = textOf(rule.value(QStringLiteral("partner")));
    const ZuvHelpTopic topic{QStringLiteral("eknjizenje.rules"), QStringLiteral("Šeme knjiženja — finansijsko i robno")};
    const ZuvDialogBuilder build = [=](ZuvDialogSurface* surface) {
        auto* frame = new ZuvConfirmDialog(surface);
        frame->setObjectName(QStringLiteral("autoPostingRuleDialog"));
        frame->setTitleWidget(ruleEditorTitle(frame, partner, partnerName));
        auto* content = new AutoPostingRuleEditor(session, source, rule, partnerName, scopeRules, save, frame);
        // 850 wide, it scrolls where the window leaves less (up and down as well as sideways).
        frame->setScrollsSideways(true);
        frame->setScrollable(true);
        frame->setContent(content);
        // findChildren() returns a finished list, so handing the buttons over to the frame inside
        // the loop doesn't disturb it. Buttons deeper inside, such as the balance check, stay
        // where they are.
        for (QPushButton* button : content->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            // "Zapamti i izađi" is the filled main action of the row.
            const bool main = button->objectName() == u"ruleFinish";
            frame->addActionButton(button, main ? ZuvConfirmDialog::ActionStyle::Filled : ZuvConfirmDialog::ActionStyle::Text);
            button->setAutoDefault(true);
            if (button->menu())
                // The menu's arrow beside the label, on its line, not in the row's corner below it.
                button->setStyleSheet(button->styleSheet()
                                      + QStringLiteral("QPushButton { padding-right: 28px; }"
                                                       "QPushButton::menu-indicator { subcontrol-origin: padding; "
                                                       "subcontrol-position: right center; right: 8px; }"));
        }
        frame->setActionsAlignment(Qt::AlignJustify);
        // Escape takes the same way out as Cancel and is blocked by a running save too.
        frame->setOnEscape([content] {
            if (!content->isSaving())
                emit content->finished({});
        });
        QObject::connect(content, &AutoPostingRuleEditor::finished, frame, [frame](const QVariant& result) { frame->closeWith(result); });
        ZuvHelpScope::set(frame, topic, 10);
        return frame;
    };
    ZuvDialogOptions options;
    // A click beside the dialog doesn't close it, so edits aren't lost that way.
    options.barrierDismissible = false;
    options.helpId = topic.id();
    options.useRootNavigator = true;
    options.constrainToParent = false;
    const QPointer<ZuvDialogSurface> surface(showZuvDialog(context, build, options));
    auto answering = zuvDialogResult(surface);
    const QVariant result = co_await answering;
    // Cancelling closes with an empty value, while a finished save closes with the list of rules.
    if (result.typeId() != QMetaType::QVariantList)
        co_return std::nullopt;
    co_return result.toList();
}

// Wraps the dialog in a function of the type AutoPostingServices uses, so that callers can open
// the editor through that service without calling this dialog by name.
AutoPostingServices::RuleEditor autoPostingRuleEditorOpener()
{
    return [](QWidget* context, AppSession session, QString source, QVariantMap schema, QString partnerName, QList<QVariantMap> scopeRules,
              std::function<QCoro::Task<void>(QVariantList)> save) -> QCoro::Task<std::optional<QVariantList>> {
        auto showing = showAutoPostingRuleEditor(context, session, source, schema, partnerName, scopeRules, save);
        co_return co_await showing;
    };
}

} // namespace zuv

/*
 * Builds the tabbed body of the OUT section, a general page and one page for each outgoing
 * document type, and keeps its combos, buttons and messages in step with the draft in
 * AutoPostingSetupState. Widgets are registered by key while the pages are made; refreshChoices
 * then fills the combos from the draft and from lists cached per application or warehouse. The
 * lists arrive through coroutines that ask once per key, store the reply and refresh the types
 * concerned. A user's choice goes into the state first and the combos are refreshed after it,
 * since the refresh reads the state. The balance check runs on a worker thread, and its message is
 * dropped as soon as the draft or the entry rows change.
 */
#include "auto_posting/auto_posting_setup_out.h"

#include "app/desktop/zuv_native_preview.h"
#include "auto_posting/auto_posting_editor_elements.h"
#include "auto_posting/auto_posting_setup_fields.h"
#include "auto_posting/auto_posting_setup_sections.h"
#include "auto_posting/auto_posting_setup_state.h"
#include "auto_posting/auto_posting_setup_support.h"
#include "auto_posting/auto_posting_setup_tables.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "auto_posting/engine/auto_posting_schema_probe.h"
#include "code_lists/common/zuv_row_picker.h"
#include "platform/zuv_awaited.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "reports/screens/zuv_reports_menu.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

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

// The order here is the order of the document tabs. The codes are also the prefix of the draft
// keys, as in 380_destination or 381_warehouse.
const QStringList& outTypes()
{
    static const QStringList types{QStringLiteral("380"), QStringLiteral("381"), QStringLiteral("383"), QStringLiteral("386")};
    return types;
}

// Gives for example "380 — Račun"; a type outside the table would show its code with an empty
// title.
QString typeTitle(const QString& type)
{
    static const QHash<QString, QString> titles{{QStringLiteral("380"), QStringLiteral("Račun")},
                                                {QStringLiteral("381"), QStringLiteral("Odobrenje")},
                                                {QStringLiteral("383"), QStringLiteral("Zaduženje")},
                                                {QStringLiteral("386"), QStringLiteral("Avans")}};
    return type + QStringLiteral(" — ") + titles.value(type);
}

// Turns a missing or null value into an empty text, so callers need one test for "nothing set".
QString textOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// A warehouse that was never set counts as decided by the CMD definition; outgoingUsesCmd judges
// the rest, an empty text included.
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

// The button takes no focus, so Tab passes from the combo to the next field; the keyboard reaches
// the same list through the F2 shortcut on the combo.
QPushButton* listButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    zuvSetIconOnly(button, ZuvIcon::List, QStringLiteral("Šifarnik (F2)"));
    button->setToolTip(QStringLiteral("Šifarnik (F2)"));
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(32);
    return button;
}

} // namespace

AutoPostingSetupOutPages::AutoPostingSetupOutPages(AutoPostingSetupState& state, AutoPostingSetupFields& fields,
                                                   AutoPostingSetupTables& tables, AutoPostingSetupSections& sections, QWidget* owner)
    : QObject(owner)
    , m_state(state)
    , m_fields(fields)
    , m_tables(tables)
    , m_sections(sections)
    , m_owner(owner)
{
    // A balance result describes one state of the draft and of the entry rows, so a change of
    // either one makes it stale and clears it.
    connect(&m_state, &AutoPostingSetupState::changed, this, &AutoPostingSetupOutPages::changed);
    connect(&m_tables, &AutoPostingSetupTables::outRowsChanged, this, &AutoPostingSetupOutPages::clearBalanceMessages);
}

void AutoPostingSetupOutPages::changed(const QString& key, const QVariant& value)
{
    clearBalanceMessages();
    // Handles the general warehouse alone. The CMD buttons of the document types follow keys such
    // as 380_warehouse and are updated in refreshChoices.
    if (m_state.section == u"OUT" && key == u"warehouse") {
        if (QPushButton* cmd = m_cmdButtons.value(QStringLiteral("general")))
            cmd->setVisible(outgoingUsesCmd(ZuvValue(value.toString())));
    }
}

// Drops the references to the widgets of a body that is going away. The loaded lists, the balance
// messages and the set of running checks stay, so the next body is filled without asking for the
// lists again.
void AutoPostingSetupOutPages::forgetWidgets()
{
    m_combos.clear();
    m_problems.clear();
    m_cmdButtons.clear();
    m_balanceButtons.clear();
    m_balanceLabels.clear();
    m_notes.clear();
}

// Puts the icon and its tooltip on the note of each document page. When the state has an
// information text, it is added to the tooltip and the icon turns blue.
void AutoPostingSetupOutPages::showInfo()
{
    QString tip = QStringLiteral("Podešavanja važe kao podrazumevana za ovaj tip dokumenta. Pojedinačna šema partnera ima prednost. "
                                 "Provera ravnoteže ne upisuje podatke.");
    if (!m_state.infoText.isEmpty())
        tip += QStringLiteral("\n") + m_state.infoText;
    const QColor colour = m_state.infoText.isEmpty() ? QColor() : QColor(0x15, 0x65, 0xc0);
    for (const QPointer<QLabel>& note : std::as_const(m_notes)) {
        if (!note)
            continue;
        note->setPixmap(zuvIcon(ZuvIcon::Info, colour).pixmap(18, 18));
        note->setToolTip(tip);
    }
}

void AutoPostingSetupOutPages::showBalances()
{
    for (const QString& type : m_balanceButtons.keys())
        showBalance(type);
}

// Forgets the texts without touching a widget, unlike clearBalanceMessages, which also updates the
// buttons and labels.
void AutoPostingSetupOutPages::dropBalanceMessages()
{
    m_balanceMessages.clear();
}

// A key missing from the OUT schema, an inactive field and a state that cannot be saved all count
// as not changeable. Rights to the two applications are tested separately by the callers.
bool AutoPostingSetupOutPages::canChange(const QString& key) const
{
    const AutoPostingSetupField* field = autoPostingSetupSection(QStringLiteral("OUT")).field(key);
    return m_state.canSave() && field && field->isActive();
}

QString AutoPostingSetupOutPages::balanceMessage(const QString& type) const
{
    return m_balanceMessages.value(type);
}

// Leaves the set of running checks alone, so the button of a check still in progress stays
// disabled and keeps its "Provera…" text.
void AutoPostingSetupOutPages::clearBalanceMessages()
{
    m_balanceMessages.clear();
    for (const QString& type : outTypes())
        showBalance(type);
}

// Brings the button and label of one type in line with m_balanceRunning and m_balanceMessages.
// Callers change those two first and then call this; a type whose widgets don't exist yet is
// skipped.
void AutoPostingSetupOutPages::showBalance(const QString& type)
{
    if (QPushButton* button = m_balanceButtons.value(type)) {
        const bool running = m_balanceRunning.contains(type);
        button->setText(running ? QStringLiteral("Provera…") : QStringLiteral("Proveri ravnotežu naloga"));
        button->setEnabled(!m_state.loading && !running);
    }
    if (QLabel* label = m_balanceLabels.value(type)) {
        label->setVisible(!m_balanceMessages.value(type).isEmpty());
        placeBalance(type);
        // The label lies outside the layout and may overlap its siblings, so it is lifted above
        // them.
        label->raise();
    }
}

// The message stands in the header row beside the balance button, right-aligned in the room the
// order kind leaves free, so that it never covers the grid's column titles; a message longer than
// that room is cut with an ellipsis and shown whole as its tooltip.
void AutoPostingSetupOutPages::placeBalance(const QString& type)
{
    QLabel* label = m_balanceLabels.value(type);
    QPushButton* button = m_balanceButtons.value(type);
    if (!label || !button || !label->parentWidget())
        return;
    QWidget* box = label->parentWidget();
    const QString message = m_balanceMessages.value(type);
    // The button sits inside the header while the label is a child of the surrounding box, so its
    // position is first converted to the box's coordinates.
    const QRect check(button->mapTo(box, QPoint(0, 0)), button->size());
    auto* header = qobject_cast<AutoPostingFinancialHeader*>(button->parentWidget());
    const bool oneRow = !header || header->isOneRow();
    // On one row, with the button at x 100, 180 wide, in a box 600 wide: check.right() is 279,
    // left is 288, right is 596 and the room is 308, of which 296 remain for text. On two rows the
    // message stands to the left of the button instead: with the button at x 400 it runs from 4 to
    // 392.
    const int left = oneRow ? check.right() + 9 : 4;
    const int right = oneRow ? box->width() - 4 : check.left() - 8;
    // Goes no lower than zero, because in a narrow box the right bound can fall left of the left
    // one.
    const int room = std::max(0, right - left);
    const QMargins frame(6, 0, 6, 0); // the padding and border of the panel's style
    const int textRoom = std::max(0, room - frame.left() - frame.right());
    const QString shown = label->fontMetrics().horizontalAdvance(message) > textRoom
                              ? label->fontMetrics().elidedText(message, Qt::ElideRight, textRoom)
                              : message;
    label->setText(shown);
    label->setToolTip(shown == message ? QString() : message);
    // A short message keeps its natural width and ends at the right bound; a long one is held to
    // the room.
    const int width = std::min(room, label->sizeHint().width());
    const int height = std::max(label->sizeHint().height(), check.height());
    // The 1 makes up for QRect::center() rounding down. A button at y 10, 28 high, has its centre
    // at 23; with the same height the label gets 23 - 14 + 1 = 10 and lines up with it.
    label->setGeometry(right - width, check.center().y() - height / 2 + 1, width, height);
}

// Makes the pages first, which registers their widgets and starts the list requests, then the
// tabs, and fills the combos last.
QWidget* AutoPostingSetupOutPages::body()
{
    const AutoPostingSetupSection& section = autoPostingSetupSection(QStringLiteral("OUT"));
    // The general tab.
    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("outGeneralPage"));
    auto* generalLayout = new QVBoxLayout(general);
    auto* boxes = new QWidget(general);
    auto* boxesLayout = new QVBoxLayout(boxes);
    boxesLayout->setContentsMargins(0, 0, 0, 0);
    // A key the schema doesn't know is skipped, so the page still opens without that box.
    for (const char* key : {"xml_code_is_barcode", "use_xml_barcode", "ask_add_partner", "ignore_jbkjs", "reference_in_description"}) {
        if (const AutoPostingSetupField* field = section.field(QLatin1String(key)))
            boxesLayout->addWidget(m_fields.control(*field, boxes));
    }
    boxesLayout->addStretch(1);
    QWidget* goods = m_sections.replacementGoodsBox(general);
    goods->setObjectName(QStringLiteral("outReplacementGoods"));
    goods->setFixedWidth(360);
    boxes->setObjectName(QStringLiteral("outMatchingOptions"));
    generalLayout->addWidget(AutoPostingSetupSections::besideWhenWide(goods, boxes, general));
    // The general warehouse takes the left half of the page; "Podešavanja CMD-a" starts the right half.
    auto* warehouseLine = new QHBoxLayout;
    warehouseLine->setSpacing(0);
    if (const AutoPostingSetupField* warehouse = section.field(QStringLiteral("warehouse"))) {
        QWidget* field = m_fields.withLabel(*warehouse, general);
        field->setObjectName(QStringLiteral("outGeneralWarehouse"));
        warehouseLine->addWidget(field, 1);
    }
    auto* beside = new QWidget(general);
    auto* besideLine = new QHBoxLayout(beside);
    besideLine->setContentsMargins(8, 0, 0, 0);
    QPushButton* cmd = numberingButton(beside);
    cmd->setObjectName(QStringLiteral("outNumbering_general"));
    // Sets the first state from the stored warehouse; later edits reach the button through
    // changed(), which finds it under the name "general".
    cmd->setVisible(usesCmd(m_state.values().value(QStringLiteral("warehouse"))));
    m_cmdButtons.insert(QStringLiteral("general"), cmd);
    besideLine->addWidget(cmd);
    besideLine->addStretch(1);
    warehouseLine->addWidget(beside, 1);
    generalLayout->addLayout(warehouseLine);
    generalLayout->addStretch(1);

    QList<QWidget*> pages{new ZuvParameterScrollPane(general, 24, 12, true)};
    QStringList titles{QStringLiteral("Podešavanja")};
    for (const QString& type : outTypes()) {
        titles.append(typeTitle(type));
        pages.append(new ZuvParameterScrollPane(documentPage(type), 24, 12, true));
    }
    QWidget* body = m_sections.tabbedBody(titles, pages, &m_tab);
    body->setObjectName(QStringLiteral("setupBody"));
    // The order, warehouse and document kind combos are still empty here. When a body is built
    // again their lists have already been asked for, the load functions return at once, and this
    // call is what fills them.
    for (const QString& type : outTypes())
        refreshChoices(type);
    showInfo();
    return body;
}

// Whether the button is enabled is decided once, when it is made; a later change of the loading
// flag doesn't reach it from here, and numberingSettings tests both conditions again.
QPushButton* AutoPostingSetupOutPages::numberingButton(QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("Podešavanja CMD-a"), parent);
    button->setAutoDefault(false);
    // The report editor of the window opens the numbering program; a window without one keeps it off.
    button->setEnabled(!m_state.loading && zuvReportEditorOf(m_owner));
    connect(button, &QPushButton::clicked, this, [this] { numberingSettings(); });
    return button;
}

// Makes a captioned combo for a field whose choices are fixed in the schema. It isn't entered in
// m_combos, so refreshChoices leaves it alone and its content is final once built.
QWidget* AutoPostingSetupOutPages::compact(const QString& key, const QString& label, bool tight, QWidget* parent)
{
    const AutoPostingSetupField* field = autoPostingSetupSection(QStringLiteral("OUT")).field(key);
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(tight ? 2 : 6);
    line->addWidget(new QLabel(tight ? label + QStringLiteral(": ") : label, row));
    auto* combo = new QComboBox(row);
    combo->setObjectName(QStringLiteral("field_") + key);
    const QString value = textOf(m_state.values().value(key));
    if (field) {
        for (const AutoPostingSetupChoice& choice : field->choices)
            combo->addItem(choice.second, choice.first);
    }
    int at = combo->findData(value);
    // A stored value that isn't among the choices, an empty one included, gets its own entry, so
    // the combo shows what is stored instead of the first choice.
    if (at < 0) {
        combo->addItem(value, value);
        at = combo->count() - 1;
    }
    combo->setCurrentIndex(at);
    combo->setEnabled(canChange(key));
    connect(combo, &QComboBox::activated, this, [this, key, combo](int index) { m_state.change(key, combo->itemData(index).toString()); });
    line->addWidget(combo);
    row->setFocusProxy(combo);
    return row;
}

// Assembles one document type's page from a top line, a financial part and a goods part. The
// widgets it registers under the type are what refreshChoices, showBalance and placeBalance work
// on later.
QWidget* AutoPostingSetupOutPages::documentPage(const QString& type)
{
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    const QString destination = textOf(m_state.values().value(type + QStringLiteral("_destination")));

    // The application, the order choice and the note, on further lines where the page is narrow.
    ZuvFlowLayout* topLine = ZuvFlowLayout::inNewBox(page);
    QWidget* top = topLine->parentWidget();
    topLine->addWidget(new QLabel(QStringLiteral("Standardno knjiženje u aplikaciji:"), top));
    auto* group = new QButtonGroup(top);
    const QString destinationKey = type + QStringLiteral("_destination");
    const QPair<QString, QString> apps[] = {{QStringLiteral("F"), QStringLiteral("Finansijsko")}, {QStringLiteral("R"), QStringLiteral("Robno")}};
    for (const auto& [code, caption] : apps) {
        auto* radio = new QRadioButton(caption, top);
        radio->setObjectName(QStringLiteral("destination_") + type + QStringLiteral("_") + code);
        // Everything but R counts as F, so one of the two buttons is checked even when no
        // destination is stored.
        radio->setChecked(code == u"R" ? destination == u"R" : destination != u"R");
        const bool allowed = code == u"F" ? m_state.session.canUseFinansijskoApp() : m_state.session.canUseRobnoApp();
        radio->setEnabled(canChange(destinationKey) && allowed);
        group->addButton(radio);
        const QString value = code;
        // Both buttons of the group emit toggled when the choice moves, so just the one switched
        // on writes its code. The connection comes after setChecked, which keeps the initial state
        // out of the draft.
        connect(radio, &QRadioButton::toggled, this, [this, destinationKey, value](bool on) {
            if (on)
                m_state.change(destinationKey, value);
        });
        topLine->addWidget(radio);
    }
    topLine->addWidget(compact(type + QStringLiteral("_method"), QStringLiteral("Izbor naloga"), true, top));
    auto* note = new QLabel(top);
    note->setObjectName(QStringLiteral("outNote_") + type);
    m_notes.insert(type, note);
    topLine->addWidget(note);

    // The financial part: the order kind, the balance check and the entry rows.
    auto* financial = new QWidget;
    auto* financialLayout = new QVBoxLayout(financial);
    financialLayout->setContentsMargins(4, 4, 4, 4);
    auto* check = new QPushButton(QStringLiteral("Proveri ravnotežu naloga"), financial);
    check->setObjectName(QStringLiteral("outBalance_") + type);
    check->setAutoDefault(false);
    m_balanceButtons.insert(type, check);
    connect(check, &QPushButton::clicked, this, [this, type] { checkBalance(type); });
    // The header becomes the button's parent; placeBalance relies on that when it asks the parent
    // whether order kind and button share one row.
    financialLayout->addWidget(new AutoPostingFinancialHeader(orderField(type, QStringLiteral("F"), financial), check, financial));
    // checkBalance reads its rows under this same key, for example entries_380.
    QWidget* table = m_tables.control(QStringLiteral("entries_") + type, true, false, financial);
    financialLayout->addWidget(table, 1);
    // Deliberately not added to the layout: placeBalance sets its geometry by hand.
    auto* balance = new QLabel(financial);
    balance->setObjectName(QStringLiteral("outBalanceMessage_") + type);
    balance->setStyleSheet(QStringLiteral("QLabel { color: #c62828; background: palette(window); border: 1px solid palette(mid); padding: 4px; }"));
    balance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    balance->hide();
    m_balanceLabels.insert(type, balance);
    // The message follows the button wherever the header puts it.
    check->installEventFilter(this);
    // eventFilter reads the type from this property, so the name must match there. The button is
    // watched for its own moves and the surrounding box for its width.
    check->setProperty("balanceType", type);
    financial->installEventFilter(this);
    financial->setProperty("balanceType", type);

    // The goods part: its controls wrap onto further lines where the box is narrow.
    ZuvFlowLayout* goodsLine = ZuvFlowLayout::inNewBox(nullptr);
    QWidget* goods = goodsLine->parentWidget();
    goodsLine->setContentsMargins(0, 4, 0, 4);
    goodsLine->setVerticalSpacing(8);
    goodsLine->addWidget(orderField(type, QStringLiteral("R"), goods));
    goodsLine->addWidget(stockField(type, QStringLiteral("warehouse"), goods));
    QPushButton* cmd = numberingButton(goods);
    cmd->setObjectName(QStringLiteral("outNumbering_") + type);
    // Its visibility is set in refreshChoices, according to the warehouse of this type.
    m_cmdButtons.insert(type, cmd);
    goodsLine->addWidget(cmd);
    goodsLine->addWidget(stockField(type, QStringLiteral("document_kind"), goods));
    goodsLine->addWidget(compact(type + QStringLiteral("_stock_sign"), QStringLiteral("Znak količine"), false, goods));

    auto* sections = new AutoPostingDocumentLayout(top, financial, goods, 360, page);
    // Its wrapping rows ask for the height of their lines at the page's width, more than the one
    // line the layout's own size hint counts; the stretch below takes the rest of the page.
    sections->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    pageLayout->addWidget(sections);
    pageLayout->addStretch(1);
    return page;
}

// Places the balance message again whenever the button or its box is moved, resized or shown. The
// event is passed on to the base class, so the widget still handles it as usual.
bool AutoPostingSetupOutPages::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show) {
        const QString type = watched->property("balanceType").toString();
        if (!type.isEmpty())
            placeBalance(type);
    }
    return QObject::eventFilter(watched, event);
}

QWidget* AutoPostingSetupOutPages::orderField(const QString& type, const QString& application, QWidget* parent)
{
    // F leads to a key such as 380_financial_vnal, R to 380_stock_vnal; the same rule is repeated
    // in shownOrderKind, refreshChoices and lookupOrderKind and must stay the same in all of them.
    const QString key = type + (application == u"F" ? QStringLiteral("_financial_vnal") : QStringLiteral("_stock_vnal"));
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    if (application == u"R")
        line->addWidget(new QLabel(QStringLiteral("Vrsta naloga"), row));
    auto* combo = new QComboBox(row);
    combo->setObjectName(QStringLiteral("field_") + key);
    combo->setMinimumWidth(160);
    // Registered before the list is requested, because refreshChoices finds the combo through this
    // map when the rows arrive.
    m_combos.insert(key, combo);
    line->addWidget(combo, 1);
    auto* list = listButton(row);
    list->setObjectName(QStringLiteral("lookup_") + key);
    line->addWidget(list);
    row->setFocusProxy(combo);
    const bool allowed = application == u"F" ? m_state.session.canUseFinansijskoApp() : m_state.session.canUseRobnoApp();
    const bool editable = canChange(key) && allowed;
    combo->setEnabled(editable);
    list->setEnabled(editable);
    // activated fires for a choice made by the user and not for setCurrentIndex, so refilling the
    // combo writes nothing to the draft.
    connect(combo, &QComboBox::activated, this, [this, key, combo](int index) { m_state.change(key, combo->itemData(index).toString()); });
    connect(list, &QPushButton::clicked, this, [this, type, application] { lookupOrderKind(type, application); });
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), combo, nullptr, nullptr, Qt::WidgetShortcut);
    connect(f2, &QShortcut::activated, this, [this, type, application] { lookupOrderKind(type, application); });
    // Without the right to the application the list isn't requested, and the disabled combo shows
    // just the value from the draft.
    if (allowed)
        loadOrderKinds(application);
    return row;
}

// The application's own order kind comes first. If it is empty, the type's common _vnal is used,
// but for the application that is the destination. With 380_destination F, 380_vnal 10 and both
// own values empty, F shows 10 and R shows nothing.
QString AutoPostingSetupOutPages::shownOrderKind(const QString& type, const QString& application) const
{
    const QVariantMap shown = m_state.values();
    const QString key = type + (application == u"F" ? QStringLiteral("_financial_vnal") : QStringLiteral("_stock_vnal"));
    const QString value = textOf(shown.value(key));
    if (!value.isEmpty())
        return value;
    const bool stock = textOf(shown.value(type + QStringLiteral("_destination"))) == u"R";
    if ((application == u"R") == stock)
        return textOf(shown.value(type + QStringLiteral("_vnal")));
    return {};
}

// Gives the key under which stock options are requested and cached. A warehouse left to the CMD
// definition, or never set, is requested as ****.
QString AutoPostingSetupOutPages::requestWarehouse(const QString& type) const
{
    const QVariant warehouse = m_state.values().value(type + QStringLiteral("_warehouse"));
    return usesCmd(warehouse) ? QStringLiteral("****") : textOf(warehouse);
}

// Makes the warehouse or the document kind combo, depending on kind. The warehouse one also gets a
// list button and F2; both get a hidden line that appears when their options could not be loaded.
QWidget* AutoPostingSetupOutPages::stockField(const QString& type, const QString& kind, QWidget* parent)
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
    m_combos.insert(key, combo);
    line->addWidget(combo, 1);
    const bool editable = canChange(key) && m_state.session.canUseRobnoApp();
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
    m_problems.insert(key, problem);
    outer->addWidget(problem);
    row->setFocusProxy(combo);
    connect(combo, &QComboBox::activated, this, [this, key, type, kind, combo](int index) {
        // The order matters: requestWarehouse reads the warehouse back from the state, so it must
        // be written before the options are requested. The refresh at the end is needed even when
        // nothing is requested, since options already asked for make the load return without
        // refreshing.
        m_state.change(key, combo->itemData(index).toString());
        if (kind == u"warehouse") {
            // The document kinds belong to the warehouse.
            m_state.change(type + QStringLiteral("_document_kind"), QString());
            if (m_state.session.canUseRobnoApp())
                loadStockOptions(requestWarehouse(type));
            refreshChoices(type);
        }
    });
    // The warehouse and the document kind field of a type ask for the same key, so the second call
    // finds it already asked for and returns.
    if (m_state.session.canUseRobnoApp())
        loadStockOptions(requestWarehouse(type));
    return row;
}

// Rebuilds one type's combos from the draft and the cached lists, and sets the visibility of its
// CMD button and error lines. It can run at any stage of loading: a list that hasn't arrived
// counts as empty, and the value in the draft is added so that it stays visible.
void AutoPostingSetupOutPages::refreshChoices(const QString& type)
{
    const QVariantMap shown = m_state.values();
    for (const QString& application : {QStringLiteral("F"), QStringLiteral("R")}) {
        const QString key = type + (application == u"F" ? QStringLiteral("_financial_vnal") : QStringLiteral("_stock_vnal"));
        QComboBox* combo = m_combos.value(key);
        if (!combo)
            continue;
        // Keeps the combo silent while it is emptied and filled, when its current index passes
        // through values the user never chose.
        const QSignalBlocker block(combo);
        combo->clear();
        const QString value = shownOrderKind(type, application);
        bool listed = false;
        for (const QVariantMap& row : m_orderKinds.value(application)) {
            const QString code = textOf(row.value(QStringLiteral("vnal")));
            combo->addItem(code + QStringLiteral("  ") + textOf(row.value(QStringLiteral("naziv"))), code);
            listed = listed || code == value;
        }
        // A value such as 77 that isn't in the list is shown as its bare code, without a name.
        if (!listed && !value.isEmpty())
            combo->addItem(value + QStringLiteral("  "), value);
        // The explicit -1 is needed because QComboBox selects the first entry added to an empty
        // list; without it an unset order kind would look chosen.
        combo->setCurrentIndex(value.isEmpty() ? -1 : combo->findData(value));
    }
    const QString request = requestWarehouse(type);
    const QVariantMap options = m_stockOptions.value(request);
    const bool failed = m_stockFailed.contains(request);
    if (QComboBox* combo = m_combos.value(type + QStringLiteral("_warehouse"))) {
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
        // Carries an empty code, which is what gets stored when the user leaves the warehouse to
        // the CMD definition, and what the selection below looks for in that case.
        combo->addItem(QStringLiteral("  Prema CMD definiciji"), QString());
        if (!cmd && !listed)
            combo->addItem(textOf(current) + QStringLiteral("  "), textOf(current));
        combo->setCurrentIndex(combo->findData(cmd ? QString() : textOf(current)));
        if (QPushButton* button = m_cmdButtons.value(type))
            button->setVisible(cmd);
    }
    if (QComboBox* combo = m_combos.value(type + QStringLiteral("_document_kind"))) {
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
        // Warehouses and document kinds come in one reply, so a failed request shows the error
        // line under both fields.
        if (QLabel* problem = m_problems.value(type + QLatin1String(kind)))
            problem->setVisible(failed);
    }
    if (QPushButton* button = m_cmdButtons.value(QStringLiteral("general")))
        button->setVisible(usesCmd(shown.value(QStringLiteral("warehouse"))));
    showBalance(type);
}

// Loads the order kinds of one application for all document types. A failed read isn't repeated by
// later calls, because the application stays marked as asked.
QCoro::Task<void> AutoPostingSetupOutPages::loadOrderKinds(QString application)
{
    if (m_orderKindsAsked.contains(application))
        co_return;
    // Marked before the wait, since each document page asks while the body is being built; marking
    // it after the reply would start the same read several times.
    m_orderKindsAsked.insert(application);
    const QPointer<AutoPostingSetupOutPages> self(this);
    try {
        auto reading = autoPostingLocalDictionary(m_state.session, application == u"F" ? QStringLiteral("f_vnal") : QStringLiteral("r_vnal"));
        const QList<QVariantMap> rows = co_await reading;
        if (!self)
            co_return;
        m_orderKinds.insert(application, rows);
    } catch (const std::exception&) {
        // A list that cannot be read offers only the value shown; no message.
        if (!self)
            co_return;
    }
    // The list is shared, so each type is refreshed; after a failure this still shows the draft's
    // value.
    for (const QString& type : outTypes())
        refreshChoices(type);
}

// Loads the warehouses and document kinds allowed for one request key and caches the reply under
// it. A failure is remembered in m_stockFailed, and the key isn't asked for again.
QCoro::Task<void> AutoPostingSetupOutPages::loadStockOptions(QString warehouse)
{
    if (m_stockAsked.contains(warehouse))
        co_return;
    m_stockAsked.insert(warehouse);
    const QPointer<AutoPostingSetupOutPages> self(this);
    try {
        // Held in the coroutine's own frame, so the call doesn't depend on m_state while the reply
        // is awaited.
        const AutoPostingRepository api = m_state.api;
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
        // The user may have moved on while the reply was under way. If 380 changed from 01 to 02,
        // the reply for 01 is kept in the cache, but 380 isn't refreshed by it; types still on 01
        // are.
        if (requestWarehouse(type) == warehouse)
            refreshChoices(type);
    }
}

// Opens the rows already loaded for the application in a pick dialog, without a new read. A
// disabled combo ignores F2 and the button.
QCoro::Task<void> AutoPostingSetupOutPages::lookupOrderKind(QString type, QString application)
{
    const QString key = type + (application == u"F" ? QStringLiteral("_financial_vnal") : QStringLiteral("_stock_vnal"));
    QComboBox* combo = m_combos.value(key);
    if (!combo || !combo->isEnabled())
        co_return;
    const QPointer<AutoPostingSetupOutPages> self(this);
    ZuvSifarnikRowsOptions options;
    options.title = application == u"F" ? QStringLiteral("Vrste finansijskih naloga") : QStringLiteral("Vrste robnih naloga");
    options.session = zuvDesktopSession(m_state.session);
    options.geometryId = application == u"F" ? QStringLiteral("fin.lookup.f_vnal") : QStringLiteral("rob.lookup.r_vnal");
    for (QVariantMap row : m_orderKinds.value(application)) {
        // The row's code is repeated under sifra for the dialog, on a copy; the cached rows stay
        // as they were, and the result is read back from vnal.
        row.insert(QStringLiteral("sifra"), row.value(QStringLiteral("vnal")));
        options.rows.append(row);
    }
    options.initialCode = shownOrderKind(type, application);
    auto picking = ZuvSifarnikRowsDialog::pick(m_owner, options);
    const std::optional<QVariantMap> row = co_await picking;
    if (!self || !row || row->value(QStringLiteral("vnal")).typeId() != QMetaType::QString)
        co_return;
    m_state.change(key, row->value(QStringLiteral("vnal")).toString());
    // Needed because changed() doesn't touch the order combos; without it the combo would go on
    // showing the old kind.
    refreshChoices(type);
}

// The picker offers the whole warehouse code list, so the choice is checked afterwards against the
// warehouses that the stock options allow for this type.
QCoro::Task<void> AutoPostingSetupOutPages::lookupWarehouse(QString type)
{
    const QString key = type + QStringLiteral("_warehouse");
    QComboBox* combo = m_combos.value(key);
    if (!combo || !combo->isEnabled())
        co_return;
    const QPointer<AutoPostingSetupOutPages> self(this);
    ZuvSifarnikPickerOptions options;
    options.initialCode = textOf(m_state.values().value(key));
    auto picking = openSifarnikPicker(m_owner, QStringLiteral("magacini"), m_state.session, QStringLiteral("Magacini"), options);
    const std::optional<QVariantMap> row = co_await picking;
    if (!self || !row)
        co_return;
    const QVariant code = row->contains(QStringLiteral("sifra")) ? row->value(QStringLiteral("sifra")) : row->value(QStringLiteral("SIFRA"));
    if (code.typeId() != QMetaType::QString)
        co_return;
    // Stays false when the options haven't arrived or failed to load, as the list is then empty;
    // the pick is refused with the message below and the draft isn't touched.
    bool allowed = false;
    for (const QVariant& value : m_stockOptions.value(requestWarehouse(type)).value(QStringLiteral("warehouses")).toList())
        allowed = allowed || textOf(value.toMap().value(QStringLiteral("sifra"))) == code.toString();
    if (!allowed) {
        m_state.reportError(QStringLiteral("Izabrani magacin nije dozvoljen."));
        co_return;
    }
    m_state.change(key, code.toString());
    // The stored document kind belonged to the previous warehouse, so it is cleared before the
    // options of the new one are requested.
    m_state.change(type + QStringLiteral("_document_kind"), QString());
    if (m_state.session.canUseRobnoApp())
        loadStockOptions(requestWarehouse(type));
    refreshChoices(type);
}

// Reads the current numbering program, opens it in the window's report editor and asks for it once
// more after the editor is done. An error in any of the three steps goes to the state's error
// report.
QCoro::Task<void> AutoPostingSetupOutPages::numberingSettings()
{
    const ZuvReportEditorServices* given = zuvReportEditorOf(m_owner);
    if (m_state.loading || !given)
        co_return;
    // Copied before the first wait, so the services behind the pointer aren't needed once the
    // reply has come.
    const auto editor = given->open;
    const QPointer<AutoPostingSetupOutPages> self(this);
    try {
        const AutoPostingRepository api = m_state.api;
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
        auto editing = editor(m_owner, m_state.session, call);
        co_await editing;
        if (!self)
            co_return;
        // The engine's cached numbering program follows the edit.
        auto again = api.call(operation, autoPostingRecord({{QStringLiteral("refresh"), true}}));
        co_await again;
    } catch (const std::exception& e) {
        if (self)
            m_state.reportError(zuvErrorText(e));
    }
}

// Runs the trial balance for one type: finish open edits, take a snapshot of the rows, probe it on
// a worker thread and show the outcome beside the button. The type is in m_balanceRunning for the
// whole run, and each exit that leaves the object alive must take it out again, or the button
// would stay disabled.
QCoro::Task<void> AutoPostingSetupOutPages::checkBalance(QString type)
{
    if (m_balanceRunning.contains(type))
        co_return;
    const QPointer<AutoPostingSetupOutPages> self(this);
    // Running from the press on, so that a second press while the edits finish starts nothing.
    m_balanceRunning.insert(type);
    m_balanceMessages.remove(type);
    showBalance(type);
    // Cell edits still open must reach the rows before these are read. If they cannot be finished,
    // the check ends without a message.
    auto finishing = m_tables.finishEdits();
    const bool finished = co_await finishing;
    if (!self)
        co_return;
    if (!finished) {
        m_balanceRunning.remove(type);
        showBalance(type);
        co_return;
    }
    // Taken after the edits are finished, since finishing them may itself change the draft; an
    // earlier number could make the result look outdated at once.
    const int revision = m_state.draftRevision;
    QVariantList entries;
    for (QVariantMap row : m_tables.rows(QStringLiteral("entries_") + type)) {
        // The probe gets the ledger value under account as well; the table's own rows aren't
        // changed, because the loop works on copies.
        row.insert(QStringLiteral("account"), row.value(QStringLiteral("ledger")));
        entries.append(row);
    }
    // Falls back to the type's common _vnal whatever the destination is, unlike shownOrderKind,
    // which uses it for the destination application alone.
    QString vnal = textOf(m_state.values().value(type + QStringLiteral("_financial_vnal")));
    if (vnal.isEmpty())
        vnal = textOf(m_state.values().value(type + QStringLiteral("_vnal")));
    QString message;
    try {
        // The dry run posts many synthetic documents: off the screen's thread, stored nowhere.
        const ZuvRecord rule = autoPostingRecord(
            {{QStringLiteral("document_type"), type}, {QStringLiteral("vnal"), vnal}, {QStringLiteral("entries"), entries}});
        // The lambda owns a copy of the rule and doesn't capture this, so the worker thread
        // touches neither the widgets nor the draft.
        auto probing = zuvAwaited(QtConcurrent::run([rule] { return probeAutoPostingSchema(rule); }));
        message = co_await probing;
        if (!self)
            co_return;
        // A change during the run makes the result describe an older schema, so it is replaced by
        // a request to repeat the check.
        if (revision != m_state.draftRevision)
            message = QStringLiteral("Šema je izmenjena; ponovite probnu proveru.");
    } catch (const std::exception& e) {
        // A failed probe is shown in the message label of its type, not through reportError, so it
        // stands where the result was expected.
        message = QStringLiteral("Probna provera nije završena: ") + zuvErrorText(e);
    }
    // Tested again because an exception can arrive here after the object was destroyed during the
    // wait.
    if (!self)
        co_return;
    // Removed before showBalance, which reads this set to enable the button again. An empty
    // message leaves the label hidden.
    m_balanceRunning.remove(type);
    m_balanceMessages.insert(type, message);
    showBalance(type);
}

} // namespace zuv

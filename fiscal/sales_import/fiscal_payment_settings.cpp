/*
 * Lets the user decide where payment amounts are written and which NKP field takes each payment
 * option. The choice lives in m_target and m_mapping, and the combo boxes are a view of it. A pick
 * in an option's list writes straight into m_mapping, while a new target or the defaults go
 * through rebuild(), which refills the lists. The constructor reads the given options and leaves
 * them unchanged; result() returns a new map, which showFiscalPaymentSettings() passes to its
 * awaiting caller when the dialog is accepted.
 */
#include "fiscal/sales_import/fiscal_payment_settings.h"

#include "fiscal/sales_import/fiscal_sales_dialog_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_icon.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QToolButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace zuv {
namespace {

// The first string of a pair is the key in payment_mapping and the "option" property of its list;
// the second is the label, in UTF-8. Their order is the order of the rows. After a key is renamed
// here, a mapping that arrives under the old key is no longer shown.
const std::pair<const char*, const char*> kOptions[] = {
    {"Other", "Drugo bezgotovinsko plaćanje"}, {"Cash", "Gotovina"},       {"Card", "Platna kartica"}, {"Check", "Ček"},
    {"WireTransfer", "Prenos na račun"},       {"Voucher", "Vaučer"},      {"MobileMoney", "Instant plaćanje"},
};

// Only the transferred options need an entry, because field() answers 0 for a missing key. Both
// fields must stay within the three that UNOS_S offers: setDefaults() assigns this map directly,
// without the check in setTarget().
ZuvJsonMap defaultMapping()
{
    return ZuvJsonMap().set("Check", 1).set("Card", 2);
}

// Paragraphs of the help text; a heading and the line after it stand together.
const char* const kHelp[] = {
    "PRENOS OPCIJA PLAĆANJA\n",
    "Uključite „Prenesi opcije plaćanja“ u postavkama RI-ZUZ uvoza da biste preneli iznose iz izvornog fiskalnog XML-a. Podešavanje "
    "važi za dokumente pripremljene nakon izmene; postojeći dokumenti se ne menjaju.\n",
    "ODREDIŠTE\n„Na nivou dokumenta - zaglavlja“ upisuje iznose na dokument prodaje, u UNOS.NKP_1 do NKP_7.\n„Na nivou stavki "
    "dokumenta“ upisuje iznose isključivo na prvu stavku, u UNOS_S.NKP_1 do NKP_3. Ostale stavke ne dobijaju kopiju ovih iznosa.\n",
    "MAPIRANJE\nZa svaki način plaćanja izaberite NKP polje ili „Ne prenosi“. Više načina plaćanja sme koristiti isto polje: njihovi "
    "iznosi se sabiraju. Sabiraju se svi pripadajući računi i ponovljene opcije plaćanja u jednom računu, bez množenja brojem "
    "stavki. Zadržava se iznos i znak iz XML-a, uključujući refundacije.\n",
    "Podržani su gotovina, platna kartica, ček, prenos na račun, vaučer, instant plaćanje i drugo bezgotovinsko plaćanje. Nepoznata "
    "vrsta plaćanja zaustavlja uključen prenos uz poruku, da se iznos ne bi izgubio.\n",
    "PODRAZUMEVANO\nPrva stavka dokumenta: čekovi u NKP_1, platne kartice u NKP_2; ostalo se ne prenosi. Pri prelasku na stavke, "
    "mapiranja NKP_4 do NKP_7 postaju „Ne prenosi“.\n",
    "„Sačuvaj“ primenjuje izbor na trenutne postavke uvoza. Dugme „Sačuvaj postavke“ u glavnom dijalogu čuva ih za naredni uvoz. "
    "Isključena opcija prenosa ne briše mapiranje. Upis se odbija ako odabrano polje ne postoji ili iznos ne staje; struktura baze "
    "se ne menja.\n",
};

} // namespace

// Target and mapping fall back separately when missing or of the wrong JSON type, so a usable
// mapping survives an unusable target. The widgets are built empty, and the closing rebuild()
// fills them from the two members.
FiscalPaymentSettings::FiscalPaymentSettings(const ZuvJsonMap& options, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fiscalPaymentSettings"));
    setWindowTitle(QStringLiteral("Prenos opcija plaćanja"));
    // Its own scope above the import's; F1 here shows the dialog's own help (below), and the
    // topic's window anywhere else shows the same text.
    ZuvHelpScope::set(this, fiscalSalesPaymentsHelpTopic(), 10);
    ZuvHelp::setText(fiscalSalesPaymentsHelpTopic().id(), fiscalPaymentSettingsHelpText());
    const ZuvJsonValue* target = options.find(QStringLiteral("payment_target"));
    m_target = target && target->isText() ? target->text() : QStringLiteral("UNOS_S");
    const ZuvJsonValue* mapping = options.find(QStringLiteral("payment_mapping"));
    // A mapping that is present replaces the defaults whole and is not merged with them: {"Card":
    // 5} leaves Check at 0, not at 1.
    m_mapping = mapping && mapping->isMap() ? mapping->map() : defaultMapping();

    auto* layout = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* heading = new QLabel(windowTitle(), this);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    titleRow->addWidget(heading, 1);
    m_helpButton = new QToolButton(this);
    m_helpButton->setIcon(zuvIcon(ZuvIcon::Help));
    m_helpButton->setText(QStringLiteral("?"));
    m_helpButton->setToolTip(QStringLiteral("Help (F1)"));
    // The button never takes the focus, so a click on it leaves the keyboard in the list where the
    // user was.
    m_helpButton->setFocusPolicy(Qt::NoFocus);
    connect(m_helpButton, &QToolButton::clicked, this, [this] { help(); });
    titleRow->addWidget(m_helpButton);
    layout->addLayout(titleRow);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(f1, &QShortcut::activated, this, [this] { help(); });
    // The choices scroll, 620 wide, where the screen is too low for them; title and actions stay.
    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Mesto upisa iznosa"), this), 0, 0);
    m_targetList = new QComboBox(this);
    m_targetList->addItem(QStringLiteral("Na nivou dokumenta - zaglavlja"), QStringLiteral("UNOS"));
    m_targetList->addItem(QStringLiteral("Na nivou stavki dokumenta"), QStringLiteral("UNOS_S"));
    grid->addWidget(m_targetList, 0, 1);
    m_explanation = new QLabel(this);
    grid->addWidget(m_explanation, 1, 0, 1, 2);
    int row = 2;
    for (const auto& [name, label] : kOptions) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        auto* list = new QComboBox(this);
        list->setFixedWidth(160);
        list->setToolTip(QStringLiteral("Izaberite polje ili Ne prenosi. Iznosi opcija koje koriste isto polje se sabiraju."));
        // optionList() and rebuild() find out through this property which option a list stands
        // for, so it has to be set before the first rebuild().
        list->setProperty("option", QString::fromLatin1(name));
        const QString option = QString::fromLatin1(name);
        // activated comes from a user's pick and not from setCurrentIndex(), so filling the lists
        // never writes to m_mapping. The field number is taken from the item's data: 0 for "Ne
        // prenosi", 3 for NKP_3.
        connect(list, &QComboBox::activated, this, [this, list, option](int index) {
            m_mapping.set(option, list->itemData(index).toInt());
        });
        grid->addWidget(list, row++, 1);
        m_lists.append(list);
    }
    bodyLayout->addLayout(grid);
    bodyLayout->addWidget(new QLabel(QStringLiteral("Više opcija u istom NKP polju se sabira."), body));
    ZuvDialogSizeRule rule;
    rule.heightShare = 0.7;
    QScrollArea* choices = zuvCappedScrollingContent(body, rule, {}, false, this);
    // 620 where the window has room; in a narrower one what the surface leaves beside its 40 on
    // either side, never less than the lists need whole.
    const int bar = choices->verticalScrollBar()->sizeHint().width();
    const QMargins margins = layout->contentsMargins();
    // With margins of 9 on each side and a bar 14 wide, a 900 wide window gives 900 - 80 - 18 - 14
    // = 788, so the body gets 620; a 640 wide one gives 528. Without a parent there is no window
    // to measure and 620 stands.
    const int room = parent ? parent->window()->width() - 80 - margins.left() - margins.right() - bar : 620;
    body->setMinimumWidth(std::max(body->minimumSizeHint().width(), std::min(room, 620)));
    // The bar's width is added on top, so a vertical bar that appears takes nothing from the width
    // the lists need.
    choices->setMinimumWidth(body->minimumWidth() + bar);
    layout->addWidget(choices, 1);
    auto* defaults = new QPushButton(QStringLiteral("Podrazumevano"), this);
    auto* cancel = new QPushButton(QStringLiteral("Odustani"), this);
    auto* save = new QPushButton(QStringLiteral("Sačuvaj"), this);
    ZuvConfirmDialog::styleButton(save, ZuvConfirmDialog::ActionStyle::Filled);
    // Enter in a list reaches this button. When another push button has the focus, Enter presses
    // that one instead, since buttons in a QDialog are auto-default.
    save->setDefault(true);
    // The defaults only change what the dialog shows and still have to be saved. Cancelling needs
    // no undo, as only the dialog's own copies were changed.
    connect(defaults, &QPushButton::clicked, this, [this] { setDefaults(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(fiscalSalesActionRow({defaults}, {cancel, save}));
    connect(m_targetList, &QComboBox::activated, this, [this](int index) { setTarget(m_targetList->itemData(index).toString()); });
    rebuild();
}

// Each entry ends with its own line break and join() adds one between entries, which makes one
// blank line between paragraphs and leaves a single break at the end.
QString fiscalPaymentSettingsHelpText()
{
    QStringList paragraphs;
    for (const char* p : kHelp)
        paragraphs.append(QString::fromUtf8(p));
    return paragraphs.join(u'\n');
}

// Each call makes a new dialog that deletes itself on closing, so no pointer to it is kept. open()
// returns at once and blocks the settings behind it until the help is closed.
void FiscalPaymentSettings::help()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("fiscalPaymentSettingsHelp"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Help — Prenos opcija plaćanja"));
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(dialog->windowTitle(), dialog);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(heading);
    auto* text = new QPlainTextEdit(fiscalPaymentSettingsHelpText(), dialog);
    text->setReadOnly(true);
    text->setFixedWidth(620);
    text->setMinimumHeight(420);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(dialog);
    // The reject role makes a click emit rejected, so the button and Escape both close the help
    // through reject().
    QPushButton* close = buttons->addButton(QStringLiteral("Zatvori"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->open();
    close->setFocus();
}

// A missing key and a value that is no integer both read as 0, the data of "Ne prenosi", so
// callers need no case of their own for them.
int FiscalPaymentSettings::field(const QString& option) const
{
    const ZuvJsonValue* v = m_mapping.find(option);
    return v && v->isInteger() ? int(v->toInteger()) : 0;
}

// Names are compared exactly, case included; one that is not in kOptions gives null.
QComboBox* FiscalPaymentSettings::optionList(const QString& option) const
{
    for (QComboBox* list : m_lists)
        if (list->property("option").toString() == option)
            return list;
    return nullptr;
}

// The mapping goes out as it stands: an option set to "Ne prenosi" keeps an entry with 0, one that
// was never given or picked has none.
ZuvJsonMap FiscalPaymentSettings::result() const
{
    return ZuvJsonMap().set("payment_target", m_target).set("payment_mapping", m_mapping);
}

// Going to UNOS_S sets fields 4 and above to 0: {"Card": 5, "Cash": 2} becomes {"Card": 0, "Cash":
// 2}. Going back to UNOS does not bring the 5 back. Values that are no integers are carried over
// as they are.
void FiscalPaymentSettings::setTarget(const QString& target)
{
    m_target = target;
    // The items hold only three fields.
    if (target == u"UNOS_S") {
        ZuvJsonMap kept;
        for (const ZuvJsonMapEntry& e : m_mapping.entries())
            kept.set(e.key, e.value.isInteger() && e.value.toInteger() >= 4 ? ZuvJsonValue(0) : e.value);
        m_mapping = kept;
    }
    rebuild();
}

void FiscalPaymentSettings::setDefaults()
{
    m_target = QStringLiteral("UNOS_S");
    m_mapping = defaultMapping();
    rebuild();
}

// Has to run after code changes m_target or m_mapping. A pick in an option's list needs no
// rebuild, because that list already shows the new field.
void FiscalPaymentSettings::rebuild()
{
    {
        const QSignalBlocker block(m_targetList);
        m_targetList->setCurrentIndex(m_targetList->findData(m_target == u"UNOS" ? QStringLiteral("UNOS") : QStringLiteral("UNOS_S")));
    }
    m_explanation->setText(m_target == u"UNOS_S" ? QStringLiteral("Iznosi se upisuju isključivo na prvu stavku dokumenta.")
                                                 : QStringLiteral("Iznosi se upisuju jednom, na zaglavlje dokumenta."));
    // With "Ne prenosi" in front, a list has 8 entries for the header and 4 for the items.
    const int fields = m_target == u"UNOS" ? 7 : 3;
    for (QComboBox* list : m_lists) {
        // clear() and addItem() move the current index; with signals blocked, these passing states
        // reach no listener.
        const QSignalBlocker block(list);
        list->clear();
        list->addItem(QStringLiteral("Ne prenosi"), 0);
        for (int n = 1; n <= fields; ++n)
            list->addItem(QStringLiteral("NKP_%1").arg(n), n);
        // findData() gives -1 for a number the list does not hold, and max() turns that into index
        // 0, "Ne prenosi", instead of a blank list.
        list->setCurrentIndex(std::max(0, list->findData(field(list->property("option").toString()))));
    }
}

QCoro::Task<std::optional<ZuvJsonMap>> showFiscalPaymentSettings(QWidget* context, ZuvJsonMap options)
{
    // The dialog is a child of context and can be deleted with it during the wait. The QPointer
    // then turns null and the deleteLater() below is skipped.
    QPointer<FiscalPaymentSettings> dialog = new FiscalPaymentSettings(options, context);
    FiscalPaymentSettings* shown = dialog;
    QCoro::Task<std::optional<ZuvJsonMap>> choosing = zuvChooseInDialog<ZuvJsonMap>(shown, context, [shown] { return shown->result(); });
    std::optional<ZuvJsonMap> chosen = co_await choosing;
    if (dialog)
        dialog->deleteLater();
    co_return chosen;
}

} // namespace zuv

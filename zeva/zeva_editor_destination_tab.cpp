/*
 * Builds the tab with the dispatch address, the destination address and the notes, and fills the
 * addresses from a branch, a warehouse or the firm's own data. Each address has a text field
 * ".sifra_objekta" that holds the code and a warehouse combo that mirrors it. Choosing in the
 * combo writes the code to the field, and a change of the field rebuilds the combo around that
 * code, so the field is the single source. build() creates the fields before the combos, because
 * each combo listens to its field.
 */
#include "zeva/zeva_editor_destination_tab.h"

#include "zeva/zeva_editor_fields.h"
#include "zeva/zeva_row.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QSet>
#include <QSpacerItem>
#include <algorithm>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

// chooseBranch has to hold a callable, since the "Poslovnice" button invokes it without a test.
ZevaEditorDestinationTab::ZevaEditorDestinationTab(const AppSession& session, ZevaEditorFields& fields, const QList<QVariantMap>& warehouses,
                                                   const QVariantMap& fglobal, std::function<void()> chooseBranch, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_fields(fields)
    , m_magacini(warehouses)
    , m_fglobal(fglobal)
    , m_chooseBranchAction(std::move(chooseBranch))
{
}

// Meant for after the warehouse list has changed. The chosen codes survive, because they are read
// back from the fields; before build() there are no combos and nothing happens.
void ZevaEditorDestinationTab::refreshWarehouseChoices()
{
    for (const QString& role : m_warehouseCombos.keys())
        fillWarehouseChoices(role);
}

// Overwrites all five destination fields, so parts the branch lacks are emptied rather than left
// from an earlier choice.
void ZevaEditorDestinationTab::fillFromBranch(const QVariantMap& row)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Runs of blanks, tabs included, become one space, which the searches for a single space below
    // depend on.
    const QString address = ZevaRow::text(row.value(QStringLiteral("adresa"))).replace(blanks, QStringLiteral(" "));
    const QString posta = ZevaRow::text(row.value(QStringLiteral("posta"))).replace(blanks, QStringLiteral(" "));
    // The last word is the house number only when it holds a digit ("Bulevar bb" stays whole).
    QString street = address;
    QString number;
    // "Glavna 12a" gives street "Glavna" and number "12a", while "Glavna 12 a" stays whole because
    // its last word has no digit. A position of 0 is refused, as the street would be empty.
    if (const qsizetype at = address.lastIndexOf(u' '); at > 0) {
        const QString last = address.mid(at + 1);
        if (std::any_of(last.begin(), last.end(), [](QChar c) { return c.isDigit(); })) {
            street = address.left(at);
            number = last;
        }
    }
    QString postal = posta;
    QString city;
    // Splits at the first space, so "21000 Novi Sad" gives "21000" and "Novi Sad". A text without
    // a space goes to the postal code whole.
    if (const qsizetype at = posta.indexOf(u' '); at > 0) {
        postal = posta.left(at);
        city = posta.mid(at + 1);
    }
    m_fields.field(QStringLiteral("odrediste.ulica"))->setText(street);
    m_fields.field(QStringLiteral("odrediste.broj"))->setText(number);
    m_fields.field(QStringLiteral("odrediste.mesto"))->setText(city);
    m_fields.field(QStringLiteral("odrediste.postanski_broj"))->setText(postal);
    const QString intbr = ZevaRow::text(row.value(QStringLiteral("intbr")));
    m_fields.field(QStringLiteral("odrediste.sifra_objekta"))->setText(intbr.isEmpty() ? ZevaRow::text(row.value(QStringLiteral("intbrr"))) : intbr);
}

namespace {

QString rowValue(const QVariantMap& row, const QStringList& keys)
{
    return ZevaRow::first(row, keys);
}

// The one place that decides a warehouse's code. The list, the search after a choice and the
// address filling rely on it to get equal codes.
QString magacinSifra(const QVariantMap& row)
{
    return rowValue(row, {"sifra", "id", "magacin", "sifmag"});
}

bool partsEmpty(const ZevaAddressParts& p)
{
    return p.street.isEmpty() && p.number.isEmpty() && p.city.isEmpty() && p.postal.isEmpty();
}

} // namespace

// Switches the destination between a typed code with the branch button and a choice of warehouse.
// Both rows work on the same field, so the code survives the switch. Before build() it does
// nothing.
void ZevaEditorDestinationTab::setSenderStandsIn(bool on)
{
    if (m_chooseBranch)
        m_chooseBranch->setVisible(!on);
    if (!m_destinationForm)
        return;
    m_destinationForm->setRowVisible(m_fields.field(QStringLiteral("odrediste.sifra_objekta")), !on);
    m_destinationForm->setRowVisible(m_warehouseCombos.value(QStringLiteral("odrediste")), on);
}

// The field role + ".sifra_objekta" must already exist, because the combo connects to it and reads
// it here.
QComboBox* ZevaEditorDestinationTab::addWarehouseCombo(QFormLayout* form, const QString& role)
{
    auto* combo = new QComboBox;
    combo->setObjectName(role + QStringLiteral(".magacin"));
    // The width follows the 20 characters set below rather than the longest warehouse name, which
    // could stretch the form.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(20);
    form->addRow(QStringLiteral("Šifra objekta / Magacin"), combo);
    m_warehouseCombos.insert(role, combo);
    connect(combo, &QComboBox::activated, this, [this, role, combo](int index) {
        // Read before the field is set: setText triggers a rebuild of this very list, after which
        // the index may point at another entry.
        const QString code = combo->itemData(index).toString().trimmed();
        m_fields.field(role + QStringLiteral(".sifra_objekta"))->setText(code);
        // Choosing no warehouse empties the code but keeps the address already entered.
        if (code.isEmpty())
            return;
        for (const QVariantMap& row : std::as_const(m_magacini)) {
            // Stops at the first match, which is also the row whose name the list shows when a
            // code occurs twice.
            if (magacinSifra(row) == code) {
                fillAddressFromMagacin(role, row);
                return;
            }
        }
    });
    // The code the form holds (typed, loaded or chosen) is the one shown.
    connect(m_fields.field(role + QStringLiteral(".sifra_objekta")), &QLineEdit::textChanged, this, [this, role] { fillWarehouseChoices(role); });
    fillWarehouseChoices(role);
    return combo;
}

void ZevaEditorDestinationTab::fillWarehouseChoices(const QString& role)
{
    QComboBox* combo = m_warehouseCombos.value(role);
    if (!combo)
        return;
    // Clearing and refilling moves the current index several times; with the signals blocked, no
    // listener takes that for a change of warehouse.
    const QSignalBlocker quiet(combo);
    const QString current = m_fields.value(role + QStringLiteral(".sifra_objekta"));
    combo->clear();
    combo->addItem(QStringLiteral("Bez izabranog magacina"), QString());
    QSet<QString> seen;
    for (const QVariantMap& row : std::as_const(m_magacini)) {
        const QString code = magacinSifra(row);
        // Rows without a code cannot be stored, and a repeated code would make the selection
        // ambiguous, so both are skipped.
        if (code.isEmpty() || seen.contains(code))
            continue;
        seen.insert(code);
        const QString name = rowValue(row, {"naziv", "naziv1", "opis"});
        combo->addItem(name.isEmpty() ? code : code + QStringLiteral(" - ") + name, code);
    }
    // With warehouses 1 and 2 and the code 9 in the field, a plain entry "9" is added; otherwise
    // the combo would claim that no warehouse is chosen.
    if (!current.isEmpty() && !seen.contains(current))
        combo->addItem(current, current);
    // findData gives -1 when nothing matches, and the lower bound turns that into the first entry,
    // the one without a warehouse.
    combo->setCurrentIndex(std::max(0, combo->findData(current)));
}

void ZevaEditorDestinationTab::fillAddressFromMagacin(const QString& role, const QVariantMap& row)
{
    const QString street = rowValue(row, {"adresa", "ulica", "gadresa"});
    // "posta" stands last in both the place and the postal code lists, so that one column can
    // supply either when the dedicated ones are lacking.
    ZevaAddressParts parts = zevaParseAddressParts(street, rowValue(row, {"mesto", "grad", "posta"}), rowValue(row, {"broj", "br", "kbr"}),
                                                   rowValue(row, {"postanski_broj", "postanski", "pbr", "posta"}), street);
    if (const QString code = magacinSifra(row); !code.isEmpty())
        m_fields.field(role + QStringLiteral(".sifra_objekta"))->setText(code);
    // A warehouse without an address of its own is at the firm's.
    if (partsEmpty(parts))
        parts = firmAddressParts();
    m_fields.field(role + QStringLiteral(".ulica"))->setText(parts.street);
    m_fields.field(role + QStringLiteral(".broj"))->setText(parts.number);
    m_fields.field(role + QStringLiteral(".mesto"))->setText(parts.city);
    m_fields.field(role + QStringLiteral(".postanski_broj"))->setText(parts.postal);
    // Has to come after both fields are set, because it works on what they hold.
    m_fields.splitStreetNumber(role + QStringLiteral(".ulica"), role + QStringLiteral(".broj"));
}

// Merges two sources part by part, with m_fglobal first and the session second. If m_fglobal gives
// a street and place but no postal code, only the postal code comes from the session.
ZevaAddressParts ZevaEditorDestinationTab::firmAddressParts() const
{
    const QString address = m_session.firmAdresa().trimmed();
    const auto [sessionPostal, sessionCity] = zevaPostalCityParts(m_session.firmMesto());
    const ZevaAddressParts own = zevaParseAddressParts(address, sessionCity, {}, sessionPostal, address);
    ZevaAddressParts fg;
    // Without global data the parts stay empty, and the merge below yields the session's address
    // alone.
    if (!m_fglobal.isEmpty()) {
        const QString line = rowValue(m_fglobal, {"gadresa", "adresa"});
        const auto [postal, city] = zevaPostalCityParts(rowValue(m_fglobal, {"gposta", "posta"}));
        fg = zevaParseAddressParts(line, city, {}, postal, line);
    }
    const auto pick = [](const QString& a, const QString& b) { return a.isEmpty() ? b : a; };
    return {pick(fg.street, own.street), pick(fg.number, own.number), pick(fg.city, own.city), pick(fg.postal, own.postal)};
}

QWidget* ZevaEditorDestinationTab::build()
{
    // Where the goods leave from, where they go and the notes, one under the other in a column
    // that scrolls, its bar always shown.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("zevaDestinationScroll"));
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab goes from field to field, not onto the area that scrolls them.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    for (const auto& [role, title] : {std::pair{"otprema", "Adresa otpreme"}, std::pair{"odrediste", "Adresa odredišta"}}) {
        auto* box = new QGroupBox(QString::fromUtf8(title));
        auto* form = new QFormLayout(box);
        const QString r = QString::fromLatin1(role);
        box->setObjectName(QStringLiteral("zevaAddress_") + r);
        if (r == u"odrediste") {
            m_chooseBranch = new QPushButton(QStringLiteral("Poslovnice"));
            connect(m_chooseBranch, &QPushButton::clicked, this, [this] { m_chooseBranchAction(); });
            form->addRow(m_chooseBranch);
            // 12 px between the button and the address under it, the rows' own spacing included.
            const int spacing = std::max(0, form->verticalSpacing());
            // The spacer has a row spacing on each side: with 4 px it is 12 - 8 = 4 high, and from
            // 6 px on it is 0. An unset spacing is reported as negative and is taken as 0 above.
            form->addItem(new QSpacerItem(0, std::max(0, 12 - 2 * spacing), QSizePolicy::Minimum, QSizePolicy::Fixed));
        }
        m_fields.add(box, r + QStringLiteral(".ulica"), QStringLiteral("Ulica *"));
        m_fields.add(box, r + QStringLiteral(".broj"), QStringLiteral("Broj"));
        m_fields.add(box, r + QStringLiteral(".mesto"), QStringLiteral("Mesto *"));
        m_fields.add(box, r + QStringLiteral(".postanski_broj"), QStringLiteral("Poštanski broj"));
        // The text field is created for both addresses, even where its row is hidden, since it is
        // what stores the code the combo sets.
        QLineEdit* code = m_fields.add(box, r + QStringLiteral(".sifra_objekta"), QStringLiteral("Šifra objekta"));
        addWarehouseCombo(form, r);
        column->addWidget(box);
        if (r == u"otprema") {
            // The dispatch point is one of the firm's warehouses: chosen, never typed.
            form->setRowVisible(code, false);
            // Leaves m_destinationForm unset for the dispatch address, so setSenderStandsIn acts
            // on the destination alone.
            continue;
        }
        m_destinationForm = form;
    }
    // Sets the starting state, with the typed code shown and the combo hidden. It has to follow
    // the loop, which creates the form and the combo it uses.
    setSenderStandsIn(false);
    auto* notes = new QGroupBox(QStringLiteral("Napomene"));
    notes->setObjectName(QStringLiteral("zevaNotes"));
    // Given the box as its parent, the layout installs itself there, so it needs no variable and
    // is in place before the notes are added.
    new QFormLayout(notes);
    m_fields.addNote(notes, QStringLiteral("napomena_o_isporuci"), QStringLiteral("Napomena o isporuci"), 3);
    m_fields.addNote(notes, QStringLiteral("napomena_na_dokumentu"), QStringLiteral("Napomena na dokumentu"), 3);
    column->addWidget(notes);
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

} // namespace zuv

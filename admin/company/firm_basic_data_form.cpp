/*
 * Builds the widgets for a firm's basic data and service keys and moves values between them and a
 * JSON row. The constructor makes one line edit per entry of firmBasicFields() and adds the check
 * boxes, filing them by name in m_fields and m_flags; apply(), texts() and flags() then walk those
 * maps. Whether a key field can be typed in depends on the read-only state and the Demo switch
 * together, so a change to either ends in updateKeyFields().
 */
#include "admin/company/firm_basic_data_form.h"

#include "admin/company/company_settings_data.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zuv::admin {

FirmBasicDataForm::FirmBasicDataForm(QObject* parent)
    : QObject(parent)
{
    // Both parts are made without a parent, and the form does not delete them: the host takes
    // ownership by placing them in its own layout. The form's pointers hold only while those
    // widgets live.
    m_basic = new QWidget;
    m_basic->setObjectName(QStringLiteral("firmBasicPart"));
    auto* basic = new QFormLayout(m_basic);
    basic->setRowWrapPolicy(QFormLayout::WrapAllRows);
    m_pib = new QLineEdit(m_basic);
    m_pib->setObjectName(QStringLiteral("firm_pib"));
    m_pib->setReadOnly(true);
    basic->addRow(QStringLiteral("PIB"), m_pib);

    m_keys = new QWidget;
    m_keys->setObjectName(QStringLiteral("firmKeysPart"));
    auto* keys = new QVBoxLayout(m_keys);
    m_eracBox = new QGroupBox(QStringLiteral("eRačuni"), m_keys);
    m_linkBox = new QGroupBox(QStringLiteral("Povezivanje artikala primljenih eRačuna"), m_keys);
    m_zevaBox = new QGroupBox(QStringLiteral("eOtpremnice"), m_keys);
    auto* eracForm = new QFormLayout(m_eracBox);
    auto* zevaForm = new QFormLayout(m_zevaBox);
    for (QFormLayout* f : {eracForm, zevaForm})
        f->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto* linkColumn = new QVBoxLayout(m_linkBox);
    keys->addWidget(m_eracBox);
    keys->addWidget(m_linkBox);
    keys->addWidget(m_zevaBox);
    keys->addStretch(1);

    for (const FirmBasicField& f : firmBasicFields()) {
        // A service key goes to the eRačuni box when its box text says so, and any other box text
        // lands in eOtpremnice. The row added below repeats this test, so the two must stay alike.
        QWidget* owner = !f.serviceKey ? m_basic : (f.box == u"eRačuni" ? static_cast<QWidget*>(m_eracBox) : m_zevaBox);
        auto* edit = new QLineEdit(owner);
        edit->setObjectName(QStringLiteral("firm_") + f.name);
        if (f.serviceKey) {
            edit->setEchoMode(QLineEdit::Password);
            (f.box == u"eRačuni" ? eracForm : zevaForm)->addRow(f.label, edit);
        } else {
            basic->addRow(f.label, edit);
        }
        // textEdited fires for typing but not for setText(), so apply() can fill the fields
        // without emitting edited().
        connect(edit, &QLineEdit::textEdited, this, &FirmBasicDataForm::edited);
        m_fields.insert(f.name, edit);
    }
    const auto addFlag = [this](const QString& name, const QString& label, QWidget* box, QLayout* layout) {
        auto* check = new QCheckBox(label, box);
        check->setObjectName(QStringLiteral("flag_") + name);
        layout->addWidget(check);
        // toggled also fires when code changes the box, so apply() has to block it. The key fields
        // are switched before edited() goes out, so a listener finds them already settled.
        connect(check, &QCheckBox::toggled, this, [this] {
            updateKeyFields();
            emit edited();
        });
        m_flags.insert(name, check);
    };
    addFlag(QStringLiteral("erac_demo"), QStringLiteral("Demo"), m_eracBox, eracForm);
    addFlag(QStringLiteral("zeva_demo"), QStringLiteral("Demo"), m_zevaBox, zevaForm);
    addFlag(QStringLiteral("erac_auto_povezivanje"), QStringLiteral("Automatsko povezivanje artikala sa šiframa iz ZUV-a"), m_linkBox,
            linkColumn);
    addFlag(QStringLiteral("erac_prema_barkodu"), QStringLiteral("Prema barkodu"), m_linkBox, linkColumn);
    // Tab reads the boxes from the top: each box's keys and its "Demo", then the next box.
    const QList<QWidget*> keysRoad{field(QStringLiteral("api_erac")), field(QStringLiteral("api_erac_demo")), flag(QStringLiteral("erac_demo")),
                                   flag(QStringLiteral("erac_auto_povezivanje")), flag(QStringLiteral("erac_prema_barkodu")),
                                   field(QStringLiteral("api_zeva")), field(QStringLiteral("api_zeva_demo")), flag(QStringLiteral("zeva_demo"))};
    for (qsizetype i = 1; i < keysRoad.size(); ++i)
        QWidget::setTabOrder(keysRoad[i - 1], keysRoad[i]);
    // Must come after the fields and switches exist. The Demo boxes start unchecked, so the
    // production keys begin enabled and the demo keys disabled.
    updateKeyFields();
}

void FirmBasicDataForm::apply(const QJsonObject& row)
{
    m_pib->setText(firmRawText(row.value(QStringLiteral("pib"))));
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        it.value()->setText(firmRawText(row.value(it.key())));
    for (auto it = m_flags.begin(); it != m_flags.end(); ++it) {
        // Keeps a loaded value from counting as an edit. The blocker also silences the key-field
        // update, which is why updateKeyFields() runs once after the loop.
        const QSignalBlocker quiet(it.value());
        it.value()->setChecked(firmAsBool(row.value(it.key())));
    }
    updateKeyFields();
}

QMap<QString, QString> FirmBasicDataForm::texts() const
{
    QMap<QString, QString> out;
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        out.insert(it.key(), it.value()->text());
    return out;
}

QMap<QString, bool> FirmBasicDataForm::flags() const
{
    QMap<QString, bool> out;
    for (auto it = m_flags.begin(); it != m_flags.end(); ++it)
        out.insert(it.key(), it.value()->isChecked());
    return out;
}

QString FirmBasicDataForm::pib() const { return m_pib->text(); }

void FirmBasicDataForm::setReadOnly(bool readOnly)
{
    // Stored before updateKeyFields() runs, because that method reads it to set the service keys,
    // which the loop below skips. m_pib is not in m_fields and keeps its own read-only setting.
    m_readOnly = readOnly;
    for (const FirmBasicField& f : firmBasicFields()) {
        if (!f.serviceKey)
            m_fields.value(f.name)->setReadOnly(readOnly);
    }
    for (QCheckBox* c : m_flags)
        c->setEnabled(!readOnly);
    updateKeyFields();
}

// Hiding a box leaves its fields and switches in the maps, so texts() and flags() still return
// their values.
void FirmBasicDataForm::setServiceBoxes(bool erac, bool zeva)
{
    m_eracBox->setVisible(erac);
    m_linkBox->setVisible(erac);
    m_zevaBox->setVisible(zeva);
}

// Of a service's two keys only the one its "Demo" switch chooses can be typed.
void FirmBasicDataForm::updateKeyFields()
{
    for (const QString& service : {QStringLiteral("erac"), QStringLiteral("zeva")}) {
        // value() gives a null pointer for a name that is not in the map, hence the contains()
        // test first. With erac_demo checked in an editable form, api_erac is disabled and
        // api_erac_demo enabled; in a read-only form both are disabled.
        const bool demo = m_flags.contains(service + QStringLiteral("_demo")) && m_flags.value(service + QStringLiteral("_demo"))->isChecked();
        m_fields.value(QStringLiteral("api_") + service)->setEnabled(!m_readOnly && !demo);
        m_fields.value(QStringLiteral("api_") + service + QStringLiteral("_demo"))->setEnabled(!m_readOnly && demo);
    }
}

} // namespace zuv::admin

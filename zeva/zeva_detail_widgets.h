/*
 * Builds small read-only Qt widgets and, from them, titled panels for the transport data of a
 * document. Values go from a QVariantMap through s or rowText into labelValue, which sets a
 * fieldLabel beside a valueBox; the panels add such rows to the layout that section has put into
 * its group box. addTransportPanels picks the sub-records with mapOf and decides which panels the
 * page gets. The widgets are created without a parent, so whoever calls must put them into a
 * layout or otherwise take ownership.
 */
#pragma once

// The read-only boxes, labels and panels both the e-dispatch detail's tab pages and its receipt
// advice editor are made of, and the reader of the detail's sub-records they share.

#include "zeva/detail/zeva_workflow_reply.h"
#include "zeva/detail/zeva_workflow_rules.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "zeva/zeva_detail_values.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QVariantMap>
#include <QWidget>

namespace zuv::zevaDetailUi {

inline const QString kRed = QStringLiteral("#c62828");
inline const QString kBlue = QStringLiteral("#1565c0");

// The colour rule is left out when no colour is given, so the text then keeps its ordinary colour.
// Bold with #c62828 ends the style in "font-weight: bold; color: #c62828;".
inline QLineEdit* valueBox(const QString& text, int width, bool bold = false, const QString& colour = {})
{
    auto* e = new QLineEdit(text);
    e->setReadOnly(true);
    e->setFixedWidth(width);
    e->setFixedHeight(28);
    e->setStyleSheet(QStringLiteral("background: #f3f3f3; border: 1px solid #bdbdbd;%1%2")
                         .arg(bold ? QStringLiteral(" font-weight: bold;") : QString(),
                              colour.isEmpty() ? QString() : QStringLiteral(" color: %1;").arg(colour)));
    // QLineEdit leaves its cursor at the end of the text it is given; moved to 0, a value longer
    // than the box shows its beginning.
    e->setCursorPosition(0);
    return e;
}

// The fixed width makes the values of rows stacked under each other start at the same place.
inline QLabel* fieldLabel(const QString& text, int width, const QString& colour = QStringLiteral("#1565c0"))
{
    auto* l = new QLabel(text);
    l->setFixedWidth(width);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return l;
}

// A label and its value side by side; where the width is too narrow for both, the value goes on
// a line of its own under the label.
inline QWidget* labelValue(const QString& label, const QString& value, int valueWidth, int labelWidth = 150, bool bold = false,
                    const QString& labelColour = QStringLiteral("#1565c0"), const QString& valueColour = {})
{
    // The layout comes with a box of its own, reached as its parent widget; it is that box, not
    // the layout, that callers get and add.
    ZuvFlowLayout* row = ZuvFlowLayout::inNewBox(nullptr);
    row->parentWidget()->setObjectName(QStringLiteral("zevaLabelValue"));
    row->addWidget(fieldLabel(label, labelWidth, labelColour));
    row->addWidget(valueBox(value, valueWidth, bold, valueColour));
    return row->parentWidget();
}

inline QGroupBox* section(const QString& title)
{
    auto* g = new QGroupBox(title);
    // The last rule keeps labels and inputs at normal weight under the bold title. A bold valueBox
    // stays bold all the same, because a widget's own style sheet takes precedence over one set on
    // its ancestor.
    g->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; background: #fafafa; border: 1px solid #cfd8dc; margin-top: 14px; padding-top: 6px; }"
                                    " QGroupBox::title { subcontrol-origin: margin; left: 8px; }"
                                    " QLabel, QLineEdit, QCheckBox { font-weight: normal; }"));
    // Given its parent, the layout installs itself on the box; the panels below call g->layout()
    // and use the result unchecked, so they depend on this line.
    new QVBoxLayout(g);
    return g;
}

inline QPushButton* button(const QString& label, bool filled = false)
{
    auto* b = new QPushButton(label);
    b->setMinimumHeight(34);
    // Only a filled button gets a style sheet, and with it a disabled look of its own; a plain one
    // keeps the look of its surroundings.
    if (filled)
        b->setStyleSheet(QStringLiteral("QPushButton { background: #1565c0; color: white; padding: 4px 12px; }"
                                        " QPushButton:disabled { background: #90a4ae; }"));
    return b;
}

inline QVariantMap mapOf(const QVariantMap& detail, const char* key)
{
    return ZevaWorkflowRules::asMap(detail.value(QString::fromLatin1(key)));
}

// A value shown in red, its label blue.
inline QWidget* redValue(const QString& label, const QString& value, int valueWidth)
{
    return labelValue(label, value, valueWidth, 150, false, kBlue, kRed);
}

// Each row is added whether or not the record holds its key, so the panel has the same six rows
// for every carrier. Only the JBKJS row stays out of the red.
inline QGroupBox* carrierPanel(const QVariantMap& c)
{
    QGroupBox* g = section(QStringLiteral("Prevoznik"));
    QLayout* l = g->layout();
    l->addWidget(redValue(QStringLiteral("Naziv:"), s(c.value("naziv")), 360));
    l->addWidget(redValue(QStringLiteral("Adresa:"), s(c.value("adresa")), 360));
    l->addWidget(redValue(QStringLiteral("Mesto:"), s(c.value("mesto")), 220));
    l->addWidget(redValue(QStringLiteral("PIB:"), s(c.value("pib")), 220));
    l->addWidget(redValue(QStringLiteral("Matični broj:"), s(c.value("maticni_broj")), 220));
    l->addWidget(labelValue(QStringLiteral("JBKJS:"), s(c.value("jbkjs")), 220));
    return g;
}

inline QGroupBox* driverVehiclePanel(const QVariantMap& driver, const QVariantMap& vehicle)
{
    QGroupBox* g = section(QStringLiteral("Vozač / Vozilo"));
    QLayout* l = g->layout();
    // The given and family names come ready from driverName, while the other rows read their keys
    // directly.
    const auto name = zevaWorkflowReply::driverName(driver);
    l->addWidget(labelValue(QStringLiteral("Ime:"), name.given, 320));
    l->addWidget(labelValue(QStringLiteral("Prezime:"), name.family, 320));
    l->addWidget(labelValue(QStringLiteral("Email:"), s(driver.value("email")), 320));
    l->addWidget(labelValue(QStringLiteral("Telefon:"), s(driver.value("telefon")), 320));
    l->addWidget(labelValue(QStringLiteral("Reg. broj vozila:"), s(vehicle.value("registracija")), 320, 150, false, kRed, kRed));
    l->addWidget(labelValue(QStringLiteral("Vozačka dozvola:"), s(driver.value("vozacka_dozvola")), 320));
    return g;
}

// The person who collects or delivers the goods; the full name is not split here.
inline QGroupBox* personalPickupPanel(const QVariantMap& driver)
{
    QGroupBox* g = section(QStringLiteral("Lično preuzimanje / Lična dostava"));
    QLayout* l = g->layout();
    // rowText takes the first non-empty key, so the order of each list is its priority: "ime" is
    // shown only when "ime_samo" and "first_name" are empty. In the same way a record holding just
    // "vozacka_dozvola" shows that number as the identity card's.
    l->addWidget(labelValue(QStringLiteral("Ime:"), rowText(driver, {"ime_samo", "first_name", "ime"}), 360));
    l->addWidget(labelValue(QStringLiteral("Prezime:"), rowText(driver, {"prezime", "family_name"}), 360));
    l->addWidget(labelValue(QStringLiteral("Broj lične karte:"), rowText(driver, {"broj_licne_karte", "licna_karta", "vozacka_dozvola", "id"}), 360));
    return g;
}

// The way of despatch, then either the person of a personal pick-up or delivery, or the carrier
// and the driver with the vehicle.
inline void addTransportPanels(QVBoxLayout* v, const QVariantMap& detail)
{
    const QVariantMap transport = mapOf(detail, "transport");
    QGroupBox* way = section(QStringLiteral("Način otpreme"));
    way->layout()->addWidget(labelValue(QStringLiteral("Način otpreme:"), s(transport.value("nacin_otpreme")), 350));
    v->addWidget(way);
    // Both ways read the same "vozac" record: here as the person with an identity card, below as
    // the driver with a licence. The return keeps the carrier's and vehicle's panels off a
    // personal shipment.
    if (zevaWorkflowReply::isPersonalShipment(transport)) {
        v->addWidget(personalPickupPanel(mapOf(detail, "vozac")));
        return;
    }
    v->addWidget(carrierPanel(mapOf(detail, "prevoznik")));
    v->addWidget(driverVehiclePanel(mapOf(detail, "vozac"), mapOf(detail, "vozilo")));
}

} // namespace zuv::zevaDetailUi

#pragma once

#include "app/session/app_session.h"
#include "zeva/zeva_address_parts.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QComboBox;
class QFormLayout;
class QPushButton;
class QWidget;

namespace zuv {

class ZevaEditorFields;

// The editor's "Odredište" tab: the dispatch and destination addresses with their warehouse
// choices, the notes, and a branch of the recipient filling the destination.
class ZevaEditorDestinationTab : public QObject
{
public:
    // warehouses, fglobal: the firm's, as the editor holds them once read; chooseBranch:
    // "Poslovnice" pressed.
    ZevaEditorDestinationTab(const AppSession& session, ZevaEditorFields& fields, const QList<QVariantMap>& warehouses,
                             const QVariantMap& fglobal, std::function<void()> chooseBranch, QObject* parent = nullptr);
    // The page; "Poslovnice" and the destination's code follow setSenderStandsIn.
    QWidget* build();
    // While the sender stands in as recipient (an internal note), the destination is one of the
    // firm's warehouses, chosen, and there is no partner's branch to take; else the partner's
    // object code is typed and "Poslovnice" offers its branches.
    void setSenderStandsIn(bool on);

    QPushButton* chooseBranchButton() const { return m_chooseBranch; }
    // "Šifra objekta / Magacin" of "otprema" or "odrediste".
    QComboBox* warehouseCombo(const QString& role) const { return m_warehouseCombos.value(role); }
    // The warehouse choices offered again, after the firm's warehouses were read.
    void refreshWarehouseChoices();
    // A branch of the recipient partner into the destination and its object code.
    void fillFromBranch(const QVariantMap& branchRow);
    // The firm's address from FGLOBAL, each part it lacks from the session's firm.
    ZevaAddressParts firmAddressParts() const;

private:
    QComboBox* addWarehouseCombo(QFormLayout* form, const QString& role);
    void fillWarehouseChoices(const QString& role);
    // A warehouse's address into the dispatch or destination section, the firm's when it has none.
    void fillAddressFromMagacin(const QString& role, const QVariantMap& row);

    AppSession m_session;
    ZevaEditorFields& m_fields;
    const QList<QVariantMap>& m_magacini;
    const QVariantMap& m_fglobal;
    std::function<void()> m_chooseBranchAction;
    QPushButton* m_chooseBranch = nullptr;
    QFormLayout* m_destinationForm = nullptr;
    QHash<QString, QComboBox*> m_warehouseCombos;
};

} // namespace zuv

#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace zuv {

class ZevaEditorAttachments;
class ZevaEditorFields;

// The editor's first tab, "Osnovno": the note's header, its dates with the proposed times, the
// measures, the references and the attachments.
class ZevaEditorBasicTab : public QObject
{
public:
    // proposeNumber: "Predloži broj" pressed.
    ZevaEditorBasicTab(ZevaEditorFields& fields, ZevaEditorAttachments& attachments, std::function<void()> proposeNumber,
                       QObject* parent = nullptr);
    // The tab's page, in a scroll area of its own.
    QWidget* build();

    QComboBox* tip() const { return m_tip; }
    QCheckBox* povratRobe() const { return m_povratRobe; }
    QCheckBox* opasneMaterije() const { return m_opasneMaterije; }
    QCheckBox* robaTudjeStrane() const { return m_robaTudjeStrane; }
    QFrame* dangerousBox() const { return m_dangerousBox; }
    QComboBox* unitCombo(const QString& key) const { return m_unitCombos.value(key); }
    QPushButton* proposeButton() const { return m_propose; }
    QToolButton* refreshTimesButton() const { return m_refreshTimes; }
    // The firm's data being read, or their failure; hidden otherwise.
    QLabel* loadPanel() const { return m_loadPanel; }
    // The proposed dispatch date-times: the actual despatch 15 minutes from now (or later, as
    // entered), the planned start 15 minutes after it, the planned end 15 minutes after that.
    void refreshDispatchDateTimes();
    // A unit combo's value: a draft's unit outside the list is sent as it came until one is chosen.
    QString unitValue(const QString& key) const;
    void setUnitValue(const QString& key, const QString& unit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A field that is not typed into: its calendar (or clock) mark, a click on it, Space, F4 or
    // Alt+Down open the picker; a chosen value is written back, a cancelled one changes nothing.
    void makePicked(QLineEdit* edit, bool date);
    QCoro::Task<void> pick(QPointer<QLineEdit> edit, bool date);
    // A date field with its "Vreme *" field beside it (none when timeKey is empty).
    QLineEdit* addDateTimeRow(QFormLayout* form, const QString& dateKey, const QString& timeKey, const QString& label);
    QComboBox* addUnitCombo(QFormLayout* form, const QString& key, const QStringList& units, const QString& label, const QString& amountKey,
                            const QString& amountLabel);

    ZevaEditorFields& m_fields;
    ZevaEditorAttachments& m_attachments;
    std::function<void()> m_proposeNumber;
    QLabel* m_loadPanel = nullptr;
    QComboBox* m_tip = nullptr;
    QCheckBox* m_povratRobe = nullptr;
    QCheckBox* m_opasneMaterije = nullptr;
    QCheckBox* m_robaTudjeStrane = nullptr;
    QFrame* m_dangerousBox = nullptr;
    QHash<QString, QComboBox*> m_unitCombos;
    QHash<QString, QString> m_keptUnits;
    QPushButton* m_propose = nullptr;
    QToolButton* m_refreshTimes = nullptr;
    QHash<QObject*, bool> m_picked;
};

} // namespace zuv

#pragma once

// The firm's master-data form: PIB (always read-only) and nine basic fields, and the service-key
// part: the boxes "eRačuni" (with the article-linking options) and "eOtpremnice", each with its
// production and demo key and its "Demo" switch. It owns the fields; its host decides which parts
// show and when it is read-only. Keys are masked, typed or stored.

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace zuv::admin {

class FirmBasicDataForm : public QObject
{
    Q_OBJECT
public:
    explicit FirmBasicDataForm(QObject* parent = nullptr);

    // The two parts, made once and placed by the host (in one column or in two tabs).
    QWidget* basicPart() const { return m_basic; }
    QWidget* keysPart() const { return m_keys; }

    // Fills every field and switch from a firm row.
    void apply(const QJsonObject& row);
    QMap<QString, QString> texts() const;
    QMap<QString, bool> flags() const;
    QString pib() const;
    void setReadOnly(bool readOnly);
    void setServiceBoxes(bool erac, bool zeva);
    QLineEdit* field(const QString& name) const { return m_fields.value(name); }
    QCheckBox* flag(const QString& name) const { return m_flags.value(name); }

signals:
    void edited();

private:
    void updateKeyFields();

    QWidget* m_basic = nullptr;
    QWidget* m_keys = nullptr;
    QLineEdit* m_pib = nullptr;
    QGroupBox* m_eracBox = nullptr;
    QGroupBox* m_linkBox = nullptr;
    QGroupBox* m_zevaBox = nullptr;
    QMap<QString, QLineEdit*> m_fields;
    QMap<QString, QCheckBox*> m_flags;
    bool m_readOnly = false;
};

} // namespace zuv::admin

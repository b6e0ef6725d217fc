#pragma once

// "Prenos opcija plaćanja": where the receipts' payment amounts go when they are copied into the
// goods document (its header or its first item) and which NKP field takes each payment option.
//
//   std::optional<ZuvJsonMap> chosen = co_await showFiscalPaymentSettings(this, options.values());

#include "platform/zuv_ordered_json.h"

#include <QCoro/QCoroTask>
#include <QDialog>

class QComboBox;
class QLabel;
class QToolButton;

namespace zuv {

class FiscalPaymentSettings : public QDialog
{
    Q_OBJECT

public:
    FiscalPaymentSettings(const ZuvJsonMap& options, QWidget* parent = nullptr);

    QString target() const { return m_target; }
    // The field of each option, 0 for none.
    int field(const QString& option) const;
    QComboBox* targetList() const { return m_targetList; }
    QComboBox* optionList(const QString& option) const;
    // {"payment_target", "payment_mapping"}.
    ZuvJsonMap result() const;
    void setTarget(const QString& target);
    void setDefaults();
    // "Help — Prenos opcija plaćanja" (F1 or the title's help button).
    void help();
    QToolButton* helpButton() const { return m_helpButton; }

private:
    void rebuild();

    QString m_target;
    ZuvJsonMap m_mapping;
    QComboBox* m_targetList = nullptr;
    QLabel* m_explanation = nullptr;
    QToolButton* m_helpButton = nullptr;
    QList<QComboBox*> m_lists;
};

// The help text of the dialog, paragraphs apart, ending with a line break.
QString fiscalPaymentSettingsHelpText();

// The choice when saved, else nothing.
QCoro::Task<std::optional<ZuvJsonMap>> showFiscalPaymentSettings(QWidget* context, ZuvJsonMap options);

} // namespace zuv

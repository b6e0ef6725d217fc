#pragma once

// "Podaci za XML prijavu ePorezi": the submitter's data of the tax portal's return, asked before
// the XML is written. Every field starts from the firm's report identity ("filed" today,
// "submitter" 1, "replacedId" 0); "Napravi XML" checks them and keeps the dialog open with the
// reason in its error line; "Odustani" or Esc gives nothing.
//
//   std::optional<PdvXmlParameters> p = co_await showPdvXmlParameters(this, session, identity, from, to, 3);

#include "platform/zuv_ordered_json.h"
#include "ui/desktop/zuv_desktop_session.h"
#include "vat/pdv_tax_xml.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {

// The dialog's content, shown inside its resizable frame.
class PdvXmlForm : public QWidget
{
    Q_OBJECT
public:
    PdvXmlForm(const ZuvJsonMap& identity, QDate from, QDate to, int periodMonths, QWidget* parent = nullptr);

    // The field keys in the order they are shown.
    static const QStringList& keys();
    QLineEdit* field(const QString& key) const;
    QCheckBox* refundBox() const { return m_refund; }
    QLabel* errorLine() const { return m_error; }
    QPushButton* makeButton() const { return m_make; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString error() const { return m_errorText; }

    // The answers, or the first reason they are refused (shown in the error line).
    std::optional<PdvXmlParameters> validate();

signals:
    void accepted(const zuv::PdvXmlParameters& parameters);
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QDate m_from;
    QDate m_to;
    int m_periodMonths;
    QList<QLineEdit*> m_fields;
    QCheckBox* m_refund = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_make = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_errorText;
};

QCoro::Task<std::optional<PdvXmlParameters>> showPdvXmlParameters(QWidget* context, ZuvDesktopSession session,
                                                                   ZuvJsonMap identity, QDate from, QDate to,
                                                                   int periodMonths);

} // namespace zuv

#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace zuv {

class ZevaXmlDetailDialog;
class ZuvBusyIndicator;

// "Kreiraj prijemnicu": the receipt advice for a received note beside the note's own data (its
// general data, parties, transport, goods and addresses, read-only): the number (typed or
// proposed from the register's receipt advices), per item the arrived and received quantities
// (the returned one follows), a note and PDF attachments. "Pošalji" sends it through its detail
// dialog and closes with true once the register holds it.
class ZevaReceiptEditor : public QWidget
{
    Q_OBJECT
public:
    // The goods table's columns.
    enum Column { Broj, Sifra, Gtin, Naziv, Otpremljeno, Pristiglo, Primljeno, Vraceno, Mera, Akcizna, Pakovanje, RobnaMarka, ColumnCount };

    ZevaReceiptEditor(ZevaXmlDetailDialog* detail, QWidget* parent = nullptr);
    QLineEdit* numberField() const { return m_number; }
    QPushButton* proposeButton() const { return m_propose; }
    QPlainTextEdit* noteField() const { return m_note; }
    QTableWidget* goods() const { return m_goods; }
    QLineEdit* arrivedField(int row) const { return m_arrived.value(row); }
    QLineEdit* receivedField(int row) const { return m_received.value(row); }
    // "-" and "+" beside a received quantity.
    QPushButton* stepButton(int row, int step) const;
    QString returnedText(int row) const;
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* button(const QString& label) const;
    QStringList attachmentPaths() const { return m_paths; }
    // What the attachment box says: the files' names, or that there are none.
    QString attachmentsText() const;
    // The passing notice ("Mora se dodati PDF fajl."), empty when none shows.
    QString noticeText() const;
    QString bannerText() const;
    void addAttachmentPaths(const QStringList& paths);
    // Every item received as it was sent, or all of it sent back.
    void acceptAll();
    void rejectAll();
    // "Predloži broj": the next number of the register's receipt advices of the firm year.
    QCoro::Task<void> proposeNumber();
    // The rows as the request reads them (the goods item with the typed quantities).
    QVariantList rows() const;
    bool sending() const { return m_sending; }
    QCoro::Task<void> send();
    std::function<void(bool)> onFinished;

    // The warehouse the number proposal counts in: the destination's or the dispatch's object
    // code, else the register row's warehouse.
    static QString warehouseForNumber(const QVariantMap& detail);
    // The content's size in a window of this size.
    static QSize contentSize(const QSize& window);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* buildGoods();
    void refreshQuantities();
    void setSending(bool on);
    void showNotice(const QString& text);
    QPointer<ZevaXmlDetailDialog> m_detail;
    QVariantMap m_source;
    QVariantList m_items;
    QLineEdit* m_number = nullptr;
    QPushButton* m_propose = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QTableWidget* m_goods = nullptr;
    QList<QLineEdit*> m_arrived;
    QList<QLineEdit*> m_received;
    QFrame* m_bannerBox = nullptr;
    ZuvBusyIndicator* m_sendingIndicator = nullptr;
    QLabel* m_banner = nullptr;
    QLabel* m_attachments = nullptr;
    QLabel* m_dropHint = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_cancel = nullptr;
    QStringList m_paths;
    bool m_sending = false;
    // "Pošalji" was pressed and its sending has not ended (the number checked, the question asked).
    bool m_pressed = false;
};

} // namespace zuv

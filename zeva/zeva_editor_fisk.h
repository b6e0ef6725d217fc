#pragma once

// An internal note from a fiscal receipt: its verification link read by a keyboard-wedge scanner,
// a camera or a picture of the QR code, or a receipt already stored in the register of received
// receipts; the receipt's items read from its structured data or its journal.

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class QLabel;
class QStackedWidget;
class QLineEdit;
class QListWidget;
class QTextEdit;
class QPushButton;

namespace zuv {

class FiskReceipt;
class ZuvBusyIndicator;

// A receipt's verification link: "https://" or "http://", the verification site's host, "/v/?".
bool zevaIsTaxCoreUrl(const QString& text);
QString zevaNormalizeFiscalUnit(const QString& text);
QString zevaFormatFiscalQty(double quantity);
QString zevaNormalizeFiscalQty(const QJsonValue& value);
// Items {naziv, jm, kolicina} from the data's `stavke` (or its raw_json's), else from its journal.
QList<QVariantMap> zevaReceiptItemsFromStructured(const QJsonObject& data);
QString zevaReceiptJournal(const QJsonObject& data);
QList<QVariantMap> zevaReceiptItemsFromJournal(const QString& journal);
QList<QVariantMap> zevaReceiptItems(const QJsonObject& data);

// What the scanner gives: a scanned link, or the data of a receipt chosen from the register.
using ZevaFiskScan = std::variant<QString, QJsonObject>;

// "Odaberi fiskalni račun": the firm's stored receipts with a search; Enter or "Odaberi" takes one.
class ZevaFiskReceiptPicker : public QWidget
{
    Q_OBJECT
public:
    explicit ZevaFiskReceiptPicker(const AppSession& session, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QPushButton* refreshButton() const { return m_refresh; }
    QLabel* countLabel() const { return m_count; }
    bool loading() const { return m_loading; }
    QCoro::Task<void> load();
    // "Odaberi": the current receipt with its own file (the row alone when the file cannot be read).
    QCoro::Task<void> choose();
    // "Pregled": the current receipt's own file in a dialog over this one.
    QCoro::Task<void> preview();
    bool choosing() const { return m_choosing; }
    std::function<void(std::optional<QJsonObject>)> onFinished;
    // The data a stored receipt gives the note: its row, its raw_json, then its file, the file's
    // data and its raw, all flattened; then the row's own texts.
    static QJsonObject dataForReceipt(const QJsonObject& row, const QJsonObject& file = {});
    static QCoro::Task<std::optional<QJsonObject>> pick(QWidget* context, AppSession session);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    // One receipt's line: its mark, PFR, seller and date over its own "Pregled" and "Odaberi".
    void addReceiptLine(const FiskReceipt& receipt, int index);
    AppSession m_session;
    QList<QJsonObject> m_rows;
    QList<QJsonObject> m_shown;
    bool m_loading = true;
    bool m_choosing = false;
    QLineEdit* m_search = nullptr;
    QLabel* m_count = nullptr;
    QString m_errorText;
    QLabel* m_message = nullptr;
    QListWidget* m_list = nullptr;
    QStackedWidget* m_area = nullptr;
    QPushButton* m_refresh = nullptr;
};

// "Fiskalni račun <PFR>": a stored receipt's type, date, amount, seller and link over the text of
// its own file (its journal), read when the dialog opens; "Zatvori" closes it.
class ZevaFiskReceiptPreview : public QWidget
{
    Q_OBJECT
public:
    ZevaFiskReceiptPreview(const AppSession& session, const QJsonObject& row, QWidget* parent = nullptr);
    bool loading() const { return m_loading; }
    const QString& errorText() const { return m_error; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* messageLabel() const { return m_message; }
    QTextEdit* receiptText() const { return m_text; }
    ZuvBusyIndicator* busy() const { return m_busy; }
    QCoro::Task<void> load();
    std::function<void(std::optional<bool>)> onFinished;
    // The receipt's text: its journal (or another text field) from the file, else from the object
    // in its raw_json, else from its data; else the whole value as indented JSON.
    static QString extractReceiptText(const QJsonValue& value);
    static QString extractReceiptTextDirect(const QJsonValue& value);
    static QCoro::Task<void> show(QWidget* context, AppSession session, QJsonObject row);

private:
    void redraw();
    AppSession m_session;
    QJsonObject m_row;
    std::optional<QJsonObject> m_file;
    bool m_loading = true;
    QString m_error;
    QLabel* m_summary = nullptr;
    QLabel* m_message = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    QTextEdit* m_text = nullptr;
};

// "Očitaj QR kod fiskalnog računa": a keyboard-wedge scanner types the link into the focused
// field and ends it with Enter; a camera, when the device has one, reports what it sees; a picture
// of the QR code can be read instead. Only a verification link is taken.
class ZevaFiskScanner : public QWidget
{
    Q_OBJECT
public:
    explicit ZevaFiskScanner(const AppSession& session, QWidget* parent = nullptr);
    QLineEdit* wedgeField() const { return m_wedge; }
    QLabel* hintLabel() const { return m_hint; }
    // Texts the camera or the scanner saw: the first verification link closes the scanner.
    void takeCodes(const QStringList& texts);
    QCoro::Task<void> readPicture();
    QCoro::Task<void> chooseStored();
    std::function<void(std::optional<ZevaFiskScan>)> onFinished;
    // The picture file to read (a file dialog unless a test sets it).
    static std::function<QString(QWidget*)>& pictureChooser();
    static QCoro::Task<std::optional<ZevaFiskScan>> scan(QWidget* context, AppSession session);

private:
    void finish(std::optional<ZevaFiskScan> result);
    AppSession m_session;
    bool m_done = false;
    QLineEdit* m_wedge = nullptr;
    QLabel* m_hint = nullptr;
};

} // namespace zuv

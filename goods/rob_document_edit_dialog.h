#pragma once

#include "app/session/app_session.h"
#include "goods/rob_api.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zuv {

class ZuvBusyIndicator;
class ZuvElidedLabel;
// What the header editor is opened with: a new document of an order (no document, empty header)
// or the header of an existing one (the document page gives its own save).
struct RobDocumentEditorInput
{
    // Stores the body for an existing document; its failure keeps the editor open with the text.
    std::function<QCoro::Task<void>(JsonFields body)> onSave;
    AppSession session;
    QString vnal;
    QString nalog;
    // dd.mm.yyyy; empty: the document date must only be a valid date.
    QString orderDate;
    std::optional<RobDokument> document;
    QVariantMap header;
    QMap<QString, QString> fieldLabels;
};

// The header editor of a goods document: warehouse, kind and number of a new document, the
// partner (or second warehouse), the date, the linked document, the kind's further header fields
// with the advances, and the memo. Every field is checked as the user leaves it with Enter or an
// arrow, everything again on saving; the result is the request body of the document save.
class RobDocumentEditDialog : public QWidget
{
    Q_OBJECT
public:
    explicit RobDocumentEditDialog(RobDocumentEditorInput input, QWidget* parent = nullptr);

    QString title() const;
    QString message() const { return m_message; }
    bool busy() const { return m_busy; }
    // A field's check runs (one left with Enter or an arrow); keys that would start another wait.
    bool validating() const { return m_validating; }
    bool editing() const { return m_input.document.has_value(); }
    const std::optional<JsonFields>& result() const { return m_result; }

    QComboBox* warehouseList() const { return m_magList; }
    QComboBox* kindList() const { return m_docList; }
    QLineEdit* field(const QString& key) const;
    QCheckBox* mark(const QString& key) const { return m_marks.value(key); }
    QPlainTextEdit* memo() const { return m_memo; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* advancesButton() const { return m_advancesButton; }
    // The name recorded beside a code field, shown while its text is unchanged.
    QString shownName(const QString& key) const;
    QString partnerMode() const;

    // "31.02.2024" does not read; the year is taken as written.
    static std::optional<QDate> parseDate(const QString& text);

    // Runs the checks and, when they pass, closes with the body (after the on-save action).
    QCoro::Task<void> save();
    void cancel();

signals:
    void finished(bool saved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* addLine(const QString& key, const QString& label, int maxLength = 0);
    void buildExtras();
    void redraw();
    void setMessage(const QString& text);
    void setName(const QString& key, const QString& name);
    QList<QWidget*> focusOrder() const;
    void moveFocus(QWidget* from, int step);
    QCoro::Task<bool> validateField(QString key);
    QCoro::Task<void> loadMagOptions();
    QCoro::Task<void> loadMeta(bool withKind);
    QCoro::Task<QList<RobLookupRow>> lookup(QString kind, QString query);
    QCoro::Task<bool> exactExists(QString kind, QString key);
    QCoro::Task<std::optional<QString>> chooseLookup(QString kind, QString text);
    QCoro::Task<bool> acceptBroj();
    QCoro::Task<bool> acceptPartner(bool forceMenu);
    bool acceptDatum();
    QCoro::Task<bool> acceptBrdok(bool forceMenu);
    QCoro::Task<bool> validateCarrier();
    // The code of a user code list (sif_1 to sif_3): known as typed, or chosen from its list (at
    // once with `pick`); the name stands beside it. False when nothing was chosen or a read failed.
    QCoro::Task<bool> extraCode(QString key, bool pick);
    bool validateExtra(const QString& key, const QString& text) const;
    bool readOnlyExtra(const QString& key) const;
    QCoro::Task<void> chooseDate(QString key);
    QCoro::Task<void> editAdvances();
    QCoro::Task<bool> checks();
    JsonFields body() const;
    // What each field showed when the editor opened (or last took the stored header).
    QMap<QString, QString> shownValues() const;
    // After a refused save: the header as stored now, taken into every field the operator left as
    // it was; what was typed stays, and the next save goes over the revision read here. The text of
    // a failed read, else empty.
    QCoro::Task<QString> readStoredAgain();
    void takeStoredHeader(const QVariantMap& header);
    void selectMag(const QString& code);
    void selectDoc(const QString& kind);
    void pick(const QString& key);

    RobDocumentEditorInput m_input;
    RobApi m_api;
    QJsonObject m_meta;
    QList<RobLookupRow> m_magOptions;
    std::optional<QList<QVariantMap>> m_advances;
    bool m_busy = false;
    bool m_validating = false;
    int m_lookupsOpen = 0; // code lists opened from the fields and not yet closed
    QString m_message;
    std::optional<JsonFields> m_result;
    QMap<QString, QString> m_opened;
    // Name of a code field and the text it was recorded for.
    QMap<QString, QPair<QString, QString>> m_names;
    QList<QPair<QString, QString>> m_extraLabels;

    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_messageLabel = nullptr;
    QWidget* m_form = nullptr;
    QComboBox* m_magList = nullptr;
    QComboBox* m_docList = nullptr;
    QMap<QString, QLineEdit*> m_lines;
    QMap<QString, QCheckBox*> m_marks;
    // The name recorded for a code field, cut with an ellipsis where the editor ends.
    QMap<QString, ZuvElidedLabel*> m_nameLabels;
    QMap<QString, QLabel*> m_labels;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_advancesButton = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

// Opens the header editor ("rob.document.editor"); the body it confirmed, or nothing when cancelled.
// The input is read before the first wait; the caller keeps it while it awaits.
QCoro::Task<std::optional<JsonFields>> showRobDocumentEditor(QWidget* context, RobDocumentEditorInput input);

} // namespace zuv

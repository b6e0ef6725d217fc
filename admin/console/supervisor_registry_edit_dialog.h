#pragma once

// The registry panel's add and edit dialog of one firm or one operator: free codes, the legacy
// link, the applications, the NBS look-up, length limits and the server's field errors.

#include <QFrame>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;
class ZuvDialogSurface;
}

namespace zuv::admin {

// What the dialog reads of the registry when it opens.
struct RegistryEditContext
{
    QString server;
    QString token;
    bool local = false;
    bool legacyLink = false;
    QString legacyRoot;
    QString apl;                 // the registry's letters: the choice and a new operator's default
    QHash<QString, int> limits;  // firm field key to its largest length in code points
    QList<QJsonObject> firms;
    QList<QJsonObject> operators;
};

class RegistryEditDialog : public QFrame
{
    Q_OBJECT
public:
    RegistryEditDialog(RegistryEditContext context, bool firm, std::optional<QJsonObject> row, QStringList freeCodes,
                       ZuvDialogSurface* surface, QWidget* parent = nullptr);

    QCoro::Task<> save();
    QCoro::Task<> loadNbs(QString key);
    QCoro::Task<> choose(QString key);
    // The value of a field as saving and the length checks read it.
    QString fieldValue(const QString& key) const;
    std::optional<QString> lengthError(const QString& key) const;
    QLineEdit* field(const QString& key) const { return m_edits.value(key); }
    QString saveError() const { return m_saveError; }
    QString nbsMessage() const { return m_nbsMessage; }
    bool saving() const { return m_saving; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isChoice(const QString& key) const;
    void applySize();
    void updateChrome();

    RegistryEditContext m_context;
    bool m_firm;
    std::optional<QJsonObject> m_row;
    QStringList m_freeCodes;
    QPointer<ZuvDialogSurface> m_surface;
    QList<QPair<QString, QString>> m_labels;
    QHash<QString, QLineEdit*> m_edits;
    QHash<QString, QLabel*> m_errors;
    QHash<QString, QLabel*> m_counters;
    QHash<QString, QString> m_fieldErrors;
    QHash<QString, QString> m_nbsValues;
    QList<QPushButton*> m_nbsButtons;
    QString m_saveError;
    QString m_choiceError;
    QString m_nbsMessage;
    bool m_nbsMessageIsError = false;
    bool m_saving = false;
    bool m_choosing = false;
    bool m_nbsBusy = false;

    QLabel* m_saveErrorLabel = nullptr;
    QLabel* m_choiceErrorLabel = nullptr;
    QLabel* m_nbsLabel = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_saveButton = nullptr;
};

// A list of codes ("code — name"); the chosen code, or none for "Otkaži" and Esc.
QCoro::Task<std::optional<QString>> chooseRegistryCode(QWidget* context, QList<QPair<QString, QString>> codes, QString current,
                                                       QString kind, QString title);
// The applications offered by the registry's letters; the chosen letters in the table's order.
QCoro::Task<std::optional<QString>> chooseRegistryApplications(QWidget* context, QString offered, QString current);

} // namespace zuv::admin

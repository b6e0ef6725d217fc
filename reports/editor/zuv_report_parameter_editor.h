#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zuv {
class ZuvBusyIndicator;

// One request of the report editor: an operation name and its fields in, the reply object out; a
// failure throws with the text to show.
using ZuvEditorRequest = std::function<QCoro::Task<QJsonObject>(QString operation, QJsonObject fields)>;

// The parameter definition of a menu option as a list of parameters: the server decodes the text
// into records with the catalogue of known marks and encodes the edited records back. It changes
// nothing in the file itself; its caller takes the text it closes with.
class ZuvReportParameterEditor : public QWidget
{
    Q_OBJECT
public:
    ZuvReportParameterEditor(QString text, ZuvEditorRequest request, QWidget* parent = nullptr);

    QCoro::Task<void> load();
    QCoro::Task<void> save();

    const QList<QJsonObject>& items() const { return m_items; }
    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }
    QString error() const { return m_error; }
    QPushButton* acceptButton() const { return m_accept; }

    // The catalogue mark a written value names ("m-y:Magacin" names M), or "" for none.
    static QString derivedCode(const QString& value, const QJsonArray& catalog);

signals:
    // The new definition; the caller closes the dialog.
    void accepted(const QString& text);
    void cancelled();
    void changed();

private:
    void refresh();
    void rebuildCatalog();
    void rebuildItems();
    QWidget* fieldOf(int item, const QString& key, const QString& label);

    QString m_text;
    ZuvEditorRequest m_request;
    QList<QJsonObject> m_items;
    QJsonArray m_catalog;
    bool m_busy = true;
    bool m_loaded = false;
    QString m_error;
    QString m_filter;
    QPushButton* m_close = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_catalogBox = nullptr;
    QVBoxLayout* m_catalogLayout = nullptr;
    QWidget* m_itemsBox = nullptr;
    QVBoxLayout* m_itemsLayout = nullptr;
    QList<QCheckBox*> m_marks;
    QList<QWidget*> m_itemControls;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_addCustom = nullptr;
    QPushButton* m_addCode = nullptr;
    QPushButton* m_accept = nullptr;
};

// "Parametri izveštaja — SetParam_I" over the editor: the new definition text when the parameters
// were accepted, nothing when the dialog was closed otherwise.
QCoro::Task<std::optional<QString>> showZuvParameterEditor(QWidget* context, QString text, ZuvEditorRequest request);

} // namespace zuv

#pragma once

#include "app/session/app_session.h"
#include "ui/desktop/zuv_sifarnik_exit_guard.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QFuture>
#include <QJsonObject>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zuv {

class ZuvBusyIndicator;

// One searchable list of a code list: "Pretraga" with the magnifier "Traži" at its end (Enter
// searches), a turning circle in the table's place while a list is read, the buttons the
// list offers, the error line and the table; Enter or a double click on a row, or "Odaberi", takes
// it, "Izlaz" leaves. Of two searches running at once, the later one is shown.
class ZevaListPicker : public QWidget
{
    Q_OBJECT
public:
    using Columns = QList<std::pair<QString, QStringList>>;
    QLineEdit* searchField() const { return m_search; }
    QTableWidget* table() const { return m_table; }
    QPushButton* chooseButton() const { return m_choose; }
    const QList<QVariantMap>& rows() const { return m_rows; }
    bool loading() const { return m_loading; }
    QString errorText() const;
    QCoro::Task<void> load();
    // Ends the picker with the selected row, when one is selected.
    void choose();
    std::function<void(std::optional<QVariantMap>)> onFinished;

protected:
    ZevaListPicker(const AppSession& session, const Columns& columns, const QString& tableName, QWidget* parent);
    // A button of the top row, after the search.
    QPushButton* addTopButton(const QString& text);
    // The rows of a search; the derived picker's own list.
    virtual QFuture<QList<QVariantMap>> read(const QString& search) const = 0;
    virtual void updateButtons();
    std::optional<QVariantMap> selected() const;
    void showError(const QString& failure);
    QLabel* errorLine() const { return m_error; }
    bool eventFilter(QObject* watched, QEvent* event) override;

    AppSession m_session;
    QList<QVariantMap> m_rows;

private:
    const Columns& m_columns;
    bool m_loading = true;
    quint64 m_generation = 0;
    QHBoxLayout* m_top = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_error = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_choose = nullptr;
};

// "Poslovnice partnera <code>": the branches of one partner from the local code list s_pp_posl;
// "Dodaj", "Izmeni" and "Obriši" write on the server under the firm's s_pp_posl rights.
class ZevaBranchPicker : public ZevaListPicker
{
    Q_OBJECT
public:
    // rights: the code-list rights the editor read.
    ZevaBranchPicker(const AppSession& session, QString partnerCode, QJsonObject rights = {}, QWidget* parent = nullptr);
    QPushButton* addButton() const { return m_add; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* deleteButton() const { return m_delete; }
    bool writing() const { return m_writing; }
    // The key a stored branch is written under: its number, else the partner's and its own code.
    static QJsonObject rowKey(const QVariantMap& row, const QString& partnerCode);
    // "Dodaj" (no row) or "Izmeni": the form, then the server's write, the local copy and the list.
    QCoro::Task<void> editRow(bool existing);
    // "Obriši": asked first, then written like an edit.
    QCoro::Task<void> deleteRow();
    // While a write runs the picker takes no input.
    void setWriting(bool writing);

    // Opens the picker through the dialog framework; the chosen branch, or none.
    static QCoro::Task<std::optional<QVariantMap>> pick(QWidget* context, AppSession session, QString partnerCode,
                                                        QJsonObject rights = {});

protected:
    QFuture<QList<QVariantMap>> read(const QString& search) const override;
    void updateButtons() override;

private:
    QCoro::Task<void> write(QFuture<void> request);
    QString m_partnerCode;
    QJsonObject m_rights;
    bool m_writing = false;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
};

// A code-list right ("add", "edit", "delete") of a table: sif_prava.<table>.<right> exactly true.
bool zevaCodeListRight(const QJsonObject& rights, const QString& table, const QString& name);

// The form of one code-list row: every key of the row kept as a text, the shown ones as fields.
// "Sačuvaj" gives result(); "Odustani" and Esc ask "Odbaciti nezapamćene izmene?" when something
// was typed. Keys the form does not show are kept as they came.
class ZevaRowForm : public QWidget, public ZuvSifarnikExitGuard
{
    Q_OBJECT
public:
    QLineEdit* field(const QString& key) const { return m_fields.value(key); }
    QPushButton* saveButton() const { return m_save; }
    QVariantMap sifarnikValues() const override;
    // As high as its fields and buttons: the frame of a form takes that height.
    QSize sizeHint() const override;
    // What "Sačuvaj" gives: every key trimmed, and what the form adds.
    virtual QVariantMap result() const;
    // "Sačuvaj" with the row; the dialog's own exit leaves it unset.
    std::function<void(std::optional<QVariantMap>)> onFinished;

protected:
    // texts: the starting text of every key, in the order the row keeps them.
    ZevaRowForm(const QList<std::pair<QString, QString>>& texts, QWidget* parent);
    // A shown field, in the order called.
    void showField(const QString& key, const QString& label);
    QFormLayout* form() const { return m_form; }
    // The buttons and the exit guard, once the fields are in.
    void finishForm();

    QHash<QString, QLineEdit*> m_fields;

private:
    QWidget* m_body = nullptr;
    QWidget* m_fieldsBox = nullptr;
    QFormLayout* m_form = nullptr;
    QPushButton* m_save = nullptr;
};

// "Vozilo", "Vozač" or "Lice": one vehicle, driver or person to add (no row) or edit.
class ZevaVozEditor : public ZevaRowForm
{
    Q_OBJECT
public:
    ZevaVozEditor(QString kind, const QVariantMap& row, QWidget* parent = nullptr);
    // Every key trimmed, `tip` the kind.
    QVariantMap result() const override;
    // The registration expiry of a vehicle, kept in `telefon`: dd.MM.yyyy or yyyy-MM-dd, parts
    // that are not numbers taken from today, overflowing parts carried on; anything else is today.
    static QDate readDate(const QString& text, QDate today = QDate::currentDate());
    QCoro::Task<void> pickDate();

    // Opens the form; the saved row, or none.
    static QCoro::Task<std::optional<QVariantMap>> edit(QWidget* context, AppSession session, QString kind, std::optional<QVariantMap> row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_kind;
};

// "Nova poslovnica" or "Izmena poslovnice": one branch of a partner. "Sačuvaj" gives every key
// trimmed, the partner's code as `sifpp` and the routing number also as `intbr`.
class ZevaBranchEditor : public ZevaRowForm
{
    Q_OBJECT
public:
    ZevaBranchEditor(QString partnerCode, const std::optional<QVariantMap>& row, QWidget* parent = nullptr);
    QVariantMap result() const override;
    static QCoro::Task<std::optional<QVariantMap>> edit(QWidget* context, AppSession session, QString partnerCode,
                                                        std::optional<QVariantMap> row);

private:
    QString m_partnerCode;
};

// Vehicles and drivers, two tables ("Vozila:" and "Vozači:") with their buttons; "Odaberi" takes
// the selected vehicle and the selected driver (either may be none), "Izlaz" leaves. A failed read
// keeps the rows shown before.
class ZevaPairPicker : public QWidget
{
    Q_OBJECT
public:
    struct Choice
    {
        std::optional<QVariantMap> vozilo;
        std::optional<QVariantMap> vozac;
    };
    using Lists = std::array<QList<QVariantMap>, 2>;
    QTableWidget* vehicles() const { return m_tables[0]; }
    QTableWidget* drivers() const { return m_tables[1]; }
    const QList<QVariantMap>& rows(int table) const { return m_rows[table]; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* addButton(int table) const { return m_add[table]; }
    QPushButton* editButton(int table) const { return m_edit[table]; }
    bool loading() const { return m_loading; }
    QString errorText() const;
    QCoro::Task<void> load();
    // "Dodaj" (no row) or "Izmeni" (the selected row) of a table: 0 vehicles, 1 drivers.
    virtual QCoro::Task<void> editRow(int table, bool existing) = 0;
    // Ends the picker with the selected vehicle and driver, when either is selected.
    void choose();
    std::function<void(std::optional<Choice>)> onFinished;

protected:
    // namePrefix: the tables' names ("zevaVehicles", or "zevaPartnerVehicles" with prefix
    // "zevaPartner"); extra: a further button beside "Dodaj" and "Izmeni" of each table.
    ZevaPairPicker(const AppSession& session, const QString& namePrefix, const QString& extra, QLabel* error, QWidget* parent);
    virtual QCoro::Task<Lists> read() = 0;
    virtual void updateButtons();
    std::optional<QVariantMap> selected(int table) const;
    QPushButton* extraButton(int table) const { return m_extra[table]; }

    AppSession m_session;
    QLabel* m_error = nullptr;

private:
    QList<QVariantMap> m_rows[2];
    bool m_loading = true;
    ZuvBusyIndicator* m_busy = nullptr;
    QWidget* m_sections = nullptr;
    QTableWidget* m_tables[2] = {nullptr, nullptr};
    QPushButton* m_add[2] = {nullptr, nullptr};
    QPushButton* m_edit[2] = {nullptr, nullptr};
    QPushButton* m_extra[2] = {nullptr, nullptr};
    QPushButton* m_choose = nullptr;
};

// "Vozila i vozači": the firm's own vehicles and drivers from the local code list zeva_voz;
// "Dodaj" and "Izmeni" write the row to this device's list only.
class ZevaVehiclePicker : public ZevaPairPicker
{
    Q_OBJECT
public:
    explicit ZevaVehiclePicker(const AppSession& session, QWidget* parent = nullptr);
    QCoro::Task<void> editRow(int table, bool existing) override;

    static QCoro::Task<std::optional<Choice>> pick(QWidget* context, AppSession session);

protected:
    QCoro::Task<Lists> read() override;
};

// "Vozila i vozači partnera": the vehicles and drivers of one partner (the carrier, or the
// recipient that transports the goods), kept on the work server. "Dodaj", "Izmeni" and "Obriši"
// follow the firm's rights on s_pp_voz; the server enforces the same rights on every write.
class ZevaPartnerVehiclePicker : public ZevaPairPicker
{
    Q_OBJECT
public:
    ZevaPartnerVehiclePicker(const AppSession& session, QString partnerCode, QString partnerName, QString partnerPib,
                             QJsonObject rights, QWidget* parent = nullptr);
    static QString title(const QString& code, const QString& name, const QString& pib);
    // A right ("add", "edit", "delete") is granted only by sif_prava.s_pp_voz.<right> exactly true.
    static bool right(const QJsonObject& rights, const QString& name);
    // The key a stored row is written under: its number with the partner's code, or, without a
    // number, the partner's code, kind and code of the row.
    static QJsonObject rowKey(const QVariantMap& row, const QString& partnerCode);
    QPushButton* deleteButton(int table) const { return extraButton(table); }
    bool writing() const { return m_writing; }
    QCoro::Task<void> editRow(int table, bool existing) override;
    QCoro::Task<void> deleteRow(int table);

    static QCoro::Task<std::optional<Choice>> pick(QWidget* context, AppSession session, QString partnerCode,
                                                   QString partnerName, QString partnerPib, QJsonObject rights);

    // While a write runs the picker takes no input.
    void setWriting(bool writing);

protected:
    QCoro::Task<Lists> read() override;
    void updateButtons() override;

private:
    // One server write under the busy state, then the lists read again; a failure is shown.
    QCoro::Task<void> write(QFuture<void> request);
    QString m_partnerCode;
    QJsonObject m_rights;
    bool m_writing = false;
};

// "Lice - lična dostava": persons for personal delivery from zeva_voz (kind L); "Dodaj" and
// "Izmeni" write to this device's list.
class ZevaPersonPicker : public ZevaListPicker
{
    Q_OBJECT
public:
    explicit ZevaPersonPicker(const AppSession& session, QWidget* parent = nullptr);
    QPushButton* addButton() const { return m_add; }
    QPushButton* editButton() const { return m_edit; }
    QCoro::Task<void> editRow(bool existing);

    static QCoro::Task<std::optional<QVariantMap>> pick(QWidget* context, AppSession session);

protected:
    QFuture<QList<QVariantMap>> read(const QString& search) const override;
    void updateButtons() override;

private:
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
};

} // namespace zuv

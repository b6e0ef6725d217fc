#pragma once

// The posting schema editor of one partner: the four rules of the received invoice types 380,
// 381, 383 and 386 edited at once (application, order kinds, entry rows and trial balance,
// warehouse, document kind, quantity sign, input VAT), filled from the built-in standard rows or a
// template (library or file), and handed to the posting window's save callback. Registered as the
// window's rule editor ("Izmeni").

#include "app/session/app_session.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "ui/table/zuv_table.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace zuv {

// Whether an order kind can be used with the loaded kinds (code to name): not empty, and the list
// holds it, or exactly one key equal to it but for trailing blanks.
bool postingOrderAvailable(const QString& code, const QList<QPair<QString, QString>>& kinds);
// The items of the order-kind choice (code, text; the selected value's own item last when the list
// lacks it: the name of its single match, "Učitavanje…", "Ne postoji u učitanoj listi vrsta
// naloga" or "Nejednoznačno u šifarniku").
QList<QPair<QString, QString>> postingOrderChoiceItems(const QString& value, const QList<QPair<QString, QString>>& kinds, bool loading);

class AutoPostingRuleEditor : public QFrame
{
    Q_OBJECT

public:
    using Save = std::function<QCoro::Task<void>(QVariantList rules)>;
    AutoPostingRuleEditor(AppSession session, QString source, QVariantMap rule, QString partnerName, QList<QVariantMap> scopeRules,
                          Save save, QWidget* parent = nullptr);
    ~AutoPostingRuleEditor() override;

    // What the operator sees and works on.
    QString code() const { return m_code; }
    QString errorText() const;
    QString balanceMessage() const { return m_balance; }
    bool isLoadingChoices() const { return m_choicesLoading > 0; }
    bool isTemplateWork() const { return m_templateWork; }
    bool isSaving() const { return m_saving; }
    QString documentKind() const { return m_documentKind; }
    QString warehouse() const { return m_warehouse; }
    QList<QVariantMap> rows() const { return m_rows; }
    ZuvTable* grid() const { return m_grid; }
    QTabBar* tabs() const { return m_tabs; }
    // The rules the editor would hand over now, or none after showing why.
    QCoro::Task<std::optional<QVariantList>> collectRules();
    QCoro::Task<void> finish();
    QCoro::Task<void> changeCode(QString type);
    QCoro::Task<void> checkBalance();
    QCoro::Task<void> templateAction(QString value);

signals:
    void finished(QVariant result);

private:
    QVariantMap storedRule(const QString& type) const;
    QVariantMap currentRule() const;
    QCoro::Task<void> loadChoices();
    QCoro::Task<void> loadTemplate(bool replace);
    QCoro::Task<void> loadStandardTemplate();
    QCoro::Task<std::optional<QPair<int, QString>>> selectTemplate(QVariantList templates, bool saving);
    void applyTemplate(const QVariantList& rules);
    void fillMissing(const QString& key, const QString& value);
    void readRule(const QVariantMap& rule);
    QCoro::Task<QList<QVariantMap>> localDictionary(QString table) const;
    QStringList kindCodes(const QString& destination) const;
    void setError(const QString& text);
    void setBalance(const QString& text);
    void redraw();
    void buildGrid();
    QCoro::Task<std::optional<QString>> checkAccount(QString value) const;

    AppSession m_session;
    QString m_source;
    QString m_partnerName;
    QList<QVariantMap> m_scopeRules;
    Save m_save;
    AutoPostingRepository m_api;

    QString m_code;
    QVariantMap m_rule;
    QString m_partner;
    QString m_destination;
    QString m_vnal;      // the financial order kind
    QString m_stockVnal; // the goods order kind
    QString m_warehouse;
    QString m_documentKind;
    QString m_stockSign;
    bool m_noInputVat = false;
    QList<QVariantMap> m_rows;
    int m_selected = 0;
    QHash<QString, QVariantMap> m_edited;
    QHash<QString, QVariantList> m_standard;
    QList<QPair<QString, QString>> m_financialKinds;
    QList<QPair<QString, QString>> m_stockKinds;
    QList<QVariantMap> m_warehouses;
    QList<QVariantMap> m_documentKinds;
    int m_choicesLoading = 0;
    int m_choiceGeneration = 0;
    bool m_templateWork = false;
    bool m_saving = false;
    bool m_balanceRunning = false;
    QString m_balance;
    QTimer m_balanceTimer;

    QLineEdit* m_partnerField = nullptr;
    QTabBar* m_tabs = nullptr;
    QRadioButton* m_financial = nullptr;
    QRadioButton* m_goods = nullptr;
    QComboBox* m_financialKind = nullptr;
    QComboBox* m_stockKind = nullptr;
    QComboBox* m_warehouseChoice = nullptr;
    QComboBox* m_kindChoice = nullptr;
    QComboBox* m_signChoice = nullptr;
    QCheckBox* m_noVat = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_balanceLabel = nullptr;
    QLabel* m_error = nullptr;
    ZuvTable* m_grid = nullptr;
    ZuvTableController* m_controller = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_templates = nullptr;
    bool m_filling = false;
};

// Shows the editor over the posting window; the collected rules after the save callback stored
// them, none after "Odustani".
QCoro::Task<std::optional<QVariantList>> showAutoPostingRuleEditor(QWidget* context, AppSession session, QString source,
                                                                   QVariantMap rule, QString partnerName,
                                                                   QList<QVariantMap> scopeRules, AutoPostingRuleEditor::Save save);

// The editor as the posting window's services give it (AutoPostingServices::ruleEditor).
AutoPostingServices::RuleEditor autoPostingRuleEditorOpener();

} // namespace zuv

#pragma once

// "Šeme knjiženja": the posting schemas of one scope, one row per partner. An operator who may
// save the scope deletes a partner's schemas, imports a legacy schema file, or (once the setup
// subsystem registers its editor) edits them. Every change is the scope's whole list, saved over
// the revision it was read with, and counts only when the save reply and a fresh read both hold
// exactly what was sent.

#include "auto_posting/auto_posting_tab_support.h"

#include <QWidget>

class QComboBox;
class QPushButton;

namespace zuv {

class ZuvTable;

class AutoPostingSchemasTab : public QWidget
{
    Q_OBJECT
public:
    AutoPostingSchemasTab(AppSession session, QString source, AutoPostingTabHost host, QWidget* parent = nullptr);

    // The rules record ("rules/read"); the selection is cleared.
    void setRules(const QVariantMap& record);
    const QVariantMap& rulesRecord() const { return m_record; }
    void setScope(const QString& scope);
    const QString& scope() const { return m_scope; }
    int selectedIndex() const { return m_selected; }
    void select(int index);
    // The window's busy state changed.
    void redraw();

    QList<QVariantMap> rules() const;
    QList<QVariantMap> partners() const;
    bool canSave() const;

    // True when the service holds what was sent (keys it adds, `id` and `scope` do not count).
    static bool postingRulesMatch(const QList<QVariantMap>& expected, const QList<QVariantMap>& actual);

    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> importLegacy();
    QCoro::Task<void> importLegacyFile(QString path);
    QCoro::Task<void> edit(std::optional<QVariantMap> selected, bool add = false);
    // Saves the whole list of the current scope; raises the service's or the check's message.
    QCoro::Task<void> save(QList<QVariantMap> rules);

    // The file chooser of the import (tests answer it).
    void setFileChooser(std::function<QString(QWidget*)> chooser) { m_chooseFile = std::move(chooser); }

protected:
    // The grid is made when the tab is first shown: the window's document grid stays the first.
    void showEvent(QShowEvent* event) override;

private:
    QString scopeKey() const;
    QCoro::Task<QVariantMap> readRules(bool refresh) const;
    void buildTable();

    AppSession m_session;
    QString m_source;
    AutoPostingTabHost m_host;
    QVariantMap m_record;
    QString m_scope = QStringLiteral("FIRM");
    int m_selected = -1;
    std::function<QString(QWidget*)> m_chooseFile;

    QComboBox* m_scopeBox = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_import = nullptr;
    ZuvTable* m_table = nullptr;
};

} // namespace zuv

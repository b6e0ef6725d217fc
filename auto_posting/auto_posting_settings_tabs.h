#pragma once

// The posting window's schemas and exceptions tabs (in the single-document mode the schemas view
// alone): their records read with every load, the setup dialogs of "Podešavanja knjiženja" and the
// way from a document to its posting schema.

#include "auto_posting/auto_posting_host.h"
#include "auto_posting/auto_posting_tab_support.h"

#include <QObject>

class QTabWidget;

namespace zuv {

class AutoPostingExceptionsTab;
class AutoPostingSchemasTab;
struct ZuvTableOption;

class AutoPostingSettingsTabs : public QObject
{
public:
    AutoPostingSettingsTabs(AutoPostingHost& host, AutoPostingState& state);
    ~AutoPostingSettingsTabs() override;

    // The list mode's tabs, added to `tabs` after the document list.
    void build(QTabWidget* tabs);
    // The single-document mode's schemas view, on `parent`.
    AutoPostingSchemasTab* buildSchemasView(QWidget* parent);
    AutoPostingSchemasTab* schemas() const { return m_schemas; }
    AutoPostingExceptionsTab* exceptions() const { return m_exceptions; }

    // The rules and settings records of a load.
    QCoro::Task<void> load();
    void redraw();
    // See AutoPostingApp::setup and AutoPostingApp::orderPreferenceKey.
    QCoro::Task<void> setup(QString section);
    QString orderPreferenceKey(const QString& section, const QString& destination, const QString& kind) const;
    // "Premesti u izuzetke" of the document rows' menu.
    ZuvTableOption exclusionOption();
    // The schemas tab, or in single-document mode the schemas view, brought forward.
    void showSchemasView();
    void leaveSchemasView();
    // See AutoPostingApp::openDocumentRules.
    QCoro::Task<void> openDocumentRules();

private:
    AutoPostingTabHost tabHost();
    QCoro::Task<void> reloadSettingsNow();

    AutoPostingHost& m_host;
    AutoPostingState& m_s;
    QTabWidget* m_tabs = nullptr; // none in single-document mode
    AutoPostingSchemasTab* m_schemas = nullptr;
    AutoPostingExceptionsTab* m_exceptions = nullptr;
};

} // namespace zuv

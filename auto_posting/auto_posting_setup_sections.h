#pragma once

// The bodies of the setup's sections made of its fields and tables: a plain form, the incoming
// sections (SEF, FISK: replacement goods, matching options, the order choice per application)
// and BANK (general options, the firm's bank accounts, the user's and the firm's recognition
// rules, one tab each); and the tab bar the tabbed bodies share.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QTabBar;
class QWidget;

namespace zuv {

class AutoPostingSetupFields;
class AutoPostingSetupState;
class AutoPostingSetupTables;

class AutoPostingSetupSections : public QObject
{
    Q_OBJECT

public:
    // A plain form is made inside the owner.
    AutoPostingSetupSections(AutoPostingSetupState& state, AutoPostingSetupFields& fields, AutoPostingSetupTables& tables,
                             QWidget* owner);

    QWidget* plainBody();
    QWidget* incomingBody();
    QWidget* bankBody();
    // The three replacement goods codes and their "always" option, in a titled box.
    QWidget* replacementGoodsBox(QWidget* parent);
    // From 740 logical pixels up the left part keeps its width and the right one fills the rest;
    // narrower, the left part stands above the right one.
    static QWidget* besideWhenWide(QWidget* left, QWidget* right, QWidget* parent);
    // Pages under a tab bar; a tab changes only after every grid has committed its open row.
    QWidget* tabbedBody(const QStringList& titles, const QList<QWidget*>& pages, int* selected);
    QTabBar* tabBar() const { return m_tabBar; }

private:
    QWidget* orderBox(const QString& application, const QString& title, QWidget* parent);

    AutoPostingSetupState& m_state;
    AutoPostingSetupFields& m_fields;
    AutoPostingSetupTables& m_tables;
    QWidget* m_owner = nullptr;
    QPointer<QTabBar> m_tabBar;
};

} // namespace zuv

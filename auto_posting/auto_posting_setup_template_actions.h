#pragma once

// The outgoing setup's templates: "Učitaj iz fajla", "Sačuvaj u fajl", "Učitaj šablon" and
// "Sačuvaj kao šablon" of the OUT menu. A save writes the values with the grids' entry rows to a
// file or to the user's library; a load reads one back and says what of it this firm's code lists
// lack. Neither touches the draft: the dialog takes what was loaded.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPair>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class QWidget;

namespace zuv {

class AutoPostingSetupState;
class AutoPostingSetupTables;

class AutoPostingSetupTemplates : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        // What a load read, with the warnings (one a line) of what it names that the firm lacks.
        std::optional<QVariantMap> imported;
        QString warnings;
        // What a save says it did; empty when nothing was written.
        QString info;
    };

    // The file choosers and the library's dialogs open over the owner.
    AutoPostingSetupTemplates(AutoPostingSetupState& state, AutoPostingSetupTables& tables, QWidget* owner);

    // One of "file-load", "file-save", "web-load", "web-save"; a failure throws.
    QCoro::Task<Outcome> run(QString action);

private:
    QCoro::Task<std::optional<QPair<int, QString>>> chooseTemplate(QVariantList entries, bool saving);
    // The warnings, one a line, of what a loaded template names that this firm's lists lack.
    QCoro::Task<QString> checkReferences(QVariantMap imported);

    AutoPostingSetupState& m_state;
    AutoPostingSetupTables& m_tables;
    QWidget* m_owner = nullptr;
};

} // namespace zuv

#pragma once

// The program files of a VAT run, in two layers over the local program folder's ZuvSources:
//
// PdvSources reads and resolves each name at most once per run, so that every part of the run
// sees the same text, and afterwards gives the SHA-256 of every text read (the VAT page keeps
// them with the calculation). A failure is kept as well: it is not retried within the run.
//
// PdvProgramSources is the run's program reader: firm (FIRME/) and user (USER/) variants, line
// ends as "\n", disabled IO tags (<xFN> ...) dropped, EXIT and LOOP outside any loop of a CMD file
// neutralised, and PDV_OBR.IO in the form the local calculation runs (pdvCalculationProgram), its
// four option questions read from preset variables when asked.

#include "legacy/interpreter/zuv_sources.h"

#include <QHash>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace zuv {

class PdvSources : public ZuvSources
{
public:
    explicit PdvSources(std::shared_ptr<ZuvSources> inner);

    QString read(const QString& name) override;
    std::optional<QString> resolve(const QString& name) override;
    // Each name read so far, in first-read order, with the SHA-256 of its UTF-8 text as 64
    // lower-case hexadecimal characters; a read that failed fails this with its failure.
    std::vector<std::pair<QString, QString>> fingerprints() const;

private:
    struct Text
    {
        QString text;
        std::exception_ptr failure;
    };
    struct Resolved
    {
        std::optional<QString> path;
        std::exception_ptr failure;
    };
    std::shared_ptr<ZuvSources> m_inner;
    QHash<QString, Resolved> m_resolved;
    QHash<QString, Text> m_texts;
    QStringList m_readOrder;
};

class PdvProgramSources : public ZuvSources
{
public:
    PdvProgramSources(std::shared_ptr<ZuvSources> inner, bool presetOptions);

    // The prepared text, made once per name.
    QString read(const QString& name) override;
    // The firm's or user's variant when there is one, else the name's own file.
    std::optional<QString> resolve(const QString& name) override;
    // "\" as "/", without a leading "/apl/", then "USER/", then "FIRME/".
    static QString clean(const QString& name);
    // The text as the interpreter gets it (steps before any variant lookup): line ends, disabled
    // tags, unbound loop control in CMD files, and the calculation form of PDV_OBR.IO.
    QString prepare(const QString& name, const QString& raw) const;

private:
    std::optional<QString> resolveOnce(const QString& name);
    std::shared_ptr<ZuvSources> m_inner;
    bool m_presetOptions;
    bool m_keepResolved; // over a PdvSources: fixed for the run
    QHash<QString, std::pair<QString, std::exception_ptr>> m_texts;
    QHash<QString, std::optional<QString>> m_resolved;
};

// PDV.INI, PPPDV.INI, POPDV.INI and the firm's hook PDV_STSU.CMD run as code: PdvProgramSources
// gives them only from the shared or the firm's files of the run's tree, never from a user's
// folder, and the calculation reads the three parameter files only from the texts it holds.
bool pdvOnlyFromTheTree(const QString& name);

// PDV_OBR.IO as the local calculation runs it: the parts between the five anchors kept, the
// initial preparation replaced by PDV_INIT_WORK. "PDV_OBR.IO: nedostaje jedinstvena granica ...",
// "PDV_OBR.IO: neočekivan redosled obračuna", "PDV_OBR.IO: nepoznata inicijalna priprema".
QString pdvCalculationProgram(const QString& text);

} // namespace zuv

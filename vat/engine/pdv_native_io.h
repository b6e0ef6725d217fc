#pragma once

// PdvNativeIo: the context of one call of a compiled IO program (the generated PDV_OBR.IO and
// PDV_GET.IO). The routine runs against the run's PdvNativeContext and calls here for what is
// IO-specific: its temporary tables, their one index, ADD_REC and REPL, the DO loop over a work
// area and PRINT. The call itself is a CMD call of the context (frame, nesting limit of 16,
// IZV_PARAM, "NAME:LINE: text"), and the tables it opened are closed however it ends. The names,
// argument order and error texts below are what generated code is written against.
//
//   PdvNativeIo io(path, context, dbf, parameters, printLine);
//   return io.run([&] {
//       ctx.line(3);
//       io.open({u"ST"_s, true, fields});
//       const std::optional<QString> saved = ctx.runtime.selectedAlias();    // a DO loop
//       try {
//           io.beginLoop(u"ST"_s, ctx.number(u"0"_s), {});
//           while (!ctx.runtime.area().eof() && condition) { ...; io.next(); }
//       } catch (...) { io.restore(saved); throw; }
//       io.restore(saved);
//       return ZuvValue(true);
//   });

#include "legacy/interpreter/zuv_value.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace zuv {

class PdvNativeContext;
class ZuvDbf;

// The tables of a VAT run stay in its own folder: a table name (or DBF_OPEN's parameters) with a
// "\\", "/", ":" or ".." fails with "DBF: nedozvoljena putanja".
void pdvRefuseTablePath(const ZuvValue& nameOrParameters);

class PdvNativeIo
{
public:
    using PrintLine = std::function<void(const QString& text)>;

    PdvNativeIo(QString program, PdvNativeContext& context, ZuvDbf& dbf, ZuvList parameters, PrintLine printLine);
    PdvNativeIo(const PdvNativeIo&) = delete;
    PdvNativeIo& operator=(const PdvNativeIo&) = delete;

    // The body as the program's CMD call; the tables it opened are closed and the selection and
    // current-row override are back afterwards, on success and on failure.
    ZuvValue run(const std::function<ZuvValue()>& body);
    // OPEN_BASE of {name, .T., field definitions...}: "PDV OPEN_BASE zahteva lokalnu strukturu".
    void open(const ZuvList& arguments);
    // INDEX of the virtual table on TIP+dTos(DAT_NAL)+BRDOK, then its first record.
    void index();
    // ADD_REC (append) or REPL on the virtual table: "PDV: upis bez virtuelne tabele". A REPL of
    // RBR alone keeps the table's walk order.
    void modify(const ZuvValue& pairs, bool append);
    // One pass of a DO loop: DBSKIP of the selected area.
    void next();
    // PRINT and EJECT (a form feed): an array prints its first element, whatever follows it.
    void printValue(const ZuvValue& value);
    // A DO loop's start: the alias selected and at its top, the order 0 or 1 ("IO DO: indeks nije
    // dostupan"), the key (a value, not an expression) sought unless it is empty.
    void beginLoop(const ZuvValue& alias, const ZuvValue& order, const ZuvValue& key);
    // A DO loop's end: the alias selected again while it is open, else the first open work area.
    void restore(const std::optional<QString>& alias);

    const std::optional<QString>& virtualTable() const { return m_virtualTable; }
    // The program's name as the caller gave it, and the caller's parameters.
    const QString& program() const { return m_program; }
    const ZuvList& parameters() const { return m_parameters; }
    ZuvDbf& dbf() const { return m_dbf; }
    const QStringList& opened() const { return m_opened; }

    static constexpr const char* kDocumentOrder = "TIP+dTos(DAT_NAL)+BRDOK";

    // The IO interpreter's statement budget for this one call (the calculation gives its own,
    // PdvIo::statementLimitFor): past it the program fails with "IO: prekoračen limit naredbi".
    std::int64_t statementLimit = std::numeric_limits<std::int64_t>::max();

private:
    QString m_program;
    PdvNativeContext& m_context;
    ZuvDbf& m_dbf;
    ZuvList m_parameters;
    PrintLine m_printLine;
    std::optional<QString> m_virtualTable;
    QStringList m_opened;
};

} // namespace zuv

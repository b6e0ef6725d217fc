/*
 * Registers the script functions that open, write to and close progress windows, each a grid of
 * space-padded lines kept on the m_windows stack. Script values become text lines and integer
 * coordinates, are drawn by write(), and reach the control through changed(), which publishes the
 * top window. write() draws on m_windows.back() and so needs an open window. ensure() opens one,
 * but only when silent() is false, so its callers test for silence first.
 */
#include "legacy/reports/zuv_progress.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/reports/zuv_local_control.h"

namespace zuv {

namespace {

QString textOf(const ZuvValue& value)
{
    return zuvDisplay(value.isText() ? value.text() : zuvDisplayText(value));
}

// A scalar is handled as a list of one. Line feeds inside an item split it further, and an empty
// array gives no lines at all.
QStringList linesOf(const ZuvValue& content)
{
    const ZuvList items = content.isArray() ? content.array()->items : ZuvList{content};
    QStringList lines;
    for (const ZuvValue& item : items) {
        QString text = textOf(item);
        text.remove(QLatin1Char('\r'));
        lines.append(text.split(QLatin1Char('\n')));
    }
    return lines;
}

} // namespace

ZuvProgress::ZuvProgress(ZuvRuntime& runtime, ZuvLocalControl& control)
    : m_runtime(runtime)
    , m_control(control)
{
    runtime.registerFunction(QStringLiteral("MSG_ON"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const std::optional<int> handle = on(linesOf(a.arg(0, ZuvValue("Obrada je u toku..."))));
        return handle ? ZuvValue(*handle) : ZuvValue();
    });
    runtime.registerFunction(QStringLiteral("MSG_OFF"), [this](ZuvRuntime&, const ZuvArgs& a) {
        if (!m_windows.empty()) {
            const ZuvValue handle = a.arg(0);
            // A NIL, logical or text argument names no handle, so just the top window is closed.
            if (!handle.isNil() && !handle.isLogical() && !handle.isText()) {
                const std::int64_t wanted = zuvInteger(handle);
                auto it = std::find_if(m_windows.begin(), m_windows.end(), [wanted](const Window& w) { return w.handle == wanted; });
                if (it == m_windows.end())
                    throw ZuvError(QStringLiteral("Msg_Off: prozor nije otvoren"));
                // Windows opened after the named one go with it: with 1, 2 and 3 open, MSG_OFF(2)
                // leaves only 1.
                m_windows.erase(it, m_windows.end());
            } else {
                m_windows.pop_back();
            }
        }
        changed();
        return ZuvValue();
    });
    runtime.registerFunction(QStringLiteral("MSG_SAY"), [this](ZuvRuntime&, const ZuvArgs& a) {
        say(zuvInteger(a.arg(0, ZuvValue(1))), zuvInteger(a.arg(1, ZuvValue(1))), textOf(a.arg(2, ZuvValue(QString()))));
        return ZuvValue();
    });
    runtime.registerFunction(QStringLiteral("SAY_YX"), [this](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() < 3)
            throw ZuvError(QStringLiteral("Say_YX zahteva red, kolonu i vrednost"));
        if (silent())
            return ZuvValue();
        ensure();
        // say() moves the cursor through write(), so the position is saved here and put back
        // afterwards; a later SAYWND carries on from the old row.
        const int row = m_windows.back().row, col = m_windows.back().col;
        say(zuvInteger(a.at(0)), zuvInteger(a.at(1)), textOf(a.at(2)));
        m_windows.back().row = row;
        m_windows.back().col = col;
        return ZuvValue();
    });
    runtime.registerFunction(QStringLiteral("SAYWND"), [this](ZuvRuntime&, const ZuvArgs& a) {
        // Once a window is open, its grid is kept up to date even in silence; changed() then
        // publishes it as not visible.
        if (silent() && m_windows.empty())
            return ZuvValue();
        ensure();
        Window& w = m_windows.back();
        QString text = textOf(a.arg(0, ZuvValue(QString())));
        text.remove(QLatin1Char('\r'));
        for (const QString& piece : text.split(QLatin1Char('\n'))) {
            int row = w.row + 1;
            // The grid scrolls at the bottom instead of growing: with 6 lines and the cursor on
            // row 5, row 6 is past the end, so the first line is dropped and the text lands on row
            // 5 again.
            if (row >= w.lines.size()) {
                w.lines.removeFirst();
                w.lines.append(QString(w.columns, QLatin1Char(' ')));
                row = int(w.lines.size()) - 1;
            }
            w.lines[row] = QString(w.columns, QLatin1Char(' '));
            write(row, 0, piece);
        }
        changed();
        return ZuvValue();
    });
}

bool ZuvProgress::silent() const
{
    const ZuvContext& context = m_runtime.context();
    if (!context.contains(QStringLiteral("FRP_SILENT")))
        return false;
    const ZuvValue v = context.get(QStringLiteral("FRP_SILENT"));
    return v.isLogical() && v.logical();
}

std::optional<int> ZuvProgress::on(const QStringList& lines)
{
    if (silent())
        return std::nullopt;
    if (m_windows.size() >= 16)
        throw ZuvError(QStringLiteral("Previše Msg_On prozora"));
    if (lines.size() > 100)
        throw ZuvError(QStringLiteral("Msg_On: najviše 100 redova"));
    // The floor of 57 plus 3 makes a window at least 60 columns wide. A longest line of 70 gives
    // 73, and 197 or more gives the cap of 200.
    qsizetype longest = 57;
    for (const QString& line : lines)
        longest = std::max(longest, line.size());
    Window w;
    w.handle = ++m_handleCounter;
    w.columns = int(std::min<qsizetype>(longest + 3, 200));
    const int rows = std::max(int(lines.size()), 6);
    for (int i = 0; i < rows; ++i)
        w.lines.append(QString(w.columns, QLatin1Char(' ')));
    m_windows.push_back(w);
    for (int i = 0; i < lines.size(); ++i)
        write(i, 0, QLatin1Char(' ') + lines[i]);
    // write() leaves the cursor behind the last text line. Going back to row 0 makes the first
    // SAYWND write to row 1, directly below the first line.
    m_windows.back().row = 0;
    m_windows.back().col = 0;
    changed();
    return w.handle;
}

void ZuvProgress::ensure()
{
    if (m_windows.empty())
        on(linesOf(ZuvValue("Obrada je u toku...")));
}

void ZuvProgress::write(int row, int col, const QString& given)
{
    if (row < 0 || row > 99 || col < 0 || col > 199)
        throw ZuvError::argument(QStringLiteral("Msg_Say: koordinate van opsega"));
    QString text = given;
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char('\t'), QString(8, QLatin1Char(' ')));
    const QStringList pieces = text.split(QLatin1Char('\n'));
    // Row 98 with three pieces would need rows 98 to 100, one past the last, and is refused before
    // the grid is touched.
    if (row + pieces.size() > 100)
        throw ZuvError(QStringLiteral("Msg_Say: više od 100 redova"));
    Window& w = m_windows.back();
    int width = w.columns;
    for (const QString& piece : pieces)
        width = std::max<int>(width, col + int(piece.size()));
    width = std::min(width, 200);
    // Padding the existing lines to the new width keeps the grid rectangular, so the replace()
    // below finds a character at each position it overwrites.
    for (QString& line : w.lines)
        line = line.leftJustified(width, QLatin1Char(' '));
    while (w.lines.size() < row + pieces.size())
        w.lines.append(QString(width, QLatin1Char(' ')));
    w.columns = width;
    for (int j = 0; j < pieces.size(); ++j) {
        // Text beyond column 200 is cut: at col 195 only five characters fit.
        const QString piece = pieces[j].left(width - col);
        w.lines[row + j].replace(col, piece.size(), piece);
    }
    w.row = row + int(pieces.size()) - 1;
    w.col = std::clamp(col + int(pieces.last().size()), 0, width);
}

void ZuvProgress::say(std::int64_t row, std::int64_t col, const QString& text)
{
    if (silent())
        return;
    if (row < 0 || col < 0)
        throw ZuvError(QStringLiteral("Msg_Say: negativne koordinate"));
    ensure();
    if (row > 100 || col > 200)
        throw ZuvError::argument(QStringLiteral("Msg_Say: koordinate van opsega"));
    // Script coordinates start at 1 and 0 counts as 1, so rows 0 and 1 both become index 0 and row
    // 100 becomes 99.
    write(int(std::max<std::int64_t>(row, 1) - 1), int(std::max<std::int64_t>(col, 1) - 1), text);
    changed();
}

// The revision rises on each call, even when the text is unchanged or no window is open, so two
// published states can be told apart.
void ZuvProgress::changed()
{
    ++m_revision;
    QVariantMap progress;
    if (m_windows.empty()) {
        progress = {{QStringLiteral("visible"), false}, {QStringLiteral("revision"), m_revision}};
    } else {
        const Window& w = m_windows.back();
        QVariantList lines;
        for (QString line : w.lines) {
            // Only the published copy loses its padding; the grid itself must keep its full width.
            while (!line.isEmpty() && line.back() == QLatin1Char(' '))
                line.chop(1);
            lines.append(line);
        }
        progress = {{QStringLiteral("visible"), !silent()}, {QStringLiteral("revision"), m_revision},
                    {QStringLiteral("handle"), w.handle},   {QStringLiteral("columns"), w.columns},
                    {QStringLiteral("rows"), int(w.lines.size())}, {QStringLiteral("lines"), lines}};
    }
    m_control.setProgress(progress);
}

} // namespace zuv

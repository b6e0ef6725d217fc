#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_runtime_state.h"

#include "legacy/interpreter/zuv_program.h"

#include <QRegularExpression>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <limits>
#include <new>

#include <stdexcept>

namespace zuv {

namespace {

std::atomic<std::uint64_t> g_version{1};

// Versions are handed out of a block each thread takes at once: the blocks never overlap, so a
// version is still unique in the process, without an atomic operation for every frame a call
// pushes. Nothing orders versions, they are only compared for equality.
constexpr std::uint64_t kVersionBlock = std::uint64_t{1} << 16;
struct VersionBlock
{
    std::uint64_t next = 0;
    std::uint64_t end = 0;
};
constinit thread_local VersionBlock t_versions;

// The lowest stack address this thread may use before a nested evaluation is refused: its
// stack's end plus room for the handlers that run on the way out.
const char* stackFloor()
{
    thread_local const char* floor = [] {
        pthread_attr_t attr;
        void* base = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &base, &size);
            pthread_attr_destroy(&attr);
        }
        constexpr size_t kReserve = 256 * 1024;
        if (!base || size <= 2 * kReserve)
            return static_cast<const char*>(nullptr);
        return static_cast<const char*>(base) + kReserve;
    }();
    return floor;
}

const QHash<QString, QString>& syntaxTable()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("VMENU"),
         QStringLiteral("vMenu(y, x, yLong, xLong, aTxt, [nInit], [cFnc], [aTitle], [lCenterT], [aHotKey], "
                        "[aProcName], [LR_Key], [aYN], [lCloseWin], [cColor], [cFncT], [cFncP], [xOK_Call], "
                        "[_nLevel])\naTxt (5. parametar): niz stavki, npr. {\"Prva\", \"Druga\"}.")},
        {QStringLiteral("SPACE"), QStringLiteral("Space(nDuzina)")},
        {QStringLiteral("STR"), QStringLiteral("Str(nBroj, [nSirina], [nDecimale])")},
        {QStringLiteral("LEN"), QStringLiteral("Len(cTekstIliNiz)")},
        {QStringLiteral("ALLTRIM"), QStringLiteral("AllTrim(cTekst)")},
        {QStringLiteral("LTRIM"), QStringLiteral("LTrim(cTekst)")},
        {QStringLiteral("RTRIM"), QStringLiteral("RTrim(cTekst)")},
        {QStringLiteral("TRIM"), QStringLiteral("Trim(cTekst)")},
        {QStringLiteral("UPPER"), QStringLiteral("Upper(cTekst)")},
        {QStringLiteral("LOWER"), QStringLiteral("Lower(cTekst)")},
        {QStringLiteral("EMPTY"), QStringLiteral("Empty(xVrednost)")},
        {QStringLiteral("VALTYPE"), QStringLiteral("ValType(xVrednost)")},
        {QStringLiteral("EVAL"), QStringLiteral("Eval(bBlok, [xParametar1, ...])")},
        {QStringLiteral("RUNCMD"), QStringLiteral("RunCmd(cFajl, [xParametar1, ...])")},
        {QStringLiteral("MEMVAR"), QStringLiteral("MemVar(cNaziv)")},
        {QStringLiteral("FIELD"), QStringLiteral("Field(xAlias, cPolje)")},
        {QStringLiteral("DBGOTO"), QStringLiteral("DbGoto(nRed)")},
        {QStringLiteral("DBSKIP"), QStringLiteral("DbSkip([nPomak])")},
        {QStringLiteral("DBSELECTAREA"), QStringLiteral("DbSelectArea(xAlias)")},
        {QStringLiteral("AADD"), QStringLiteral("AAdd(aNiz, xVrednost)")},
        {QStringLiteral("ASCAN"), QStringLiteral("AScan(aNiz, xVrednostIliBlok)")},
        {QStringLiteral("RACUNALL"), QStringLiteral("RacunAll([bBlokIliIzraz])")},
        {QStringLiteral("DBEVAL"), QStringLiteral("DbEval(bBlok, [bFor], [bWhile], [nNext], [nRecord], [lRest])")},
    };
    return table;
}

} // namespace

QTimeZone zuvFirmTimeZone()
{
    static const QTimeZone zone = [] {
        QTimeZone named(QByteArrayLiteral("Europe/Belgrade"));
        if (named.isValid())
            return named;
        QTimeZone rule(QByteArrayLiteral("CET-1CEST,M3.5.0,M10.5.0/3"));
        return rule.isValid() ? rule : QTimeZone(3600);
    }();
    return zone;
}

namespace {

std::int64_t coarseSliceMs()
{
    static const std::int64_t margin = [] {
#ifdef CLOCK_MONOTONIC_COARSE
        timespec resolution{};
        if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0 && resolution.tv_sec == 0)
            return std::max<std::int64_t>(-1, 11 - 1 - (resolution.tv_nsec + 999999) / 1000000);
#endif
        return std::int64_t(-1);
    }();
    return margin;
}

} // namespace

QString zuvUpperName(const QString& name)
{
    // Below 'a' no character has a lower case; from there on Qt decides.
    for (const QChar c : name) {
        if (c.unicode() >= u'a')
            return name.toUpper();
    }
    return name;
}

std::uint64_t zuvNextVersion()
{
    VersionBlock& block = t_versions;
    if (block.next == block.end) [[unlikely]] {
        block.next = g_version.fetch_add(kVersionBlock, std::memory_order_relaxed) + 1;
        block.end = block.next + kVersionBlock;
    }
    return block.next++;
}

// ---------------------------------------------------------------- arguments

const ZuvArray& ZuvArgs::array(size_t i) const
{
    const ZuvValue& v = at(i);
    if (!v.isArray())
        throw ZuvTypeFailure();
    return v.array();
}

bool ZuvArgs::logical(size_t i) const
{
    const ZuvValue& v = at(i);
    if (!v.isLogical())
        throw ZuvTypeFailure();
    return v.logical();
}

ZuvNumber ZuvArgs::number(size_t i) const
{
    return zuvNumber(at(i));
}

bool ZuvArgs::flag(size_t i, bool fallback) const
{
    if (i >= m_size || !m_data[i].isLogical())
        return fallback;
    return m_data[i].logical();
}

ZuvList ZuvArgs::list(size_t from) const
{
    if (from >= m_size)
        return {};
    return ZuvList(m_data + from, m_data + m_size);
}

// ---------------------------------------------------------------- context

ZuvContext::ZuvContext()
{
    m_frames.push_back(std::make_shared<ZuvFrame>());
    track(m_frames.back());
    touch();
}

ZuvContext::ZuvContext(const std::vector<std::pair<QString, ZuvValue>>& initial)
    : ZuvContext()
{
    for (const auto& [name, value] : initial)
        m_publics[zuvUpperName(name)] = value;
}

void ZuvContext::touch()
{
    ++m_changes;
    ++m_structure;
    m_version = zuvNextVersion();
}

void ZuvContext::touchInner(const ZuvFrame* frame)
{
    if (m_scopes.empty() || m_scopes.back().depth != m_frames.size() || m_frames.back().get() != frame) {
        touch();
        return;
    }
    ++m_structure;
    m_version = zuvNextVersion();
}

void ZuvContext::leaveScopeOutOfStep()
{
    m_scopes.clear();
    touch();
}

ZuvValue* ZuvContext::find(const QString& upperName)
{
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
        // Each frame's map hashes the name anew: an empty frame is passed without it.
        if ((*it)->vars.empty())
            continue;
        auto found = (*it)->vars.find(upperName);
        if (found != (*it)->vars.end() && ((*it)->hidden.empty() || !(*it)->isHidden(&found->second)))
            return &found->second;
    }
    auto found = m_publics.find(upperName);
    return found != m_publics.end() ? &found->second : nullptr;
}

ZuvContext::Declared ZuvContext::declareIn(ZuvFrame& frame, const QString& upperName, ZuvValue value)
{
    const bool innermost = !m_frames.empty() && m_frames.back().get() == &frame;
    // In the own frame of the innermost scope a new name costs only that scope's lookups, so
    // whether it shadows another need not be looked up, and the name is hashed once.
    const bool ownScope = innermost && !m_scopes.empty() && m_scopes.back().depth == m_frames.size();
    if (!innermost || ownScope) {
        Declared how = Declared::Added;
        auto [it, added] = frame.vars.try_emplace(upperName, std::move(value));
        if (!added) {
            const bool revealed = !frame.hidden.empty() && frame.reveal(&it->second);
            it->second = std::move(value);
            if (!revealed)
                return Declared::Replaced;
            how = Declared::Reused;
        }
        if (innermost)
            touchInner(&frame);
        else
            touch();
        return how;
    }
    auto it = frame.vars.find(upperName);
    if (it != frame.vars.end()) {
        const bool revealed = !frame.hidden.empty() && frame.reveal(&it->second);
        it->second = std::move(value);
        if (!revealed)
            return Declared::Replaced;
        touchInner(&frame);
        return Declared::Reused;
    }
    const bool shadows = find(upperName) != nullptr;
    frame.vars.emplace(upperName, std::move(value));
    if (shadows)
        touchInner(&frame);
    else
        ++m_structure; // no lookup found a place it moves, but a name missed before is here now
    return Declared::Added;
}

bool ZuvContext::retakeAt(ZuvFrame& frame, const QString& upperName, ZuvValue&& value, const Place& place, size_t* at)
{
    if (place.frame != &frame || frame.hidden.empty())
        return false;
    // A hidden entry is a live entry of this frame (so its key may be read); being the name's, it
    // is what declareIn finds.
    auto it = at && *at < frame.hidden.size() && frame.hidden[*at] == place.slot
                ? frame.hidden.begin() + std::ptrdiff_t(*at)
                : std::find(frame.hidden.begin(), frame.hidden.end(), place.slot);
    if (it == frame.hidden.end() || !place.names(upperName))
        return false;
    if (at)
        *at = size_t(it - frame.hidden.begin());
    *it = frame.hidden.back();
    frame.hidden.pop_back();
    *place.slot = std::move(value);
    if (!m_frames.empty() && m_frames.back().get() == &frame)
        touchInner(&frame);
    else
        touch();
    return true;
}

void ZuvContext::retook(const ZuvFrame& frame, size_t count)
{
    if (count == 0)
        return;
    // retakeAt's count, touchInner in the frame's own scope and touch elsewhere, once a name: the
    // structure and (outside the frame's own scope) the changes counted for each, one fresh version.
    const bool inner = !m_frames.empty() && m_frames.back().get() == &frame && !m_scopes.empty()
        && m_scopes.back().depth == m_frames.size();
    m_structure += count;
    if (!inner)
        m_changes += count;
    m_version = zuvNextVersion();
}

ZuvContext::Declared ZuvContext::declareAt(ZuvFrame& frame, const QString& upperName, ZuvValue&& value, Place& place)
{
    if (retakeAt(frame, upperName, std::move(value), place))
        return Declared::Reused;
    const Declared how = declareIn(frame, upperName, std::move(value));
    auto found = frame.vars.find(upperName);
    place = Place{&frame, &found->second, &found->first};
    return how;
}

ZuvValue* ZuvContext::slotForPut(const QString& upperName)
{
    // find(), keeping the innermost frame's hidden entry of the name: when nothing else is
    // visible that entry is the one made, without hashing the name or searching the hidden again.
    ZuvValue* ownHidden = nullptr;
    size_t ownHiddenAt = 0;
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
        ZuvFrame& frame = **it;
        if (frame.vars.empty())
            continue;
        auto found = frame.vars.find(upperName);
        if (found == frame.vars.end())
            continue;
        if (frame.hidden.empty())
            return &found->second;
        auto hidden = std::find(frame.hidden.begin(), frame.hidden.end(), &found->second);
        if (hidden == frame.hidden.end())
            return &found->second;
        if (it == m_frames.rbegin()) {
            ownHidden = &found->second;
            ownHiddenAt = size_t(hidden - frame.hidden.begin());
        }
    }
    if (auto found = m_publics.find(upperName); found != m_publics.end())
        return &found->second;
    if (m_frames.empty()) {
        touch();
        return &m_publics[upperName];
    }
    ZuvFrame& own = *m_frames.back();
    touchInner(&own);
    if (ownHidden) {
        own.hidden[ownHiddenAt] = own.hidden.back();
        own.hidden.pop_back();
        return ownHidden;
    }
    // The name is not in the innermost frame's map: a new entry there, which cannot be a hidden one.
    return &own.vars[upperName];
}

bool ZuvContext::contains(const QString& name) const
{
    return const_cast<ZuvContext*>(this)->find(zuvUpperName(name)) != nullptr;
}

ZuvValue ZuvContext::get(const QString& name) const
{
    const QString upper = zuvUpperName(name);
    if (const ZuvValue* slot = const_cast<ZuvContext*>(this)->find(upper))
        return *slot;
    throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + upper);
}

ZuvValue ZuvContext::put(const QString& name, ZuvValue value)
{
    ZuvValue* slot = slotForPut(zuvUpperName(name));
    *slot = value;
    return value;
}

bool ZuvContext::removePublic(const QString& upperName)
{
    if (m_publics.erase(upperName) == 0)
        return false;
    touch();
    return true;
}

void ZuvContext::setPublic(const QString& name, ZuvValue value)
{
    m_publics[zuvUpperName(name)] = std::move(value);
    touch();
}

void ZuvContext::declarePrivate(const QString& name, ZuvValue value)
{
    if (m_frames.empty())
        m_frames.push_back(std::make_shared<ZuvFrame>());
    m_frames.back()->entry(zuvUpperName(name)) = std::move(value);
    touch();
}

void ZuvContext::pushFrame(ZuvFramePtr frame)
{
    if (!frame) {
        if (!m_spareFrames.empty()) {
            frame = std::move(m_spareFrames.back());
            m_spareFrames.pop_back();
        } else {
            frame = std::make_shared<ZuvFrame>();
            track(frame);
        }
    }
    m_frames.push_back(std::move(frame));
    enterScope(m_frames.size());
}

void ZuvContext::track(const ZuvFramePtr& frame)
{
    if (m_made.size() >= 64 && m_made.size() == m_made.capacity()) {
        // Forget frames that are gone before the list grows.
        std::erase_if(m_made, [](const std::weak_ptr<ZuvFrame>& w) { return w.expired(); });
    }
    m_made.push_back(frame);
}

void ZuvContext::releaseAll()
{
    std::vector<ZuvNameMap<ZuvValue>> doomed;
    for (const std::weak_ptr<ZuvFrame>& weak : m_made) {
        if (ZuvFramePtr frame = weak.lock()) {
            doomed.push_back(std::move(frame->vars));
            frame->hidden.clear();
        }
    }
    for (const ZuvFramePtr& frame : m_frames) {
        doomed.push_back(std::move(frame->vars));
        frame->hidden.clear();
    }
    doomed.push_back(std::move(m_publics));
    m_made.clear();
    touch();
    // doomed goes out of scope here: the values die after every frame has let go of them.
}

void ZuvContext::popFrame()
{
    if (m_frames.empty()) {
        touch();
        return;
    }
    const size_t depth = m_frames.size();
    ZuvFramePtr frame = std::move(m_frames.back());
    m_frames.pop_back();
    leaveScope(depth);
    // A frame nobody kept (no code block captured it) is emptied now, as it would be destroyed,
    // and its map kept for the next call.
    if (frame.use_count() == 1 && m_spareFrames.size() < 16) {
        frame->vars.clear();
        frame->hidden.clear();
        m_spareFrames.push_back(std::move(frame));
    }
}

ZuvFramePtr ZuvContext::popFrameKept()
{
    if (m_frames.empty()) {
        touch();
        return {};
    }
    ZuvFramePtr frame = popAlone();
    if (!frame)
        return {};
    // The values die now, as they would with the frame; the entries wait for the next call.
    // The list was emptied when the call's declarations settled: its room is there again for
    // the same names, each entry added in place instead of the list grown and zeroed first.
    std::vector<const ZuvValue*>& hidden = frame->hidden;
    hidden.clear();
    hidden.reserve(frame->vars.size());
    // Most entries are empty already (hidden since the call before and not made again in this
    // one), and the rest mostly short texts, whose buffers go back to the shelf inline.
    for (auto& [name, value] : frame->vars) {
        if (value.isText()) {
            zuvReleaseTextInline(value.mutableText());
            new (&value) ZuvValue();
        } else if (!value.isNil()) {
            value.clear();
        }
        hidden.push_back(&value);
    }
    return frame;
}

void ZuvContext::dropHidden(ZuvFrame& frame)
{
    // No lookup holds a hidden entry: dropping them changes nothing a lookup has seen.
    for (auto it = frame.vars.begin(); it != frame.vars.end() && !frame.hidden.empty();) {
        if (frame.reveal(&it->second))
            it = frame.vars.erase(it);
        else
            ++it;
    }
}

std::vector<ZuvFramePtr> ZuvContext::swapFrames(std::vector<ZuvFramePtr> frames)
{
    std::swap(frames, m_frames);
    m_scopes.clear();
    touch();
    return frames;
}

std::vector<ZuvFramePtr> ZuvContext::enterFrames(std::vector<ZuvFramePtr> frames, const Mark* resume)
{
    std::swap(frames, m_frames);
    enterScope(0);
    if (resume && resume->structure == m_structure)
        m_version = resume->version;
    return frames;
}

std::vector<ZuvFramePtr> ZuvContext::leaveFrames(std::vector<ZuvFramePtr> frames, Mark* left)
{
    if (left)
        *left = Mark{m_version, m_structure};
    std::swap(frames, m_frames);
    leaveScope(0);
    return frames;
}

void ZuvContext::enterFramesInPlace(ZuvFramePtr frame, const Mark* resume)
{
    if (frame)
        m_frames.push_back(std::move(frame));
    enterScope(0);
    if (resume && resume->structure == m_structure)
        m_version = resume->version;
}

ZuvFramePtr ZuvContext::leaveFramesAbove(size_t depth, Mark* left)
{
    if (left)
        *left = Mark{m_version, m_structure};
    ZuvFramePtr innermost;
    if (m_frames.size() > depth) {
        innermost = std::move(m_frames.back());
        m_frames.resize(depth);
    }
    leaveScope(0);
    return innermost;
}

// ---------------------------------------------------------------- values of the runtime

ZuvBlock::~ZuvBlock() = default;

ZuvAreaRows& ZuvAreaRows::operator=(std::vector<ZuvRecord> rows)
{
    // Every row is made: the chunks are filled a whole one at a time, as push_back would fill them.
    const size_t n = rows.size();
    const size_t chunks = (n + kChunk - 1) / kChunk;
    m_chunks.clear();
    m_chunks.reserve(chunks);
    m_waitingIn.clear();
    m_waitingIn.reserve(chunks);
    m_unmade.clear();
    m_unmadeCount = 0;
    m_size = 0;
    for (size_t from = 0; from < n; from += kChunk) {
        const size_t to = std::min(n, from + kChunk);
        Chunk chunk = std::make_unique<ZuvRecord[]>(kChunk);
        std::move(rows.begin() + std::ptrdiff_t(from), rows.begin() + std::ptrdiff_t(to), chunk.get());
        m_chunks.push_back(std::move(chunk));
        m_waitingIn.push_back(0);
        m_size = to;
    }
    return *this;
}

ZuvAreaRows& ZuvAreaRows::operator=(const ZuvAreaRows& other)
{
    if (this == &other)
        return *this;
    m_chunks.clear();
    for (const Chunk& chunk : other.m_chunks) {
        m_chunks.emplace_back();
        if (chunk) {
            m_chunks.back() = std::make_unique<ZuvRecord[]>(kChunk);
            std::copy(chunk.get(), chunk.get() + kChunk, m_chunks.back().get());
        }
    }
    m_waitingIn = other.m_waitingIn;
    m_size = other.m_size;
    m_unmade = other.m_unmade;
    m_unmadeCount = other.m_unmadeCount;
    m_source = other.m_source;
    return *this;
}

ZuvRecord* ZuvAreaRows::chunkOf(size_t i) const
{
    Chunk& chunk = m_chunks[i / kChunk];
    if (!chunk)
        chunk = std::make_unique<ZuvRecord[]>(kChunk);
    return chunk.get();
}

void ZuvAreaRows::push_back(ZuvRecord row)
{
    if (m_size % kChunk == 0) {
        m_chunks.emplace_back();
        m_waitingIn.push_back(0);
    }
    chunkOf(m_size)[m_size % kChunk] = std::move(row);
    if (!m_unmade.empty())
        m_unmade.push_back(0);
    ++m_size;
}

void ZuvAreaRows::pop_back()
{
    const size_t last = m_size - 1;
    if (waits(last)) {
        --m_unmadeCount;
        --m_waitingIn[last / kChunk];
    } else {
        m_chunks[last / kChunk][last % kChunk].reset();
    }
    if (!m_unmade.empty())
        m_unmade.pop_back();
    m_size = last;
    if (m_size % kChunk == 0) {
        m_chunks.pop_back();
        m_waitingIn.pop_back();
    }
}

void ZuvAreaRows::appendUnmade(size_t n)
{
    if (n == 0)
        return;
    if (m_unmade.size() != m_size)
        m_unmade.assign(m_size, 0);
    for (size_t k = 0; k < n; ++k) {
        if (m_size % kChunk == 0) {
            m_chunks.emplace_back();
            m_waitingIn.push_back(0);
        }
        ++m_waitingIn[m_size / kChunk];
        ++m_size;
    }
    // A table's appends come one row at a time: one flag pushed, without resize's general insert.
    if (n == 1)
        m_unmade.push_back(1);
    else
        m_unmade.resize(m_size, 1);
    m_unmadeCount += n;
}

void ZuvAreaRows::forget(size_t i)
{
    if (!m_source || waits(i) || !m_chunks[i / kChunk][i % kChunk])
        return;
    if (m_unmade.size() != m_size)
        m_unmade.assign(m_size, 0);
    m_chunks[i / kChunk][i % kChunk].reset();
    m_unmade[i] = 1;
    ++m_unmadeCount;
    // A chunk whose rows all wait goes.
    const size_t c = i / kChunk;
    const size_t rowsIn = std::min(kChunk, m_size - c * kChunk);
    if (++m_waitingIn[c] == rowsIn)
        m_chunks[c].reset();
}

const ZuvRecord& ZuvAreaRows::make(size_t i) const
{
    // Two readers may come at once: the first makes the row, the second finds it made.
    const std::lock_guard lock(m_source->mutex);
    std::atomic_ref<std::uint8_t> waiting(m_unmade[i]);
    ZuvRecord& row = chunkOf(i)[i % kChunk];
    if (waiting.load(std::memory_order_relaxed) != 0) {
        row = std::make_shared<ZuvRecordData>(m_source, std::int64_t(i), std::vector<ZuvRecordData::Field>(), false);
        m_source->rowMade(std::int64_t(i));
        --m_waitingIn[i / kChunk];
        waiting.store(0, std::memory_order_release);
        std::atomic_ref<size_t>(m_unmadeCount).fetch_sub(1, std::memory_order_release);
    }
    return row;
}

const ZuvValue* ZuvArea::currentField(QStringView name) const
{
    if (recno >= 1 && recno <= rowCount() && rows.isUnmade(size_t(recno - 1)) && !rows.source()->hasField(name))
        return nullptr;
    const ZuvRecord& record = currentRecord();
    return record ? std::as_const(*record).find(name) : nullptr;
}

bool ZuvArea::readWaitingField(QStringView name, ZuvValue& out) const
{
    if (recno < 1 || recno > rowCount() || !rows.isUnmade(size_t(recno - 1)))
        return false;
    ZuvRowSource* source = rows.source().get();
    if (!source->readsFieldByField())
        return false;
    return readWaitingFieldAt(source->fieldIndex(name), out);
}

bool ZuvArea::readWaitingFieldAt(int f, ZuvValue& out) const
{
    if (f < 0 || f >= 64)
        return false;
    ZuvRowSource* source = rows.source().get();
    const std::int64_t index = recno - 1;
    if (m_waitingRead != index) {
        m_waitingRead = index;
        m_waitingFields = 0;
    }
    // A field read again on the same row makes the row, which then keeps what it decoded.
    const std::uint64_t bit = std::uint64_t(1) << f;
    if (m_waitingFields & bit)
        return false;
    const std::lock_guard lock(source->mutex);
    if (out.isNil()) {
        // The readers hand a fresh nil, which holds nothing: the value is made in its place,
        // without a temporary moved in and released. Should the read fail, the place is nil again.
        out.~ZuvValue();
        try {
            ::new (static_cast<void*>(&out)) ZuvValue(source->readField(index, f));
        } catch (...) {
            ::new (static_cast<void*>(&out)) ZuvValue();
            throw;
        }
    } else {
        out = source->readField(index, f);
    }
    m_waitingFields |= bit;
    return true;
}

ZuvHost::~ZuvHost() = default;

void ZuvHost::yieldPoint(ZuvRuntime&) {}

// ---------------------------------------------------------------- construction

namespace {

std::vector<std::pair<QString, ZuvValue>> normalizedVariables(const std::vector<std::pair<QString, ZuvValue>>& in)
{
    std::vector<std::pair<QString, ZuvValue>> out;
    out.reserve(in.size());
    for (const auto& [name, value] : in)
        out.emplace_back(name, zuvNormalize(value));
    return out;
}

std::vector<std::pair<QString, ZuvValue>> variantVariables(const QVariantMap& in)
{
    std::vector<std::pair<QString, ZuvValue>> out;
    for (auto it = in.begin(); it != in.end(); ++it)
        out.emplace_back(it.key(), ZuvValue::fromVariant(it.value()));
    return out;
}

// The least the coarse clock has been seen behind the exact one in this process, with the exact
// reading `exactNow` made after `coarseBefore`. Some machines' coarse clock lags by more than its
// resolution; it never lags by less than it once did, and within a slice its lag grows by at most
// the resolution: the exact start on the coarse scale allows for this much.
std::int64_t leastCoarseLag(std::int64_t coarseBefore, std::int64_t exactNow)
{
#ifdef CLOCK_MONOTONIC_COARSE
    static std::atomic<std::int64_t> least{std::numeric_limits<std::int64_t>::max()};
    const std::int64_t lag = std::max<std::int64_t>(0, exactNow - coarseBefore);
    std::int64_t known = least.load(std::memory_order_relaxed);
    while (lag < known && !least.compare_exchange_weak(known, lag, std::memory_order_relaxed)) {
    }
    return std::min(lag, known);
#else
    (void)coarseBefore;
    (void)exactNow;
    return 0;
#endif
}

} // namespace

ZuvRuntime::ZuvRuntime(ProgramReader reader, const std::vector<std::pair<QString, ZuvValue>>& variables)
    : programReader(reader ? std::move(reader) : ProgramReader([](const QString&) { return QString(); }))
    , m_context(normalizedVariables(variables))
{
    m_coarseSliceMs = coarseSliceMs();
    startSlice();
    m_functionsVersion = zuvNextVersion();
    registerBuiltins();
}

ZuvRuntime::ZuvRuntime(ProgramReader reader, const QVariantMap& variables)
    : ZuvRuntime(std::move(reader), variantVariables(variables))
{}

ZuvRuntime::~ZuvRuntime()
{
    m_context.releaseAll();
    // What the runtime itself still holds goes first, so that only outside holders keep arrays.
    lastFrames.clear();
    m_currentRow.reset();
    m_selected.reset();
    m_areas.clear();
    m_expressionCache.clear();
    m_programCache.clear();
    m_arena.breakCycles();
}

void ZuvRuntime::checkCallDepth()
{
    const char* floor = stackFloor();
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (m_callDepth > kMaxCallDepth || (floor && here < floor)) {
        --m_callDepth;
        throw ZuvError::budget(QStringLiteral("Prevelika dubina poziva"));
    }
}

// ---------------------------------------------------------------- variables and areas

ZuvValue ZuvRuntime::variable(const QString& upperName)
{
    if (m_currentRow) {
        if (const ZuvValue* v = m_currentRow->find(upperName))
            return *v;
    }
    if (m_selected) {
        const ZuvRecord& record = m_selected->currentRecord();
        if (record) {
            if (const ZuvValue* v = record->find(upperName))
                return *v;
        }
    }
    if (const ZuvValue* v = m_context.find(upperName))
        return *v;
    throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + upperName);
}

namespace {

// The very same text, where it lies.
bool sameText(const QString& a, const QString& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

// Mostly the very string the area was opened or selected by.
bool sameAlias(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// The area of an alias in any case, by `find` of an upper-case alias, with that alias. Areas are
// named in upper case: an alias found as it is given is its own upper case, which is made only
// for one not found so.
template <class Find>
ZuvAreaPtr findAsGiven(const QString& alias, QString& upper, const Find& find)
{
    if (ZuvAreaPtr found = find(alias)) {
        upper = alias;
        return found;
    }
    upper = zuvUpperName(alias);
    return upper.constData() == alias.constData() ? nullptr : find(upper);
}

using AreaEntry = std::pair<QString, ZuvAreaPtr>;

// The open area of an upper-case alias among `areas`, null when none is. An alias is mostly
// given as the very text the area is kept under (the selected alias is that text, which callers
// save and give back), so where the texts lie is compared before their letters are.
[[gnu::noinline]] const AreaEntry* entryOf(const std::vector<AreaEntry>& areas, const QString& upperAlias)
{
    for (const AreaEntry& entry : areas) {
        if (sameText(entry.first, upperAlias))
            return &entry;
    }
    for (const AreaEntry& entry : areas) {
        if (entry.first == upperAlias)
            return &entry;
    }
    return nullptr;
}

} // namespace

ZuvAreaPtr ZuvRuntime::findArea(const QString& upperAlias) const
{
    // The selected area is asked for most.
    if (m_selected && sameAlias(*m_selectedAlias, upperAlias))
        return m_selected;
    const AreaEntry* entry = entryOf(m_areas, upperAlias);
    return entry ? entry->second : nullptr;
}

bool ZuvRuntime::hasArea(const QString& alias) const
{
    QString upper;
    return findAsGiven(alias, upper, [this](const QString& a) { return findArea(a); }) != nullptr;
}

QStringList ZuvRuntime::aliases() const
{
    QStringList list;
    for (const auto& entry : m_areas)
        list.append(entry.first);
    return list;
}

void ZuvRuntime::openArea(const QString& alias, const std::vector<ZuvRecord>& rows, ZuvRecord defaults)
{
    const QString upper = zuvUpperName(alias);
    if (findArea(upper))
        throw ZuvError(QStringLiteral("Alias je već otvoren: ") + upper);
    int number = 1;
    while (true) {
        bool used = false;
        for (const auto& entry : m_areas)
            used = used || entry.second->areaNumber == number;
        if (!used)
            break;
        ++number;
    }
    auto area = std::make_shared<ZuvArea>();
    area->areaNumber = number;
    area->rows.reserve(rows.size());
    for (const ZuvRecord& row : rows)
        area->rows.push_back(zuvNormalize(ZuvValue(row ? row : zuvNewRecord())).record());
    area->defaults = defaults ? std::move(defaults) : zuvNewRecord();
    area->recno = 1;
    area->bof = area->rows.empty();
    m_areas.emplace_back(upper, area);
    if (!m_selectedAlias) {
        m_selectedAlias = upper;
        m_selected = area;
        notePlainVariables();
    }
}

QString ZuvRuntime::areaName(const ZuvValue& alias) const
{
    if (alias.isNil()) {
        if (m_selectedAlias && findArea(*m_selectedAlias))
            return *m_selectedAlias;
    } else if (alias.isNumber()) {
        const std::int64_t n = zuvInteger(alias);
        for (const auto& [name, area] : m_areas) {
            if (area->areaNumber == n)
                return name;
        }
    } else if (alias.isText()) {
        const QString upper = zuvUpperName(alias.text());
        if (findArea(upper))
            return upper;
    }
    throw ZuvError(QStringLiteral("Radna oblast nije otvorena: ") + zuvDisplayText(alias));
}

ZuvArea& ZuvRuntime::area(const ZuvValue& alias)
{
    // The selected area is kept at hand: it is held exactly while its alias is selected and open.
    if (alias.isNil() && m_selected)
        return *m_selected;
    return *findArea(areaName(alias));
}

bool ZuvRuntime::selectedHasLoader() const
{
    return m_selectedAlias && m_areaLoaders.count(*m_selectedAlias) != 0;
}

void ZuvRuntime::deferArea(const ZuvValue& alias, ZuvAreaLoader loader)
{
    m_areaLoaders[areaName(alias)] = std::move(loader);
    notePlainVariables();
}

void ZuvRuntime::ensureArea(const ZuvValue& alias)
{
    if (alias.isNil() && !m_selectedAlias)
        return;
    loadArea(areaName(alias));
}

void ZuvRuntime::loadArea(const QString& name)
{
    auto it = m_areaLoaders.find(name);
    if (it == m_areaLoaders.end())
        return;
    // A run is single-threaded: a loader that reaches its own area again sees it still empty
    // rather than starting a second load.
    if (m_loading.contains(name))
        return;
    ZuvAreaLoader loader = it->second;
    ZuvAreaPtr before = findArea(name);
    m_loading.insert(name);
    std::vector<ZuvRecord> rows;
    try {
        rows = loader();
    } catch (...) {
        m_loading.remove(name);
        throw;
    }
    m_loading.remove(name);
    if (findArea(name) != before || !before)
        throw ZuvError(QStringLiteral("Alias promenjen tokom čitanja: ") + name);
    std::vector<ZuvRecord> normal;
    normal.reserve(rows.size());
    for (const ZuvRecord& row : rows)
        normal.push_back(zuvNormalize(ZuvValue(row ? row : zuvNewRecord())).record());
    before->rows.insert(before->rows.end(), normal.begin(), normal.end());
    before->bof = before->rows.empty();
    m_areaLoaders.erase(name);
    notePlainVariables();
}

bool ZuvRuntime::select(const ZuvValue& alias)
{
    // An alias by name (nearly always) is looked up once; anything else, or a name not open,
    // goes the general way, which also gives the error.
    if (alias.isText() && selectIfOpen(alias.text()))
        return true;
    const QString name = areaName(alias);
    m_selectedAlias = name;
    m_selected = findArea(name);
    m_currentRow.reset();
    notePlainVariables();
    return true;
}

bool ZuvRuntime::selectIfOpen(const QString& alias)
{
    // The area is taken by its entry, and its alias is the entry's own text: what is already in
    // place is not copied (each copy counts a share up and one down).
    if (m_selected && sameAlias(*m_selectedAlias, alias)) {
        m_currentRow.reset();
        notePlainVariables();
        return true;
    }
    const AreaEntry* entry = entryOf(m_areas, alias);
    if (!entry) {
        const QString upper = zuvUpperName(alias);
        if (upper.constData() == alias.constData() || !(entry = entryOf(m_areas, upper)))
            return false;
    }
    if (m_selected != entry->second)
        m_selected = entry->second;
    if (!m_selectedAlias || !sameText(*m_selectedAlias, entry->first))
        m_selectedAlias = entry->first;
    m_currentRow.reset();
    notePlainVariables();
    return true;
}

bool ZuvRuntime::selectAsync(const ZuvValue& alias)
{
    const QString name = areaName(alias);
    loadArea(name);
    return select(ZuvValue(name));
}

void ZuvRuntime::close(const ZuvValue& alias)
{
    closeIfOpen(areaName(alias));
}

bool ZuvRuntime::closeIfOpen(const QString& alias)
{
    const QString name = zuvUpperName(alias);
    // Mostly the area opened last (a selection closed after its use).
    const auto found = std::find_if(m_areas.rbegin(), m_areas.rend(), [&](const auto& entry) { return sameAlias(entry.first, name); });
    if (found == m_areas.rend())
        return false;
    m_areas.erase(std::next(found).base());
    if (!m_areaLoaders.empty())
        m_areaLoaders.erase(name);
    if (m_selectedAlias == name) {
        m_selectedAlias.reset();
        m_selected.reset();
    }
    notePlainVariables();
    return true;
}

void ZuvRuntime::skip(std::int64_t n)
{
    ZuvArea& a = area();
    const std::int64_t target = a.recno + n;
    a.recno = std::clamp<std::int64_t>(target, 1, a.rowCount() + 1);
    a.bof = target <= 0 || a.rows.empty();
}

void ZuvRuntime::go(std::int64_t n)
{
    ZuvArea& a = area();
    if (n < 1)
        throw ZuvError::argument(QStringLiteral("DbGoto: neispravan broj"));
    a.recno = std::clamp<std::int64_t>(n, 1, a.rowCount() + 1);
    a.bof = a.rows.empty();
}

// ---------------------------------------------------------------- functions

void ZuvRuntime::setFunctionEntry(const QString& upperName, std::shared_ptr<ZuvFunction> handler)
{
    auto it = m_functions.find(upperName);
    if (it != m_functions.end()) {
        if (m_callDepth > 0)
            m_retired.push_back(it->second);
        if (handler)
            it->second = std::move(handler);
        else
            m_functions.erase(it);
    } else if (handler) {
        m_functions.emplace(upperName, std::move(handler));
    }
    m_functionsVersion = zuvNextVersion();
}

void ZuvRuntime::registerFunction(const QString& name, ZuvFunction handler)
{
    setFunctionEntry(name.toUpper(), handler ? std::make_shared<ZuvFunction>(std::move(handler)) : nullptr);
}

void ZuvRuntime::unregisterFunction(const QString& name)
{
    setFunctionEntry(name.toUpper(), nullptr);
}

ZuvFunction ZuvRuntime::function(const QString& name) const
{
    auto it = m_functions.find(zuvUpperName(name));
    return it != m_functions.end() ? *it->second : ZuvFunction();
}

bool ZuvRuntime::hasFunction(const QString& name) const
{
    return m_functions.count(zuvUpperName(name)) != 0;
}

void ZuvRuntime::markConstantFunctions(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const std::shared_ptr<ZuvFunction>* fn = lookupFunction(QString::fromLatin1(name));
        const ZuvPlainFunction* plain = fn ? (*fn)->target<ZuvPlainFunction>() : nullptr;
        if (plain && *plain)
            m_constantFunctions.push_back(*plain);
    }
    m_functionsVersion = zuvNextVersion();
}

void ZuvRuntime::markTextPartFunctions()
{
    const char* const names[] = {"LEFT", "RIGHT"};
    for (size_t i = 0; i < std::size(names); ++i) {
        const std::shared_ptr<ZuvFunction>* fn = lookupFunction(QString::fromLatin1(names[i]));
        const ZuvPlainFunction* plain = fn ? (*fn)->target<ZuvPlainFunction>() : nullptr;
        m_textPartFunctions[i] = plain ? *plain : nullptr;
    }
    m_functionsVersion = zuvNextVersion();
}

QStringList ZuvRuntime::functionNames() const
{
    QStringList names;
    names.reserve(qsizetype(m_functions.size()));
    for (const auto& [name, handler] : m_functions)
        names.push_back(name);
    return names;
}

const std::shared_ptr<ZuvFunction>* ZuvRuntime::lookupFunction(const QString& upperName) const
{
    auto it = m_functions.find(upperName);
    return it != m_functions.end() ? &it->second : nullptr;
}

void ZuvRuntime::loadForCall(const QString& upperName, const ZuvArgs& args)
{
    if (m_selectedAlias && m_areaLoaders.count(*m_selectedAlias))
        loadArea(*m_selectedAlias);
    if (m_areaLoaders.empty())
        return;
    if (upperName != u"FIELD" && upperName != u"SELECT" && upperName != u"CSELECT" && upperName != u"DBSELECTAREA")
        return;
    for (const ZuvValue& arg : args) {
        if (arg.isText()) {
            const QString upper = arg.text().toUpper();
            if (m_areaLoaders.count(upper))
                loadArea(upper);
        } else if (arg.isNumber()) {
            const std::int64_t n = arg.number().toInt();
            for (const auto& [name, area] : m_areas) {
                if (area->areaNumber == n) {
                    loadArea(name);
                    break;
                }
            }
        }
    }
}

ZuvValue ZuvRuntime::call(const QString& name, const ZuvArgs& args)
{
    const ZuvArenaScope arena(&m_arena);
    const QString upper = zuvUpperName(name);
    if (!m_areaLoaders.empty())
        loadForCall(upper, args);
    const std::shared_ptr<ZuvFunction>* fn = lookupFunction(upper);
    if (!fn)
        throw ZuvError(QStringLiteral("Nepodržana funkcija: ") + name);
    return invoke(name, *fn, args);
}

ZuvValue ZuvRuntime::call(const QString& name, std::initializer_list<ZuvValue> args)
{
    return call(name, ZuvArgs(args.begin(), args.size()));
}

// Inlined into the calls below: a site nearly always still holds this runtime's function, and the
// test of that cost less than the call to make it.
[[gnu::always_inline]] bool ZuvRuntime::resolve(ZuvCallSite& site)
{
    if (site.m_runtime == this && site.m_version == m_functionsVersion && site.m_slot)
        return true;
    const std::shared_ptr<ZuvFunction>* fn = lookupFunction(site.m_name);
    if (!fn)
        return false;
    site.m_runtime = this;
    site.m_version = m_functionsVersion;
    site.m_slot = fn;
    const ZuvPlainFunction* plain = (*fn)->target<ZuvPlainFunction>();
    site.m_plain = plain ? *plain : nullptr;
    return true;
}

ZuvValue ZuvRuntime::call(ZuvCallSite& site, const QString& name, const ZuvArgs& args)
{
    const ZuvArenaScope arena(&m_arena);
    if (!m_areaLoaders.empty())
        loadForCall(site.m_name, args);
    if (!resolve(site))
        throw ZuvError(QStringLiteral("Nepodržana funkcija: ") + name);
    if (!site.m_plain)
        return invoke(name, *site.m_slot, args);
    // invoke's work around a plain function (VALTYPE, MAX, STR under STRZERO), without the
    // wrapper's call.
    const CallLevel level(*this);
    try {
        return site.m_plain(*this, args);
    } catch (...) {
        rethrowCallFailure(name);
    }
}

const ZuvFunction* ZuvRuntime::function(ZuvCallSite& site)
{
    return resolve(site) ? site.m_slot->get() : nullptr;
}

const ZuvValue* ZuvRuntime::fieldValue(const QString& upperName)
{
    if (m_currentRow) {
        if (const ZuvValue* v = m_currentRow->find(upperName))
            return v;
    }
    if (m_selected) {
        const ZuvRecord& record = m_selected->currentRecord();
        if (record)
            return record->find(upperName);
    }
    return nullptr;
}

ZuvValue ZuvRuntime::call(ZuvCallSite& site, const ZuvArgs& args)
{
    return call(site, site.m_name, args);
}

ZuvValue ZuvRuntime::invoke(const QString& name, const std::shared_ptr<ZuvFunction>& fn, const ZuvArgs& args)
{
    // A handler replaced while it runs is retired, not destroyed, until the outermost call ends.
    ZuvFunction* handler = fn.get();
    const CallLevel level(*this);
    try {
        return (*handler)(*this, args);
    } catch (...) {
        rethrowCallFailure(name);
    }
}

void ZuvRuntime::rethrowCallFailure(const QString& name)
{
    try {
        throw;
    } catch (const ZuvCancelled&) {
        throw;
    } catch (const ZuvError& e) {
        const auto& table = syntaxTable();
        auto row = table.find(name.toUpper());
        // The function's syntax is told once, under the argument it was given.
        if (row != table.end() && e.kind() == ZuvError::Kind::Argument)
            throw e.retold(e.message() + QStringLiteral("\nSintaksa: ") + row.value(), ZuvError::Kind::Failure);
        throw;
    } catch (const ZuvTypeFailure&) {
        const auto& table = syntaxTable();
        auto row = table.find(name.toUpper());
        if (row != table.end())
            throw ZuvError(name + QStringLiteral(": neispravan tip parametra\nSintaksa: ") + row.value());
        throw ZuvError(name + QStringLiteral(": neispravan tip parametra"));
    } catch (const ZuvRangeFailure&) {
        const auto& table = syntaxTable();
        auto row = table.find(name.toUpper());
        if (row != table.end())
            throw ZuvError(name + QStringLiteral(": nedostaje parametar ili je indeks van opsega\nSintaksa: ") + row.value());
        throw ZuvError::argument(name + QStringLiteral(": nedostaje parametar ili je indeks van opsega"));
    }
}

// ---------------------------------------------------------------- budgets

void ZuvRuntime::countExpressionSlow()
{
    throwIfCancelled();
    if (expressionCount > expressionLimit && !executionControl)
        throw ZuvError::budget(QStringLiteral("Prekoračen limit izraza"));
    if (compiledExpressions) {
        if (sliceOver())
            yieldToHost();
    } else if ((expressionCount & 1023) == 0) {
        yieldToHost();
    }
    setExpressionCheckAt(nextCheck(expressionCount, 1024, expressionLimit));
}

void ZuvRuntime::startSlice()
{
    // The coarse reading before the restart: never later than the exact start should it serve.
    // Whole milliseconds as the coarse clock shows them (rounded down): a reading is past the start
    // by more than the margin once it reaches the next millisecond after start + margin.
    const std::int64_t coarseNs = coarseNanoseconds();
    m_tickGate.start();
    m_pastCoarse = false;
    // The slice starts on the clock the coarse one follows: its start on the coarse scale is the
    // exact one (its lag allowed for by leastCoarseLag, from this same reading). A start read on
    // the coarse clock would lag, and every slice would read the exact clock that much longer at
    // its end. Without a coarse clock the coarse deadline is 0 (the exact clock decides).
    m_sliceStartNs = exactNanoseconds();
#ifdef CLOCK_MONOTONIC_COARSE
    std::int64_t deadline = (m_sliceStartNs / 1000000 + m_coarseSliceMs + 1) * 1000000;
    if (m_coarseSliceMs >= 0)
        deadline -= leastCoarseLag(coarseNs, m_sliceStartNs);
#else
    std::int64_t deadline = (coarseNs / 1000000 + m_coarseSliceMs + 1) * 1000000;
#endif
    m_coarseDeadline = deadline;
    m_tickDeadline = 0;
    m_tickDeadlineDue = true;
}

bool ZuvRuntime::sliceOverSlowly() const
{
    if (m_tickDeadlineDue) {
        m_tickDeadlineDue = false;
        const std::uint64_t ticks = ZuvTicks::certainlyWithin(m_tickGate.startTicks(), 11000000);
        m_tickDeadline = ticks > 1 ? ticks : 0;
        if (ZuvTicks::now() < m_tickDeadline)
            return false;
    }
    return (m_pastCoarse || coarseNanoseconds() >= m_coarseDeadline) && sliceOverExactly();
}

bool ZuvRuntime::sliceOverExactly() const
{
    // Over means 12 whole milliseconds: a count certain to be within 11 leaves a millisecond for
    // the counter's rate.
    m_pastCoarse = true;
    if (m_tickGate.certainlyWithin(11000000))
        return false;
    return sliceElapsedMs() > 11;
}

void ZuvRuntime::yieldToHost()
{
    startSlice();
    if (host)
        host->yieldPoint(*this);
    if (executionControl)
        executionControl->checkpoint();
    throwIfCancelled();
}

void ZuvRuntime::configureExecutionLimits(std::int64_t steps, std::int64_t expressions)
{
    if (steps <= 0 || expressions <= 0)
        throw std::invalid_argument("Execution limits must be positive");
    stepLimit = steps;
    expressionLimit = expressions;
    recheckBudgets();
}

void ZuvRuntime::commandLimit(int line, bool compiled)
{
    static const QRegularExpression programName(QStringLiteral("^[A-Za-z0-9_]+\\.(CMD|FRP|IO)$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    QString procedure = QStringLiteral("CMD");
    if (!callStack.empty()) {
        QString file = callStack.back().file;
        file.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString last = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        if (programName.match(last).hasMatch())
            procedure = last;
    }
    limitDiagnostic = QStringLiteral("Faza: ") + phase + QStringLiteral("\nProcedura: ") + procedure
                      + QStringLiteral(", red ") + QString::number(line) + QStringLiteral("\nRežim: ")
                      + (compiled ? QStringLiteral("kompajlirane komande") : QStringLiteral("interpreter"))
                      + QStringLiteral("\nIzvršeni koraci: ") + QString::number(stepCount)
                      + QStringLiteral("\nDozvoljeni koraci: ") + QString::number(stepLimit)
                      + QStringLiteral("\nIzvršeni izrazi: ") + QString::number(expressionCount)
                      + QStringLiteral("\nDozvoljeni izrazi: ") + QString::number(expressionLimit);
    throw ZuvError::budget(QStringLiteral("Prekoračen limit koraka"));
}

ZuvValue ZuvRuntime::askUi(const std::function<ZuvValue()>& request)
{
    if (host)
        return host->askUi(*this, request);
    return request();
}

void ZuvRuntime::registerCompiledExpression(const QString& text, ZuvCompiledHandler handler)
{
    // Always a new map: statements keep the routines they found in the one installed before.
    auto fresh = compiledExpressions ? std::make_shared<QHash<QString, ZuvCompiledHandler>>(*compiledExpressions)
                                     : std::make_shared<QHash<QString, ZuvCompiledHandler>>();
    fresh->insert(text.trimmed(), std::move(handler));
    compiledExpressions = std::move(fresh);
    recheckBudgets();
}

// The statements' way to their compiled routine.
ZuvValue ZuvRuntime::runCompiledExpression(const ZuvCompiledHandler& handler)
{
    return compiledHit(handler);
}

void ZuvRuntime::throwCancelled()
{
    throw ZuvCancelled();
}

ZuvValue ZuvRuntime::parsedExpressionValue(const QString& text)
{
    const ZuvNodePtr node = parsedExpression(text);
    return eval(*node);
}

void ZuvRuntime::expressionLimitReached() const
{
    throw ZuvError::budget(QStringLiteral("Prekoračen limit izraza"));
}

} // namespace zuv

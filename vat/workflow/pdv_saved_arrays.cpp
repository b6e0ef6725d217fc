/*
 * Holds the files a run writes as bytes in a vector searched by normalised name, and asks a reader
 * callback for names it does not hold. Arrays are copied, checked and encoded on the way in and
 * decoded anew on each load, so callers share no array with the store. Changes go through key()
 * and then requireWritable() before they touch the vector.
 */
#include "vat/workflow/pdv_saved_arrays.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_xbase_binary.h"

#include <memory>

namespace zuv {

namespace {

constexpr qsizetype kMaxValues = 1000000;
constexpr int kMaxDepth = 64;

// A copy in which every array is new, counted and checked for depth and cycles on the way.
struct TreeCopy
{
    qsizetype values = 0;
    // The arrays open between the root and the current value, not all those seen so far.
    std::vector<const ZuvArrayData*> path;

    ZuvValue copy(const ZuvValue& value, int depth)
    {
        // The root counts as a value and has depth 0, so an array of 1,000,000 plain elements is
        // already one too many, while depth 64 still passes.
        if (++values > kMaxValues || depth > kMaxDepth)
            throw ZuvError(QStringLiteral("PDV niz je prevelik."));
        if (!value.isArray())
            return value;
        const ZuvArrayData* data = value.array().get();
        // A sub-array that stands twice side by side passes, since its first visit has left the
        // path by then; an array inside itself is still on it.
        for (const ZuvArrayData* on : path)
            if (on == data)
                throw ZuvError(QStringLiteral("PDV niz sadrži kružnu referencu."));
        path.push_back(data);
        ZuvList items;
        items.reserve(data->items.size());
        for (const ZuvValue& item : data->items)
            items.push_back(copy(item, depth + 1));
        path.pop_back();
        return ZuvValue(zuvNewArray(std::move(items)));
    }
};

// Gives the codec its text form: byte n becomes character n, and narrow() reverses that.
QString latin(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

QByteArray narrow(const QString& text)
{
    // The encoder writes characters below 256 only.
    return text.toLatin1();
}

// Goes through the codec as a save and load would; TreeCopy comes first so that a cycle is refused
// before encoding.
ZuvValue clone(const ZuvValue& value)
{
    const ZuvXbaseBinary codec = ZuvXbaseBinary::large();
    return codec.decode(codec.encode(TreeCopy().copy(value, 0)));
}

} // namespace

PdvSavedArrays::PdvSavedArrays(OriginalReader readOriginal)
    : m_readOriginal(std::move(readOriginal))
{}

QString PdvSavedArrays::storeName(const QString& name)
{
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A workstation's drive names no place of its own here: the rest is a name in the file space.
    if (path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter() && path[0].unicode() < 128)
        path.remove(0, 2);
    return path;
}

bool PdvSavedArrays::isNetworkName(const QString& name)
{
    return storeName(name).startsWith(QLatin1String("//"));
}

QString PdvSavedArrays::key(const QString& name)
{
    QString key = storeName(name);
    key = key.toUpper();
    if (key.contains(QChar(0)))
        throw ZuvError(QStringLiteral("Neispravna putanja PDV niza."));
    // Without this, "/PDV/../APL/X" would pass the prefix test of requireWritable(). Whole
    // segments are compared, so a name like "..." is let through.
    for (const QStringView segment : QStringView(key).split(QLatin1Char('/')))
        if (segment == u"." || segment == u"..")
            throw ZuvError(QStringLiteral("Neispravna putanja PDV niza."));
    return key;
}

// Expects a result of key(), as the prefix is compared in upper case. "//SRV/PDV/X" fails here as
// well, because it starts with two slashes.
void PdvSavedArrays::requireWritable(const QString& key, const char* text)
{
    if (!key.startsWith(QLatin1String("/PDV/")))
        throw ZuvError(QString::fromUtf8(text));
}

std::vector<PdvSavedArrays::File>::iterator PdvSavedArrays::find(const QString& key)
{
    return std::find_if(m_entries.begin(), m_entries.end(), [&](const File& f) { return f.key == key; });
}

std::vector<PdvSavedArrays::File>::const_iterator PdvSavedArrays::find(const QString& key) const
{
    return std::find_if(m_entries.begin(), m_entries.end(), [&](const File& f) { return f.key == key; });
}

QByteArray PdvSavedArrays::encode(const ZuvValue& array)
{
    return narrow(ZuvXbaseBinary::large().encode(TreeCopy().copy(array, 0)));
}

void PdvSavedArrays::save(const QString& name, const ZuvValue& array)
{
    const QString k = key(name);
    requireWritable(k, "Štampanje ne sme menjati izvorni PDV niz.");
    if (array.isNil()) {
        const auto it = find(k);
        if (it != m_entries.end())
            m_entries.erase(it);
        return;
    }
    // Encoded before the store is touched: an array that is refused leaves the earlier file as it
    // was.
    QByteArray encoded = encode(array);
    const auto it = find(k);
    // A file written again keeps its place, so generated() lists files by first creation.
    if (it != m_entries.end())
        it->bytes = std::move(encoded);
    else
        m_entries.push_back({k, std::move(encoded)});
}

ZuvArray PdvSavedArrays::decode(const QByteArray& bytes)
{
    const ZuvXbaseBinary codec = ZuvXbaseBinary::large();
    ZuvValue value;
    try {
        // Caught ahead of ZuvError so that a cancellation is passed on, not taken for unreadable
        // bytes and tried again.
        value = codec.decode(latin(bytes));
    } catch (const ZuvCancelled&) {
        throw;
    } catch (const ZuvError&) {
        // The full bytes are tried first, as a last byte 26 may belong to the content; it is cut
        // off once, after that attempt failed.
        if (bytes.isEmpty() || bytes.back() != char(26))
            throw;
        value = codec.decode(latin(bytes.first(bytes.size() - 1)));
    }
    if (!value.isArray())
        throw ZuvError(QStringLiteral("PDV sačuvani fajl ne sadrži niz."));
    return value.array();
}

ZuvArray PdvSavedArrays::load(const QString& name, const std::optional<ZuvArray>& defaults) const
{
    const std::optional<QByteArray> stored = bytes(name);
    if (!stored)
        return defaults ? clone(ZuvValue(*defaults)).array() : zuvNewArray();
    ZuvArray loaded = decode(*stored);
    if (!defaults)
        return loaded;
    ZuvList& items = loaded->items;
    const ZuvList& wanted = (*defaults)->items;
    // Compares top-level places only. Saved {'x', 'y', 7} with defaults {1, 'A'} gives {1, 'y',
    // 7}: 'x' has the wrong type, and the extra 7 stays.
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (i >= items.size())
            items.push_back(clone(wanted[i]));
        else if (zuvType(items[i]) != zuvType(wanted[i]))
            items[i] = clone(wanted[i]);
    }
    return loaded;
}

std::optional<QByteArray> PdvSavedArrays::bytes(const QString& name) const
{
    // key() throws on a malformed name before the reader is asked, and a generated file hides an
    // original of the same name.
    const auto it = find(key(name));
    if (it != m_entries.end())
        return it->bytes;
    // A network share is never read: the run reads its own file space only.
    if (!m_readOriginal || isNetworkName(name))
        return std::nullopt;
    // The reader gets the name with its letter case kept, unlike the stored keys.
    return m_readOriginal(storeName(name));
}

bool PdvSavedArrays::isGenerated(const QString& name) const
{
    return find(key(name)) != m_entries.end();
}

void PdvSavedArrays::writeBytes(const QString& name, const QByteArray& bytes)
{
    const QString k = key(name);
    requireWritable(k, "Izveštaj ne sme menjati izvorne fajlove.");
    const auto it = find(k);
    if (it != m_entries.end())
        it->bytes = bytes;
    else
        m_entries.push_back({k, bytes});
}

// False tells that the run holds no such file, even if an original has that name; after a removal,
// bytes() may find that original again.
bool PdvSavedArrays::remove(const QString& name)
{
    const QString k = key(name);
    requireWritable(k, "Izveštaj ne sme brisati izvorne fajlove.");
    const auto it = find(k);
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    return true;
}

std::vector<PdvSavedArrays::File> PdvSavedArrays::generated() const
{
    return m_entries;
}

} // namespace zuv

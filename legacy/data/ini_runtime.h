#pragma once

#include "legacy/data/ini_text.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zuv {

// How INI objects reach files: read gives the text or nothing when the file does not exist;
// write stores the new text and must refuse when the file no longer holds the text as read.
using ZuvIniRead = std::function<std::optional<QString>(const QString& path)>;
using ZuvIniWrite = std::function<void(const QString& path, const QString& text, const std::optional<QString>& asRead)>;

// T_INI():New() of the legacy programs: Open, Get, Set, Clear and Destroy over a flat list of key
// entries. Keys are found without regard to case by Get and Set alike; writing the file back keeps
// its comments, blank lines and [section] headers and changes only the entries that changed.
class ZuvIniObject : public ZuvObject, public std::enable_shared_from_this<ZuvIniObject>
{
public:
    ZuvIniObject(ZuvRuntime& runtime, ZuvIniRead read, ZuvIniWrite write);

    ZuvValue getProperty(const QString& name) override;
    void setProperty(const QString& name, const ZuvValue& value) override;
    ZuvValue call(const QString& name, const ZuvList& arguments) override;
    QString displayText() const override { return QStringLiteral("T_INI"); }

    bool modified() const { return m_modified; }
    const ZuvArray& entries() const { return m_entries; }

private:
    ZuvValue open(const ZuvList& a);
    ZuvValue get(const ZuvList& a);
    void set(const ZuvList& a);
    void clear(const ZuvList& a);
    void destroy(const ZuvList& a);
    ZuvArray entryOf(const QString& key) const;
    void adopt(const ZuvIniText& text, const QList<qsizetype>& order, const std::vector<ZuvArray>& held);

    ZuvRuntime& m_rt;
    ZuvIniRead m_read;
    ZuvIniWrite m_write;
    ZuvArray m_entries;
    std::optional<QString> m_path;
    std::optional<QString> m_asRead;
    bool m_modified = false;
    // The file's lines as read, and which entry array came from which of its entries.
    ZuvIniText m_text;
    QHash<const ZuvArrayData*, qsizetype> m_origin;
    std::vector<ZuvArray> m_originHeld; // keeps the keys of m_origin from being reused
};

class ZuvIniFactory : public ZuvObject
{
public:
    ZuvIniFactory(ZuvRuntime& runtime, ZuvIniRead read, ZuvIniWrite write);
    ZuvValue getProperty(const QString& name) override;
    void setProperty(const QString& name, const ZuvValue& value) override;
    ZuvValue call(const QString& name, const ZuvList& arguments) override;

private:
    ZuvRuntime& m_rt;
    ZuvIniRead m_read;
    ZuvIniWrite m_write;
};

// Registers T_INI in the runtime; T_INI() returns the factory.
std::shared_ptr<ZuvIniFactory> registerZuvIniRuntime(ZuvRuntime& runtime, ZuvIniRead read, ZuvIniWrite write);

} // namespace zuv

#pragma once

#include "legacy/data/ini_runtime.h"
#include "legacy/data/zuv_farray_store.h"
#include "legacy/data/zuv_route.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

namespace zuv {

// The legacy file functions of one report run (FOPEN and its kin, whole-file reads, folder
// listings, copies) over the run's "file" route; a handle holds its whole file in memory and is
// written back by FCLOSE or by close() at the end of the run. Also connects T_INI to files and
// installs LOAD_FARR and SAVE_FARR.
class ZuvLocalFiles
{
public:
    static constexpr qsizetype kLimit = 8388608;
    static constexpr int kMaxHandles = 64;

    ZuvLocalFiles(ZuvRuntime& runtime, ZuvRouteRequest request);

    // End of the run: every open handle is written, in opening order, even when an earlier one
    // fails; the handles are gone afterwards and the first failure is raised.
    void close();

    std::optional<QString> iniRead(const QString& name);
    void iniWrite(const QString& name, const QString& text, const std::optional<QString>& expected);

    int lastError() const { return m_lastError; }
    qsizetype openHandles() const { return qsizetype(m_handles.size()); }

    // Strict UTF-8 (a leading byte-order mark removed), else code page 852.
    static QString decodeText(const QByteArray& bytes, bool* utf8 = nullptr);

private:
    struct Handle
    {
        QString name;
        bool writable = false;
        bool utf8 = false;
        QByteArray bytes;
        qsizetype position = 0;
        bool dirty = false;
    };

    QJsonObject send(const QString& operation, const QString& name, QJsonObject extra = {});
    void setErrorFrom(const QJsonObject& answer);
    Handle* handle(const ZuvArgs& a);
    void flush(Handle& h);
    int openHandle(Handle h);
    qsizetype write(Handle& h, const QByteArray& bytes);
    void install();

    ZuvRuntime& m_rt;
    ZuvRouteRequest m_request;
    std::map<int, Handle> m_handles; // handle numbers grow, so the map keeps opening order
    int m_lastError = 0;
    int m_nextHandle = 1;
    std::unique_ptr<ZuvFArrayStore> m_arrays;
};

// The transliteration of BEZYU: YUSCII brackets and Serbian letters to plain Latin letters.
QString zuvBezYu(const QString& text, bool full, bool keepBrackets);

} // namespace zuv

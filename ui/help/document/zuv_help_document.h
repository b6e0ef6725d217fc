#pragma once

#include "ui/help/document/zuv_help_json.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace zuv {

// The guards of a rich document (a delta: a list of insert operations). Nothing here keeps state
// or changes its input.
namespace ZuvHelpDocument {

// One operation: {"insert": insert, "attributes": attributes}, the attributes left out when empty.
ZuvDocValue operation(ZuvDocValue insert, ZuvDocMap attributes = {});

// The text that stands in for an embed a document may not hold (a web picture, a video, a formula).
QString placeholder();

// A delta from outside (a paste, an imported or received RTF) reduced to the allowed attributes,
// values and the two embed kinds; a clean delta comes back unchanged. A malformed table raises
// the table's ZuvHelpFormatError; attributes that are not an object raise AppError.
ZuvDocList cleanDelta(const ZuvDocList& operations);

// A stored delta in the editor's layout: paragraph attributes on the line break that ends their
// paragraph, text runs without line breaks. Embeds pass unchanged.
ZuvDocList editableDelta(const ZuvDocList& operations);

// The bytes of an image (PNG, JPEG, WebP, BMP, …) as a PNG data URL within the size limits;
// AppError with the user's text otherwise.
QString imageData(const QByteArray& bytes);

} // namespace ZuvHelpDocument

// How far one long piece of work on a document got (the expansion of AOP notes, say), and the
// user's wish to stop it. The work reports every step through update(); a cancel takes effect at
// the next update, which then throws ZuvDocumentProcessingCancelled. One object per run; the
// cancelled flag is never reset. UI thread only.
class ZuvDocumentProcessingCancelled : public std::exception
{
public:
    const char* what() const noexcept override { return "Obrada je prekinuta."; }
};

class ZuvDocumentProcessing : public QObject
{
    Q_OBJECT
public:
    explicit ZuvDocumentProcessing(QObject* parent = nullptr);

    QString message() const { return m_message; }
    int done() const { return m_done; }
    int count() const { return m_count; } // 0: the number of steps is not known
    bool cancelled() const { return m_cancelled; }

    // Publishes the step, lets the event loop turn once so the progress can be drawn, then throws
    // ZuvDocumentProcessingCancelled when the user asked to stop.
    QCoro::Task<> update(QString message, std::optional<int> done = std::nullopt, std::optional<int> count = std::nullopt);
    void cancel();

signals:
    void changed();

private:
    QString m_message;
    int m_done = 0;
    int m_count = 0;
    bool m_cancelled = false;
};

} // namespace zuv

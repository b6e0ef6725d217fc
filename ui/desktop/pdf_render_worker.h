#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <memory>

namespace zuv {

class ZuvPdfEngine;
class ZuvPdfPages;

// Renders pages of one PDF on its own thread. It owns its own document, so nothing of the viewer's
// is touched off the UI thread; every answer carries the generation of the request that asked.
class ZuvPdfRenderWorker : public QObject
{
    Q_OBJECT

public:
    explicit ZuvPdfRenderWorker(QByteArray pdf);
    ~ZuvPdfRenderWorker() override;

public slots:
    // Page 0 at `dpi`, then the size of every page.
    void load(int generation, int dpi);
    void render(int generation, int page, int dpi);

signals:
    void firstPage(int generation, const QImage& image, const QSizeF& points, const QString& error);
    void pageSizes(int generation, const QList<QSizeF>& sizes);
    void rendered(int generation, int page, const QImage& image);

private:
    QImage renderPage(int page, int dpi);
    // Why the page is not drawn (its content past the bounds of an untrusted PDF); empty when it is.
    QString refusal(int page);

    QByteArray m_pdf;
    std::unique_ptr<ZuvPdfPages> m_document;
    std::unique_ptr<ZuvPdfEngine> m_checker;
    QHash<int, QString> m_refusals;
};

} // namespace zuv

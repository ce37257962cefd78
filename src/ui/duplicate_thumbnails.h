#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QThreadPool>

#include <atomic>
#include <memory>

class DuplicateCard;

// Decodes card thumbnails on a small thread pool and sets them on their cards, on the GUI
// thread, as they arrive. A new batch (reset) drops the queued work of the previous one and
// ignores its late results. One decode serves every card of the same file.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailLoader(QObject *parent = nullptr);
    ~ThumbnailLoader() override; // drops queued decodes and waits for the running ones

    void reset();
    void request(DuplicateCard *card);

    // Number of files whose thumbnails are still on their way.
    int pending() const { return static_cast<int>(_waiting.size()); }

    // The picture of `path` scaled to fit `box` keeping its aspect ratio, decoded at the
    // reduced size where the format allows it; a null image when it cannot be read.
    static QImage load_thumbnail(const QString &path, QSize box);

signals:
    // Every requested thumbnail of the current batch has been delivered.
    void idle();

private:
    void _deliver(int generation, const QString &path, const QImage &image);

    QThreadPool _pool;
    std::shared_ptr<std::atomic_int> _generation = std::make_shared<std::atomic_int>(0);
    QHash<QString, QList<QPointer<DuplicateCard>>> _waiting;
    int _priority = 0;
};

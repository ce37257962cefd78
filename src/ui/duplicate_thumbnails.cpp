#include "ui/duplicate_thumbnails.h"

#include "ui/duplicate_cards.h"

#include <QImageReader>

#include <algorithm>

ThumbnailLoader::ThumbnailLoader(QObject *parent) : QObject(parent)
{
    // Leave a core to the GUI thread.
    _pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
}

ThumbnailLoader::~ThumbnailLoader()
{
    _generation->fetch_add(1);
    _pool.clear();
    _pool.waitForDone();
}

void ThumbnailLoader::reset()
{
    _generation->fetch_add(1);
    _pool.clear();
    _waiting.clear();
}

void ThumbnailLoader::request(DuplicateCard *card)
{
    const QString path = card->file_info->path;
    auto it = _waiting.find(path);
    if (it != _waiting.end()) {
        it->append(card);
        return;
    }
    _waiting.insert(path, {QPointer<DuplicateCard>(card)});

    const int generation = _generation->load();
    const auto current = _generation;
    // The latest request goes first: it is the card the user just scrolled to.
    _pool.start([this, path, generation, current] {
        if (current->load() != generation)
            return; // superseded before it started
        const QImage image = load_thumbnail(path, {DuplicateCard::THUMB_W, DuplicateCard::THUMB_H});
        // The destructor waits for this task, so `this` is alive while the event is posted;
        // a posted event dies with its receiver.
        QMetaObject::invokeMethod(
            this, [this, generation, path, image] { _deliver(generation, path, image); },
            Qt::QueuedConnection);
    }, ++_priority);
}

void ThumbnailLoader::_deliver(int generation, const QString &path, const QImage &image)
{
    if (generation != _generation->load())
        return;
    const auto cards = _waiting.take(path);
    for (const auto &card : cards) {
        if (card)
            card->set_thumbnail(image);
    }
    if (_waiting.isEmpty())
        emit idle();
}

QImage ThumbnailLoader::load_thumbnail(const QString &path, QSize box)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && !size.isEmpty()) {
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        if (turned)
            size.transpose();
        QSize scaled = size.scaled(box, Qt::KeepAspectRatio);
        scaled = scaled.expandedTo({1, 1});
        if (turned)
            scaled.transpose();
        reader.setScaledSize(scaled);
        return reader.read();
    }
    const QImage full = reader.read();
    if (full.isNull())
        return {};
    return full.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

#include "core/metadata_reader.h"

#include "core/path_text.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSet>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

Q_LOGGING_CATEGORY(lcMetadata, "core.metadata_reader")

namespace {

constexpr qsizetype kSummaryLength = 500;

// A summary reads at most this much: a binary file named .txt whose bytes are nearly all
// invalid UTF-8 must not be read to its end for want of 500 characters.
constexpr qint64 kSummaryMaxBytes = 1 << 20;

// Frame counts beyond this are a container's garbage (a non-video renamed .mp4 reports
// about -9.2e18), not a length: 10^9 frames is over a year at 30 frames per second.
constexpr double kMaxPlausibleFrameCount = 1e9;

std::string native_path(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// OpenCV's FFmpeg backend passes FFmpeg's complaints about broken files ("moov atom not
// found") to stderr unless told a log level; quiet them before the first capture is opened.
void prepare_ffmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!qEnvironmentVariableIsSet("OPENCV_FFMPEG_LOGLEVEL") && !qEnvironmentVariableIsSet("OPENCV_FFMPEG_DEBUG"))
            qputenv("OPENCV_FFMPEG_LOGLEVEL", "-8");
    });
}

// exiv2 writes warnings about odd files to stderr unless muted; once per process.
void prepare_exiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

QString exif_text(const Exiv2::Exifdatum &datum)
{
    QString text = QString::fromStdString(datum.toString());
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

// Rationals (coordinates, altitude, time) as decimal numbers, "52 31 12.34"; everything
// else in exiv2's readable form ("North", "Above sea level").
QString gps_value_text(const Exiv2::Exifdatum &datum, const Exiv2::ExifData &exif)
{
    const Exiv2::TypeId type = datum.typeId();
    if (type != Exiv2::unsignedRational && type != Exiv2::signedRational)
        return QString::fromStdString(datum.print(&exif));
    QStringList parts;
    for (long i = 0; i < datum.count(); ++i)
        parts.append(QString::number(datum.toFloat(i), 'g', 10));
    return parts.join(QLatin1Char(' '));
}

// The five EXIF keys from the main directory and the Exif sub-directory, and the GPS
// directory rendered as "Name=value; Name=value" with exiv2's readable values.
void take_exif(const Exiv2::ExifData &exif, MetadataMap &out)
{
    QStringList gps;
    bool gps_pointer = false;
    for (const Exiv2::Exifdatum &datum : exif) {
        const std::string group = datum.groupName();
        if (group == "GPSInfo") {
            gps.append(QString::fromStdString(datum.tagName()) + QLatin1Char('=') + gps_value_text(datum, exif));
            continue;
        }
        if (group != "Image" && group != "Photo")
            continue;
        switch (datum.tag()) {
        case 0x9003: out.DateTimeOriginal = exif_text(datum); break;
        case 0x0132: out.DateTime = exif_text(datum); break;
        case 0x010F: out.Make = exif_text(datum); break;
        case 0x0110: out.Model = exif_text(datum); break;
        case 0x8825: gps_pointer = true; break;
        default: break;
        }
    }
    if (gps_pointer || !gps.isEmpty())
        out.GPSInfo = gps.join(QStringLiteral("; "));
}

struct HeifContextDeleter {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};

void check_heif(const heif_error &error)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(error.message ? error.message : "libheif error");
}

// HEIC: pixel size of the primary image from the container, EXIF from its Exif block.
void read_heif(const QString &path, MetadataMap &out)
{
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    if (!context)
        throw std::runtime_error("libheif could not allocate a context");
    check_heif(heif_context_read_from_file(context.get(), native_path(path).c_str(), nullptr));
    heif_image_handle *raw_handle = nullptr;
    check_heif(heif_context_get_primary_image_handle(context.get(), &raw_handle));
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(raw_handle);

    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width > 0 && height > 0) {
        out.width = width;
        out.height = height;
    }

    heif_item_id exif_id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &exif_id, 1) < 1)
        return;
    const size_t size = heif_image_handle_get_metadata_size(handle.get(), exif_id);
    if (size < 4)
        return;
    std::vector<uint8_t> block(size);
    check_heif(heif_image_handle_get_metadata(handle.get(), exif_id, block.data()));
    // The block starts with the big-endian offset of the TIFF header after these four bytes.
    const size_t offset = (size_t(block[0]) << 24) | (size_t(block[1]) << 16) | (size_t(block[2]) << 8) | block[3];
    if (offset > size - 4)
        throw std::runtime_error("bad Exif block offset");
    prepare_exiv2();
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, block.data() + 4 + offset, static_cast<uint32_t>(size - 4 - offset));
    take_exif(exif, out);
}

// Pixel size from the header and EXIF, for every format exiv2 knows (by content, not name).
void read_with_exiv2(const QString &path, MetadataMap &out)
{
    prepare_exiv2();
    auto image = Exiv2::ImageFactory::open(native_path(path), false);
    if (!image.get())
        throw std::runtime_error("unknown image format");
    image->readMetadata();
    const int width = image->pixelWidth();
    const int height = image->pixelHeight();
    if (width > 0 && height > 0) {
        out.width = width;
        out.height = height;
    }
    take_exif(image->exifData(), out);
}

void merge(FileInfo &info, const MetadataMap &map)
{
    if (map.width) info.width = map.width;
    if (map.height) info.height = map.height;
    if (map.DateTimeOriginal) info.DateTimeOriginal = map.DateTimeOriginal;
    if (map.DateTime) info.DateTime = map.DateTime;
    if (map.Make) info.Make = map.Make;
    if (map.Model) info.Model = map.Model;
    if (map.GPSInfo) info.GPSInfo = map.GPSInfo;
    if (map.duration_seconds) info.duration_seconds = map.duration_seconds;
}

// Streaming UTF-8 decoder for summaries: invalid bytes are dropped (a broken sequence
// loses the bytes that were read of it, and decoding resumes at the offending byte),
// CR LF and lone CR become LF, and a byte-order mark stays as a character.
class SummaryDecoder {
public:
    explicit SummaryDecoder(qsizetype limit) : limit_(limit) {}

    bool full() const { return count_ >= limit_; }
    const QString &text() const { return text_; }

    void feed(const char *data, qsizetype size)
    {
        for (qsizetype i = 0; i < size && !full(); ++i)
            byte(static_cast<unsigned char>(data[i]));
    }

private:
    void byte(unsigned char b)
    {
        if (needed_ > 0) {
            if (b >= lower_ && b <= upper_) {
                code_ = (code_ << 6) | (b & 0x3F);
                lower_ = 0x80;
                upper_ = 0xBF;
                if (--needed_ == 0)
                    emit_code_point(code_);
                return;
            }
            needed_ = 0; // broken sequence: drop it, then read this byte afresh
        }
        lower_ = 0x80;
        upper_ = 0xBF;
        if (b < 0x80) {
            emit_code_point(b);
        } else if (b >= 0xC2 && b <= 0xDF) {
            needed_ = 1;
            code_ = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            needed_ = 2;
            code_ = b & 0x0F;
            if (b == 0xE0) lower_ = 0xA0;      // no overlong forms
            else if (b == 0xED) upper_ = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            needed_ = 3;
            code_ = b & 0x07;
            if (b == 0xF0) lower_ = 0x90;      // no overlong forms
            else if (b == 0xF4) upper_ = 0x8F; // nothing above U+10FFFF
        }
        // 0x80..0xC1 and 0xF5..0xFF never start a character: dropped.
    }

    void emit_code_point(char32_t c)
    {
        if (c == U'\n' && after_cr_) {
            after_cr_ = false;
            return;
        }
        after_cr_ = c == U'\r';
        text_.append(QChar::fromUcs4(after_cr_ ? U'\n' : c));
        ++count_;
    }

    const qsizetype limit_;
    QString text_;
    qsizetype count_ = 0;
    bool after_cr_ = false;
    int needed_ = 0;
    char32_t code_ = 0;
    unsigned char lower_ = 0x80;
    unsigned char upper_ = 0xBF;
};

} // namespace

QString file_extension(const QString &path)
{
    const QString name = last_component(path);
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == QLatin1Char('.'))
        ++start;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < start)
        return {};
    return name.mid(dot).toLower();
}

QString kind_for_extension(const QString &extension)
{
    static const QSet<QString> images{
        QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".jpg"), QStringLiteral(".png"),
        QStringLiteral(".raw"), QStringLiteral(".heic"), QStringLiteral(".jpeg"), QStringLiteral(".webp")};
    static const QSet<QString> videos{QStringLiteral(".avi"), QStringLiteral(".flv"), QStringLiteral(".mkv"),
                                      QStringLiteral(".mov"), QStringLiteral(".mp4"), QStringLiteral(".wmv")};
    static const QSet<QString> documents{QStringLiteral(".md"),   QStringLiteral(".csv"),  QStringLiteral(".pdf"),
                                         QStringLiteral(".txt"),  QStringLiteral(".docx"), QStringLiteral(".pptx"),
                                         QStringLiteral(".xlsx")};
    if (images.contains(extension))
        return QStringLiteral("image");
    if (videos.contains(extension))
        return QStringLiteral("video");
    if (documents.contains(extension))
        return QStringLiteral("document");
    return QStringLiteral("unknown");
}

FileInfoPtr analyze_file(const QString &path)
{
    auto info = std::make_shared<FileInfo>();
    info->path = path;
    info->filename = last_component(path);
    try {
        std::error_code ec;
        const auto size = std::filesystem::file_size(std::filesystem::path(native_path(path)), ec);
        if (ec)
            throw std::system_error(ec);
        info->size_bytes = static_cast<qint64>(size);
        info->extension = file_extension(path);
        info->type = kind_for_extension(info->extension);
        if (info->type == QLatin1String("image"))
            merge(*info, read_image_metadata(path));
        else if (info->type == QLatin1String("video"))
            merge(*info, extract_video_metadata(path));
        else if (info->type == QLatin1String("document"))
            info->summary = get_document_summary(path);
    } catch (const std::system_error &e) {
        qCCritical(lcMetadata).noquote() << QStringLiteral("Error analyzing file %1: %2")
                                                .arg(path, QString::fromStdString(e.code().message()));
    } catch (const std::exception &e) {
        qCCritical(lcMetadata).noquote()
            << QStringLiteral("Error analyzing file %1: %2").arg(path, QString::fromUtf8(e.what()));
    }
    return info;
}

MetadataMap read_image_metadata(const QString &path)
{
    MetadataMap out;
    try {
        if (file_extension(path) == QLatin1String(".heic")) {
            std::string heif_error;
            try {
                read_heif(path, out);
                return out;
            } catch (const std::exception &e) {
                if (out.width) // the container was read; only its Exif block was not
                    throw;
                heif_error = e.what();
            }
            // Some devices save JPEGs under a .heic name; exiv2 tells formats by content.
            try {
                read_with_exiv2(path, out);
                return out;
            } catch (const std::exception &) {
                if (out.width)
                    throw;
                throw std::runtime_error(heif_error);
            }
        }
        read_with_exiv2(path, out);
    } catch (const std::exception &e) {
        qCDebug(lcMetadata).noquote()
            << QStringLiteral("Could not read EXIF for %1: %2").arg(path, QString::fromLocal8Bit(e.what()));
    }
    return out;
}

MetadataMap extract_video_metadata(const QString &path)
{
    MetadataMap out;
    try {
        // FFmpeg directly: the default backend order tries GStreamer first, which is slow
        // and noisy on files it cannot play.
        prepare_ffmpeg();
        cv::VideoCapture capture(native_path(path), cv::CAP_FFMPEG);
        if (!capture.isOpened())
            return out;
        out.width = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
        out.height = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
        const double fps = capture.get(cv::CAP_PROP_FPS);
        const double frames = capture.get(cv::CAP_PROP_FRAME_COUNT);
        if (std::isfinite(fps) && fps > 0 && std::isfinite(frames) && frames >= 0
            && frames < kMaxPlausibleFrameCount)
            out.duration_seconds = frames / fps;
        capture.release();
    } catch (const std::exception &e) {
        qCDebug(lcMetadata).noquote()
            << QStringLiteral("Could not read video metadata for %1: %2").arg(path, QString::fromLocal8Bit(e.what()));
    }
    return out;
}

QString get_document_summary(const QString &path)
{
    const QString extension = file_extension(path);
    if (extension != QLatin1String(".txt") && extension != QLatin1String(".csv")
        && extension != QLatin1String(".md"))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcMetadata).noquote()
            << QStringLiteral("Could not read document %1: %2").arg(path, file.errorString());
        return {};
    }
    SummaryDecoder decoder(kSummaryLength);
    char buffer[4096];
    qint64 consumed = 0;
    while (!decoder.full() && consumed < kSummaryMaxBytes) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            qCDebug(lcMetadata).noquote()
                << QStringLiteral("Could not read document %1: %2").arg(path, file.errorString());
            return {};
        }
        if (n == 0)
            break;
        consumed += n;
        decoder.feed(buffer, n);
    }
    return decoder.text();
}

/*
 * Writes small synthetic media files for tests. A deterministic colour gradient drawn with OpenCV
 * is encoded to JPEG or PNG through OpenCV, to HEIC through libheif, or into a Motion-JPEG video
 * through OpenCV's FFmpeg writer. EXIF entries given as exiv2 key and value text become Exiv2
 * ExifData, which is written into the JPEG after encoding or embedded as an Exif block in the
 * HEIC. The writers report failure by returning false.
 */
#include "support/media_fixtures.h"

#include <QFile>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <memory>
#include <vector>

namespace {

// Pixels are BGR: blue rises with x, green with y, and the third channel with x + y. shift moves
// blue and the third channel, wrapping at 256, so video frames differ: with width 256 and x 255,
// blue is 255, and with shift 8 it becomes 7. std::max(1, …) avoids dividing by zero for a width
// or height of 1.
cv::Mat gradient(int width, int height, int shift = 0)
{
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar((x * 255 / std::max(1, width - 1) + shift) & 0xFF),
                                                  uchar(y * 255 / std::max(1, height - 1)),
                                                  uchar((x + y + shift) & 0xFF));
    return image;
}

Exiv2::ExifData exif_data(const ExifEntries &entries)
{
    Exiv2::ExifData exif;
    // Each key is assigned its text value through Exiv2's operator[], which creates the entry for
    // that key.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        exif[it.key().toStdString()] = it.value().toStdString();
    return exif;
}

// Encodes by format rather than by the file's name, so a picture can be named .mp4.
bool write_encoded(const QString &path, const cv::Mat &image, const char *format)
{
    // The format string, not the path's extension, picks the codec, so the file name can be
    // anything.
    std::vector<uchar> bytes;
    try {
        if (!cv::imencode(format, image, bytes))
            return false;
    } catch (const cv::Exception &) {
        return false;
    }
    QFile file(path);
    // Success needs the file opened and every encoded byte written.
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

} // namespace

bool write_test_jpeg(const QString &path, int width, int height, const ExifEntries &exif)
{
    // Exiv2 takes a std::string path, so the native file name encoding is applied here.
    const std::string native = QFile::encodeName(path).toStdString();
    if (!write_encoded(path, gradient(width, height), ".jpg"))
        return false;
    // Without EXIF entries the encoded file is left as it is.
    if (exif.isEmpty())
        return true;
    try {
        // Exiv2 reports errors by throwing, so the whole metadata rewrite sits in the try and any
        // failure turns into false.
        auto image = Exiv2::ImageFactory::open(native, false);
        image->readMetadata();
        image->setExifData(exif_data(exif));
        image->writeMetadata();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool write_test_png(const QString &path, int width, int height)
{
    return write_encoded(path, gradient(width, height), ".png");
}

bool write_test_heic(const QString &path, int width, int height, const ExifEntries &exif)
{
    // Fails early, before allocating anything, when libheif has no HEVC encoder.
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        return false;
    // Each libheif object is held with its release function, so every early return frees what was
    // allocated so far.
    std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
    heif_image *raw_image = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw_image).code)
        return false;
    std::unique_ptr<heif_image, void (*)(const heif_image *)> image(raw_image, heif_image_release);
    // One interleaved plane of 8 bits per channel holds the three RGB bytes of each pixel.
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8).code)
        return false;
    int stride = 0;
    // The stride may exceed width * 3, so rows are addressed by the stride libheif reports.
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const cv::Mat pixels = gradient(width, height);
    // Channel index 2 - c turns OpenCV's BGR order into the RGB order the plane was created with.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                plane[y * stride + x * 3 + c] = pixels.at<cv::Vec3b>(y, x)[2 - c];

    heif_encoder *raw_encoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &raw_encoder).code)
        return false;
    std::unique_ptr<heif_encoder, void (*)(heif_encoder *)> encoder(raw_encoder, heif_encoder_release);
    // Lossy quality is set to 50 on libheif's 0 to 100 scale.
    heif_encoder_set_lossy_quality(encoder.get(), 50);
    heif_image_handle *raw_handle = nullptr;
    // nullptr asks for default encoding options; the returned handle is what the Exif block
    // attaches to.
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &raw_handle).code)
        return false;
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> handle(raw_handle,
                                                                                  heif_image_handle_release);
    if (!exif.isEmpty()) {
        Exiv2::Blob blob;
        // The entries are serialised as a little-endian Exif block for libheif to embed.
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif_data(exif));
        if (heif_context_add_exif_metadata(context.get(), handle.get(), blob.data(), int(blob.size())).code)
            return false;
    }
    return heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code == heif_error_Ok;
}

bool write_test_video(const QString &path, int frames, double fps, int width, int height)
{
    // The path's extension chooses the container, and the Motion-JPEG code is forced for the
    // frames.
    cv::VideoWriter writer(QFile::encodeName(path).toStdString(), cv::CAP_FFMPEG,
                           cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, cv::Size(width, height));
    // Fails when the FFmpeg backend cannot open the file with this codec.
    if (!writer.isOpened())
        return false;
    for (int i = 0; i < frames; ++i)
        writer.write(gradient(width, height, i * 8));
    // Releasing finishes the file; individual frame writes are not checked, so true means only
    // that the writer opened.
    writer.release();
    return true;
}

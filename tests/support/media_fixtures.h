#pragma once

#include <QMap>
#include <QString>

// Small real media files for tests, written with the same libraries the core reads them
// with. EXIF entries are given by exiv2 key and value text, for example
// {"Exif.Photo.DateTimeOriginal", "2023:07:14 09:30:00"} or
// {"Exif.GPSInfo.GPSLatitude", "52/1 31/1 1234/100"}.
using ExifEntries = QMap<QString, QString>;

// A JPEG of the given size (a colour gradient), with the EXIF entries when any are given.
bool write_test_jpeg(const QString &path, int width, int height, const ExifEntries &exif = {});

// A PNG of the given size.
bool write_test_png(const QString &path, int width, int height);

// An HEIC (HEVC) of the given size with an Exif block; false when no HEVC encoder exists.
bool write_test_heic(const QString &path, int width, int height, const ExifEntries &exif = {});

// A Motion-JPEG .avi of `frames` frames at `fps`.
bool write_test_video(const QString &path, int frames, double fps, int width, int height);

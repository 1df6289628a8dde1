// Reads QR codes out of pictures with zbar, as a phone's camera would: the
// picture on a white surround, in grey.
#pragma once

#include <QImage>
#include <QPainter>

#include <zbar.h>

#include <string>
#include <vector>

namespace tallyon::test {

using namespace zbar; // zbar.h puts its C API in namespace zbar under C++

/// The texts of the QR symbols zbar finds in image (enlarged by zoom and
/// given a white quiet zone of margin pixels first).
inline std::vector<std::string> decodeQr(const QImage &image, int zoom = 1, int margin = 24)
{
    const QImage big = image.scaled(image.width() * zoom, image.height() * zoom, Qt::IgnoreAspectRatio,
                                    Qt::FastTransformation);
    QImage grey(big.width() + 2 * margin, big.height() + 2 * margin, QImage::Format_Grayscale8);
    grey.fill(Qt::white);
    {
        QPainter p(&grey);
        p.drawImage(margin, margin, big);
    }
    // zbar wants rows without padding.
    std::string pixels;
    pixels.reserve(static_cast<std::size_t>(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(grey.constScanLine(y)), static_cast<std::size_t>(grey.width()));

    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *zimage = zbar_image_create();
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, static_cast<unsigned>(grey.width()), static_cast<unsigned>(grey.height()));
    zbar_image_set_data(zimage, pixels.data(), pixels.size(), nullptr);
    std::vector<std::string> found;
    if (zbar_scan_image(scanner, zimage) > 0) {
        for (const zbar_symbol_t *s = zbar_image_first_symbol(zimage); s; s = zbar_symbol_next(s))
            found.emplace_back(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
    }
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    return found;
}

} // namespace tallyon::test

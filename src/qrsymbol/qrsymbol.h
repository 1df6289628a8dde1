// QrSymbol: a QR Code symbol rendered by libzint, which is loaded at run
// time by name (libzint.so, then its versioned name), as the program does
// with every optional library.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <stdexcept>

struct zint_symbol;

namespace tallyon {

/// A failure of zint: creating a symbol ("Can not create internal symbol
/// structure") or encoding the data (zint's own error text).
class QrSymbolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One zint symbol with the screens' settings: QR Code, UTF-8 input,
/// human-readable text on, scale 1, no rotation, zint's colours. Changing
/// a setting emits changed(), so a screen can redraw.
class QrSymbol : public QObject {
    Q_OBJECT
public:
    /// The file names tried in order: "libzint.so", then the versioned name
    /// of the library the program was built against.
    static QStringList libraryNames();
    /// Loads the library once (later calls report the first outcome) and
    /// looks up its entry points. A library of another major.minor version
    /// than the one built against is refused, since the symbol's layout
    /// differs between versions. Returns false with a reason in error.
    static bool loadLibrary(const QStringList &names = libraryNames(), QString *error = nullptr);
    /// Releases the library (at the program's end; symbols must be gone).
    static void unloadLibrary();
    static bool isLibraryLoaded();

    /// Creates the zint symbol. Throws QrSymbolError("Can not create
    /// internal symbol structure") when the library is not loaded (it is
    /// loaded here if it never was) or zint cannot make a symbol.
    explicit QrSymbol(QObject *parent = nullptr);
    ~QrSymbol() override;

    QString data() const { return m_data; }
    void setData(const QString &data);
    int borderWidth() const;
    void setBorderWidth(int width);
    /// QR error-correction level: 1..4 for L, M, Q, H; 0 (or any other
    /// value) leaves zint's default.
    void setEccLevel(int level);
    /// Switches to a 1-D symbology by name ("code128", "code39", "code93",
    /// "ean13", "ean8", "upca", "itf14", "codabar") or back to "qrcode",
    /// without the human-readable text (a report draws its own). Throws
    /// QrSymbolError for an unknown name.
    void setSymbologyName(const QString &name);

    /// Clears the symbol and encodes the data (UTF-8) into zint's raster,
    /// returned as an RGB image of the raster's size. zint's warnings are
    /// accepted; its errors (5 and above) throw QrSymbolError with zint's
    /// error text.
    QImage render();

signals:
    void changed();

private:
    zint_symbol *m_symbol = nullptr;
    QString m_data;
};

} // namespace tallyon

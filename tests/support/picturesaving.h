// Saving the pictures the picture programs take: the file is named on
// standard output, or the failure on standard error and counted, so that
// the program's exit status says whether every picture was written.
#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>

#include <cstdio>

namespace tallyon::test {

inline void savePicture(const QPixmap &picture, const QDir &out, const char *file, int &failures)
{
    const QString path = out.filePath(QString::fromLatin1(file));
    if (picture.save(path)) {
        std::printf("saved %s\n", path.toLocal8Bit().constData());
    } else {
        std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
        ++failures;
    }
}

} // namespace tallyon::test

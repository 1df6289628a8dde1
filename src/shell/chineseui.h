// The program speaks Chinese in Qt's own dialogs too: Qt's Chinese
// translations and the Chinese locale are installed at start, and the
// file-name completion pop-up of a file dialog goes with the dialog.
#pragma once

#include <QString>

class QCoreApplication;

namespace tallyon {

/// Loads Qt's Chinese translation (qtbase_zh_CN from Qt's translation
/// folder) into app, makes Chinese (China) the default locale (month and
/// day names of calendars) and lets no completion pop-up of a dialog stay
/// on screen after the dialog has closed. Returns false when the
/// translation file is missing (the dialogs then speak English; the rest
/// works). A second call changes nothing.
bool installChineseUi(QCoreApplication &app);

/// The translation file installChineseUi loads.
QString qtChineseTranslationFile();

} // namespace tallyon

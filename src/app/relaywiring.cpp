// Relay settings in the ini file and the link's wiring to the main window.
#include "relaywiring.h"

#include "inifile.h"
#include "programcontext.h"
#include "qrframe.h"
#include "shellevents.h"
#include "tfmmain.h"

namespace tallyon {

RelaySettings loadRelaySettings(const QString &iniFileName)
{
    IniFile ini;
    if (!ini.load(iniFileName))
        return RelaySettings{};
    const QString section = QString::fromLatin1(RelaySettings::kSection);
    return RelaySettings::fromIni([&](const QString &key) {
        const std::optional<QString> v = ini.value(section, key);
        return v ? *v : QString();
    });
}

std::unique_ptr<RelayConnection> startRelayLink(TfmMain &main, const RelaySettings &settings)
{
    const QrLinkSettings qr{main.mchid(), settings.landingPage, settings.linkKey};
    // The receipt's QR: the link members scan to register or sign in ("0").
    main.context().setQrLinks(qr, QString::fromStdString(buildQrLink(qr, "0")));

    auto link = std::make_unique<RelayConnection>(
        settings, main.context().serviceFactory(), main.mchid().toStdString(),
        [](NoticeKind kind, const std::string &text) { postNotice(kind, QString::fromStdString(text)); });
    QObject::connect(&main, &TfmMain::sessionLocked, link.get(), &RelayConnection::sessionLocked);
    QObject::connect(&main, &TfmMain::sessionUnlocked, link.get(), &RelayConnection::sessionUnlocked);
    link->start();
    return link;
}

} // namespace tallyon

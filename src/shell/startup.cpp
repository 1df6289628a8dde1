// Ini file handling, the update plugin call and the shop settings load.
#include "startup.h"

#include "clientdataset.h"
#include "dataservice.h"
#include "value.h"

#include "inifile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QFileInfo>
#include <QLibrary>

#include <array>

namespace tallyon {

// Defined here rather than in the header because the header only forward-declares DataService, and
// destroying the unique_ptr needs the complete type that dataservice.h supplies.
OnDemandDataService::~OnDemandDataService() = default;

namespace {

/// Lives on the window until its work has run.
class FirstPaintHook : public QObject {
public:
    // The window is the parent, so the hook and its timers die with the window and the work never
    // runs afterwards. The timer is the fallback for a window that is never painted.
    FirstPaintHook(QWidget *window, std::function<void()> work, int latestMs)
        : QObject(window), m_work(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(latestMs, this, &FirstPaintHook::run);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The watched check keeps the hook reacting only to the window's own paint. Returning
        // false lets the paint go ahead as usual.
        if (event->type() == QEvent::Paint && watched == parent()) {
            watched->removeEventFilter(this);
            // After the paint and the flush that follows it.
            QTimer::singleShot(0, this, &FirstPaintHook::run);
        }
        return false;
    }

private:
    // run can be reached twice: once from the queued call after the paint and once from the
    // latestMs timer. The empty-function check lets only the first one do the work.
    void run()
    {
        if (!m_work)
            return;
        // The work is moved into a local first, because deleteLater only takes effect at a later
        // event-loop pass. The member is cleared explicitly because a moved-from std::function is
        // not guaranteed to be empty.
        const std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        // This is needed when the timeout fires first, because the filter is still installed then.
        parent()->removeEventFilter(this);
        deleteLater();
        work();
    }

    std::function<void()> m_work;
};

} // namespace

void afterFirstPaint(QWidget *window, std::function<void()> work, int latestMs)
{
    new FirstPaintHook(window, std::move(work), latestMs);
}

// The service is created on the first call and reused afterwards. m_service is mutable so that the
// const accessors can create it.
DataService &OnDemandDataService::get() const
{
    if (!m_service)
        m_service = m_context.createDataService();
    return *m_service;
}

QString iniSection()
{
    return QStringLiteral("系统");
}

QString iniKeyVersion()
{
    return QStringLiteral("当前版本");
}

QString iniKeyWidth()
{
    return QStringLiteral("宽度");
}

QString iniKeyHeight()
{
    return QStringLiteral("高度");
}

// QFileInfo::suffix covers only the file name after its last dot. For example,
// "/opt/a.b/tallyon.bin" has suffix "bin", so chopping 4 characters gives "/opt/a.b/tallyon.ini".
// "/opt/tallyon" has no suffix and becomes "/opt/tallyon.ini".
QString iniFileNameFor(const QString &programPath)
{
    const QFileInfo info(programPath);
    const QString suffix = info.suffix();
    QString base = programPath;
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".ini");
}

QString formatVersion(double version)
{
    return QString::fromStdString(formatGeneral(version));
}

double parseVersion(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are ignored: " 1.5 " gives 1.5, while "abc" or an empty string gives 0.
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

double prepareIniFile(const QString &path)
{
    IniFile ini;
    if (QFileInfo::exists(path)) {
        // An existing file that fails to load is left untouched, not recreated.
        if (!ini.load(path))
            return 0.0;
        return parseVersion(ini.value(iniSection(), iniKeyVersion()).value_or(QString()));
    }
    ini.setValue(iniSection(), iniKeyVersion(), formatVersion(0));
    ini.setValue(iniSection(), iniKeyWidth(), QStringLiteral("1024"));
    ini.setValue(iniSection(), iniKeyHeight(), QStringLiteral("690"));
    // The result of save is ignored, so a folder that cannot be written still gives version 0.
    ini.save(path);
    return 0.0;
}

bool writeCurrentVersion(const QString &path, double version)
{
    IniFile ini;
    // The result of load is not checked. The return value reflects only the save.
    ini.load(path);
    ini.setValue(iniSection(), iniKeyVersion(), formatVersion(version));
    return ini.save(path);
}

QString updateDescriptorUrl()
{
    return QStringLiteral("http://127.0.0.1/tallyon/tallyon.xml");
}

bool CheckForUpdate(const QString &libraryPath, const QString &descriptorUrl, double &currentVersion)
{
    using EntryPoint = int (*)(const char *, double *);
    // Kept loaded for the rest of the run: the plugin may have left work
    // behind (a download, an installer it started).
    auto *library = new QLibrary(libraryPath);
    if (!library->load()) {
        delete library;
        return false;
    }
    auto entry = reinterpret_cast<EntryPoint>(library->resolve(kUpdateEntryPoint));
    // Here the library is neither unloaded nor deleted.
    if (!entry)
        return false;
    // The UTF-8 bytes stay alive in this local for the whole call into the plugin.
    const QByteArray url = descriptorUrl.toUtf8();
    // A nonzero answer means true. The plugin gets the caller's variable by pointer and may change
    // it.
    return entry(url.constData(), &currentVersion) != 0;
}

void LoadShopSettings(DataService &service, ShopSettingsRecord &settings)
{
    ClientDataSet cds;
    cds.loadPacket(service.query(kShopSettingsQuery));
    cds.disableControls();
    // The index on ini_desc orders the rows that locate searches.
    cds.addIndex("px", "ini_desc");
    cds.setIndexName("px");

    // Exact match on the key; a key without a row leaves its field alone.
    auto find = [&](const char *key) { return cds.locate("ini_desc", Value{std::string(key)}); };

    // Each key is paired with a member pointer, so one loop fills every text field.
    const std::array<std::pair<const char *, std::string ShopSettingsRecord::*>, 3> texts{{
        {"企业名称", &ShopSettingsRecord::CompanyName},
        {"公司地址", &ShopSettingsRecord::CompanyAddress},
        {"公司电话", &ShopSettingsRecord::CompanyPhone},
    }};
    for (const auto &[key, field] : texts) {
        if (find(key))
            settings.*field = cds.asText("ini_value");
    }
    const std::array<std::pair<const char *, bool ShopSettingsRecord::*>, 2> switches{{
        {"微信验证", &ShopSettingsRecord::WeChatVerify},
        {"扫码登录", &ShopSettingsRecord::ScanLogin},
    }};
    for (const auto &[key, field] : switches) {
        if (find(key))
            settings.*field = cds.asText("ini_value") == "是";
    }
}

void LoadShopSettings()
{
    // This runs once, before the settings query blocks.
    QCoreApplication::processEvents();
    LoadShopSettings(SharedDataService(), ShopSettings());
}

} // namespace tallyon

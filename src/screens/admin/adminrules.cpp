// The administration screens' rules.
#include "adminrules.h"

#include <QFileInfo>

#include "dataservice.h"
#include "datasethelpers.h"
#include "programcontext.h"

#include <algorithm>

namespace tallyon::admin {

namespace {

// Holds the rules of the administration screens as free functions over plain values, data sets and
// a DataService. They cover cell marks and group lines for the shop settings grid, the sign-in
// switches together with the rule that an active operator must remain, the check of an
// administrator scan, purge and backup prompts, and the event log. Most functions only build
// message texts or SQL, while approveScan and LogPager also act through a DataService. LogPager
// loads the newest log page with loadFirst and then fetches older pages with fetchNext, each keyed
// on the smallest row_id already loaded.
QString text(const Value &v)
{
    // Null reads as an empty text, so a cell changed from null to empty is not marked as changed.
    return isNull(v) ? QString() : QString::fromStdString(valueToText(v));
}

} // namespace

// --- shop settings -----------------------------------------------------------

QStringList pickListOf(const QString &listStr)
{
    // Empty items are dropped, so "a;;b;" gives a, b.
    return listStr.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString storedSettingText(const QString &typed)
{
    // A typed setting is stored with the blanks around it removed.
    return QString::fromStdString(std::string(trimBlanks(typed.toStdString())));
}

CellMark settingsCellMark(RecordStatus status, const QString &fieldName, const Value &value, const Value &oldValue)
{
    CellMark mark = CellMark::Normal;
    if (status == RecordStatus::Inserted)
        mark = CellMark::Changed;
    else if (status == RecordStatus::Modified && text(value) != text(oldValue))
        mark = CellMark::Changed;
    // A negative value in the status field overrides Changed, so an edited negative status shows
    // as Negative.
    if (fieldName.compare(QLatin1String("status"), Qt::CaseInsensitive) == 0 && !isNull(value)
        && valueToDouble(value) < 0)
        mark = CellMark::Negative;
    return mark;
}

QColor colourOf(CellMark mark)
{
    switch (mark) {
    case CellMark::Changed:
        return QColor(255, 0, 0);
    case CellMark::Negative:
        return QColor(255, 0, 255);
    case CellMark::Normal:
        break;
    }
    // Normal gives an invalid QColor, which the caller can take as no colour.
    return {};
}

bool endsGroup(const ClientDataSet &dataSet, int row)
{
    const int classes = dataSet.fieldIndex("classes");
    // The last row never ends a group. A grid without a classes field draws no group lines.
    if (classes < 0 || row < 0 || row + 1 >= dataSet.recordCount())
        return false;
    return text(dataSet.valueAt(row, classes)) != text(dataSet.valueAt(row + 1, classes));
}

QColor groupLineColour()
{
    // A colour reference holds blue, green, red from the high byte down.
    constexpr int ref = 13150248;
    return QColor(ref & 0xff, (ref >> 8) & 0xff, (ref >> 16) & 0xff);
}

QString settingsSavedText()
{
    return QStringLiteral("已保存");
}

QString settingsNotSavedTip(int errors)
{
    return QStringLiteral("有%1项设置未能保存,修改仍保留,请检查后再保存").arg(errors);
}

// --- operators and switches ------------------------------------------------

QString switchKey(SignInSwitch s)
{
    return s == SignInSwitch::WeChatVerify ? QStringLiteral("微信验证") : QStringLiteral("扫码登录");
}

std::string switchStatement(SignInSwitch s, bool on)
{
    // Sets ini_value to 是 or 否 in the row whose ini_desc is the switch's key. The key comes from
    // switchKey, not from anything typed.
    return "UPDATE dbSysvalue set ini_value='" + std::string(on ? "是" : "否") + "' WHERE ini_desc='"
           + switchKey(s).toStdString() + "'";
}

QString switchSavedTip(SignInSwitch s, bool on)
{
    if (s == SignInSwitch::WeChatVerify)
        return on ? QStringLiteral("已保存!\r下次进入需要微信验证") : QStringLiteral("已保存!\r下次进入不需要微信验证");
    return on ? QStringLiteral("已保存!下次启动软件后必须微信扫码验证.") : QStringLiteral("已保存!下次启动软件不需验证.");
}

QString switchNotStoredTip(SignInSwitch s)
{
    return QStringLiteral("未保存: 系统设置中没有\"%1\"这一项").arg(switchKey(s));
}

bool &switchField(ShopSettingsRecord &settings, SignInSwitch s)
{
    // Returns a reference, so the caller sets the remembered switch value through it.
    return s == SignInSwitch::WeChatVerify ? settings.WeChatVerify : settings.ScanLogin;
}

int activeOperators(const ClientDataSet &operators)
{
    const int field = operators.fieldIndex("invalid");
    if (field < 0)
        return 0;
    int n = 0;
    for (int row = 0; row < operators.recordCount(); ++row) {
        const Value v = operators.valueAt(row, field);
        // Only a non-null invalid value equal to 0 counts as active; a null value counts as
        // inactive, and without the field the count is 0.
        n += !isNull(v) && valueToDouble(v) == 0 ? 1 : 0;
    }
    return n;
}

bool maySwitchOn(int activeOperatorCount)
{
    return activeOperatorCount > 0;
}

bool locksOut(int activeAfter, const ShopSettingsRecord &settings)
{
    // activeAfter is the count the planned change would leave. Zero active operators is refused
    // only while a sign-in switch is on.
    return activeAfter == 0 && (settings.WeChatVerify || settings.ScanLogin);
}

QString noActiveOperatorTip()
{
    return QStringLiteral("还没有生效的管理员,不能打开此开关");
}

QString lastActiveOperatorTip()
{
    return QStringLiteral("微信验证或扫码登录已打开,必须保留一个生效的管理员");
}

// --- the administrator scan --------------------------------------------------

std::string refusedScanLogText(std::string_view act)
{
    return "拒绝: " + std::string(act);
}

bool approveScan(DataService &service, const std::string &wxid, std::string_view act)
{
    if (backup::isActiveOperator(service, wxid))
        return true;
    // A refused scan is logged with its act and the wxid before false is returned.
    backup::writeLogEntry(service, refusedScanLogText(act), wxid);
    return false;
}

QString refusedScanTip()
{
    return QStringLiteral("此微信不是生效的管理员,操作已取消");
}

// --- purge -------------------------------------------------------------------

const PurgeTexts &purgeTexts(ledger::PurgeTarget target)
{
    static const PurgeTexts members{"删除会员资料库?", "已删除会员资料库! "};
    static const PurgeTexts bills{"删除消费记录?", "已删除消费记录! "};
    static const PurgeTexts recharges{"删除充值记录?", "已删除充值记录! "};
    switch (target) {
    case ledger::PurgeTarget::Members:
        return members;
    case ledger::PurgeTarget::Bills:
        return bills;
    case ledger::PurgeTarget::Recharges:
        break;
    }
    // Any target other than Members and Bills gets the recharge texts.
    return recharges;
}

JetDateTime toJetDate(const QDate &date)
{
    return JetDateTime{date.year(), date.month(), date.day()};
}

QDate toQDate(const JetDateTime &date)
{
    return QDate(date.year, date.month, date.day);
}

ledger::PurgeRequest purgeRequest(ledger::PurgeTarget target, ledger::PurgePeriod period, const QDate &from,
                                  const QDate &to)
{
    ledger::PurgeRequest r;
    r.target = target;
    r.period = period;
    r.from = toJetDate(from);
    r.to = toJetDate(to);
    return r;
}

bool isRangeRefused(const ledger::PurgeRequest &request)
{
    // Members ignore the period. A range is refused only when it runs backwards, so from equal to
    // to is allowed.
    return request.target != ledger::PurgeTarget::Members && request.period == ledger::PurgePeriod::Range
           && toQDate(request.from) > toQDate(request.to);
}

QString rangeRefusedTip()
{
    return QStringLiteral("开始日期不能晚于结束日期");
}

QString periodText(const ledger::PurgeRequest &request)
{
    switch (request.period) {
    case ledger::PurgePeriod::OverOneYear:
        return QStringLiteral("一年以前");
    case ledger::PurgePeriod::OverThreeMonths:
        return QStringLiteral("三个月以前");
    case ledger::PurgePeriod::Range:
        break;
    }
    return QStringLiteral("%1 至 %2")
        .arg(QString::fromStdString(formatDate(request.from)), QString::fromStdString(formatDate(request.to)));
}

QString purgeQuestion(const ledger::PurgeRequest &request, long long rows)
{
    const QString question = QString::fromUtf8(purgeTexts(request.target).question);
    // Members have no period, so only the total count is shown.
    if (request.target == ledger::PurgeTarget::Members)
        return question + QStringLiteral("\n全部会员共 %1 条").arg(rows);
    return question + QStringLiteral("\n时间: %1\n共 %2 条").arg(periodText(request)).arg(rows);
}

QString purgeDoneTip(ledger::PurgeTarget target, long long deleted)
{
    return QString::fromUtf8(purgeTexts(target).doneTip) + QStringLiteral("共 %1 条").arg(deleted);
}

// --- backup and restore ----------------------------------------------------------

QString backupDefaultName(const JetDateTime &moment)
{
    return QString::fromStdString(backup::backupFileName(moment));
}

QString backupTip(const backup::Result &r)
{
    switch (r.outcome) {
    case backup::Outcome::Done:
        return QStringLiteral("备份完成:\n%1").arg(QString::fromStdString(r.path));
    case backup::Outcome::FolderMissing:
        return QStringLiteral("备份失败: 文件夹不存在");
    case backup::Outcome::NotWritable:
        return QStringLiteral("备份失败: 文件夹不能写入");
    default:
        break;
    }
    // Every other outcome shows the service's own message.
    return QStringLiteral("备份失败: %1").arg(QString::fromStdString(r.message));
}

QString restoreQuestion(const QString &path)
{
    return QStringLiteral("用此备份恢复数据库?\n%1\n当前数据会先另存一份备份").arg(path);
}

QString importQuestion(const QString &summary)
{
    // Four lines fit the question box; the full report lies beside the
    // imported file in the backup folder.
    return QStringLiteral("用旧版数据替换当前数据?\n%1\n当前数据会先另存备份").arg(summary);
}

QString importRefusedTip(const QString &message)
{
    return QStringLiteral("不能导入: %1").arg(message);
}

QString restoreTip(const backup::Result &r)
{
    switch (r.outcome) {
    case backup::Outcome::Done:
        return QStringLiteral("数据库已恢复,原数据备份在:\n%1").arg(QString::fromStdString(r.path));
    case backup::Outcome::NotFound:
        return QStringLiteral("不能恢复: 文件不存在或不能读取");
    case backup::Outcome::NotADatabase:
        return QStringLiteral("不能恢复: 所选文件不是数据库");
    case backup::Outcome::Damaged:
        return QStringLiteral("不能恢复: 备份文件已损坏或不完整");
    case backup::Outcome::ForeignDatabase:
        return QStringLiteral("不能恢复: 所选文件不是本系统的数据库");
    case backup::Outcome::SafetyCopyFailed:
        return QStringLiteral("不能恢复: 当前数据无法先备份");
    default:
        break;
    }
    return QStringLiteral("恢复失败: %1").arg(QString::fromStdString(r.message));
}

// --- event log -------------------------------------------------------------------

std::string logPageSql(std::optional<long long> belowRowId)
{
    if (!belowRowId)
        return " SELECT  top 20  * FROM  WXloginlog    ORDER  by row_id DESC ";
    // Pages run by row_id in descending order, so each later page takes the 20 rows just below the
    // oldest row already shown. For example, oldest 500 selects rows below 500.
    return " SELECT  top 20  * FROM  WXloginlog     WHERE  row_id < " + std::to_string(*belowRowId)
           + "    ORDER  by row_id DESC ";
}

bool needsNextPage(int recNo, int recordCount, bool endOfData)
{
    // Fetch more only when recNo equals recordCount, on a non-empty set that has not reached its
    // end.
    return !endOfData && recordCount > 0 && recNo == recordCount;
}

void LogPager::loadFirst()
{
    const DataPacket page = m_service.query(logPageSql(std::nullopt));
    ++m_queries;
    m_dataSet.loadPacket(page);
    // A short page marks the end of the data. A full page leaves it open, so the next fetch may
    // return no rows.
    m_dataSet.setEndOfData(page.rows.size() < static_cast<std::size_t>(kLogPageRows));
}

std::optional<long long> LogPager::oldestRowId() const
{
    const int field = m_dataSet.fieldIndex("row_id");
    if (field < 0)
        return std::nullopt;
    std::optional<long long> oldest;
    for (int row = 0; row < m_dataSet.recordCount(); ++row) {
        const Value v = m_dataSet.valueAt(row, field);
        if (!isNull(v))
            oldest = std::min(oldest.value_or(valueToInt(v)), static_cast<long long>(valueToInt(v)));
    }
    return oldest;
}

bool LogPager::fetchNext()
{
    if (!m_dataSet.isActive() || m_dataSet.endOfData())
        return false;
    const std::optional<long long> oldest = oldestRowId();
    // Without a row_id to key on, no older page can be asked for, so the set is closed.
    if (!oldest) {
        m_dataSet.setEndOfData(true);
        return false;
    }
    const DataPacket page = m_service.query(logPageSql(oldest));
    ++m_queries;
    // The new page is appended, and a short page marks the end just as in loadFirst.
    m_dataSet.appendPacket(page, page.rows.size() < static_cast<std::size_t>(kLogPageRows));
    return true;
}

} // namespace tallyon::admin

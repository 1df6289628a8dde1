// The rules of the administration screens, callable without a widget:
// statement texts, tips and questions, the settings grid's colours, the
// sign-in switches and their guards, the administrator scan check, the
// purge requests and the paging of the event log.
#pragma once

#include "backup.h"
#include "clientdataset.h"
#include "ledger.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace tallyon {
class DataService;
struct ShopSettingsRecord;
} // namespace tallyon

namespace tallyon::admin {

// --- shop settings (TfrSysInfo) -------------------------------------------

/// The rows of the classes '企业信息' and '微信' with a name, by group and order.
inline constexpr const char *kSettingsQuery =
    " SELECT * FROM dbSysvalue   WHERE(ini_Desc>'') and((classes ='企业信息')or(classes ='微信')) order by classes  , ini_index";
inline constexpr const char *kSettingsTable = "dbSysvalue";
inline constexpr const char *kSettingsLayout = "sysvalue";

/// The choices of a setting: ini_liststr split at ";" (empty parts left
/// out, so an empty list offers no drop-down).
QStringList pickListOf(const QString &listStr);
/// A value as it is stored: leading and trailing blanks and tabs removed.
QString storedSettingText(const QString &typed);

/// How a cell of the settings grid is drawn.
enum class CellMark {
    Normal,
    Changed,  ///< red: the row is new, or this field differs from its stored value
    Negative, ///< fuchsia: a negative value in the column "status"
};
CellMark settingsCellMark(RecordStatus status, const QString &fieldName, const Value &value, const Value &oldValue);
QColor colourOf(CellMark mark);
/// Whether row is the last of its classes group with another group after
/// it (that row gets the separator line).
bool endsGroup(const ClientDataSet &dataSet, int row);
/// The separator's colour (the stored colour reference 13150248).
QColor groupLineColour();

QString settingsSavedText();                 ///< "已保存"
QString settingsNotSavedTip(int errors);     ///< the save failed for errors rows

// --- operators and sign-in switches (TfrSysUser) --------------------------

inline constexpr const char *kOperatorsQuery = " SELECT * FROM   wxuser";
inline constexpr const char *kOperatorsTable = "wxuser";
inline constexpr const char *kOperatorsLayout = "sysuser";

enum class SignInSwitch {
    WeChatVerify, ///< "微信验证": a scan before the operators screen opens
    ScanLogin,    ///< "扫码登录": a scan when the program starts
};
QString switchKey(SignInSwitch s);
/// The UPDATE that stores the switch ('是' or '否').
std::string switchStatement(SignInSwitch s, bool on);
/// The tip after the switch was stored.
QString switchSavedTip(SignInSwitch s, bool on);
/// The tip when the statement changed no row (the setting's row is missing).
QString switchNotStoredTip(SignInSwitch s);
/// The switch's value in the settings record.
bool &switchField(ShopSettingsRecord &settings, SignInSwitch s);

/// Operators whose invalid is 0 (the pending edit of the current row included).
int activeOperators(const ClientDataSet &operators);
/// Whether a sign-in switch may be turned on: only with an active operator,
/// or the next start (or the next visit of the operators screen) would ask
/// for a scan nobody can give.
bool maySwitchOn(int activeOperatorCount);
/// Whether a change of the operators leaving activeAfter active ones locks
/// the shop out: no active operator while a sign-in switch is on.
bool locksOut(int activeAfter, const ShopSettingsRecord &settings);
QString noActiveOperatorTip();
QString lastActiveOperatorTip();

// --- the administrator scan ------------------------------------------------

inline constexpr const char *kAdminScanPrompt = "请用管理员身份扫码";
/// Whether the scan of wxid approves act: only an active operator does. A
/// refused scan is written to the event log ("拒绝: " + act) with the
/// scanner's identifier. Throws DataError when the database fails.
bool approveScan(DataService &service, const std::string &wxid, std::string_view act);
std::string refusedScanLogText(std::string_view act);
QString refusedScanTip();

// --- purge (TfrSysData) -----------------------------------------------------

/// The fixed texts of one of the three purges.
struct PurgeTexts {
    const char *question; ///< "删除消费记录?"
    const char *doneTip; ///< "已删除消费记录! "
};
const PurgeTexts &purgeTexts(ledger::PurgeTarget target);

/// The request for target with the period chosen on the screen.
ledger::PurgeRequest purgeRequest(ledger::PurgeTarget target, ledger::PurgePeriod period, const QDate &from,
                                  const QDate &to);
/// A range whose first day lies after its last is refused before anything
/// is asked.
bool isRangeRefused(const ledger::PurgeRequest &request);
QString rangeRefusedTip();
/// The period as the question names it.
QString periodText(const ledger::PurgeRequest &request);
/// The question: the purge's own text, then what and how many rows go.
QString purgeQuestion(const ledger::PurgeRequest &request, long long rows);
/// The tip after the purge, with the rows deleted.
QString purgeDoneTip(ledger::PurgeTarget target, long long deleted);

/// JetDateTime of a date (time 0).
JetDateTime toJetDate(const QDate &date);
QDate toQDate(const JetDateTime &date);

// --- backup and restore (TfrSysDump) ---------------------------------------

QString backupDefaultName(const JetDateTime &moment);
/// The tip after a backup attempt (the file written, or why not).
QString backupTip(const backup::Result &result);
/// The question before a restore from path.
QString restoreQuestion(const QString &path);
/// The tip after a restore attempt or a refused file.
QString restoreTip(const backup::Result &result);
/// The question after an Access file of an older installation was read into
/// a new file, with the import's summary; OK goes on to the restore of that
/// file (scan, the current data saved first).
QString importQuestion(const QString &summary);
/// The tip when the Access file is refused.
QString importRefusedTip(const QString &message);

// --- event log (TfrSysLog2) -------------------------------------------------

inline constexpr int kLogPageRows = 20;
/// The newest 20 log rows, or the 20 below belowRowId (the oldest row
/// shown): pages follow the key, so rows logged meanwhile neither repeat
/// nor shift a page.
std::string logPageSql(std::optional<long long> belowRowId);
/// Whether the cursor at recNo (1-based) of recordCount rows asks for the
/// next page.
bool needsNextPage(int recNo, int recordCount, bool endOfData);

/// Loads the event log into a dataset page by page.
class LogPager {
public:
    LogPager(DataService &service, ClientDataSet &dataSet) : m_service(service), m_dataSet(dataSet) {}
    /// The newest page (the dataset is replaced).
    void loadFirst();
    /// Appends the next older page; false, without a query, when the last
    /// page was already loaded (a page shorter than 20 rows is the last).
    bool fetchNext();
    /// Queries sent so far.
    int queries() const { return m_queries; }

private:
    std::optional<long long> oldestRowId() const;

    DataService &m_service;
    ClientDataSet &m_dataSet;
    int m_queries = 0;
};

} // namespace tallyon::admin

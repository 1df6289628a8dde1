// The operator's messages of failed database operations.
#include "dataerrortext.h"

#include <array>
#include <utility>

namespace tallyon {

// Matches by prefix: rfind(text, 0) == 0 holds only when message starts with text, so an engine
// message with more words after the fixed text still matches. The first entry that matches wins.
DataErrorKind dataErrorKindOfText(std::string_view message)
{
    // sqlite3_errstr() of the result codes that have an operator's meaning.
    static constexpr std::array<std::pair<std::string_view, DataErrorKind>, 8> texts{{
        {"database or disk is full", DataErrorKind::DiskFull},
        {"database is locked", DataErrorKind::Busy},
        {"database table is locked", DataErrorKind::Busy},
        {"database schema is locked", DataErrorKind::Busy},
        {"attempt to write a readonly database", DataErrorKind::RightsMissing},
        {"access permission denied", DataErrorKind::RightsMissing},
        {"unable to open database file", DataErrorKind::FileUnavailable},
        {"file is not a database", DataErrorKind::FileUnavailable},
    }};
    for (const auto &[text, kind] : texts)
        if (message.rfind(text, 0) == 0)
            return kind;
    return DataErrorKind::Other;
}

// A kind given where the error was raised overrides the text, and only Other errors are classified
// by their what(). For example, DataError("database is locked") becomes Busy.
DataErrorKind dataErrorKind(const DataError &e)
{
    return e.kind() != DataErrorKind::Other ? e.kind() : dataErrorKindOfText(e.what());
}

// Every kind except Other has its own message. subject is inserted for PasswordFileOpen (twice, in
// the message and in the suggested chmod) and for AmountOutOfRange, and is ignored by the rest.
std::string dataErrorMessage(DataErrorKind kind, const std::string &subject)
{
    switch (kind) {
    case DataErrorKind::ServerUnreachable:
        return "连不上数据库服务器（服务器没有开机、网络不通，或者地址、用户名、密码不对）。"
               "本次操作没有保存，请检查后再试。";
    case DataErrorKind::ConnectionLost:
        return "与数据库服务器的连接断开了。本次操作没有保存，请稍后再试。";
    case DataErrorKind::RightsMissing:
        return "没有操作数据库的权限（数据文件是只读的，或者服务器上的数据库用户缺少权限）。"
               "本次操作没有保存，请管理员检查权限后再试。";
    case DataErrorKind::DiskFull:
        return "磁盘已满（本机或数据库服务器）。本次操作没有保存，请清理出磁盘空间后再试。";
    case DataErrorKind::Busy:
        return "数据库正忙：另一台电脑或另一个窗口正在保存同样的数据。本次操作没有保存，请稍后再试。";
    case DataErrorKind::FileUnavailable:
        return "数据文件打不开（文件不存在、已损坏或者不可读）。请检查程序文件夹中的 allDATA.db。";
    case DataErrorKind::NotMemberDatabase:
        return "这个数据库不是本程序的会员数据库，或者属于另一个版本的程序。没有写入任何数据。";
    case DataErrorKind::BadSetting:
        return "tallyon.ini 中的数据库设置不能使用。请在“系统管理 › 网络版设置”中重新设置。";
    case DataErrorKind::PasswordFileOpen:
        return "密码文件 " + subject + " 其他用户也能读取，程序不使用它。请执行 chmod 600 " + subject
            + "，只让自己能读取，然后再试。";
    case DataErrorKind::AmountOutOfRange:
        return "本机数据中有服务器存不下的金额：" + subject + "（金额须小于 10 的 15 次方）。请先改正这一行，再搬移。";
    // Other leaves the switch and reaches the generic message below, as would any value not
    // listed.
    case DataErrorKind::Other: break;
    }
    return "数据库操作没有完成。";
}

// Combines the classification of e with the subject e carries.
std::string dataErrorMessage(const DataError &e)
{
    return dataErrorMessage(dataErrorKind(e), e.subject());
}

} // namespace tallyon

// The text forms of query results: JSON values by field type and their
// escapes, the XML rowset document, percent-encoding, and getjson/getxml
// end to end.
#include "dataservice.h"
#include "serialisation.h"
#include "testdb.h"
#include "testvalues.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyon {
namespace {

using namespace test;

// Reverses PercentEncode so the XML checks below can search plain text. The two characters after
// '%' are read as a hex byte and skipped, so "%E4%B8%AD" gives three bytes. A '%' too close to the
// end to have two digits after it is copied as is.
S percentDecode(const S &in)
{
    S out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            out += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

// The table fixes which bytes get a %XX escape with upper-case hex: space, '+', '%', '*', '#',
// '<', '>', '[', ']', bytes below 0x20 and each byte of a multi-byte UTF-8 character. '&', '=',
// quotes, '/', ',', ':', braces, backslash and 0x7F pass through unchanged.
TEST(PercentEncode, ReservedBytesOnly)
{
    struct Case {
        S in;
        const char *out;
    };
    const Case cases[] = {
        {" ", "%20"},
        {"+", "%2B"},
        {"\t", "%09"},
        {"%", "%25"},
        {"&=", "&="},
        {"\x7F", "\x7F"},
        {"*#<>[]", "%2A%23%3C%3E%5B%5D"},
        {"\"/,:{}\\'", "\"/,:{}\\'"},
        {"\r\n\x1F", "%0D%0A%1F"},
        {"中", "%E4%B8%AD"},
        {S("a\0b", 3), "a%00b"},
        {"", ""},
    };
    // Streaming c.in labels a failing row with its input.
    for (const Case &c : cases)
        EXPECT_EQ(PercentEncode(c.in), c.out) << c.in;
}

// A null Value renders differently by field type. Integer, Float, Boolean and Blob give 0, while
// Text and DateTime give an empty JSON string.
TEST(FieldToJsonValue, RenderingByFieldType)
{
    struct Case {
        FieldDef field;
        Value value;
        const char *json;
    };
    const Case cases[] = {
        {{"n", FieldType::Integer}, I(-42), "-42"},
        {{"n", FieldType::Integer}, Value{}, "0"},
        {{"id", FieldType::Integer, 0, true}, I(7), "7"},
        {{"f", FieldType::Float}, D(12.5), "12.5"},
        {{"f", FieldType::Float}, D(100), "100"},
        {{"f", FieldType::Float}, D(0.1 + 0.2), "0.3"},
        {{"f", FieldType::Float}, Value{}, "0"},
        {{"b", FieldType::Boolean}, Value{true}, "1"},
        {{"b", FieldType::Boolean}, Value{false}, "0"},
        {{"b", FieldType::Boolean}, Value{}, "0"},
        {{"t", FieldType::Text, 50}, Value{}, "\"\""},
        {{"t", FieldType::Text, 50}, T("say \"hi\"\r\n"), R"("say \"hi\"\r\n")"},
        {{"t", FieldType::Text, 50}, T("a\\b\tc\b\f\x01\x1F"), R"("a\\b\tc\b\f\u0001\u001f")"},
        {{"t", FieldType::Text, 50}, T("张三 / x\x7F"), "\"张三 / x\x7F\""},
        {{"m", FieldType::Memo}, T("洗车(1次*30元);"), "\"洗车(1次*30元);\""},
        {{"d", FieldType::DateTime}, T("2024-05-01 13:04:05"), "\"2024-05-01 13:04:05\""},
        {{"d", FieldType::DateTime}, T("2024-05-01 00:00:00"), "\"2024-05-01\""},
        {{"d", FieldType::DateTime}, Value{}, "\"\""},
        {{"x", FieldType::Blob}, Value{Bytes{"\x01\xAB"}}, "\"01ab\""},
        {{"x", FieldType::Blob}, Value{}, "0"},
    };
    // The message names the field and gives the value as text, so a failing row can be found in
    // the table.
    for (const Case &c : cases)
        EXPECT_EQ(FieldToJsonValue(c.field, c.value), c.json) << c.field.name << " " << valueToText(c.value);
}

// Each row becomes an object keyed by field name, in field order, and null cells take their type's
// default.
TEST(DatasetToJson, RowsAsObjectsInFieldOrder)
{
    DataPacket p;
    p.fields = {{"row_id", FieldType::Integer, 0, true}, {"cus_name", FieldType::Text, 50}, {"je", FieldType::Float}};
    // With no rows the result is the empty string, not "[]".
    EXPECT_EQ(DatasetToJson(p), "") << "no rows: empty text, not []";

    p.rows = {{I(1), T("Li"), D(2.5)}, {Value{}, Value{}, Value{}}};
    EXPECT_EQ(DatasetToJson(p), R"([{"row_id":1,"cus_name":"Li","je":2.5},{"row_id":0,"cus_name":"","je":0}])");

    p.fields[1].name = "a\"b"; // an alias with a quote keeps the document valid
    // Keeping only the first row shortens the expected text to a single object.
    p.rows.resize(1);
    EXPECT_EQ(DatasetToJson(p), R"([{"row_id":1,"a\"b":"Li","je":2.5}])");
}

// Each field gets an AttributeType whose rs:number counts from 1. An autoincrement field carries
// rs:maybenull='false' and no rs:nullable/rs:write. A name like 'sum(amount)' is written here as
// name='c6' and kept in rs:name, and its cells use that same attribute name.
TEST(RecordsetToXml, SchemaAndRows)
{
    DataPacket p;
    p.fields = {{"row_id", FieldType::Integer, 0, true, true},
                {"cus_name", FieldType::Text, 10},
                {"amount", FieldType::Float},
                {"ywd_date", FieldType::DateTime},
                {"flag", FieldType::Boolean},
                {"descript", FieldType::Memo},
                {"sum(amount)", FieldType::Float}};
    // The second row is almost all null. Its z:row keeps only row_id and flag: the flag is written
    // because false is not null.
    p.rows = {{I(1), T("<A&B> 'x' \"y\"\n"), D(1.5), T("2024-05-01 00:00:00"), Value{true}, T("中"), D(100)},
              {I(2), Value{}, Value{}, Value{}, Value{false}, Value{}, Value{}}};
    // Text attribute values escape < & > ' " and write a newline as &#10;. DateTime values become
    // ISO form with 'T'. The Memo field is declared with the largest int maxLength and rs:long.
    const S expected =
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
        "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
        "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
        "\txmlns:z='#RowsetSchema'>\n"
        "<s:Schema id='RowsetSchema'>\n"
        "\t<s:ElementType name='row' content='eltOnly'>\n"
        "\t\t<s:AttributeType name='row_id' rs:number='1' rs:autoincrement='true'>\n"
        "\t\t\t<s:datatype dt:type='int' dt:maxLength='4' rs:precision='10' rs:fixedlength='true' "
        "rs:maybenull='false'/>\n"
        "\t\t</s:AttributeType>\n"
        "\t\t<s:AttributeType name='cus_name' rs:number='2' rs:nullable='true' rs:write='true'>\n"
        "\t\t\t<s:datatype dt:type='string' dt:maxLength='10'/>\n"
        "\t\t</s:AttributeType>\n"
        "\t\t<s:AttributeType name='amount' rs:number='3' rs:nullable='true' rs:write='true'>\n"
        "\t\t\t<s:datatype dt:type='float' dt:maxLength='8' rs:precision='15' rs:fixedlength='true'/>\n"
        "\t\t</s:AttributeType>\n"
        "\t\t<s:AttributeType name='ywd_date' rs:number='4' rs:nullable='true' rs:write='true'>\n"
        "\t\t\t<s:datatype dt:type='dateTime' rs:dbtype='variantdate' dt:maxLength='16' rs:scale='0' "
        "rs:precision='0' rs:fixedlength='true'/>\n"
        "\t\t</s:AttributeType>\n"
        "\t\t<s:AttributeType name='flag' rs:number='5' rs:nullable='true' rs:write='true'>\n"
        "\t\t\t<s:datatype dt:type='boolean' dt:maxLength='2' rs:fixedlength='true'/>\n"
        "\t\t</s:AttributeType>\n"
        "\t\t<s:AttributeType name='descript' rs:number='6' rs:nullable='true' rs:write='true'>\n"
        "\t\t\t<s:datatype dt:type='string' dt:maxLength='2147483647' rs:long='true'/>\n"
        "\t\t</s:AttributeType>\n"
        "\t\t<s:AttributeType name='c6' rs:name='sum(amount)' rs:number='7' rs:nullable='true' rs:write='true'>\n"
        "\t\t\t<s:datatype dt:type='float' dt:maxLength='8' rs:precision='15' rs:fixedlength='true'/>\n"
        "\t\t</s:AttributeType>\n"
        "\t\t<s:extends type='rs:rowbase'/>\n"
        "\t</s:ElementType>\n"
        "</s:Schema>\n"
        "<rs:data>\n"
        "\t<z:row row_id='1' cus_name='&lt;A&amp;B&gt; &apos;x&apos; &quot;y&quot;&#10;' amount='1.5' "
        "ywd_date='2024-05-01T00:00:00' flag='1' descript='中' c6='100'/>\n"
        "\t<z:row row_id='2' flag='0'/>\n"
        "</rs:data>\n"
        "</xml>";
    EXPECT_EQ(RecordsetToXml(p), expected);
}

// Unlike DatasetToJson, an empty packet still yields the whole document, with its schema and an
// empty rs:data element.
TEST(RecordsetToXml, NoRowsGivesACompleteDocument)
{
    DataPacket p;
    p.fields = {{"wxid", FieldType::Text, 64}};
    const S xml = RecordsetToXml(p);
    EXPECT_NE(xml.find("<s:AttributeType name='wxid' rs:number='1'"), S::npos);
    EXPECT_NE(xml.find("</s:Schema>\n<rs:data>\n</rs:data>\n</xml>"), S::npos);
}

// Each test opens a fresh service on its own TestDb. SetUp stops the test if opening failed and
// reports openError.
class SerialisationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        svc = db.open();
        ASSERT_TRUE(svc->isOpen()) << svc->openError();
    }
    // db is declared before svc, so svc is destroyed first while its database still exists.
    test::TestDb db;
    std::unique_ptr<DataService> svc;
};

// getjson is the JSON text after percent-encoding. The array brackets become %5B/%5D and 中 becomes
// %E4%B8%AD. CR LF are already JSON escapes (\r\n), so they are not encoded again. Quotes, braces,
// commas and colons stay as they are.
TEST_F(SerialisationServiceTest, GetjsonEncodesQuoteLineBreakAndChinese)
{
    svc->execute("INSERT INTO wxVIPcard(wxid,cus_name,balances,regdate) "
                 "VALUES('j1','a\"b' || char(13,10) || '中',1.5,'2024-05-01 00:00:00')");
    const S json =
        svc->getjson("SELECT cus_name,nickname,balances,score,regdate,invalid FROM wxVIPcard WHERE wxid='j1'");
    // A null nickname gives "" and a null score gives 0. The midnight regdate is shortened to the
    // date.
    EXPECT_EQ(json, R"(%5B{"cus_name":"a\"b\r\n%E4%B8%AD","nickname":"","balances":1.5,"score":0,)"
                    R"("regdate":"2024-05-01","invalid":0}%5D)");
    // A byte above 0x20 and below 0x7F passes the check. A raw space or control byte would fail
    // it, as would any byte at or above 0x7F, which is negative as a signed char.
    for (const char c : json)
        EXPECT_TRUE(c > 0x20 && c < 0x7F) << "plain printable ASCII only";

    // No matching row gives empty text, since an empty string encodes to an empty string.
    EXPECT_EQ(svc->getjson("SELECT * FROM wxVIPcard WHERE wxid='none'"), "");
}

TEST_F(SerialisationServiceTest, GetxmlOfAnEmptyResultCarriesTheSchema)
{
    // getxml output is percent-encoded as well, so it is decoded before searching. rfind(..., 0)
    // == 0 checks that the text starts with the root element.
    const S xml = percentDecode(svc->getxml("SELECT * FROM wxVIPcard WHERE 1<>1"));
    EXPECT_EQ(xml.rfind("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'", 0), 0u);
    EXPECT_NE(xml.find("<s:AttributeType name='row_id' rs:number='1' rs:autoincrement='true'>"), S::npos);
    EXPECT_NE(xml.find("<s:AttributeType name='invalid' rs:number='12'"), S::npos);
    EXPECT_NE(xml.find("<rs:data>\n</rs:data>"), S::npos);

    // Only the row seeded by TestDb is present here. Its null nickname leaves no attribute in
    // z:row.
    const S seeded = percentDecode(svc->getxml("SELECT row_id, wxid, cus_name, nickname FROM wxVIPcard"));
    EXPECT_NE(seeded.find("<z:row row_id='1' wxid='0000' cus_name='测试'/>"), S::npos) << seeded;
}

} // namespace
} // namespace tallyon

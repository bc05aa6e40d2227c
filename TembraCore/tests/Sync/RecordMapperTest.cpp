#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TembraCore/Sync/RecordMapper.h"
#include "TembraCore/Sync/SyncError.h"

namespace TembraCore {
namespace record_mapper_test {

SyncRecord recordOf(std::string_view payload) {
    return RecordMapper::record("notes", "n1", "zone", payload);
}

struct MemberCase {
    std::string payload;
    SyncValue expected;
};

TEST(RecordMapperTest, MembersFollowTheTwoToThe53Rule) {
    const std::vector<MemberCase> cases = {
        {R"({"v":2.0})", SyncValue::integer(2)},
        {R"({"v":2.5})", SyncValue::real(2.5)},
        {R"({"v":9007199254740991})", SyncValue::integer(9007199254740991)},
        {R"({"v":-9007199254740991})", SyncValue::integer(-9007199254740991)},
        {R"({"v":9007199254740992})", SyncValue::real(9007199254740992.0)},
        {R"({"v":-9007199254740992})", SyncValue::real(-9007199254740992.0)},
        {R"({"v":18446744073709551615})", SyncValue::real(18446744073709551615.0)},
        {R"({"v":true})", SyncValue::boolean(true)},
        {R"({"v":1})", SyncValue::integer(1)},
        {R"({"v":null})", SyncValue::null()},
        {R"({"v":"2"})", SyncValue::text("2")},
    };
    for (const auto& testCase : cases) {
        const auto record = recordOf(testCase.payload);
        ASSERT_EQ(record.fields.size(), 1u) << testCase.payload;
        EXPECT_EQ(record.fields.at("v"), testCase.expected) << testCase.payload;
    }
    EXPECT_NE(SyncValue::boolean(true), SyncValue::integer(1));
    EXPECT_NE(SyncValue::integer(2), SyncValue::real(2.0));
}

TEST(RecordMapperTest, NestedMembersAreDroppedAndTheRestKept) {
    const auto record = recordOf(R"({"a":[1,2],"b":{"c":1},"d":"kept","e":3})");
    EXPECT_EQ(record.recordType, "notes");
    EXPECT_EQ(record.recordName, "n1");
    EXPECT_EQ(record.zoneName, "zone");
    EXPECT_EQ(record.fields,
              (SyncFields{{"d", SyncValue::text("kept")}, {"e", SyncValue::integer(3)}}));
    EXPECT_TRUE(recordOf("{}").fields.empty());
}

TEST(RecordMapperTest, AnArrayIsPermanentWhileNonJSONIsAParseError) {
    try {
        recordOf("[1,2]");
        FAIL() << "an array payload was accepted";
    } catch (const SyncError& error) {
        EXPECT_EQ(error, SyncError::permanent("malformed sync payload (not a JSON object)"));
    }
    const std::vector<std::string> notPayloads = {
        "not json", "", "42", "\"text\"", "true", R"({"a":1)", R"({"a":1} trailing)"};
    for (const auto& text : notPayloads)
        EXPECT_THROW(recordOf(text), SyncPayloadParseError) << text;
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    EXPECT_THROW(recordOf(deep), SyncPayloadParseError);
    EXPECT_THROW(recordOf(std::string(RecordMapper::maxPayloadBytes + 1, ' ')),
                 SyncPayloadParseError);
}

TEST(RecordMapperTest, PayloadIsCompactWithSortedKeysAndRoundTrips) {
    const SyncRecord record{"ignored",
                            "ignored",
                            "ignored",
                            {{"zeta", SyncValue::integer(-3)},
                             {"alpha", SyncValue::text("a\"b")},
                             {"mid", SyncValue::real(2.5)},
                             {"flag", SyncValue::boolean(false)},
                             {"gone", SyncValue::null()}}};
    const std::string payload = RecordMapper::payloadJSON(record);
    EXPECT_EQ(payload, R"({"alpha":"a\"b","flag":false,"gone":null,"mid":2.5,"zeta":-3})");
    EXPECT_EQ(RecordMapper::record("notes", "n", "z", payload).fields, record.fields);
    EXPECT_EQ(RecordMapper::payloadJSON(SyncRecord{}), "{}");
}

TEST(RecordMapperTest, PayloadRefusesWhatJSONCannotHold) {
    SyncRecord record;
    record.fields.emplace("v", SyncValue::real(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_THROW(RecordMapper::payloadJSON(record), std::invalid_argument);
    record.fields.clear();
    record.fields.emplace("v", SyncValue::text("\xff\xfe"));
    try {
        RecordMapper::payloadJSON(record);
        FAIL() << "text that is not UTF-8 was written";
    } catch (const SyncError& error) {
        EXPECT_EQ(error.redactedDescription(), "sync payload re-encode produced non-UTF-8 bytes");
    }
}

TEST(RecordMapperTest, CloudFormStoresBooleansAsNumbersAndReadsThemBackByColumn) {
    const SyncFields written = {
        {"is_pinned", SyncValue::boolean(true)},       {"other", SyncValue::boolean(true)},
        {"is_final", SyncValue::integer(0)},           {"nothing", SyncValue::null()},
        {"big", SyncValue::integer(9007199254740993)}, {"whole", SyncValue::real(7.0)}};
    const auto stored = RecordMapper::cloudStoredFields(written);
    EXPECT_EQ(stored.at("is_pinned"), SyncValue::integer(1));
    EXPECT_FALSE(stored.contains("nothing"));
    EXPECT_EQ(RecordMapper::fieldsReadFromCloud(stored),
              (SyncFields{{"is_pinned", SyncValue::boolean(true)},
                          {"other", SyncValue::integer(1)},
                          {"is_final", SyncValue::boolean(false)},
                          {"big", SyncValue::real(9007199254740992.0)},
                          {"whole", SyncValue::integer(7)}}));
    EXPECT_EQ(SyncBooleanColumns::names().size(), 13u);
}

struct ReaderCase {
    SyncValue value;
    bool tombstone;
    std::int64_t integer;
};

TEST(RecordMapperTest, FieldReadersLookAtOneFieldAndNeverFail) {
    const std::vector<ReaderCase> cases = {
        {SyncValue::integer(0), true, 0},     {SyncValue::integer(17), true, 17},
        {SyncValue::real(17.5), false, 0},    {SyncValue::text("17"), false, 0},
        {SyncValue::boolean(true), false, 0}, {SyncValue::null(), false, 0},
    };
    for (const auto& testCase : cases) {
        SyncRecord record;
        record.fields = {{"deleted_at", testCase.value},
                         {"version", testCase.value},
                         {"updated_at", testCase.value},
                         {"origin_device_id", testCase.value}};
        EXPECT_EQ(record.isTombstone(), testCase.tombstone);
        EXPECT_EQ(record.version(), testCase.integer);
        EXPECT_EQ(record.updatedAt(), testCase.integer);
        EXPECT_EQ(record.originDeviceId(), testCase.value.textValue() ? "17" : "");
    }
    const SyncRecord empty;
    EXPECT_FALSE(empty.isTombstone());
    EXPECT_EQ(empty.version(), 0);
    EXPECT_EQ(empty.originDeviceId(), "");
}

}  // namespace record_mapper_test
}  // namespace TembraCore

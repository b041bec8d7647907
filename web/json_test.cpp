/*
 * Checks the json writing and reading rules, mostly through tables of cases that give an input and
 * the exact expected result. sample is a record whose defaults ("keep", false, 7, no device) let
 * each read case show which fields the text really set and which it left alone. inner gives sample
 * a nested record behind std::optional, to test null output, nested decoding and optional
 * handling.
 */
#include "web/json.hpp"

#include <gtest/gtest.h>

namespace {

// A minimal record with one field, used as the optional nested member of sample.
struct inner {
  std::string Name;
  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("name", self.Name);
  }
};

struct sample {
  // The defaults must differ from what the cases write, or an untouched field could not be told
  // from a set one.
  std::string Text = "keep";
  bool Flag = false;
  std::int64_t Count = 7;
  std::optional<inner> Device;
  template <class Self, class Visit>
  static void fields(Self& self, Visit&& visit) {
    visit("text", self.Text);
    visit("flag", self.Flag);
    visit("count", self.Count);
    visit("device", self.Device);
  }
};

TEST(JsonWrite, RulesTable) {
  struct Case {
    const char* what;
    json::Value value;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"html characters are escaped", json::Value("<b>&</b>"), R"("\u003cb\u003e\u0026\u003c/b\u003e")"},
      {"line and paragraph separators are escaped", json::Value("a\u2028b\u2029c"), R"("a\u2028b\u2029c")"},
      {"invalid UTF-8 becomes U+FFFD", json::Value(std::string("ab\xC3")), "\"ab\xEF\xBF\xBD\""},
      {"quotes and control characters", json::Value("\"\n\\"), R"("\"\n\\")"},
      {"non-ASCII stays as it is", json::Value("مرحبا"), "\"مرحبا\""},
      {"large signed integer", json::Value(std::int64_t{-9007199254740993}), "-9007199254740993"},
  };
  // Compares exact text, so any change in escaping or number form shows up here.
  for (const auto& c : cases) EXPECT_EQ(json::write(c.value), c.want) << c.what;
}

TEST(JsonWrite, MapIsSortedRecordKeepsFieldOrderAbsentRecordIsNull) {
  json::Map map{{"version", "1"}, {"lang", ""}, {"mode", "customer"}, {"Zed", 1}};
  // "Zed" comes first because byte order puts 'Z' (0x5A) before every lowercase letter.
  EXPECT_EQ(json::write(map), R"({"Zed":1,"lang":"","mode":"customer","version":"1"})");

  sample record;
  // The fields come out in declaration order rather than sorted ("text" before "flag"), and the
  // absent device becomes null.
  EXPECT_EQ(json::write(record), R"({"text":"keep","flag":false,"count":7,"device":null})");
  record.Device = inner{"x"};
  EXPECT_EQ(json::write(record), R"({"text":"keep","flag":false,"count":7,"device":{"name":"x"}})");
}

TEST(JsonWrite, IndentedFileForm) {
  json::Map map{{"b", 1}, {"a", json::Value::array()}};
  // The Map sorts "a" before "b", nesting uses two spaces, and the text ends at "}" with no line
  // feed.
  EXPECT_EQ(json::writeIndented(json::toValue(map)), "{\n  \"a\": [],\n  \"b\": 1\n}");
}

TEST(JsonRead, RecordRulesTable) {
  struct Case {
    const char* what;
    std::string text;
    bool wantError;
    std::string wantText;
    bool wantFlag;
    std::int64_t wantCount;
    bool wantDevice;
  };
  const std::vector<Case> cases = {
      {"members in other letter case", R"({"TEXT":"a","Flag":true,"COUNT":3})", false, "a", true, 3, false},
      {"exact name wins over folded", R"({"Text":"folded","text":"exact"})", false, "exact", false, 7, false},
      {"unknown members ignored", R"({"other":[1,2],"text":"b"})", false, "b", false, 7, false},
      {"null member leaves field", R"({"text":null,"device":null})", false, "keep", false, 7, false},
      {"null value leaves target", "null", false, "keep", false, 7, false},
      {"nested record", R"({"device":{"NAME":"Galaxy"}})", false, "keep", false, 7, true},
      {"wrong type for text", R"({"text":5})", true, "keep", false, 7, false},
      {"wrong type for flag", R"({"flag":"true"})", true, "keep", false, 7, false},
      {"fraction for integer", R"({"count":1.5})", true, "keep", false, 7, false},
      {"array for record", "[1]", true, "keep", false, 7, false},
      {"empty text", "", true, "keep", false, 7, false},
      {"trailing text", R"({"text":"a"} x)", true, "keep", false, 7, false},
      {"white space around", " \n{\"text\":\"a\"}\t ", false, "a", false, 7, false},
  };
  for (const auto& c : cases) {
    // A fresh record per case keeps one case's changes from leaking into the next.
    sample record;
    const Error error = json::read(c.text, record);
    EXPECT_EQ(error.has_value(), c.wantError) << c.what << ": " << errorText(error);
    // Fields are not checked after an error, because a record decode can already have set the
    // fields visited before the failing member.
    if (c.wantError) continue;
    EXPECT_EQ(record.Text, c.wantText) << c.what;
    EXPECT_EQ(record.Flag, c.wantFlag) << c.what;
    EXPECT_EQ(record.Count, c.wantCount) << c.what;
    EXPECT_EQ(record.Device.has_value(), c.wantDevice) << c.what;
  }
}

TEST(JsonRead, FirstValueIgnoresWhatFollows) {
  sample record;
  // readFirst stops after the first object. The second object and "garbage" are never parsed, and
  // an empty Error converts to false.
  EXPECT_FALSE(json::readFirst(R"({"text":"a"}{"text":"b"} garbage)", record));
  EXPECT_EQ(record.Text, "a");
  // The record still holds "a" from the previous call; only the returned error matters here.
  EXPECT_TRUE(json::readFirst(R"({"text":"a")", record)) << "an unfinished value is an error";
  EXPECT_TRUE(json::readFirst("", record)) << "an empty body is an error";
}

}  // namespace

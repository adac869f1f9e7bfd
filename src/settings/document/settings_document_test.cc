/*
 * Checks reading, editing and writing of the settings document through its public calls, by tables
 * of small INI texts and some longer tests. parsed() itself expects its text to parse, so the
 * tests of rejected text call parse directly. Contents are compared through to_string, through raw
 * for stored text or through get for expanded text. The load tests work on real files in a
 * temporary directory made and removed around each test.
 */
#include "settings/settings_document.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "document/parsed_document.h"

namespace settings {
namespace {

// The text has to parse; an expected nullopt means that get finds no value in it, not that reading
// fails.
struct ReadCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

// GoogleTest finds this by argument type and prints a failing case by its name instead of dumping
// the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, ValueAsRead) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(parsed(c.text).get(c.section, c.key), c.expected);
}

// In Continuation the value of k grows from "a" to "a\nb", takes one break for the empty line and
// then "\nc"; the break from the last empty line is trimmed once the text is read.
// DeeperThanKeyLine and SameIndentIsNewKey pin the rule that a continuation must be deeper than
// its key line, not merely indented. Case names become part of the test names, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Reading, ReadTest,
    testing::Values(
        ReadCase{"UpperCaseKey", "[kesto]\nAPP_ID = a\n", "kesto", "app_id", "a"},
        ReadCase{"LookupFoldsCase", "[kesto]\napp_id = a\n", "kesto", "App_Id", "a"},
        ReadCase{"ColonDelimiter", "[s]\nk: v\n", "s", "k", "v"},
        ReadCase{"FirstDelimiterColon", "[s]\nk:a=b\n", "s", "k", "a=b"},
        ReadCase{"FirstDelimiterEquals", "[s]\nk=a:b\n", "s", "k", "a:b"},
        ReadCase{"BlanksTrimmed", "[s]\n  k \t=   v w \t\n", "s", "k", "v w"},
        ReadCase{"NoEndOfLineComment", "[s]\nk = v ; remark # more\n", "s", "k",
                 "v ; remark # more"},
        ReadCase{"EmptyValue", "[s]\nk =\n", "s", "k", ""},
        ReadCase{"CrLf", "[s]\r\na = 1\r\nb = 2\r\n", "s", "b", "2"},
        ReadCase{"BareCr", "[s]\ra = 1\rb = 2\r", "s", "b", "2"},
        ReadCase{"NoFinalLineEnd", "[s]\nk = v", "s", "k", "v"},
        ReadCase{"CommentsAndBlankLines", "# c\n; c\n\n   \n[s]\n  # c\nk = v\n", "s", "k", "v"},
        ReadCase{"HeaderWithTrailingText", "[s] trailing\nk = v\n", "s", "k", "v"},
        ReadCase{"SectionNamesCaseSensitive", "[Kesto]\nk = v\n", "kesto", "k", std::nullopt},
        ReadCase{"Continuation", "[s]\nk = a\n  b\n\n  c\n\nnext = 1\n", "s", "k", "a\nb\n\nc"},
        ReadCase{"ContinuationBlankLineOfSpaces", "[s]\nk = a\n   \n  b\n", "s", "k", "a\n\nb"},
        ReadCase{"ContinuationTrailingEmptyDropped", "[s]\nk = a\n  b  \n\n\n", "s", "k", "a\nb"},
        ReadCase{"ContinuationBeforeHeader", "[s]\nk = a\n  [t]\n  x = y\n", "s", "k",
                 "a\n[t]\nx = y"},
        ReadCase{"ContinuationSkipsComment", "[s]\nk = a\n  # note\n  b\n", "s", "k", "a\nb"},
        ReadCase{"SameIndentIsNewKey", "[s]\n  k = a\n  j = b\n", "s", "j", "b"},
        ReadCase{"DeeperThanKeyLine", "[s]\n  k = a\n    c\n", "s", "k", "a\nc"},
        ReadCase{"DefaultLends", "[DEFAULT]\nk = d\n[s]\nj = 1\n", "s", "k", "d"},
        ReadCase{"OwnKeyBeatsDefault", "[DEFAULT]\nk = d\n[s]\nk = own\n", "s", "k", "own"},
        ReadCase{"DefaultItself", "[DEFAULT]\nk = d\n", "DEFAULT", "k", "d"},
        ReadCase{"LowerDefaultLendsNothing", "[default]\nk = d\n[s]\nj = 1\n", "s", "k",
                 std::nullopt},
        ReadCase{"SameKeyTwoSections", "[a]\nk = 1\n[b]\nk = 2\n", "b", "k", "2"},
        ReadCase{"MissingSection", "[a]\nk = 1\n", "b", "k", std::nullopt}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(Reading, IndentedHeaderAfterKeyOpensNoSection) {
  EXPECT_EQ(parsed("[s]\nk = a\n  [t]\n").sections(), std::vector<std::string>{"s"});
}

struct FailCase {
  const char* name;
  const char* text;
  const char* line;  // the reason names the offending line
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class ParseFailureTest : public testing::TestWithParam<FailCase> {};

// Starts from a filled document, so an empty one afterwards shows that the failed parse cleared
// it. to_string is needed as well as sections(), which does not list [DEFAULT].
TEST_P(ParseFailureTest, FailsAndLeavesDocumentEmpty) {
  const FailCase& c = GetParam();
  SettingsDocument doc = parsed("[DEFAULT]\nd = 1\n[old]\nk = v\n");
  std::string why;
  EXPECT_EQ(doc.parse(c.text, &why), SettingsDocument::LoadResult::kParseError);
  EXPECT_NE(why.find(c.line), std::string::npos) << why;
  EXPECT_TRUE(doc.sections().empty());
  EXPECT_EQ(doc.to_string(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Reading, ParseFailureTest,
    testing::Values(FailCase{"KeyBeforeSection", "k = v\n[s]\n", "line 1"},
                    FailCase{"IndentedKeyBeforeSection", "# c\n   k = v\n", "line 2"},
                    FailCase{"DuplicateSection", "[s]\n[t]\n[s]\n", "line 3"},
                    FailCase{"DuplicateDefault", "[DEFAULT]\n[DEFAULT]\n", "line 2"},
                    FailCase{"DuplicateKeyAcrossCase", "[s]\nAPP_ID = 1\napp_id = 2\n", "line 3"},
                    FailCase{"NoDelimiter", "[s]\nk = v\njunk\n", "line 3"},
                    FailCase{"EmptyKey", "[s]\n = v\n", "line 2"},
                    FailCase{"EmptySectionName", "[]\nk = v\n", "line 1"}),
    [](const testing::TestParamInfo<FailCase>& info) { return info.param.name; });

struct ExpandCase {
  const char* name;
  // Owned, since chain returns a temporary that a char pointer would outlive.
  std::string text;  // the key read is "k" of section "s"
  std::optional<std::string> expected;
};

void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.name; }

class InterpolationTest : public testing::TestWithParam<ExpandCase> {};

TEST_P(InterpolationTest, Get) {
  const ExpandCase& c = GetParam();
  SettingsDocument doc = parsed(c.text);
  std::string why;
  EXPECT_EQ(doc.get("s", "k", &why), c.expected);
  if (!c.expected) {
    EXPECT_FALSE(why.empty());
  }
}

// chain(3) gives k = %(k1)s, k1 = %(k2)s, k2 = %(k3)s and k3 = end, so reading k follows as many
// references as there are links.
std::string chain(int links) {
  std::string text = "[s]\nk = %(k1)s\n";
  for (int i = 1; i < links; ++i) {
    text += "k" + std::to_string(i) + " = %(k" + std::to_string(i + 1) + ")s\n";
  }
  return text + "k" + std::to_string(links) + " = end\n";
}

// LongChain follows 8 references and stays within the depth limit of 10, which EndlessChain with
// 200 passes. The cycles and SelfReference stop at the same limit. In Nested, b expands to "1%"
// and k to "1%!"; a "%" that comes out of an expansion is not scanned again. In EscapedReference
// the "%%" is consumed first, leaving "(name)s" as plain text.
INSTANTIATE_TEST_SUITE_P(
    Reading, InterpolationTest,
    testing::Values(
        ExpandCase{"DoubledPercent", "[s]\nk = 50%%\n", "50%"},
        ExpandCase{"Reference", "[s]\nname = x\nk = a%(name)sb\n", "axb"},
        ExpandCase{"ReferenceFoldsCase", "[s]\nname = x\nk = %(NAME)s\n", "x"},
        ExpandCase{"ReferenceToDefault", "[DEFAULT]\nhost = h\n[s]\nk = %(host)s/p\n", "h/p"},
        ExpandCase{"DefaultValueSeesSection",
                   "[DEFAULT]\nurl = %(host)s/x\n[s]\nhost = h\nk = %(url)s\n", "h/x"},
        ExpandCase{"Nested", "[s]\nk = %(b)s!\nb = %(c)s%%\nc = 1\n", "1%!"},
        ExpandCase{"EscapedReference", "[s]\nname = x\nk = %%(name)s\n", "%(name)s"},
        ExpandCase{"LongChain", chain(8), "end"},
        ExpandCase{"StrayPercent", "[s]\nk = 50%\n", std::nullopt},
        ExpandCase{"ReferenceWithoutS", "[s]\nname = x\nk = %(name)\n", std::nullopt},
        ExpandCase{"EmptyReference", "[s]\nk = %()s\n", std::nullopt},
        ExpandCase{"UnknownReference", "[s]\nk = %(nothing)s\n", std::nullopt},
        ExpandCase{"OtherSectionNotSeen", "[t]\nname = x\n[s]\nk = %(name)s\n", std::nullopt},
        ExpandCase{"StrayPercentInReferenced", "[s]\nb = 5%\nk = %(b)s\n", std::nullopt},
        ExpandCase{"SelfReference", "[s]\nk = %(k)s\n", std::nullopt},
        ExpandCase{"Cycle", "[s]\nk = %(b)s\nb = %(k)s\n", std::nullopt},
        ExpandCase{"CycleThroughDefault", "[DEFAULT]\nb = %(k)s\n[s]\nk = %(b)s\n", std::nullopt},
        ExpandCase{"EndlessChain", chain(200), std::nullopt}),
    [](const testing::TestParamInfo<ExpandCase>& info) { return info.param.name; });

TEST(Reading, RawIsUnexpandedAndIgnoresDefault) {
  SettingsDocument doc = parsed("[DEFAULT]\nd = 1\n[s]\nk = 50%%\n");
  EXPECT_EQ(doc.raw("s", "K"), "50%%");
  EXPECT_EQ(doc.raw("s", "d"), std::nullopt);
}

struct SetCase {
  const char* name;
  const char* key;
  const char* value;
  bool accepted;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class SetTest : public testing::TestWithParam<SetCase> {};

TEST_P(SetTest, AcceptsOrRefusesWithoutChange) {
  const SetCase& c = GetParam();
  SettingsDocument doc = parsed("[s]\nk = old\nother = 1\n");
  // Taken before the call so that a refusal can be shown to change nothing, the neighbouring key
  // included.
  const std::string before = doc.to_string();
  Status status = doc.set("s", c.key, c.value);
  EXPECT_EQ(status.ok, c.accepted) << status.message;
  if (c.accepted) {
    // Compared through raw, because get would turn an accepted "50%%" into "50%".
    EXPECT_EQ(doc.raw("s", c.key), c.value);
  } else {
    EXPECT_FALSE(status.message.empty());
    EXPECT_EQ(doc.to_string(), before);
  }
}

// ThreePercentThenReference is accepted because the first two signs pair up and the third starts
// the reference; OddPercents leaves one sign over. In EscapedReference x need not exist, as the
// text after the pair is plain. The refused keys are ones that parse would trim, split or take for
// a comment or header, or that hold a control character.
INSTANTIATE_TEST_SUITE_P(
    Setting, SetTest,
    testing::Values(
        SetCase{"Plain", "k", "new", true}, SetCase{"DoubledPercent", "k", "50%%", true},
        SetCase{"Reference", "k", "%(other)s", true},
        SetCase{"EscapedReference", "k", "%%(x)s", true},
        SetCase{"ThreePercentThenReference", "k", "%%%(other)s", true},
        SetCase{"StrayPercent", "k", "50%", false}, SetCase{"OddPercents", "k", "%%%", false},
        SetCase{"ReferenceWithoutS", "k", "%(other)", false},
        SetCase{"EmptyReference", "k", "%()s", false},
        SetCase{"CommentContinuation", "k", "a\n  # b", false},
        SetCase{"TabInside", "k", "a\tb", true}, SetCase{"LineFeed", "k", "a\nb", false},
        SetCase{"CarriageReturn", "k", "ab\r", false}, SetCase{"Escape", "k", "a\x1b[2Jb", false},
        SetCase{"Delete", "k", "a\x7f", false}, SetCase{"ControlInKey", "a\x01", "v", false},
        SetCase{"KeyWithEquals", "a=b", "v", false}, SetCase{"KeyWithColon", "a:b", "v", false},
        SetCase{"KeyWithBlank", " a", "v", false}, SetCase{"KeyLikeComment", "#a", "v", false},
        SetCase{"KeyLikeHeader", "[a]", "v", false}, SetCase{"EmptyKey", "", "v", false}),
    [](const testing::TestParamInfo<SetCase>& info) { return info.param.name; });

// A keeps the place of a, and C goes to the end as c, which shows both the folding and the order.
TEST(Setting, ReplacesInPlaceAppendsNewKeysAndNeedsSection) {
  SettingsDocument doc = parsed("[s]\na = 1\nb = 2\n");
  ASSERT_TRUE(doc.set("s", "A", "x"));
  ASSERT_TRUE(doc.set("s", "C", "3"));
  EXPECT_EQ(doc.to_string(), "[s]\na = x\nb = 2\nc = 3\n\n");
  EXPECT_FALSE(doc.set("t", "a", "1"));
  EXPECT_FALSE(doc.set("S", "a", "1"));
}

TEST(Setting, AddSection) {
  SettingsDocument doc = parsed("[s]\na = 1\n");
  EXPECT_TRUE(doc.add_section("kesto"));
  EXPECT_TRUE(doc.set("kesto", "APP_ID", "id"));
  EXPECT_FALSE(doc.add_section("kesto"));
  // Refused although the text has no [DEFAULT]: the name is reserved for the separate defaults.
  EXPECT_FALSE(doc.add_section("DEFAULT"));
  EXPECT_FALSE(doc.add_section("a]b"));
  EXPECT_EQ(doc.to_string(), "[s]\na = 1\n\n[kesto]\napp_id = id\n\n");
}

struct WriteCase {
  const char* name;
  const char* text;
  const char* expected;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class NormalFormTest : public testing::TestWithParam<WriteCase> {};

// The second check parses the output and writes it again: the normal form has to be a fixed point,
// or repeated saves would keep changing the file.
TEST_P(NormalFormTest, BytesAndStableRoundTrip) {
  const WriteCase& c = GetParam();
  const std::string written = parsed(c.text).to_string();
  EXPECT_EQ(written, c.expected);
  EXPECT_EQ(parsed(written).to_string(), written);
}

// SaveOfShippedFile mixes line ends, delimiters and key cases, which are evened out, while its
// lower-case [default] stays an ordinary section in its place. In MultiLine the empty line inside
// the value is written as a lone tab, which reads back as an empty line of the same value.
INSTANTIATE_TEST_SUITE_P(
    Writing, NormalFormTest,
    testing::Values(
        WriteCase{"SaveOfShippedFile",
                  "# comment\n[kesto]\r\nAPP_ID = id\nApi_Key:key\nSECRET_KEY=  s ; x  \n\n"
                  "[default]\napp_id = d1\napi_key = d2\nsecret_key = d3\n",
                  "[kesto]\napp_id = id\napi_key = key\nsecret_key = s ; x\n\n"
                  "[default]\napp_id = d1\napi_key = d2\nsecret_key = d3\n\n"},
        WriteCase{"DefaultFirst", "[s]\nk = %(d)s\n[DEFAULT]\nd = 1\n",
                  "[DEFAULT]\nd = 1\n\n[s]\nk = %(d)s\n\n"},
        WriteCase{"EmptyDefaultOmitted", "[DEFAULT]\n[s]\nk = v\n", "[s]\nk = v\n\n"},
        WriteCase{"EmptySectionKept", "[s]\n[t]\nk = v\n", "[s]\n\n[t]\nk = v\n\n"},
        WriteCase{"EmptyValue", "[s]\nk =\n", "[s]\nk = \n\n"},
        WriteCase{"PercentKept", "[s]\nk = 50%%\n", "[s]\nk = 50%%\n\n"},
        WriteCase{"MultiLine", "[s]\nk = a\n  b\n\n  c\n", "[s]\nk = a\n\tb\n\t\n\tc\n\n"},
        WriteCase{"NothingAtAll", "# only a comment\n", ""}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(Setting, RefusalNamesSectionAndKeyNeverTheValue) {
  SettingsDocument doc = parsed("[kesto]\nsecret_key = old\n");
  // The explicit length keeps the NUL and the character after it, which a plain C string would cut
  // off.
  const std::string nul_value("Hunter2\0x", 9);
  for (const std::string& value :
       {std::string("Hunter2\r\n"), nul_value, std::string("Hunter2%")}) {
    const Status status = doc.set("kesto", "SECRET_KEY", value);
    ASSERT_FALSE(status.ok);
    EXPECT_NE(status.message.find("secret_key"), std::string::npos) << status.message;
    EXPECT_NE(status.message.find("[kesto]"), std::string::npos) << status.message;
    // The search leaves off the first letter, so a copy folded to lower case is caught too.
    EXPECT_EQ(status.message.find("unter"), std::string::npos) << status.message;
  }
  EXPECT_EQ(doc.raw("kesto", "secret_key"), "old");
}

// The bad reference sits inside the value, so its name is part of what must stay out of the
// message, while the name of the key asked for is expected there.
TEST(Reading, ExpansionErrorsShowNoPartOfAValue) {
  SettingsDocument doc = parsed("[kesto]\nsecret_key = s3cr%(Hunter2Part)sX\n");
  std::string why;
  EXPECT_EQ(doc.get("kesto", "secret_key", &why), std::nullopt);
  EXPECT_NE(why.find("secret_key"), std::string::npos) << why;
  EXPECT_EQ(why.find("unter2"), std::string::npos) << why;  // in either case
  EXPECT_EQ(why.find("s3cr"), std::string::npos) << why;
}

// Ten keys, each referring eight times to the one before: 8^10 references in 552 bytes.
std::string reference_bomb(const std::string& first) {
  std::string text = "[s]\nk0 = " + first + "\n";
  // k1 expands to 8 copies of first, k2 to 64 and k10 to 8^10, so a short text asks for a huge
  // result.
  for (int i = 1; i <= 10; ++i) {
    text += "k" + std::to_string(i) + " = ";
    for (int j = 0; j < 8; ++j) text += "%(k" + std::to_string(i - 1) + ")s";
    text += "\n";
  }
  return text;
}

// k10 reaches k0 after ten references, which the depth limit still allows, so other bounds have to
// stop it. With 4000 characters in k0, k3 would need only 8 + 64 + 512 = 584 references but come
// to 2,048,000 bytes.
TEST(Reading, ExpansionHasABudget) {
  struct Case {
    const char* name;
    std::string text;
    const char* key;
    const char* reason;
  };
  const Case cases[] = {
      {"many references", reference_bomb("x"), "k10", "references to expand"},
      // Few references, each a long value: the size bound, not the step bound, stops it.
      {"large result", reference_bomb(std::string(4000, 'x')), "k3", "KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsDocument doc = parsed(c.text);
    std::string why;
    EXPECT_EQ(doc.get("s", c.key, &why), std::nullopt);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  // Below both bounds, expansion works as before.
  EXPECT_EQ(parsed(reference_bomb("x")).get("s", "k2"), std::string(64, 'x'));
}

// set keeps the outer blanks in memory, so the value changes only when the written text is read
// again.
TEST(Writing, BlanksAroundSetValueWrittenAsTypedAndDroppedOnRead) {
  SettingsDocument doc = parsed("[s]\n");
  ASSERT_TRUE(doc.set("s", "k", "  v  "));
  EXPECT_EQ(doc.to_string(), "[s]\nk =   v  \n\n");
  EXPECT_EQ(parsed(doc.to_string()).get("s", "k"), "v");
}

class LoadTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char name[] = "/tmp/settings_load_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The stream is a temporary that closes at the end of its statement, so the bytes are written
  // out before the path is returned.
  std::string put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return dir_ + "/" + name;
  }
  std::string dir_;
};

// If the mark were kept, the first line would not start with "[" and the text would not parse.
TEST_F(LoadTest, FileWithByteOrderMark) {
  SettingsDocument doc;
  EXPECT_EQ(doc.load(put("bom.ini", "\xEF\xBB\xBF[s]\nk = v\n")),
            SettingsDocument::LoadResult::kLoaded);
  EXPECT_EQ(doc.get("s", "k"), "v");
}

TEST_F(LoadTest, UnopenableFileLeavesDocumentEmpty) {
  // A directory exists but cannot be read as a file, and has to give the same result as an absent
  // path. The document is filled first to show that load empties it.
  for (const std::string& path : {dir_ + "/absent.ini", dir_}) {
    SettingsDocument doc = parsed("[s]\nk = v\n");
    std::string why;
    EXPECT_EQ(doc.load(path, &why), SettingsDocument::LoadResult::kMissing) << path;
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_TRUE(doc.sections().empty());
  }
}

TEST_F(LoadTest, WriteThenLoadRoundTrip) {
  SettingsDocument doc = parsed("[kesto]\nAPP_ID = a\n[service]\nbase_url = https://x\n");
  ASSERT_TRUE(doc.set("kesto", "APP_ID", "50%%"));
  const std::string path = dir_ + "/config.ini";
  ASSERT_TRUE(doc.write(path));
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, doc.to_string());
  SettingsDocument again;
  ASSERT_EQ(again.load(path), SettingsDocument::LoadResult::kLoaded);
  EXPECT_EQ(again.get("kesto", "app_id"), "50%");
  EXPECT_EQ(again.get("service", "base_url"), "https://x");
}

}  // namespace
}  // namespace settings

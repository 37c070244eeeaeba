/*
 * Unit tests of the string, path, numeric and desk helpers, mostly as tables run under
 * SCOPED_TRACE so a failure names its case. Token walks call ExtractToken repeatedly on one
 * position variable and check both the token and the moved position after each call. The desk
 * tests run against a CheckedDesk installed by desk::ScopedDesk and check cursor changes, key
 * calls and the confirmation dialog shown.
 */
#include "util/string_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desk/scripted_desk.h"
#include "util/desk_test_support.h"
#include "util/message_dialog.h"
#include "util/resource_texts.h"

namespace evidor {
namespace {

// One call of a walk: the token expected and the position expected after it.
struct Step {
  std::string token;
  int position_after;
};

// A walk: text, delimiter set and starting position, then one Step per successive call on the same
// position.
struct TokenCase {
  const char* what;
  std::string text;
  CharSet delimiters;
  int start;
  std::vector<Step> steps;
};

TEST(ExtractToken, Walks) {
  // First case traced: "a" stops at the "," at 2, giving 3; " b " stops at the ";" at 6, giving 7;
  // "c" ends at 8, giving 9; after that each call adds one.
  const std::vector<TokenCase> cases = {
      {"standard set trims and goes past the end",
       "a, b ;c",
       kStandardDelimiters,
       1,
       {{"a", 3}, {"b", 7}, {"c", 9}, {"", 10}, {"", 11}}},
      {"entry set keeps commas", "x,y;z", kEntryDelimiters, 1, {{"x,y", 5}, {"z", 7}, {"", 8}}},
      {"comma set keeps semicolons", "x;y,z", kCommaDelimiters, 1, {{"x;y", 5}, {"z", 7}}},
      {"adjacent delimiters give an empty token", "a;;b", kStandardDelimiters, 1,
       {{"a", 3}, {"", 4}, {"b", 6}}},
      {"control characters delimit", "a\tb\r\nc", kStandardDelimiters, 1,
       {{"a", 3}, {"b", 5}, {"", 6}, {"c", 8}}},
      {"trailing delimiter", "a;", kStandardDelimiters, 1, {{"a", 3}, {"", 4}}},
      {"empty text", "", kStandardDelimiters, 1, {{"", 2}, {"", 3}}},
      {"start in the middle", "ab;cd", kStandardDelimiters, 2, {{"b", 4}, {"cd", 7}}},
      {"position below 1 counts as 1", "ab;cd", kStandardDelimiters, -5, {{"ab", 4}}},
      {"blanks only", "  ;x", kStandardDelimiters, 1, {{"", 4}, {"x", 6}}},
      {"non-ASCII stays whole", " Žlutý kůň ;b", kStandardDelimiters, 1, {{"Žlutý kůň", 17}}},
  };
  // The non-ASCII case counts bytes: Ž, ý, ů and ň take two each, so ";" is byte 16 and the
  // position becomes 17.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The position carries over between steps, so each expectation depends on the previous call.
    int position = c.start;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      EXPECT_EQ(ExtractToken(c.text, position, c.delimiters), c.steps[i].token);
      EXPECT_EQ(position, c.steps[i].position_after);
    }
  }
}

TEST(NextToken, UsesTheStandardSet) {
  int position = 1;
  EXPECT_EQ(NextToken("a, b ;c", position), "a");
  EXPECT_EQ(NextToken("a, b ;c", position), "b");
  EXPECT_EQ(NextToken("a, b ;c", position), "c");
  EXPECT_EQ(NextToken("a, b ;c", position), "");
}

TEST(GetToken, Table) {
  struct Case {
    std::string text;
    int n;
    std::string token;
  };
  // The "a;;b" rows show the empty middle token, no fourth token and empty results for n below 1;
  // the five-number row has the shape of a saved window placement.
  const std::vector<Case> cases = {
      {"a;;b", 3, "b"}, {"a;;b", 2, ""},     {"a;;b", 1, "a"},   {"a;;b", 4, ""},
      {"a;;b", 0, ""},  {"a;;b", -1, ""},    {"", 1, ""},        {"", 2, ""},
      {"", 0, ""},      {" x , y ", 2, "y"}, {"a,b;c", 2, "b"},  {"100,50,400,300,0", 5, "0"},
      {"a;b", 2147483647, ""},  // far beyond the end: empty, no overflow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " #" + std::to_string(c.n));
    EXPECT_EQ(GetToken(c.text, c.n), c.token);
  }
}

TEST(NameValue, Table) {
  struct Case {
    std::string text;
    std::string name;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"Pracovní=/data/prace", "Pracovní", "/data/prace"},
      {"a=b=c", "a", "b=c"},
      {"no equals", "", "no equals"},
      {"=v", "", "v"},
      {"n=", "n", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NamePart(c.text), c.name);
    EXPECT_EQ(ValuePart(c.text), c.value);
  }
}

TEST(Paths, AddAndRemoveSeparator) {
  struct Case {
    std::string path;
    std::string added;
    std::string removed;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"C:", "C:/", "C:"},
      {"C:/", "C:/", "C:"},
      {"/data/evidor", "/data/evidor/", "/data/evidor"},
      {"/data/evidor/", "/data/evidor/", "/data/evidor"},
      {"/data//", "/data//", "/data/"},  // two separators: one stays
      {"/", "/", "/"},                   // the root keeps its meaning
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(AddBackslash(c.path), c.added);
    EXPECT_EQ(RemoveBackslash(c.path), c.removed);
  }
}

TEST(BaseName, Table) {
  struct Case {
    std::string path;
    std::string base;
  };
  const std::vector<Case> cases = {
      {"C:\\Data\\Obec.2019.mdb", "Obec"},
      {"/data/Obec.2019.mdb", "Obec"},
      {"/data/Obce", "Obce"},
      {"C:Obce.map", "Obce"},
      {"Obce.map", "Obce"},
      {"/data.d/Obce", "Obce"},  // a dot in a directory does not count
      {"/data/", ""},
      {"", ""},
      {"/data/Značky.mdb", "Značky"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(BaseName(c.path), c.base);
  }
}

TEST(ReplaceChar, Table) {
  EXPECT_EQ(ReplaceChar("C:\\Data\\ikony\\", '\\', '/'), "C:/Data/ikony/");
  EXPECT_EQ(ReplaceChar("12,5", ',', '.'), "12.5");
  EXPECT_EQ(ReplaceChar("", ',', '.'), "");
  EXPECT_EQ(ReplaceChar("Žluť", 'x', 'y'), "Žluť");
}

TEST(Numbers, MaxMinAndBounds) {
  EXPECT_EQ(MaxOf(3, -4), 3);
  EXPECT_EQ(MinOf(3, -4), -4);
  EXPECT_EQ(MakePoint(1.5, -2), (TDPoint{1.5, -2}));

  struct Case {
    TDPoint orientation;
    TDBounds expected;
  };
  // Start bounds 0,10,10,20 with dx 2 and dy 3: the plain case gives -2,7,12,23; a negative x
  // gives 2 and 8, a negative y gives 13 and 17; orientation 0 is not negated.
  const std::vector<Case> cases = {
      {{1, 1}, {-2, 7, 12, 23}},
      {{-1, 1}, {2, 7, 8, 23}},   // dx negated
      {{1, -1}, {-2, 13, 12, 17}},  // dy negated
      {{0, 0}, {-2, 7, 12, 23}},
  };
  for (const auto& c : cases) {
    TDBounds b{0, 10, 10, 20};
    InflateBounds(b, c.orientation, 2, 3);
    EXPECT_EQ(b, c.expected);
  }
}

// desk_ is declared before scope_, so it is built first and outlives the scope that installs it
// for the helpers' desk::Current() calls.
class DeskHelpers : public ::testing::Test {
 protected:
  testing::CheckedDesk desk_;
  desk::ScopedDesk scope_{desk_};
};

TEST_F(DeskHelpers, BusyCursor) {
  SetBusyCursor(true);
  EXPECT_EQ(desk_.GetCursor(), desk::Cursor::HourGlass);
  EXPECT_EQ(desk_.cursor_refreshes(), 0);
  SetBusyCursor(false);
  EXPECT_EQ(desk_.GetCursor(), desk::Cursor::Default);
  EXPECT_EQ(desk_.cursor_refreshes(), 1);  // the arrow shows without a mouse move
  // Exactly two changes: on and then off, with no extra set between them.
  EXPECT_EQ(desk_.cursor_changes(),
            (std::vector<desk::Cursor>{desk::Cursor::HourGlass, desk::Cursor::Default}));
}

TEST_F(DeskHelpers, EscapePressed) {
  struct Case {
    const char* what;
    bool down;
    bool ask;
    int answer;  // mrNone: no question expected
    bool result;
  };
  // An answer of -1 scripts Escape on the question itself, which must count as no; mrNone scripts
  // nothing, for cases where no dialog may appear.
  const std::vector<Case> cases = {
      {"not down", false, true, mrNone, false},
      {"down, not asked", true, false, mrNone, true},
      {"down, asked, Yes", true, true, mrYes, true},
      {"down, asked, No", true, true, mrNo, false},
      {"down, asked, Esc on the question", true, true, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh desk per case, shadowing the fixture's, so pending keys and shown dialogs of one
    // case do not leak into the next.
    testing::CheckedDesk d;
    desk::ScopedDesk scope(d);
    d.SetEscapeDown(c.down);
    // Two pending presses show whether DiscardPendingKeys ran: 0 after asking, still 2 otherwise.
    d.AddPendingKeys(2);
    if (c.answer == -1) d.PressEscape();
    else if (c.answer != mrNone) d.Answer(c.answer);
    EXPECT_EQ(EscapePressed(c.ask), c.result);
    EXPECT_TRUE(d.ScriptDone());
    // A dialog is expected only when Escape is down and asking is on.
    bool asked = c.down && c.ask;
    ASSERT_EQ(d.shown().size(), asked ? 1U : 0U);
    if (asked) {
      const auto& form = d.shown()[0].at_show;
      EXPECT_EQ(form.caption, "Potvrzení");
      EXPECT_EQ(form.Find("Message")->caption, res::kAskAbortOperation);
      EXPECT_NE(form.Find("Yes"), nullptr);
      EXPECT_NE(form.Find("No"), nullptr);
      EXPECT_EQ(form.Find("Cancel"), nullptr);
      // Waited for the release and dropped the pending presses before asking.
      EXPECT_EQ(d.key_calls(),
                (std::vector<std::string>{"wait-released:escape", "discard-keys"}));
      EXPECT_EQ(d.pending_keys(), 0);
    } else {
      EXPECT_TRUE(d.key_calls().empty());
      EXPECT_EQ(d.pending_keys(), 2);
    }
  }
}

}  // namespace
}  // namespace evidor

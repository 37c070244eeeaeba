// Who gets in: one-time start tokens, session cookies, the desk's own Host.
#include "platform/desk/desk_access.h"

#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace evidor::desk::access {
namespace {

using ::testing::ElementsAre;

// The whole text matches the ECMAScript pattern (GoogleTest's own regular expressions
// are reduced on some systems).
MATCHER_P(MatchesRegex, pattern, "matches regular expression \"" + std::string(pattern) + "\"") {
  return std::regex_match(arg, std::regex(pattern));
}

// Cuts a Set-Cookie value at its first ';', leaving name=value, the form a browser sends back in
// its Cookie header.
std::string CookieOf(const std::string& set_cookie) {
  return set_cookie.substr(0, set_cookie.find(';'));
}

TEST(Gate, AStartTokenIsSpentOnceForASessionOfItsOwn) {
  Gate gate("first-token-0123456789");
  gate.SetHost("127.9.8.7:4000");
  EXPECT_EQ(gate.PendingToken(), "first-token-0123456789");
  // A token that differs only in its last character and an empty token are both refused, and
  // neither attempt uses up the pending token, as the later successful Redeem shows.
  EXPECT_FALSE(gate.Redeem("first-token-012345678X"));
  EXPECT_FALSE(gate.Redeem(""));
  auto set_cookie = gate.Redeem("first-token-0123456789");
  ASSERT_TRUE(set_cookie);
  EXPECT_THAT(*set_cookie, MatchesRegex("evidor_[0-9a-f]{12}=[0-9a-f]{32}; Path=/; HttpOnly; "
                                        "SameSite=Strict"));
  // The session value is fresh randomness, so the start token's text never appears in the cookie.
  EXPECT_EQ(set_cookie->find("first-token"), std::string::npos);
  EXPECT_EQ(gate.PendingToken(), "");
  // Once spent, the token is refused again, because pending_ is now empty.
  EXPECT_FALSE(gate.Redeem("first-token-0123456789"));
  EXPECT_TRUE(gate.Authorized("127.9.8.7:4000", CookieOf(*set_cookie), ""));

  // A second browser: a fresh token; asking again voids the unused one.
  std::string unused = gate.NewToken();
  // The second NewToken replaces the first before it is used, so Redeem(unused) fails while fresh
  // still works.
  std::string fresh = gate.NewToken();
  EXPECT_NE(unused, fresh);
  EXPECT_FALSE(gate.Redeem(unused));
  auto second = gate.Redeem(fresh);
  ASSERT_TRUE(second);
  EXPECT_NE(CookieOf(*second), CookieOf(*set_cookie));
  EXPECT_TRUE(gate.Authorized("127.9.8.7:4000", CookieOf(*second), ""));
  // Redeeming a second token keeps the first browser's session, so both cookies stay valid.
  EXPECT_TRUE(gate.Authorized("127.9.8.7:4000", CookieOf(*set_cookie), ""));
}

TEST(Gate, OnlyALiveSessionOnTheOwnHostWithoutAForeignOriginGetsIn) {
  Gate gate("");
  gate.SetHost("127.9.8.7:4000");
  const std::string token = gate.PendingToken();
  const std::string cookie = CookieOf(*gate.Redeem(token));
  const std::string name = gate.cookie_name();
  std::string other = cookie;
  // Changes the last hex digit to a different one, so the value keeps its length and differs in a
  // single character.
  other.back() = other.back() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string host, cookie, origin;
    bool in;
  };
  const std::vector<Case> cases = {
      {"own session", "127.9.8.7:4000", cookie, "", true},
      {"own origin", "127.9.8.7:4000", cookie, "http://127.9.8.7:4000", true},
      {"among other cookies", "127.9.8.7:4000", "a=1; " + cookie + "; b=2", "", true},
      {"a planted cookie of the same name first", "127.9.8.7:4000",
       name + "=planted; " + cookie, "", true},
      {"wrong value", "127.9.8.7:4000", other, "", false},
      {"the token as the value", "127.9.8.7:4000", name + "=" + token, "", false},
      {"another name", "127.9.8.7:4000", "evidor_desk=" + cookie.substr(name.size() + 1), "",
       false},
      {"no cookie", "127.9.8.7:4000", "", "", false},
      {"empty value", "127.9.8.7:4000", name + "=", "", false},
      {"other port", "127.9.8.7:4001", cookie, "", false},
      {"127.0.0.1", "127.0.0.1:4000", cookie, "", false},
      {"no host", "", cookie, "", false},
      {"foreign origin", "127.9.8.7:4000", cookie, "http://127.0.0.1:9999", false},
      {"null origin", "127.9.8.7:4000", cookie, "null", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gate.Authorized(c.host, c.cookie, c.origin), c.in) << c.name;
  }
  // A Gate whose SetHost never ran refuses even an empty Host header, since OwnHost requires a
  // non-empty host_.
  Gate unset("");
  EXPECT_FALSE(unset.OwnHost(""));
}

TEST(Access, CookieValuesAndRandomValues) {
  // Leading blanks and the blank before ';' are trimmed, and the bare "a" has no '=' and is
  // skipped. The next check shows that "c==4" splits at its first '=', leaving "=4".
  EXPECT_THAT(CookieValues(" a=1;b=2 ; a=3;a;c==4", "a"), ElementsAre("1", "3"));
  EXPECT_THAT(CookieValues("c==4", "c"), ElementsAre("=4"));
  EXPECT_TRUE(CookieValues("", "a").empty());
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string a = RandomLoopbackAddress();
    EXPECT_THAT(a, MatchesRegex("127\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
    EXPECT_NE(a, "127.0.0.1");
    std::string last = a.substr(a.rfind('.') + 1);
    EXPECT_NE(last, "0");
    EXPECT_NE(last, "255");
    seen.insert(RandomSecret());
  }
  // Fifty distinct secrets show that each call draws new bytes.
  EXPECT_EQ(seen.size(), 50U);
  // Empty secrets never match, and the lengths must agree before any bytes are compared.
  EXPECT_FALSE(SameSecret("", ""));
  EXPECT_FALSE(SameSecret("ab", "abc"));
  EXPECT_TRUE(SameSecret("abc", "abc"));
}

}  // namespace
}  // namespace evidor::desk::access

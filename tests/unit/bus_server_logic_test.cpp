// The served class's pure rules: interface ids, the interface map, references per client and the
// form of its errors.
#include <gtest/gtest.h>

#include "guid.h"
#include "served_rules.h"

// The braces are required, and so are the dashes in their places and the exact number of hex
// digits: one digit fewer or more is refused, as is a "G". Lower case is accepted and comes back
// in upper case, so that two spellings of one id compare equal.
TEST(NormalizeGuid, AcceptsOnlyTheRegistryForm) {
  struct Case {
    const char* text;
    const char* normal;  // nullptr: refused
  } cases[] = {
      {"{b673b36a-ebb9-11d4-a864-0080c8f7c662}", "{B673B36A-EBB9-11D4-A864-0080C8F7C662}"},
      {"{B673B36A-EBB9-11D4-A864-0080C8F7C662}", "{B673B36A-EBB9-11D4-A864-0080C8F7C662}"},
      {"B673B36A-EBB9-11D4-A864-0080C8F7C662", nullptr},
      {"{B673B36A-EBB9-11D4-A864-0080C8F7C66}", nullptr},
      {"{B673B36A-EBB9-11D4-A864-0080C8F7C6620}", nullptr},
      {"{B673B36AXEBB9-11D4-A864-0080C8F7C662}", nullptr},
      {"{B673B36A-EBB9-11D4-A864-0080C8F7C66G}", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto normal = NormalizeGuid(c.text);
    if (c.normal)
      EXPECT_EQ(normal, std::string(c.normal)) << c.text;
    else
      EXPECT_FALSE(normal) << c.text;
  }
}

// Four of the ids, IUnknown's among them, lead to the same bus interface. One of these is written
// in lower case, so the lookup must not depend on case. Text that is no id at all gets the same
// empty answer as an id outside the map.
TEST(CTestATLInterfaceFor, FollowsTheInterfaceMap) {
  struct Case {
    const char* iid;
    const char* busInterface;  // nullptr: E_NOINTERFACE
  } cases[] = {
      {"{B673B36A-EBB9-11D4-A864-0080C8F7C662}", "com.merrowind.Quorvane.IDispatch"},
      {"{00020400-0000-0000-C000-000000000046}", "com.merrowind.Quorvane.IDispatch"},
      {"{B196B284-BAB4-101A-B69C-00AA00341D07}", "com.merrowind.Quorvane.IConnectionPointContainer"},
      {"{34a715a0-6587-11d0-924a-0020afc7ac4d}", "com.merrowind.Quorvane.IDispatch"},
      {"{00000000-0000-0000-C000-000000000046}", "com.merrowind.Quorvane.IDispatch"},
      {"{B196B286-BAB4-101A-B69C-00AA00341D07}", nullptr},
      {"{B673B36C-EBB9-11D4-A864-0080C8F7C662}", nullptr},
      {"{00000001-0000-0000-C000-000000000046}", nullptr},
      {"nonsense", nullptr},
  };
  for (const auto& c : cases) {
    auto answer = CTestATLInterfaceFor(c.iid);
    if (c.busInterface)
      EXPECT_EQ(answer, std::string(c.busInterface)) << c.iid;
    else
      EXPECT_FALSE(answer) << c.iid;
  }
}

// After the three calls ":1.5" holds two references and ":1.7" one. A release by a client that
// holds none changes nothing and returns false, so no client can use up another's references.
// DropClient returns how many it removed: 2 the first time, 0 when repeated.
TEST(ClientRefs, OnlyTheHolderReleasesAndALeavingClientDropsAll) {
  ClientRefs refs;
  refs.Add(":1.5");
  refs.Add(":1.5");
  refs.Add(":1.7");
  EXPECT_EQ(refs.Total(), 3u);
  EXPECT_FALSE(refs.Release(":1.9"));
  EXPECT_TRUE(refs.Release(":1.7"));
  EXPECT_FALSE(refs.Release(":1.7"));
  EXPECT_EQ(refs.DropClient(":1.5"), 2u);
  EXPECT_EQ(refs.DropClient(":1.5"), 0u);
  EXPECT_EQ(refs.Total(), 0u);
}

// The message is the result as eight hex digits, then its standard text, then the caller's detail
// if there is one, parted by colons.
TEST(HResult, ErrorNameAndMessageCarryTheResult) {
  EXPECT_EQ(HResultErrorName(CONNECT_E_CANNOTCONNECT_), "com.merrowind.Quorvane.Error.CONNECT_E_CANNOTCONNECT");
  EXPECT_EQ(HResultMessage(E_NOINTERFACE_), "0x80004002: No such interface supported");
  EXPECT_EQ(HResultMessage(E_INVALIDARG_, "not an interface id"),
            "0x80070057: One or more arguments are invalid: not an interface id");
  EXPECT_EQ(HResultMessage(DISP_E_MEMBERNOTFOUND_), "0x80020003: Member not found");
}

// The limit of 2 holds for each pair of client and kind: with its two objects taken, ":1.5" is
// refused a third but still gets an enumerator, and ":1.7" still gets an object. A refused Take is
// not counted, so Used stays at 2 and a single Give makes room again.
TEST(ClientQuota, EachClientAndKindIsCountedApart) {
  ClientQuota quota(2);
  EXPECT_TRUE(quota.Take(":1.5", Quota::Objects));
  EXPECT_TRUE(quota.Take(":1.5", Quota::Objects));
  EXPECT_FALSE(quota.Take(":1.5", Quota::Objects));
  EXPECT_EQ(quota.Used(":1.5", Quota::Objects), 2u);
  EXPECT_TRUE(quota.Take(":1.5", Quota::Enumerators));
  EXPECT_TRUE(quota.Take(":1.7", Quota::Objects));
  quota.Give(":1.5", Quota::Objects);
  EXPECT_TRUE(quota.Take(":1.5", Quota::Objects));
  quota.DropClient(":1.5");
  EXPECT_EQ(quota.Used(":1.5", Quota::Objects), 0u);
  EXPECT_EQ(quota.Used(":1.5", Quota::Enumerators), 0u);
  // What a client that left gives back later is nothing.
  quota.Give(":1.5", Quota::Advises);
  // The count stays at 0 instead of falling below it.
  EXPECT_EQ(quota.Used(":1.5", Quota::Advises), 0u);
  EXPECT_EQ(quota.Used(":1.7", Quota::Objects), 1u);
}

// The accepted range is 1 to 3600. A sign, a unit, a leading blank or a number too large for the
// type makes the whole setting count as unset. The C library's number parsers would skip the blank
// and stop at the "s", so " 2" and "2s" need a check of their own.
TEST(ServedOnlyGraceSeconds, TakesWholeSecondsInRangeElseThirty) {
  struct Case {
    const char* setting;
    unsigned seconds;
  } cases[] = {
      {nullptr, 30},
      {"", 30},
      {"1", 1},
      {"5", 5},
      {"3600", 3600},
      {"3601", 30},
      {"0", 30},
      {"-1", 30},
      {"2s", 30},
      {" 2", 30},
      {"99999999999999999999", 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ServedOnlyGraceSeconds(c.setting), c.seconds) << (c.setting ? c.setting : "(unset)");
}

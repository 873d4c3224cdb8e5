// The address file of a remote line: what it accepts, and for everything else an error that
// names the line and says what was expected.
#include "platform/remote_line_address.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// The host is held bare, without the brackets an IPv6 address wears in the file, and the port as a
// number, so "[fe80::1:2]:00023" must come out as "fe80::1:2" and 23.
struct Good {
  std::string text;
  RemoteLineAddress address;
};

TEST(RemoteLineFile, TakesOneAddressAmongCommentsAndBlankLines) {
  for (const Good& g : {
           // Each element names its type because the loop cannot deduce one from bare nested
           // braces.
           Good{"rfc2217://127.0.0.1:2001", {"127.0.0.1", 2001}},
           Good{"rfc2217://127.0.0.1:2001\n", {"127.0.0.1", 2001}},
           Good{"# the hall's terminal server\n\n  rfc2217://ts1.example.net:7001  # port 1\n\n",
                {"ts1.example.net", 7001}},
           Good{"\r\nrfc2217://modem_2:1\r\n# done\r\n", {"modem_2", 1}},  // DOS line ends
           Good{"RFC2217://Host-A:65535", {"Host-A", 65535}},
           Good{"rfc2217://[::1]:3000", {"::1", 3000}},
           Good{"rfc2217://[fe80::1:2]:00023\n", {"fe80::1:2", 23}},
       }) {
    RemoteLineAddress a;
    std::string why;
    // An ASSERT, since the checks below read the parsed address: the first text refused ends the
    // whole test, with the reason printed.
    ASSERT_TRUE(ParseRemoteLineFile(g.text, &a, &why)) << g.text << ": " << why;
    EXPECT_EQ(a, g.address) << g.text;
    // What the file writes reads back the same.
    RemoteLineAddress again;
    // Addresses are compared, not texts, because comments, blank lines and leading zeros are not
    // part of the address. For "::1" and 3000 the written form must again be one the parser can
    // split into host and port.
    ASSERT_TRUE(ParseRemoteLineFile(RemoteLineUrl(a), &again, &why)) << RemoteLineUrl(a);
    EXPECT_EQ(again, a);
  }
}

// The reason is only a fragment to be found somewhere in the message, so a case can leave out the
// line number or the common beginning.
struct Bad {
  std::string text, why;
};

TEST(RemoteLineFile, AnythingElseSaysWhereAndWhatWasExpected) {
  for (const Bad& b : {
           Bad{"", "expected rfc2217://HOST:PORT, found no address"},
           Bad{"# only a comment\n\n", "expected rfc2217://HOST:PORT, found no address"},
           Bad{"\n\ntelnet://host:23",
               "line 3: expected rfc2217://HOST:PORT, found a line that does not begin with "
               "rfc2217://"},
           Bad{"host:2001", "line 1: expected rfc2217://HOST:PORT, found a line that does not"},
           Bad{"rfc2217://host", "line 1: expected rfc2217://HOST:PORT, found no :PORT after"},
           Bad{"rfc2217://:2001", "no host"},
           Bad{"rfc2217://host:", "no port after the ':'"},
           Bad{"rfc2217://host:0", "a port outside 1..65535"},
           Bad{"rfc2217://host:65536", "a port outside 1..65535"},
           Bad{"rfc2217://host:99999999999999999999", "a port outside 1..65535"},
           Bad{"rfc2217://host:2001/", "a port that is not a number"},
           Bad{"rfc2217://host:2001 extra", "a port that is not a number"},
           Bad{"rfc2217://ho st:2001", "a host name with a character no host name has"},
           Bad{"rfc2217://[::1:2001", "without its closing ']'"},
           Bad{"rfc2217://[]:2001", "an empty IPv6 address"},
           Bad{"rfc2217://[::g]:2001", "an IPv6 address that is not one"},
           Bad{"rfc2217://[::1]2001", "no :PORT after the host"},
           Bad{"rfc2217://" + std::string(254, 'a') + ":1", "longer than any host name"},
           Bad{"rfc2217://a:1\nrfc2217://b:2",
               "line 2: expected nothing after the address, found another line"},
       }) {
    // A recognisable starting value, so that the last check can tell a refused file from one that
    // was half stored: a good host with a bad port, as in "host:0", must not leave "host" behind.
    RemoteLineAddress a{"untouched", 7};
    std::string why;
    EXPECT_FALSE(ParseRemoteLineFile(b.text, &a, &why)) << b.text;
    EXPECT_NE(why.find(b.why), std::string::npos) << "for " << b.text << ": " << why;
    EXPECT_EQ(a, (RemoteLineAddress{"untouched", 7}));
  }
}

// The file may be anything a link led to (a password file): no reason quotes any of it.
TEST(RemoteLineFile, NoReasonQuotesTheFile) {
  // The word SECRET stands in every text, each time where a different fault is met, so one search
  // covers them all. The last text gives its length, 9, because otherwise the string would end
  // before its NUL.
  for (const std::string& text : {
           std::string("root:$6$SECRETSALT$hash:19000:0:99999:7:::\n"),
           std::string("rfc2217://SECRET\n"),
           std::string("rfc2217://a:1\nSECRET=1\n"),
           std::string("rfc2217://[SECRET]:1"),
           std::string("rfc2217://host:1SECRET"),
           std::string("\x01SECRET\xff\0", 9),
       }) {
    RemoteLineAddress a;
    std::string why;
    EXPECT_FALSE(ParseRemoteLineFile(text, &a, &why)) << text;
    EXPECT_EQ(why.find("SECRET"), std::string::npos) << why;
    EXPECT_EQ(why.find("root"), std::string::npos) << why;
    // Searching backwards from position 0 can match only at the very start, so the result is 0 or
    // npos.
    EXPECT_EQ(why.rfind("line ", 0), 0u) << why;  // which line, always
  }
}

}  // namespace
}  // namespace tw

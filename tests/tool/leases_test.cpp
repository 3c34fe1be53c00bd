// DHCP servers' lease files: each kind known by its first line, its leases
// read (a later lease of a MAC replacing an earlier one), and what a client
// may have put there that names no machine left out.
#include "leases.h"

#include "text_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "MAC ADDRESS NAME" for each lease, "; "-separated, then each problem's
// line number after a '!'.
std::string summary(const wol::LeaseFile &file) {
  // Builds the text compared with each case's `leases`, listing leases in the order the file keeps
  // them and "-" for a lease with no name.
  std::string out;
  for (const wol::Lease &lease : file.leases()) {
    out += (out.empty() ? "" : "; ") + wol::colon_mac(lease.mac) + " " +
           wol::address_text(lease.address) + " " + (lease.name.empty() ? "-" : lease.name);
  }
  // Problems come after all leases, so a case shows which lines were refused without caring where
  // they fell.
  for (const wol::LeaseProblem &problem : file.problems()) {
    out += " !" + std::to_string(problem.line);
  }
  return out;
}

TEST(Leases, EachKindIsReadFromItsOwnFile) {
  using Kind = wol::LeaseFile::Kind;
  // The kind is judged from the first line, so each text starts as its server would write it. In
  // the dnsmasq cases the duid line and the IPv6 line (whose hardware field is no MAC) give no
  // lease and raise no problem, and "*" means no name. In the ISC case the free lease of :30
  // replaces its earlier one but keeps that MAC's place ahead of :31. Broken ISC lines are 1
  // (octet 300) and 6 (no ';'), yet lease .41 stays, unnamed. Kea finds its columns by the header,
  // takes the first label of an FQDN, and gives no name to an escaped comma.
  const struct {
    const char *what;
    Kind kind;
    std::string text;
    const char *leases;
  } cases[] = {
      {"dnsmasq, IPv4 and IPv6", Kind::dnsmasq,
       "1765620000 aa:bb:cc:dd:ee:01 192.168.1.20 desktop 01:aa:bb:cc:dd:ee:01\n"
       "1765620001 aa:bb:cc:dd:ee:02 192.168.1.21 * *\n"
       "duid 00:01:00:01:2c:5e:11:22:aa:bb:cc:dd:ee:ff\n"
       "1765620002 2345678 2001:db8::20 desktop 00:01:00:01:2c:5e\n",
       "aa:bb:cc:dd:ee:01 192.168.1.20 desktop; aa:bb:cc:dd:ee:02 192.168.1.21 -"},
      {"dnsmasq, broken lines", Kind::dnsmasq,
       "1765620000 aa:bb:cc:dd:ee:01 192.168.1.20 desktop *\n"
       "soon aa:bb:cc:dd:ee:03 192.168.1.22 x *\n"
       "1765620000 not-a-mac 192.168.1.23 y *\n"
       "1765620000 aa:bb:cc:dd:ee:05 192.168.1.999 z *\n"
       "1765620000 aa:bb:cc:dd:ee:06\n",
       "aa:bb:cc:dd:ee:01 192.168.1.20 desktop !2 !3 !4 !5"},
      {"ISC dhcpd", Kind::isc,
       "# The format of this file is documented in the dhcpd.leases(5) manual page.\n"
       "authoring-byte-order little-endian;\n"
       "\n"
       "lease 192.168.1.30 {\n"
       "  starts 4 2026/12/10 08:00:00;\n"
       "  binding state active;\n"
       "  hardware ethernet aa:bb:cc:dd:ee:30;\n"
       "  uid \"\\001\\252\\273\";\n"
       "  client-hostname \"nas\";\n"
       "}\n"
       "lease 192.168.1.31 {\n"
       "  hardware ethernet aa:bb:cc:dd:ee:31;\n"
       "}\n"
       "lease 192.168.1.32 {\n"
       "  binding state free;\n"
       "  hardware ethernet aa:bb:cc:dd:ee:30;\n"
       "  client-hostname \"nas\";\n"
       "}\n"
       "server-duid \"\\000\\001\";\n",
       // the MAC's later lease replaces its earlier one
       "aa:bb:cc:dd:ee:30 192.168.1.32 nas; aa:bb:cc:dd:ee:31 192.168.1.31 -"},
      {"ISC dhcpd, broken lines", Kind::isc,
       "lease 192.168.1.300 {\n"
       "  hardware ethernet aa:bb:cc:dd:ee:40;\n"
       "}\n"
       "lease 192.168.1.41 {\n"
       "  hardware ethernet aa:bb:cc:dd:ee:41;\n"
       "  client-hostname \"pc\"\n"
       "}\n",
       "aa:bb:cc:dd:ee:41 192.168.1.41 - !1 !6"},
      {"Kea, IPv4", Kind::kea,
       "address,hwaddr,client_id,valid_lifetime,expire,subnet_id,fqdn_fwd,fqdn_rev,hostname,"
       "state,user_context,pool_id\n"
       "192.168.1.50,aa:bb:cc:dd:ee:50,01:aa,4000,1765620000,1,1,1,desktop.example.org.,0,,0\n"
       "192.168.1.51,aa:bb:cc:dd:ee:51,,4000,1765620000,1,0,0,,0,,0\n"
       "192.168.1.52,aa:bb:cc:dd:ee:52,,4000,1765620000,1,0,0,a&#x2cb,0,,0\n",
       "aa:bb:cc:dd:ee:50 192.168.1.50 desktop; aa:bb:cc:dd:ee:51 192.168.1.51 -; "
       "aa:bb:cc:dd:ee:52 192.168.1.52 -"},
      {"Kea, IPv6 and broken lines", Kind::kea,
       "address,duid,valid_lifetime,expire,subnet_id,pref_lifetime,lease_type,iaid,prefix_len,"
       "fqdn_fwd,fqdn_rev,hostname,hwaddr,state,user_context,hwtype,hwaddr_source,pool_id\n"
       "2001:db8::60,00:01:00:01,4000,1765620000,1,3000,0,1,128,0,0,nas6,aa:bb:cc:dd:ee:60,0,,1,"
       "2,0\n"
       "2001:db8::61,00:01:00:02,4000,1765620000,1,3000,0,1,128,0,0,,,0,,1,2,0\n"
       "2001:db8::62,00:01\n"
       "not an address,x,x,x,x,x,x,x,x,x,x,x,x,x\n",
       "aa:bb:cc:dd:ee:60 2001:db8::60 nas6 !4 !5"},
  };
  // Checks the detected kind and the summary per case, naming the case on failure.
  for (const auto &each : cases) {
    const wol::LeaseFile file = read_text_lines<wol::LeaseFile>(each.text);
    EXPECT_EQ(file.kind(), each.kind) << each.what;
    EXPECT_EQ(summary(file), each.leases) << each.what;
  }
}

// A name is whatever the client said it was: only a host name is taken.
TEST(Leases, OnlyAHostNameNamesAMachine) {
  // Only the 63-byte name is kept; one more byte, a leading dash, an escape, a ';', an address, a
  // MAC or a bidi override gives no name.
  const struct {
    const char *name;
    const char *taken;
  } cases[] = {
      {"office-pc", "office-pc"},
      {"nas_2", "nas_2"},
      {"evil;rm", "-"},
      {"name\x1b[2J", "-"},
      {"-dash", "-"},
      {"192.168.1.9", "-"},       // an address, not a name
      {"aa-bb-cc-dd-ee-ff", "-"}, // a MAC
      {"\xe2\x80\xae"
       "cod.exe",
       "-"}, // a bidi override
      {"x123456789x123456789x123456789x123456789x123456789x123456789xyz",
       "x123456789x123456789x123456789x123456789x123456789x123456789xyz"},
      {"x123456789x123456789x123456789x123456789x123456789x123456789wxyz", "-"}, // 64 bytes
  };
  for (const auto &each : cases) {
    // Each name is put in the host-name field of a one-line dnsmasq file.
    const wol::LeaseFile file = read_text_lines<wol::LeaseFile>(
        std::string("1765620000 aa:bb:cc:dd:ee:01 192.168.1.20 ") + each.name + " *\n");
    // A refused name still leaves the lease read; only its name is dropped.
    ASSERT_EQ(file.leases().size(), 1U) << each.name;
    EXPECT_EQ(file.leases()[0].name.empty() ? "-" : file.leases()[0].name, each.taken) << each.name;
  }
}

// A MAC that names no one machine is no machine's lease.
TEST(Leases, OnlyAMachinesMacIsTaken) {
  EXPECT_EQ(summary(read_text_lines<wol::LeaseFile>("1 00:00:00:00:00:00 192.168.1.20 a *\n"
                                                    "1 ff:ff:ff:ff:ff:ff 192.168.1.21 b *\n"
                                                    "1 01:00:5e:00:00:01 192.168.1.22 c *\n"
                                                    "1 02:00:00:00:00:01 192.168.1.23 d *\n")),
            "02:00:00:00:00:01 192.168.1.23 d !1 !2 !3");
}

} // namespace

// What wol-listen writes for each packet that reaches it: one line for
// people (time, interface, udp or eth and a frame's VLAN tags, source >
// destination, MAC, password, verdict), or one JSON object a line for
// programs, with the same facts; and with --json, the summary at the end.
#ifndef WOL_LISTEN_REPORT_H
#define WOL_LISTEN_REPORT_H

#include "magic_packet.h"
#include "receiver.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace wol::listen {

// Where a packet came from, as the lines show it: made once for many
// packets from the same place.
struct Place {
  std::string interface_name;  // empty where it is not known
  std::string source;          // a datagram's source address, a link-local one with its link
  std::string interface_shown; // both made safe to show ("?" for no interface)
  std::string source_shown;
};

// The place of a packet from `source_address` on `interface` (may be empty).
Place place_of(std::string link_name, std::string source_address);

// The packet's line, appended to `out` (without a newline).
void append_text_line(std::string &out, const Arrival &arrival, const MagicReading &reading,
                      const Place &place);
void append_json_line(std::string &out, const Arrival &arrival, const MagicReading &reading,
                      const Place &place);
std::string text_line(const Arrival &arrival, const MagicReading &reading, const Place &place);
std::string json_line(const Arrival &arrival, const MagicReading &reading, const Place &place);

// {"summary":{"packets":N,"dropped":N}}: the packets shown, and the
// datagrams the system dropped unread for want of room.
std::string json_summary(std::size_t packets, std::uint64_t dropped);

} // namespace wol::listen

#endif

/*
 * Builds what wol-listen writes for each packet. A Place holds an arrival's interface name and
 * source address together with their shown forms, so they are made once for many packets.
 * append_text_line and append_json_line append one packet's line to a caller's buffer, built from
 * the Arrival, its MagicReading and that Place, and text_line and json_line return the same line
 * as a new string. Both forms carry the same facts: the text line leaves out what is absent, and
 * the JSON object writes null for it. json_summary gives the closing object.
 */
#include "report.h"

#include "destinations.h"
#include "text.h"
#include "time_text.h"

#include <utility>

namespace wol::listen {
namespace {

// "a:port", "[a]:port" for an IPv6 address, from its text already made safe.
void append_endpoint(std::string &out, const std::string &shown_address, int port) {
  const bool colons = shown_address.find(':') != std::string::npos;
  if (colons) {
    out += '[';
  }
  out += shown_address;
  out += colons ? "]:" : ":";
  out += std::to_string(port);
}

void append_mac(std::string &out, const MacBytes &mac) {
  // Bytes are joined by ':' with none before the first, each written in append_hex's form.
  for (std::size_t i = 0; i < mac.size(); ++i) {
    if (i != 0) {
      out += ':';
    }
    append_hex(out, mac[i]);
  }
}

} // namespace

Place place_of(std::string link_name, std::string source_address) {
  Place place;
  place.interface_name = std::move(link_name);
  place.source = std::move(source_address);
  // An empty name means no known interface and shows as "?"; the raw texts are kept too, because
  // the JSON line escapes them itself with json_string.
  place.interface_shown = place.interface_name.empty() ? "?" : shown(place.interface_name);
  place.source_shown = shown(place.source);
  return place;
}

void append_text_line(std::string &out, const Arrival &arrival, const MagicReading &reading,
                      const Place &place) {
  out += local_time_text(arrival.time);
  out += ' ';
  out += place.interface_shown;
  // A raw frame is shown by its VLAN tags and Ethernet MACs, a datagram by its UDP endpoints; a
  // datagram whose destination address is not known shows "?:PORT".
  if (arrival.frame) {
    out += " eth";
    for (std::size_t i = 0; i < arrival.vlans.size(); ++i) {
      out += i == 0 ? " vlan " : "."; // " vlan 100.200" for QinQ, outermost first
      out += std::to_string(arrival.vlans[i]);
    }
    out += ' ';
    append_mac(out, arrival.source_mac);
    out += " > ";
    append_mac(out, arrival.destination_mac);
  } else {
    out += " udp ";
    append_endpoint(out, place.source_shown, arrival.source_port);
    out += " > ";
    if (arrival.destination) {
      append_endpoint(out, address_text(*arrival.destination), arrival.destination_port);
    } else {
      out += "?:";
      out += std::to_string(arrival.destination_port);
    }
  }
  out += ' ';
  // The MAC the reader found in the packet, or '-' when it found none.
  if (reading.mac) {
    append_mac(out, *reading.mac);
  } else {
    out += '-';
  }
  if (!reading.password.empty()) {
    out += " password ";
    out += password_text(reading.password);
  }
  out += ' ';
  out += verdict_name(reading.verdict);
  // A bad packet gets its reason in parentheses; a good one gets its offset only when that is not
  // 0, so an ordinary good packet's line ends at the verdict.
  if (reading.verdict != Verdict::ok) {
    out += " (" + verdict_text(reading) + ")";
  } else if (reading.offset != 0) {
    out += " (at byte " + std::to_string(reading.offset) + ")";
  }
}

std::string text_line(const Arrival &arrival, const MagicReading &reading, const Place &place) {
  std::string line;
  append_text_line(line, arrival, reading, place);
  return line;
}

std::string json_line(const Arrival &arrival, const MagicReading &reading, const Place &place) {
  std::string line;
  append_json_line(line, arrival, reading, place);
  return line;
}

void append_json_line(std::string &out, const Arrival &arrival, const MagicReading &reading,
                      const Place &place) {
  // Unknown facts become null instead of being left out, so every object has the same keys except
  // vlans, which only a frame has.
  const auto text_or_null = [](bool known, const std::string &text) {
    return known ? json_string(text) : std::string("null");
  };
  const auto number_or_null = [](bool known, std::size_t number) {
    return known ? std::to_string(number) : std::string("null");
  };
  const bool udp = !arrival.frame;
  out += "{\"time\":" + json_string(utc_time_text(arrival.time));
  out += ",\"interface\":" + text_or_null(!place.interface_name.empty(), place.interface_name);
  out += ",\"transport\":" + json_string(udp ? "udp" : "ethernet");
  if (!udp) {
    out += ",\"vlans\":[";
    for (std::size_t i = 0; i < arrival.vlans.size(); ++i) {
      out += (i == 0 ? "" : ",") + std::to_string(arrival.vlans[i]);
    }
    out += "]";
  }
  // A frame's source and destination are its MACs and its ports are null; a datagram whose
  // destination address is not known gets a null destination.
  out += ",\"source\":" + json_string(udp ? place.source : colon_mac(arrival.source_mac));
  out += ",\"source_port\":" + number_or_null(udp, static_cast<std::size_t>(arrival.source_port));
  std::string destination;
  if (!udp) {
    destination = colon_mac(arrival.destination_mac);
  } else if (arrival.destination) {
    destination = address_text(*arrival.destination);
  }
  out += ",\"destination\":" + text_or_null(!destination.empty(), destination);
  out += ",\"destination_port\":" +
         number_or_null(udp, static_cast<std::size_t>(arrival.destination_port));
  out += ",\"mac\":" + text_or_null(reading.mac.has_value(),
                                    reading.mac ? colon_mac(*reading.mac) : std::string());
  out +=
      ",\"password\":" + text_or_null(!reading.password.empty(), password_text(reading.password));
  out += ",\"verdict\":" + json_string(verdict_name(reading.verdict));
  out += ",\"detail\":" + json_string(verdict_text(reading));
  out += ",\"offset\":" + std::to_string(reading.offset);
  out += ",\"size\":" + std::to_string(reading.size) + "}";
}

// Example: 12 packets shown and 0 dropped give {"summary":{"packets":12,"dropped":0}}.
std::string json_summary(std::size_t packets, std::uint64_t dropped) {
  return R"({"summary":{"packets":)" + std::to_string(packets) + R"(,"dropped":)" +
         std::to_string(dropped) + "}}";
}

} // namespace wol::listen

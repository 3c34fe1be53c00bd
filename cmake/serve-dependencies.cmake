# What wol-serve is built on, found the way CMake finds packages: Boost's
# Beast and Asio (HTTP, headers only), nlohmann's JSON (headers only) and the
# platform's crypto library (OpenSSL's libcrypto on Linux; CNG, part of
# Windows, there). Sets tarnwick_wol_serve_missing to what is not found
# ("" when all is), and makes the target tarnwick-wol-serve-deps, which
# brings what is found to those who link it.
#
# Header-only packages are the same for every processor: a cross build
# takes Debian's, in the build machine's /usr/include, through a folder
# that holds only them (that folder's other headers are the build machine's
# C library's, which no cross compiler may see).
set(tarnwick_wol_serve_missing "")
add_library(tarnwick-wol-serve-deps INTERFACE)

if(CMAKE_CROSSCOMPILING)
  find_path(TARNWICK_WOL_BOOST_INCLUDE_DIR boost/beast/version.hpp NO_CMAKE_FIND_ROOT_PATH)
  find_path(TARNWICK_WOL_JSON_INCLUDE_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH)
  set(only ${CMAKE_CURRENT_BINARY_DIR}/serve-include)
  file(MAKE_DIRECTORY ${only})
  foreach(part boost:TARNWICK_WOL_BOOST_INCLUDE_DIR nlohmann:TARNWICK_WOL_JSON_INCLUDE_DIR)
    string(REPLACE ":" ";" part ${part})
    list(GET part 0 folder)
    list(GET part 1 found)
    if(${found} AND NOT EXISTS ${only}/${folder})
      file(CREATE_LINK ${${found}}/${folder} ${only}/${folder} SYMBOLIC)
    endif()
  endforeach()
  if(NOT TARNWICK_WOL_BOOST_INCLUDE_DIR)
    list(APPEND tarnwick_wol_serve_missing "Boost.Beast")
  endif()
  if(NOT TARNWICK_WOL_JSON_INCLUDE_DIR)
    list(APPEND tarnwick_wol_serve_missing "nlohmann-json")
  endif()
  target_include_directories(tarnwick-wol-serve-deps SYSTEM INTERFACE ${only})
else()
  find_package(Boost 1.70 CONFIG QUIET)
  find_path(TARNWICK_WOL_BOOST_INCLUDE_DIR boost/beast/version.hpp HINTS ${Boost_INCLUDE_DIRS})
  if(Boost_FOUND AND TARNWICK_WOL_BOOST_INCLUDE_DIR)
    target_link_libraries(tarnwick-wol-serve-deps INTERFACE Boost::headers)
  else()
    list(APPEND tarnwick_wol_serve_missing "Boost.Beast")
  endif()
  find_package(nlohmann_json 3.9 CONFIG QUIET)
  if(nlohmann_json_FOUND)
    target_link_libraries(tarnwick-wol-serve-deps INTERFACE nlohmann_json::nlohmann_json)
  else()
    list(APPEND tarnwick_wol_serve_missing "nlohmann-json")
  endif()
endif()

if(WIN32)
  target_link_libraries(tarnwick-wol-serve-deps INTERFACE bcrypt ws2_32 mswsock)
else()
  find_package(OpenSSL 1.1 QUIET COMPONENTS Crypto)
  if(OpenSSL_FOUND)
    target_link_libraries(tarnwick-wol-serve-deps INTERFACE OpenSSL::Crypto)
  else()
    list(APPEND tarnwick_wol_serve_missing "OpenSSL's libcrypto")
  endif()
endif()

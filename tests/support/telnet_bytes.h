#pragma once
// Telnet's bytes, spelled out for tests rather than taken from the library.
#include <string>

namespace telnet {
constexpr char iac = '\xFF';
constexpr char dont = '\xFE';
constexpr char do_ = '\xFD';
constexpr char wont = '\xFC';
constexpr char will = '\xFB';
constexpr char sb = '\xFA';
constexpr char se = '\xF0';
constexpr char nop = '\xF1';
constexpr char ayt = '\xF6';
constexpr char binary = 0;
constexpr char echo = 1;
constexpr char sga = 3;
constexpr char ttype = 24;
constexpr char naws = 31;
constexpr char linemode = 34;
inline std::string command(char verb, char option) {
    return {iac, verb, option};
}
} // namespace telnet

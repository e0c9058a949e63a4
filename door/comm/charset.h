#pragma once
// The caller's character set: code page 437 as the door's own text, or
// UTF-8, decided once at start-up. For a UTF-8 caller the door's bytes are
// translated on the way out and the caller's on the way in; booth files and
// the sysop's screen stay code page 437.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "door/comm/backend.h"
#include "host/clock.h"

namespace door {

enum class Charset { cp437, utf8 };

Charset caller_charset();
void set_caller_charset(Charset charset);
// A code page 437 caller's terminal may be one that reads 0x80-0x9F as C1
// control codes (0x9B as ESC [), and a caller's text may hold those bytes:
// the six that would open a control sequence or string there (0x90, 0x98,
// 0x9B, 0x9D-0x9F) go out as their nearest ASCII letters unless the sysop
// vouched that the callers' terminals are code page 437 (--charset cp437).
void set_cp437_vouched(bool vouched);
std::string_view charset_name(Charset charset); // "cp437" or "utf8"

// Code page 437 bytes as a UTF-8 terminal shows them, appended to out:
// bytes 0x80-0xFF become their glyphs; ASCII, the control bytes and DEL
// pass unchanged, so escape sequences go through untouched.
void append_as_utf8(std::span<const std::uint8_t> cp437, std::vector<std::uint8_t>& out);

// The door's bytes to the back-end in the caller's character set: these
// sit between the comm operations and the back-end, below the telnet codec.
int put_in_caller_charset(CommBackend& backend, int byte);
void write_in_caller_charset(CommBackend& backend, std::span<const std::uint8_t> bytes);

// UTF-8 from a caller, however split, turned into code page 437 bytes. A
// character with no code page 437 form, or whose form is a control byte
// (the glyphs of 0x01-0x1F and 0x7F), is "?"; every byte that begins no
// sequence or belongs to one broken off is "?" too, or itself where such
// bytes are taken as code page 437.
class Utf8Decoder {
  public:
    enum class Broken { question_marks, code_page_437 };
    explicit Utf8Decoder(Broken broken = Broken::question_marks) : broken_(broken) {}
    void push(std::uint8_t byte, std::vector<std::uint8_t>& out);
    // A sequence begun is given up as broken off.
    void settle(std::vector<std::uint8_t>& out);
    bool holding() const { return size_ != 0; }
    void clear() { size_ = 0; }

  private:
    Broken broken_;
    std::array<std::uint8_t, 4> held_{};
    std::size_t size_ = 0;
    std::size_t length_ = 0; // of the sequence begun
};

// The caller's bytes (after telnet) turned into code page 437, as a stage of
// the caller's line: a UTF-8 caller's through Utf8Decoder. In code page 437
// a well-formed UTF-8 character of two bytes or more is taken as UTF-8 too:
// it comes from a UTF-8 terminal behind a BBS that translates only what it
// sends, as no code page 437 caller types its box-drawing pieces in a row.
// Any other high byte is code page 437; one that may still begin a
// character is held until the escape wait says no more is coming.
class CallerTextDecoder {
  public:
    void push(std::span<const std::uint8_t> bytes, Charset charset, host::Millis now,
              std::vector<std::uint8_t>& out);
    // The code page 437 character begun given up: its bytes are themselves.
    void settle(std::vector<std::uint8_t>& out);
    bool holding() const { return cp437_.holding(); } // a begun code page 437 character
    // When a begun code page 437 character is given up, if one is held.
    std::optional<host::Millis> deadline() const;
    void clear();

  private:
    Utf8Decoder utf8_;
    Utf8Decoder cp437_{Utf8Decoder::Broken::code_page_437};
    host::Millis begun_{0};
};

} // namespace door

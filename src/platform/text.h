// Text above the seam: UTF-16 in counted strings with value semantics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vt {

using Text = std::u16string;

// A text fixed when the program is compiled, for the program's named
// constants (registry paths, names). It is constant-initialised: no code
// builds it at start-up, so code that does run at start-up (the initialiser
// of another constant, in whatever order the toolchain runs those) may use
// it. Joined with a literal it is another constant; it becomes a Text
// wherever one is wanted.
template <std::size_t N>
class TextConstant {
 public:
  // Implicit: a literal is a constant.
  consteval TextConstant(const char16_t (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      units_[i] = text[i];
    }
  }

  template <std::size_t M>
  consteval TextConstant<N + M - 1> operator+(const char16_t (&tail)[M]) const {
    char16_t joined[N + M - 1] = {};
    for (std::size_t i = 0; i + 1 < N; ++i) {
      joined[i] = units_[i];
    }
    for (std::size_t i = 0; i < M; ++i) {
      joined[N - 1 + i] = tail[i];
    }
    return TextConstant<N + M - 1>(joined);
  }

  template <std::size_t M>
  consteval TextConstant<N + M - 1> operator+(const TextConstant<M>& tail) const {
    return *this + tail.units_;
  }

  constexpr const char16_t* c_str() const { return units_; }
  constexpr std::size_t size() const { return N - 1; }
  // Implicit: used as the Text it is.
  operator Text() const { return Text(units_, N - 1); }

 private:
  template <std::size_t>
  friend class TextConstant;

  char16_t units_[N] = {};
};

template <std::size_t N>
Text operator+(const TextConstant<N>& head, const Text& tail) {
  Text joined(head);
  joined += tail;
  return joined;
}

template <std::size_t N>
Text operator+(const Text& head, const TextConstant<N>& tail) {
  Text joined(head);
  joined.append(tail.c_str(), tail.size());
  return joined;
}

// The runtime's wide-text-to-integer rule: leading blanks, an optional sign,
// decimal digits up to the first other character; 0 when there are none.
// The 32-bit result wraps instead of overflowing.
int WideToInt(const Text& text);

// The number in decimal digits, with a leading "-" when negative.
Text DecimalText(long long value);

// "0x" and the value's eight hexadecimal digits, upper-case, as an HRESULT
// or a status code is written: 0x80040154.
Text HexText(std::uint32_t value);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const Text& text);

// Text held in a fixed buffer ends at its first null.
Text TextUpToNull(const char16_t* units, std::size_t maxUnits);

// Whether word occurs anywhere in text, compared case-sensitively.
inline bool Contains(const Text& text, const char16_t* word) {
  return text.find(word) != Text::npos;
}

// ASCII case folding, the comparison the installer uses for its own names.
Text ToLowerAscii(Text text);
bool EqualsIgnoreCase(const Text& a, const Text& b);

}  // namespace vt

#include "platform/terminal/keydecoder.h"

#include <array>
#include <vector>

#include "platform/cp437.h"

namespace slop {
namespace {

constexpr int kNoKey = 0x10000;
constexpr char kEsc = '\x1b';

struct Step {
  std::size_t used = 0;     // bytes taken from the front
  int key = kNoKey;         // the key they make, if any
  bool incomplete = false;  // more bytes are needed to decide
};

// xterm's modifier parameter is 1 + (1 Shift, 2 Alt, 4 Ctrl).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

int Pick(const KeyVariants& k, int mods) {
  if (mods & kCtrl) return k.ctrl;
  if (mods & kAlt) return k.alt;
  if (mods & kShift) return k.shift;
  return k.plain;
}

int NamedKeyCode(ExtendedKey which, int mods) { return Pick(Variants(which), mods); }

// Function key n (1..12).
int FunctionKey(int n, int mods) { return n >= 1 && n <= 12 ? Pick(FunctionKeyVariants(n), mods) : kNoKey; }

// A plain byte below 0x80 as the PC keyboard reports it.
int PlainByte(unsigned char b) {
  if (b == 0x7F) return key::Backspace;  // terminals send DEL for the Backspace key
  if (b == 0x00) return key::CtrlAt;     // Ctrl+Space
  return b;
}

// Alt held with the key that gives byte b: minus the scan code of that key on a US
// layout. Keys the PC gives no Alt code keep their plain code.
int AltKey(unsigned char b) {
  if (b >= 'a' && b <= 'z') return key::AltScan(kLetterScan[static_cast<std::size_t>(b - 'a')]);
  if (b >= 'A' && b <= 'Z') return key::AltScan(kLetterScan[static_cast<std::size_t>(b - 'A')]);
  static constexpr std::string_view kDigitRow = "1234567890-=";
  static constexpr std::string_view kShiftedDigitRow = "!@#$%^&*()_+";
  if (auto p = kDigitRow.find(static_cast<char>(b)); p != std::string_view::npos)
    return key::AltScan(kAltDigitRowScan + static_cast<int>(p));
  if (auto p = kShiftedDigitRow.find(static_cast<char>(b)); p != std::string_view::npos)
    return key::AltScan(kAltDigitRowScan + static_cast<int>(p));
  for (const ScanOfChar& k : kPunctuationScan)
    if (k.c == static_cast<char>(b)) return key::AltScan(k.scan);
  switch (b) {
    case 0x7F:
    case 0x08: return key::AltBackspace;
    case '\r': return key::AltEnter;
    case '\t': return key::AltTab;
    default: return PlainByte(b);
  }
}

// A character given by code point with modifiers (the CSI u and modifyOtherKeys forms).
int CharWithMods(long cp, int mods) {
  if (cp < 0 || cp > 0x10FFFF) return kNoKey;
  if (cp < 0x80) {
    auto b = static_cast<unsigned char>(cp);
    if (mods & kCtrl) {
      if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
      if (b >= '@' && b <= '_')
        b = static_cast<unsigned char>(b & 0x1F);
      else if (b == '?')
        b = 0x7F;
    }
    if (b == 0x1B) return key::Esc;
    if (b == 0x7F && (mods & kCtrl)) return key::CtrlBackspace;
    return (mods & kAlt) ? AltKey(b) : PlainByte(b);
  }
  int c = UnicodeToCp437(static_cast<char32_t>(cp));
  return c >= 128 ? c : kNoKey;
}

// The numbers of a CSI parameter string ("1;5" -> 1, 5); an empty one is -1.
// Sub-parameters after ':' are ignored.
std::vector<long> Params(std::string_view p) {
  std::vector<long> out;
  long value = -1;
  bool sub = false;
  for (char c : p) {
    if (c == ';') {
      out.push_back(value);
      value = -1;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 0xFFFFFF) value = 0xFFFFFF;
    }
  }
  out.push_back(value);
  return out;
}

long Param(const std::vector<long>& p, std::size_t i, long dflt) { return i < p.size() && p[i] >= 0 ? p[i] : dflt; }

int ModsOf(const std::vector<long>& p, std::size_t i) {
  long m = Param(p, i, 1) - 1;
  return m < 0 ? 0 : static_cast<int>(m & 7);
}

// The key of a complete CSI sequence, or kNoKey for one the program has no use for.
int CsiKey(std::string_view params, std::string_view intermediates, char final) {
  if (!intermediates.empty()) return kNoKey;
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return kNoKey;  // private replies, mouse
  std::vector<long> p = Params(params);
  int mods = ModsOf(p, 1);
  switch (final) {
    case 'A': return NamedKeyCode(ExtendedKey::Up, mods);
    case 'B': return NamedKeyCode(ExtendedKey::Down, mods);
    case 'C': return NamedKeyCode(ExtendedKey::Right, mods);
    case 'D': return NamedKeyCode(ExtendedKey::Left, mods);
    case 'H': return NamedKeyCode(ExtendedKey::Home, mods);
    case 'F': return NamedKeyCode(ExtendedKey::End, mods);
    case 'Z': return key::ShiftTab;
    case 'P': return FunctionKey(1, mods);
    case 'Q': return FunctionKey(2, mods);
    case 'R':  // F3, unless it is a cursor position report
      return params.empty() || (p.size() == 2 && Param(p, 0, 1) == 1) ? FunctionKey(3, mods) : kNoKey;
    case 'S': return FunctionKey(4, mods);
    case 'u': return CharWithMods(Param(p, 0, -1), mods);
    case '~': break;
    default: return kNoKey;
  }
  switch (Param(p, 0, -1)) {
    case 1:
    case 7: return NamedKeyCode(ExtendedKey::Home, mods);
    case 2: return NamedKeyCode(ExtendedKey::Ins, mods);
    case 3: return NamedKeyCode(ExtendedKey::Del, mods);
    case 4:
    case 8: return NamedKeyCode(ExtendedKey::End, mods);
    case 5: return NamedKeyCode(ExtendedKey::PgUp, mods);
    case 6: return NamedKeyCode(ExtendedKey::PgDn, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return FunctionKey(static_cast<int>(Param(p, 0, 0)) - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return FunctionKey(static_cast<int>(Param(p, 0, 0)) - 11, mods);
    case 23:
    case 24: return FunctionKey(static_cast<int>(Param(p, 0, 0)) - 12, mods);
    case 27: return CharWithMods(Param(p, 2, -1), ModsOf(p, 1));  // xterm modifyOtherKeys
    default: return kNoKey;
  }
}

// ESC [ ...: parameters, intermediates, one final byte.
Step DecodeCsi(std::string_view s, bool expired) {
  if (s.size() >= 3 && s[2] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    if (s.size() < 4) return expired ? Step{s.size(), kNoKey} : Step{0, kNoKey, true};
    char f = s[3];
    return {4, f >= 'A' && f <= 'E' ? FunctionKey(f - 'A' + 1, 0) : kNoKey};
  }
  std::size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  std::size_t paramEnd = i;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  if (i == s.size()) {
    if (!expired) return {0, kNoKey, true};
    // Esc then '[' alone is what Alt+[ sends; a longer remnant is dropped.
    return {s.size(), s.size() == 2 ? AltKey('[') : kNoKey};
  }
  char final = s[i];
  if (final < 0x40 || final > 0x7E) return {i, kNoKey};  // broken off: drop what came so far
  return {i + 1, CsiKey(s.substr(2, paramEnd - 2), s.substr(paramEnd, i - paramEnd), final)};
}

// ESC O x: the cursor and keypad keys in application mode, F1..F4.
Step DecodeSs3(std::string_view s, bool expired) {
  std::size_t i = 2;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;  // old modifier forms: ESC O 5 A
  if (i == s.size()) {
    if (!expired) return {0, kNoKey, true};
    return {s.size(), s.size() == 2 ? AltKey('O') : kNoKey};
  }
  int mods = i > 2 ? ModsOf(Params(s.substr(2, i - 2)), 0) : 0;
  // As a byte: where char is unsigned (ARM) a non-ASCII byte must break the sequence
  // off just as it does where char is signed.
  const auto f = static_cast<unsigned char>(s[i]);
  int key = kNoKey;
  switch (f) {
    case 'A': key = NamedKeyCode(ExtendedKey::Up, mods); break;
    case 'B': key = NamedKeyCode(ExtendedKey::Down, mods); break;
    case 'C': key = NamedKeyCode(ExtendedKey::Right, mods); break;
    case 'D': key = NamedKeyCode(ExtendedKey::Left, mods); break;
    case 'H': key = NamedKeyCode(ExtendedKey::Home, mods); break;
    case 'F': key = NamedKeyCode(ExtendedKey::End, mods); break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': key = FunctionKey(f - 'P' + 1, mods); break;
    case 'M': key = key::Enter; break;
    case 'X': key = '='; break;
    case 'j': key = '*'; break;
    case 'k': key = '+'; break;
    case 'l': key = ','; break;
    case 'm': key = '-'; break;
    case 'n': key = '.'; break;
    case 'o': key = '/'; break;
    default:
      if (f >= 'p' && f <= 'y')
        key = '0' + (f - 'p');
      else if (f < 0x20 || f >= 0x7F)
        return {i, kNoKey};  // broken off
  }
  return {i + 1, key};
}

// ESC ] ... BEL or ESC \: a terminal's report of some setting; never a key.
Step DecodeOsc(std::string_view s, bool expired) {
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (s[i] == '\a') return {i + 1, kNoKey};
    if (s[i] == kEsc) {
      if (i + 1 == s.size()) break;
      return {s[i + 1] == '\\' ? i + 2 : i, kNoKey};
    }
  }
  if (!expired) return {0, kNoKey, true};
  return {s.size(), s.size() == 2 ? AltKey(']') : kNoKey};
}

// A character of two to four UTF-8 bytes, as its CP437 code when the code page has it.
Step DecodeUtf8(std::string_view s, bool expired) {
  auto lead = static_cast<unsigned char>(s[0]);
  std::size_t len = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
  if (len == 0) return {1, kNoKey};  // not a lead byte
  char32_t cp = lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < len; ++i) {
    if (i == s.size()) return expired ? Step{s.size(), kNoKey} : Step{0, kNoKey, true};
    auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {i, kNoKey};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Only the glyphs above 127: the pictures of the control range would pose as Ctrl keys.
  int c = UnicodeToCp437(cp);
  return {len, c >= 128 ? c : kNoKey};
}

Step DecodeOne(std::string_view s, bool expired) {
  auto b = static_cast<unsigned char>(s[0]);
  if (b >= 0x80) return DecodeUtf8(s, expired);
  if (b != 0x1B) return {1, PlainByte(b)};
  if (s.size() == 1) return expired ? Step{1, key::Esc} : Step{0, kNoKey, true};
  auto n = static_cast<unsigned char>(s[1]);
  switch (n) {
    case '[': return DecodeCsi(s, expired);
    case 'O': return DecodeSs3(s, expired);
    case ']': return DecodeOsc(s, expired);
    case 0x1B: return {1, key::Esc};  // Esc pressed twice: the first one is an Esc of its own
    default:
      if (n >= 0x80) return {1, kNoKey};  // Alt with a non-ASCII key: the character alone
      return {2, AltKey(n)};
  }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::int64_t nowNs) {
  if (bytes.empty()) return;
  if (pending_.empty()) pendingSinceNs_ = nowNs;
  pending_.append(bytes);
  Decode(false);
  if (!pending_.empty() && pending_.size() <= bytes.size()) pendingSinceNs_ = nowNs;
}

void KeyDecoder::Expire(std::int64_t nowNs) {
  if (pending_.empty() || nowNs - pendingSinceNs_ < escWaitNs_) return;
  Decode(true);
}

void KeyDecoder::Decode(bool expired) {
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    Step step = DecodeOne(std::string_view(pending_).substr(pos), expired);
    if (step.incomplete) break;
    if (step.key != kNoKey) keys_.push_back(static_cast<KeyCode>(step.key));
    pos += step.used;
  }
  pending_.erase(0, pos);
}

KeyCode KeyDecoder::TakeKey() {
  KeyCode k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::Clear() {
  keys_.clear();
  pending_.clear();
}

}  // namespace slop

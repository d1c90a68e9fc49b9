// Base64 with the standard alphabet and "=" padding, as XML-RPC's base64
// values and HTTP Basic authorisation use it. Two habits of its own: the
// encoder puts a single LF after every 72 characters, and the decoder skips
// whatever is not in the alphabet and stops after the first padded group.
#pragma once

namespace XmlRpc {

// The alphabet; the index is the 6-bit value.
inline constexpr char _xmlrpc_base64Chars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One group of three bytes, seen also as four 6-bit values.
class three2four {
public:
  three2four& zero() {
    _b[0] = _b[1] = _b[2] = 0;
    return *this;
  }
  three2four& set_0(unsigned char b) { return set(0, b); }
  three2four& set_1(unsigned char b) { return set(1, b); }
  three2four& set_2(unsigned char b) { return set(2, b); }
  unsigned char get_0() const { return _b[0]; }
  unsigned char get_1() const { return _b[1]; }
  unsigned char get_2() const { return _b[2]; }

  three2four& b64_0(int v) {
    _b[0] = static_cast<unsigned char>((_b[0] & 0x03) | ((v & 0x3f) << 2));
    return *this;
  }
  three2four& b64_1(int v) {
    _b[0] = static_cast<unsigned char>((_b[0] & 0xfc) | ((v >> 4) & 0x03));
    _b[1] = static_cast<unsigned char>((_b[1] & 0x0f) | ((v & 0x0f) << 4));
    return *this;
  }
  three2four& b64_2(int v) {
    _b[1] = static_cast<unsigned char>((_b[1] & 0xf0) | ((v >> 2) & 0x0f));
    _b[2] = static_cast<unsigned char>((_b[2] & 0x3f) | ((v & 0x03) << 6));
    return *this;
  }
  three2four& b64_3(int v) {
    _b[2] = static_cast<unsigned char>((_b[2] & 0xc0) | (v & 0x3f));
    return *this;
  }
  int b64_0() const { return _b[0] >> 2; }
  int b64_1() const { return ((_b[0] & 0x03) << 4) | (_b[1] >> 4); }
  int b64_2() const { return ((_b[1] & 0x0f) << 2) | (_b[2] >> 6); }
  int b64_3() const { return _b[2] & 0x3f; }

private:
  three2four& set(int i, unsigned char b) {
    _b[i] = b;
    return *this;
  }
  unsigned char _b[3] = {0, 0, 0};
};

// Line-break policy of the encoder's callers. The encoder always breaks with
// a single LF; the type only keeps the call shape of every caller alike.
struct crlf {};

template <class charT = char>
class xmlrpc_base64 {
public:
  // Bits of the decoder's state; they match the stream state bits of the
  // same meaning. The decoder sets them and never clears them.
  static constexpr int end_bit = 2;
  static constexpr int failure_bit = 4;

  // Writes the base64 text of the bytes [first, last) to out and returns
  // last. state is not touched.
  template <class InIt, class OutIt>
  InIt put(InIt first, InIt last, OutIt out, int& /*state*/, crlf) const {
    int groupsOnLine = 0;
    three2four group;
    while (first != last) {
      group.zero().set_0(static_cast<unsigned char>(*first));
      if (++first == last) {
        *out++ = _xmlrpc_base64Chars[group.b64_0()];
        *out++ = _xmlrpc_base64Chars[group.b64_1()];
        *out++ = '=';
        *out++ = '=';
        break;
      }
      group.set_1(static_cast<unsigned char>(*first));
      if (++first == last) {
        *out++ = _xmlrpc_base64Chars[group.b64_0()];
        *out++ = _xmlrpc_base64Chars[group.b64_1()];
        *out++ = _xmlrpc_base64Chars[group.b64_2()];
        *out++ = '=';
        break;
      }
      group.set_2(static_cast<unsigned char>(*first));
      ++first;
      *out++ = _xmlrpc_base64Chars[group.b64_0()];
      *out++ = _xmlrpc_base64Chars[group.b64_1()];
      *out++ = _xmlrpc_base64Chars[group.b64_2()];
      *out++ = _xmlrpc_base64Chars[group.b64_3()];
      if (groupsOnLine == 17) {
        *out++ = '\n';
        groupsOnLine = 0;
      } else {
        ++groupsOnLine;
      }
    }
    return first;
  }

  // Appends the bytes that the base64 text [first, last) stands for to out
  // and returns where it stopped: the end, or just past the first padded
  // group. A last group without padding adds nothing.
  template <class InIt, class OutIt>
  InIt get(InIt first, InIt last, OutIt out, int& state) const {
    three2four group;
    int v = 0;
    // Moves first to the next alphabet character or "=" and puts its type in
    // v; false at the end of the input.
    auto next = [&]() {
      while (first != last && (v = _getCharType(static_cast<signed char>(*first))) == -2)
        ++first;
      return first != last;
    };
    while (first != last) {
      group.zero();
      // The first two characters of a group must be in the alphabet.
      for (int k = 0; k < 2; ++k) {
        if (!next()) {
          state |= end_bit | failure_bit;
          return first;
        }
        if (v == -1) {
          state |= failure_bit;
          return first;
        }
        k == 0 ? group.b64_0(v) : group.b64_1(v);
        ++first;
      }

      if (!next()) {
        state |= end_bit | failure_bit;
        return first;
      }
      if (v == -1) {
        group.b64_2(0).b64_3(0);
        if (++first == last)
          state |= end_bit;
        else if (*first == '=')
          ++first;
        *out++ = group.get_0();
        return first;
      }
      group.b64_2(v);
      ++first;

      if (!next()) {
        state |= end_bit;
        return first;
      }
      if (v == -1) {
        group.b64_3(0);
        *out++ = group.get_0();
        *out++ = group.get_1();
        return ++first;
      }
      group.b64_3(v);
      *out++ = group.get_0();
      *out++ = group.get_1();
      *out++ = group.get_2();
      ++first;
    }
    return first;
  }

  // The 6-bit value of an alphabet character, -1 for "=", -2 for anything else.
  static int _getCharType(int c) {
    if (c >= 'A' && c <= 'Z')
      return c - 'A';
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 26;
    if (c >= '0' && c <= '9')
      return c - '0' + 52;
    if (c == '+')
      return 62;
    if (c == '/')
      return 63;
    if (c == '=')
      return -1;
    return -2;
  }
};

}  // namespace XmlRpc

/*
 * Renders a property-list value as compact typed text, and runs a Python script through the shell
 * to get text to compare it with. describe walks the value recursively and hands strings and reals
 * to jsonString and pyRepr, which imitate Python's formatting, because the tests compare the two
 * outputs character for character. No state is kept between calls.
 */
#include "PlistSupport.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace kqtest {

using kq::plat::plist::Type;
using kq::plat::plist::Value;

std::string runPlistCheck(const std::string &args) {
  // The shell splits args at spaces, so a path inside it must hold no spaces or shell characters.
  std::string cmd = std::string(PYTHON3) + " " + PLIST_CHECK + " " + args;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // A nonzero exit drops whatever was already printed, so partial output is not mistaken for a
  // result.
  if (pclose(p) != 0) return {};
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

namespace {

// json.dumps(ensure_ascii=False) of a string.
std::string jsonString(const std::string &s) {
  std::string out = "\"";
  // Read as unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative and fall into
  // the control-character branch.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", c);
          out += b;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Python's repr of a float: the shortest text that reads back the same.
std::string pyRepr(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[64];
  // Seventeen significant digits are enough to restore a finite double, so the loop ends with an
  // exact text. 0.1 stops at one digit; 3.0 gives "3" and gets its ".0" below.
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  std::string s = buf;
  // Python writes 1e+300 as 1e+300 and 3 as 3.0; exponents keep two digits.
  if (s.find_first_of(".einn") == std::string::npos) s += ".0";
  auto e = s.find('e');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    char sign = exp[0];
    exp = exp.substr(1);
    while (exp.size() > 2 && exp[0] == '0') exp.erase(0, 1);
    s = mant + "e" + sign + exp;
  }
  return s;
}

}  // namespace

std::string describe(const Value &v) {
  static const char hexd[] = "0123456789abcdef";
  switch (v.type()) {
    case Type::Integer: return "i:" + std::to_string(*v.integer());
    case Type::Real: return "r:" + pyRepr(*v.real());
    case Type::Boolean: return *v.boolean() ? "b:true" : "b:false";
    case Type::String: return "s:" + jsonString(*v.string());
    // floor rounds towards the past before 1970 as well: -0.5 gives -1, where a bare cast would
    // give 0.
    case Type::Date: return "t:" + std::to_string(static_cast<long long>(std::floor(v.date()->secs)));
    case Type::Data: {
      std::string out = "d:";
      for (uint8_t b : *v.data()) {
        out += hexd[b >> 4];
        out += hexd[b & 15];
      }
      return out;
    }
    case Type::Array: {
      std::string out = "[";
      bool first = true;
      for (const Value &x : *v.array()) {
        if (!first) out += ",";
        first = false;
        out += describe(x);
      }
      return out + "]";
    }
    case Type::Dict: {
      std::string out = "{";
      bool first = true;
      // Keys go out unquoted in the dictionary's own order, so {"a": 1} becomes {a=i:1}.
      for (const auto &[k, x] : *v.dict()) {
        if (!first) out += ",";
        first = false;
        out += k + "=" + describe(x);
      }
      return out + "}";
    }
  }
  return {};
}

}  // namespace kqtest

// kqsign: signs update packages for the about program's update check.
//
//   kqsign keygen SECRET
//       Makes a key pair. The secret key goes into the new file SECRET (mode
//       0600, 128 hex digits; an existing file is never replaced); the public
//       key is printed as 64 hex digits, the value of -DKQ_UPDATE_SIGNING_KEY.
//   kqsign public SECRET
//       Prints SECRET's public key again.
//   kqsign manifest SECRET PACKAGE VERSION URL [--name NAME] [--message TEXT] [-o FILE]
//       Writes the update manifest for PACKAGE (an XML property list, on
//       standard output or into FILE): version, filename (NAME, by default
//       PACKAGE's own name), url, md5, message and the detached signature
//       over VERSION, the file name and the package.
//   kqsign verify PUBLIC PACKAGE MANIFEST
//       Checks PACKAGE against MANIFEST with the public key PUBLIC (64 hex
//       digits) as the programs do; exit 0 when it would be offered.
//
// Exit status: 0 done, 1 refused or failed, 2 wrong arguments.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/KQUpdateSignature.h"
#include "platform/core/Files.h"
#include "platform/core/Plist.h"

namespace {

namespace plat = kq::plat;
namespace plist = kq::plat::plist;

constexpr uint64_t kMaxPackageBytes = uint64_t(64) << 30;

int usage(const char *why) {
  std::fprintf(stderr,
               "kqsign: %s\n"
               "usage: kqsign keygen SECRET\n"
               "       kqsign public SECRET\n"
               "       kqsign manifest SECRET PACKAGE VERSION URL [--name NAME] [--message TEXT] [-o FILE]\n"
               "       kqsign verify PUBLIC PACKAGE MANIFEST\n",
               why);
  return 2;
}

int fail(const std::string &why) {
  std::fprintf(stderr, "kqsign: %s\n", why.c_str());
  return 1;
}

std::string toHex(plat::ByteView bytes) {
  static const char *kHex = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::optional<plat::Bytes> fromHex(std::string_view text, size_t bytes) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.size() != 2 * bytes) return std::nullopt;
  plat::Bytes out;
  for (size_t k = 0; k < text.size(); k += 2) {
    int v = 0;
    for (size_t j = k; j < k + 2; ++j) {
      const char c = text[j];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

std::optional<plat::Bytes> readSecret(const std::string &path) {
  std::optional<plat::Bytes> text = plat::readFile(path, 4096);
  if (!text) return std::nullopt;
  return fromHex(plat::asText(*text), KQUpdateSignature::kSecretKeyBytes);
}

// The public half of an Ed25519 secret key is its last 32 bytes.
std::string publicHex(const plat::Bytes &secret) {
  return toHex(plat::ByteView(secret).subspan(KQUpdateSignature::kSecretKeyBytes - KQUpdateSignature::kPublicKeyBytes));
}

int keygen(const std::string &path) {
  if (plat::isRegularFile(path) || plat::isDirectory(path)) return fail(path + " exists; a key is never replaced");
  KQUpdateSignature::PublicKey pk;
  plat::Bytes sk;
  if (!KQUpdateSignature::makeKeyPair(&pk, &sk)) return fail("no key pair");
  if (!plat::writeAtomic(path, toHex(sk) + "\n")) return fail("cannot write " + path);
  std::printf("%s\n", toHex(pk).c_str());
  return 0;
}

int publicKey(const std::string &path) {
  std::optional<plat::Bytes> sk = readSecret(path);
  if (!sk) return fail(path + " holds no secret key");
  std::printf("%s\n", publicHex(*sk).c_str());
  return 0;
}

int manifest(const std::vector<std::string> &a) {
  if (a.size() < 4) return usage("manifest takes SECRET PACKAGE VERSION URL");
  const std::string &secretPath = a[0], &package = a[1], &version = a[2], &url = a[3];
  std::string name = plat::lastPathComponent(package), message, out;
  for (size_t k = 4; k < a.size(); k += 2) {
    if (k + 1 >= a.size()) return usage("an option without its value");
    if (a[k] == "--name")
      name = a[k + 1];
    else if (a[k] == "--message")
      message = a[k + 1];
    else if (a[k] == "-o")
      out = a[k + 1];
    else
      return usage(("unknown option " + a[k]).c_str());
  }
  if (!KQUpdateSignature::isVersionText(version)) return fail("the version must be 1 to 32 of [0-9A-Za-z.+~-]");
  if (!KQUpdateSignature::isPackageName(name))
    return fail("the file name must be 1 to 128 of [0-9A-Za-z._+~-], not starting with . or -");
  std::optional<plat::Bytes> sk = readSecret(secretPath);
  if (!sk) return fail(secretPath + " holds no secret key");
  std::optional<plat::Bytes> signature = KQUpdateSignature::sign(package, version, name, *sk, kMaxPackageBytes);
  KQUpdateSignature::Check c = KQUpdateSignature::check(package, version, name, {}, std::nullopt, kMaxPackageBytes);
  if (!signature || !c.read) return fail("cannot read " + package);
  plist::Dict d{{"version", version},   {"filename", name}, {"url", url},
                {"md5", c.md5},         {"message", message}, {"signature", *signature}};
  const std::string xml = plist::toXml(plist::Value(d));
  if (out.empty()) {
    std::fwrite(xml.data(), 1, xml.size(), stdout);
    return 0;
  }
  return plat::writeAtomic(out, xml) ? 0 : fail("cannot write " + out);
}

int verify(const std::string &publicText, const std::string &package, const std::string &manifestPath) {
  std::optional<plat::Bytes> pk = fromHex(publicText, KQUpdateSignature::kPublicKeyBytes);
  if (!pk) return fail("the public key is 64 hex digits");
  std::optional<plist::Value> m = plist::load(manifestPath, 64u << 10);
  if (!m || !m->dict()) return fail(manifestPath + " is no manifest");
  auto text = [&](const char *key) {
    auto it = m->dict()->find(key);
    return it != m->dict()->end() && it->second.string() ? *it->second.string() : std::string();
  };
  auto sig = m->dict()->find("signature");
  plat::Bytes signature;
  if (sig != m->dict()->end() && sig->second.data()) signature = *sig->second.data();
  const std::string version = text("version"), name = plat::lastPathComponent(text("filename"));
  if (!KQUpdateSignature::isVersionText(version) || !KQUpdateSignature::isPackageName(name))
    return fail("the manifest's version or file name is not plain");
  KQUpdateSignature::PublicKey key;
  std::copy(pk->begin(), pk->end(), key.begin());
  KQUpdateSignature::Check c = KQUpdateSignature::check(package, version, name, signature, key, kMaxPackageBytes);
  std::string md5 = text("md5");
  for (char &ch : md5)
    if (ch >= 'A' && ch <= 'F') ch = static_cast<char>(ch - 'A' + 'a');
  if (!c.read) return fail("cannot read " + package);
  if (c.md5 != md5) return fail("the MD5 digest differs from the manifest's");
  if (!c.signatureValid) return fail("the signature does not verify");
  std::printf("%s %s: verified\n", name.c_str(), version.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage("no command");
  const std::string command = argv[1];
  std::vector<std::string> a(argv + 2, argv + argc);
  if (command == "keygen" && a.size() == 1) return keygen(a[0]);
  if (command == "public" && a.size() == 1) return publicKey(a[0]);
  if (command == "manifest") return manifest(a);
  if (command == "verify" && a.size() == 3) return verify(a[0], a[1], a[2]);
  return usage(("wrong use of " + command).c_str());
}

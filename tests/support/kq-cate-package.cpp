// kq-cate-package DESCRIPTION OUT: writes the category package a description
// gives (KQCatePackage.h). kq-cate-package --text TEXT OUT: writes a UTF-8
// text file as UTF-16 little endian with a byte-order mark, as the text
// import takes it. For fixtures, fuzz seeds and trying the install by hand.
#include <cstdio>
#include <string>

#include "KQCatePackage.h"
#include "platform/core/Files.h"

int main(int argc, char **argv) {
  const bool text = argc == 4 && std::string(argv[1]) == "--text";
  if (argc != 3 && !text) {
    std::fprintf(stderr, "usage: kq-cate-package DESCRIPTION OUT | --text TEXT OUT\n");
    return 2;
  }
  const char *in = argv[text ? 2 : 1], *out = argv[text ? 3 : 2];
  std::optional<kq::plat::Bytes> bytes = kq::plat::readFile(in, 16u << 20);
  if (!bytes) {
    std::fprintf(stderr, "kq-cate-package: cannot read %s\n", in);
    return 1;
  }
  const std::string_view source(reinterpret_cast<const char *>(bytes->data()), bytes->size());
  std::string file;
  if (text) {
    std::u16string units = u"\uFEFF" + kqtest::utf16(source);
    for (char16_t c : units) {
      file += static_cast<char>(c & 0xFF);
      file += static_cast<char>(c >> 8);
    }
  } else {
    std::string error;
    std::optional<kqtest::CatePackage> package = kqtest::parseCatePackage(source, &error);
    if (!package) {
      std::fprintf(stderr, "kq-cate-package: %s: %s\n", in, error.c_str());
      return 1;
    }
    file = kqtest::catePackageBytes(*package);
  }
  if (!kq::plat::writeAtomic(out, file)) {
    std::fprintf(stderr, "kq-cate-package: cannot write %s\n", out);
    return 1;
  }
  return 0;
}

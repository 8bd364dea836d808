/*
 * Pins down how a bare file name is mapped to a category, and the text key of each category.
 * Expectations sit in local tables of name and category, and a loop passes each name to
 * `classify_name`. The first tests use hand-picked names for the edge cases, while a later one
 * builds names from whole rows of extensions and checks their number. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "category.hpp"

using namespace tallyroot;

// The part after the last dot decides, and it must match as a whole: "report.pdf.exe" goes by
// "exe", and neither "x.jp" nor "x.jpgx" counts as "jpg". A name with no dot, or with nothing
// after it, is `other`.
TEST(Classifier, NamesAgainstTheTable) {
  struct Case {
    const char* name;
    Category want;
  };
  const Case cases[] = {
      {"PHOTO.JPG", Category::images},     {"Photo.Jpeg", Category::images},
      {"photo.jpg", Category::images},     {"archive.tar.gz", Category::archives},
      {"archive.tar", Category::archives}, {"archive.tgz", Category::archives},
      {".gitignore", Category::other},     {"Makefile", Category::other},
      {"notes.", Category::other},         {"a.b.c", Category::documents},
      {"x.TS", Category::media},           {"x.tsx", Category::documents},
      {"pagefile.sys", Category::apps},    {"hiberfil.sys", Category::apps},
      {"report.pdf.exe", Category::apps},  {"file.abcdefgh", Category::other},
      {"file.abcdefghi", Category::other}, {"x.numbers", Category::documents},
      {"x.NUMBERS", Category::documents},  {"x.bundle", Category::apps},
      {"x.dylib", Category::apps},         {"x.pages", Category::documents},
      {"lib.a", Category::apps},           {"x.so", Category::apps},
      {"x.node", Category::apps},          {"main.c", Category::documents},
      {"x.h", Category::documents},        {"x.mid", Category::media},
      {"disk.vmdk", Category::archives},   {"x.esd", Category::archives},
      {"x.psd", Category::images},         {"x.key", Category::documents},
      {"x.7z", Category::archives},        {"x.3gp", Category::media},
      {"x.m2ts", Category::media},         {"x.rw2", Category::images},
      {"x.ps1", Category::apps},           {"x.jpgx", Category::other},
      {"x.jp", Category::other},           {"", Category::other},
      {".", Category::other},              {"..", Category::other},
      // Fullwidth "ＪＰＧ": non-ASCII bytes never match.
      {"x.\xEF\xBC\xAA\xEF\xBC\xB0\xEF\xBC\xA7", Category::other},
      {"x.j\xC3\xA9g", Category::other},
      {"folder.mp4/readme", Category::other},
  };
  // The quotes in the message keep names such as "" and "." visible when a case fails, and
  // `EXPECT_EQ` lets the remaining cases run.
  for (const Case& c : cases) EXPECT_EQ(classify_name(c.name), c.want) << '"' << c.name << '"';
}

// In "libc.so.6" the last part is only "6", so versioned libraries need a rule beyond the
// extension lookup. That rule must not spread to other numbered names: "backup.tar.1" stays
// `other`. Case matters for ".so." but not for "squashfs".
TEST(Classifier, LinuxNames) {
  struct Case {
    const char* name;
    Category want;
  };
  const Case cases[] = {
      // Versioned shared objects: ".so." and then only digits and dots.
      {"libc.so.6", Category::apps},
      {"libfoo.so.1.2.3", Category::apps},
      {"libstdc++.so.6.0.30", Category::apps},
      {"LIBX.SO.1", Category::other},  // the suffix is lower case on Linux
      {"libx.so.1a", Category::other},
      {"libx.so.", Category::other},
      {"libx.so1", Category::other},
      {"libx.sox.1", Category::other},
      {".so.1", Category::other},  // nothing before the suffix
      {"x.so.1", Category::apps},
      {"notes.2024", Category::other},
      {"backup.tar.1", Category::other},
      {"12345678901234567890", Category::other},
      {"version-1.2.3", Category::other},
      // Packages, modules and images.
      {"ext4.ko", Category::apps},
      {"main.o", Category::apps},
      {"mod.cpython-311.pyc", Category::apps},
      {"tool_1.0_amd64.deb", Category::apps},
      {"tool-1.0.x86_64.rpm", Category::apps},
      {"core_16202.snap", Category::apps},
      {"app.flatpak", Category::apps},
      {"Krita-5.2.AppImage", Category::apps},
      {"x.appimage", Category::apps},
      {"pkg-1.0-py3-none-any.whl", Category::apps},
      {"disk.qcow2", Category::archives},
      {"disk.vdi", Category::archives},
      {"filesystem.squashfs", Category::archives},
      {"filesystem.SquashFS", Category::archives},
      {".squashfs", Category::other},
      {"xsquashfs", Category::other},
      {"x.squashfsx", Category::other},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_name(c.name), c.want) << '"' << c.name << '"';
}

TEST(Classifier, EmbeddedZeroByteDoesNotAliasAShorterExtension) {
  using namespace std::string_literals;
  // The `s` suffix keeps the zero byte in the string's length; a plain literal would end at it and
  // test "x.mp" instead.
  EXPECT_EQ(classify_name("x.mp\0"s), Category::other);
  // "c" alone is a documents extension, so ignoring the trailing zeros would give `documents`
  // here.
  EXPECT_EQ(classify_name("x.c\0\0"s), Category::other);
}

// The rows are split at single spaces. A literal continued on a second line therefore needs its
// trailing space, or "xml" and "docx" would merge into one word.
TEST(Classifier, EveryTableEntryInEveryCase) {
  // Each category's row of the table, as written in the design.
  const std::pair<Category, const char*> rows[] = {
      {Category::media,
       "ts 3gp aac avi flv m4a m4v mid mkv mov mp3 mp4 mpg mts ogg vob wav wma wmv aiff flac m2ts mpeg opus webm"},
      {Category::images,
       "arw bmp cr2 cr3 dng gif ico jpg jxl nef orf png psd raw rw2 svg tif avif heic heif jpeg tiff webp"},
      {Category::documents,
       "c h cs go js md py rs cpp csv doc eml htm key msg odp ods odt one ost pdf ppt pst rtf sql tsx txt xls xml "
       "docx epub html java json pptx xlsx pages numbers"},
      {Category::apps, "a so apk app bat cmd dll exe jar lib msi pak pdb ps1 sys appx msix node dylib bundle"},
      {Category::archives, "7z gz xz bak bz2 cab dmg esd img iso rar tar tgz vhd wim zip zst vhdx vmdk"},
  };
  int total = 0;
  for (const auto& [cat, list] : rows) {
    std::string words = list;
    std::size_t start = 0;
    while (start < words.size()) {
      std::size_t end = words.find(' ', start);
      // The last word has no space after it, so it ends at the string's end; `start` then becomes
      // size + 1 and the loop stops.
      if (end == std::string::npos) end = words.size();
      const std::string ext = words.substr(start, end - start);
      std::string upper = ext;
      // `std::toupper` is undefined for negative values other than EOF, hence the cast to unsigned
      // char first. Digits stay as they are: "7z" becomes "7Z".
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(classify_name("f." + ext), cat) << ext;
      EXPECT_EQ(classify_name("F." + upper), cat) << upper;
      ++total;
      start = end + 1;
    }
  }
  // 25 + 23 + 38 + 20 + 19 words. The sum catches a word lost or merged in the rows, and must
  // change whenever an extension is added to or dropped from them.
  EXPECT_EQ(total, 125);
}

// The keys are compared exactly, so their lower-case spelling is fixed too.
TEST(Classifier, CategoryKeys) {
  EXPECT_EQ(category_key(Category::media), "media");
  EXPECT_EQ(category_key(Category::images), "images");
  EXPECT_EQ(category_key(Category::documents), "documents");
  EXPECT_EQ(category_key(Category::apps), "apps");
  EXPECT_EQ(category_key(Category::archives), "archives");
  EXPECT_EQ(category_key(Category::other), "other");
}

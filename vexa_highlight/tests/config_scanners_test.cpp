#include <gtest/gtest.h>

#include "vexa_highlight/tests/highlight_test_support.h"

namespace vexa {
namespace {

using testing::expectSpans;

TEST(IgnoreScannerTest, PatternsAndAttributes) {
  expectSpans({
      {"gitignore", "!keep.log\n# note\nbuild/ # not a comment\n\n", {"keyword !", "comment # note"}},
      {"gitattributes", "*.sh text eol=lf\n*.bin -diff !merge\nx flag=true",
       {"property text", "property eol", "string lf", "keyword -", "property diff", "keyword !", "property merge",
        "property flag", "literal true"}},
      {"gitignore", "[attr]binary -diff -merge", {"meta [attr]", "property binary", "keyword -", "property diff",
                                                  "keyword -", "property merge"}},
      {"gitignore", "*.x text a/b", {}},
      {"gitignore", "a\\ b text", {"property text"}},
  });
}

TEST(IniScannerTest, SectionsKeysAndValues) {
  expectSpans({
      {"ini", "[core] ; note\n[a \"b]\" c]", {"type [core]", "comment ; note", "type [a \"b]\" c]"}},
      {"ini", "key = value ; note\nurl = a;b", {"property key", "comment ; note", "property url"}},
      {"ini", "flag = On\nn = -3.5\nv = 1.2.3\nq = \"1\"", {"property flag", "literal On", "property n", "number -3.5",
                                                          "property v", "property q", "string \"1\""}},
      {"env", "A=\"x\ny\"\nexport KEY=1", {"property A", "string \"x\ny\"", "keyword export", "property KEY",
                                          "number 1"}},
      {"ini", "home = $HOME/bin\nd = \"${X}/y\"\ns = '${X}/y'", {"property home", "meta $HOME", "property d",
                                                                "string \"", "meta ${X}", "string /y\"", "property s",
                                                                "string '${X}/y'"}},
      {"ini", "a = b\\\n[not a section]\nc = d", {"property a", "property c"}},
      {"ini", "a:b\na=b:c\nlink: x:y", {"property a", "property a", "property link"}},
      {"ini", "# c\n! c\n  ; c", {"comment # c", "comment ! c", "comment ; c"}},
  });
}

TEST(IniScannerTest, BuildSettings) {
  expectSpans({
      {"xcconfig", "// c\n# not a comment = 1\n#include? \"a.xcconfig\"",
       {"comment // c", "meta #", "meta #include?", "string \"a.xcconfig\""}},
      {"xcconfig", "SETTING[sdk=iphoneos*] = YES // c\nX = 'a'", {"property SETTING", "meta [sdk=iphoneos*]",
                                                                  "literal YES", "comment // c", "property X"}},
  });
}

}  // namespace
}  // namespace vexa

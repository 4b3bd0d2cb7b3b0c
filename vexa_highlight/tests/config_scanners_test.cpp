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

namespace vexa {
namespace {

TEST(TomlScannerTest, KeysTablesAndValues) {
  testing::expectSpans({
      {"toml", "a.b . \"c d\" = 1", {"property a.b . \"c d\"", "number 1"}},
      {"toml", "two words\n\"lone\"", {"string \"lone\""}},
      {"toml", "[a.b] # c\n[[arr]]\nx = [\n[1],\n]", {"type [a.b]", "comment # c", "type [[arr]]", "property x",
                                                     "number 1"}},
      {"toml", "[a.\"b", {"type [a.", "string \"b"}},
      {"toml", "x = { a = 1, b = [1, 2] }", {"property x", "property a", "number 1", "property b", "number 1",
                                            "number 2"}},
      {"toml", "d = 1979-05-27 07:32:00Z\nt = 07:32:00\nn = [0x_1F, inf, +nan, 1_000.5e-3]",
       {"property d", "number 1979-05-27 07:32:00Z", "property t", "number 07:32:00", "property n", "number 0x_1F",
        "number inf", "number +nan", "number 1_000.5e-3"}},
      {"toml", "s = \"a\\\"b # c\" # d", {"property s", "string \"a\\\"b # c\"", "comment # d"}},
      {"toml", "m = \"\"\"x\"\"\"\"\nu = \"open\nv = '''\nrest", {"property m", "string \"\"\"x\"\"\"\"", "property u",
                                                             "string \"open", "property v", "string '''\nrest"}},
      {"toml", "w = abc\nb = true", {"property w", "property b", "literal true"}},
  });
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(CMakeScannerTest, CommandsArgumentsAndReferences) {
  testing::expectSpans({
      {"cmake", "#[==[ a\n]=] b ]==] x\n# line", {"comment #[==[ a\n]=] b ]==]", "comment # line"}},
      {"cmake", "#[[ open", {"comment #[[ open"}},
      {"cmake", "set(a[[x]] [[y]])", {"keyword set", "string [[y]]"}},
      {"cmake", "if(NOT DEFINED ENV{HOME})", {"keyword if", "keyword NOT", "keyword DEFINED", "meta ENV{HOME}"}},
      {"cmake", "message(\"a ${b} \\\" c\")", {"keyword message", "string \"a ", "meta ${b}", "string  \\\" c\""}},
      {"cmake", "x($<IF:$<A>,b> $<c\nd)", {"keyword x", "meta $<IF:$<A>,b>", "meta $<c"}},
      {"cmake", "x($ABCDEFG{a} $FOO{b})", {"keyword x"}},
      {"cmake", "x(${open", {"keyword x", "meta ${open"}},
      {"cmake", "cmake_minimum_required(VERSION 3.20) p(1.2.3) a.b()", {"keyword cmake_minimum_required",
                                                                       "keyword VERSION", "number 3.20", "keyword p",
                                                                       "number 1.2.3"}},
      {"cmake", "ADD_EXECUTABLE(x public ON On)", {"keyword ADD_EXECUTABLE", "literal ON", "literal On"}},
  });
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(MakeScannerTest, RulesRecipesAndAssignments) {
  testing::expectSpans({
      {"makefile", "\t@echo $(CC) $$HOME \"a $(X) b\" # c",
       {"keyword @", "meta $(CC)", "meta $$HOME", "string \"a ", "meta $(X)", "string  b\"", "comment # c"}},
      {"makefile", "all: build test;@echo done\nx: y; @z", {"type all", "keyword @", "type x"}},
      {"makefile", ".PHONY: a\n.o.c: b\n.Phony: c", {"keyword .PHONY", "type .o.c", "type .Phony"}},
      {"makefile", "A = $(B) # c\nB ?= 1\nC += x \\# y\nD != e\nE := f\nF ::= g\nG :::= h",
       {"property A", "meta $(B)", "comment # c", "property B", "property C", "property D", "property E",
        "property F", "property G"}},
      {"makefile", "target: VAR = value", {"property VAR"}},
      {"makefile", "A = a \\\n  $(B) # c", {"property A", "meta $(B)", "comment # c"}},
      {"makefile", "define M\n  $(X) all:\n  endef\nx", {"keyword define", "property M", "meta $(X)", "keyword endef"}},
      {"makefile", "export A B\ninclude $(F)\nifeq(a,b)\nelse ifdef X\nincluded = 1",
       {"keyword export", "property A", "property B", "keyword include", "meta $(F)", "keyword ifeq", "keyword else",
        "keyword ifdef", "property included"}},
      {"makefile", "x = $\n", {"property x"}},
      {"makefile", "x = $(open\ny = 1", {"property x", "meta $(open", "property y"}},
  });
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(DockerScannerTest, InstructionsArgumentsAndShell) {
  testing::expectSpans({
      {"dockerfile", "# syntax=x\nFROM image AS build\nfrom a as b\nnot an instruction $X",
       {"comment # syntax=x", "keyword FROM", "keyword AS", "keyword from", "keyword as"}},
      {"dockerfile", "RUN apt-get update && \\\n# note\n\n    echo $HOME\nUSER x",
       {"keyword RUN", "comment # note", "keyword echo", "meta $HOME", "keyword USER"}},
      {"dockerfile", "RUN <<-EOF\n\techo hi\n\tEOF\nUSER x", {"keyword RUN", "string EOF", "keyword echo",
                                                            "string \tEOF", "keyword USER"}},
      {"dockerfile", "RUN <<EOF\necho\nUSER x", {"keyword RUN", "keyword USER"}},
      {"dockerfile", "ENV key value\nENV A=1 B=2\nLABEL x=y z", {"keyword ENV", "property key", "keyword ENV",
                                                                 "property A", "property B", "keyword LABEL",
                                                                 "property x"}},
      {"dockerfile", "CMD [\"a\", \"b\"]\nCOPY --from=build /a /b", {"keyword CMD", "string \"a\"", "string \"b\"",
                                                                     "keyword COPY", "property --from"}},
      {"dockerfile", "HEALTHCHECK --interval=5m CMD curl x\nONBUILD RUN make",
       {"keyword HEALTHCHECK", "property --interval", "keyword CMD", "keyword ONBUILD", "keyword RUN"}},
      {"dockerfile", "ENV A=${B\nUSER x", {"keyword ENV", "property A", "meta ${B", "keyword USER"}},
  });
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(YamlScannerTest, KeysScalarsAndBlocks) {
  testing::expectSpans({
      {"yaml", "key: |\n  a\n\n  b\nnext: 1", {"property key", "meta |", "string a", "string b", "property next",
                                              "number 1"}},
      {"yaml", "- |\n  x\n- k: >-\n    y\n  z: 2", {"meta |", "string x", "property k", "meta >-", "string y",
                                                   "property z", "number 2"}},
      {"yaml", "k: v # c\nu: a#b\na: b: c\nw: http://x", {"property k", "string v", "comment # c", "property u",
                                                         "string a#b", "property a", "string b: c", "property w",
                                                         "string http://x"}},
      {"yaml", "\"q\" : 'it''s' x\ns: \"a\\\"b\" \nt: \"open", {"property \"q\"", "string 'it''s'", "property s",
                                                               "string \"a\\\"b\"", "property t", "string \"open"}},
      {"yaml", "a: &base !!str x\nb: *base\nc: [*base, !Ref y]", {"property a", "meta &base", "meta !!str",
                                                                  "string x", "property b", "meta *base", "property c",
                                                                  "meta *base", "meta !Ref", "string y"}},
      {"yaml", "m: {a: 1,\n  \"b\": no}\nafter: ~", {"property m", "property a", "number 1", "property \"b\"",
                                                     "literal no", "property after", "literal ~"}},
      {"yaml", "v: [yes, ON, Null, .inf, -.5, 0x1F, 0o17, 1_000, 6.02e23, 1.2.3]",
       {"property v", "literal yes", "literal ON", "literal Null", "number .inf", "number -.5", "number 0x1F",
        "number 0o17", "number 1_000", "number 6.02e23", "string 1.2.3"}},
      {"yaml", "--- a: 1\n---x\n%YAML 1.2\n x%", {"meta ---", "property a", "number 1", "string ---x",
                                                  "meta %YAML 1.2", "string x%"}},
  });
}

}  // namespace
}  // namespace vexa

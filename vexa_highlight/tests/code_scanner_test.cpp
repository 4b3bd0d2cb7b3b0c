#include <gtest/gtest.h>

#include "vexa_highlight/tests/highlight_test_support.h"

namespace vexa {
namespace {

using testing::expectSpans;
using testing::spans;

TEST(CodeScannerTest, RegularExpressionsAndDivision) {
  expectSpans({
      {"javascript", "a / b / c", {}},
      {"javascript", "x = /a[/]b\\/c/gi;", {"string /a[/]b\\/c/gi"}},
      {"javascript", "f(/x/, /y/)", {"string /x/", "string /y/"}},
      {"javascript", "return /x/.test(s)", {"keyword return", "string /x/"}},
      {"javascript", "1 / 2 / 3", {"number 1", "number 2", "number 3"}},
      {"javascript", "'a' / 2 / 3", {"string 'a'", "number 2", "number 3"}},
      {"javascript", "(a) / 2 / 3", {"number 2", "number 3"}},
      {"javascript", "x = /* c */ 1", {"comment /* c */", "number 1"}},
      {"javascript", "x = // c", {"comment // c"}},
      // Never across a line end: the slash stays punctuation and the line goes on as code.
      {"javascript", "x = /a\nb/ null", {"literal null"}},
  });
}

TEST(CodeScannerTest, Comments) {
  expectSpans({
      {"dart", "/* a /* b */ c */ x", {"comment /* a /* b */ c */"}},
      {"c", "/* a /* b */ c */ x", {"comment /* a /* b */"}},
      {"c", "/* open", {"comment /* open"}},
      {"shell", "echo a#b # c", {"keyword echo", "comment # c"}},
      {"javascript", "#!/usr/bin/env node\nx", {"comment #!/usr/bin/env node"}},
      {"javascript", "x\n#!/usr/bin/env node", {"string /usr/bin"}},
  });
}

TEST(CodeScannerTest, RustSyntax) {
  expectSpans({
      {"rust", "fn f<'a>(x: &'a str)", {"keyword fn", "keyword 'a", "keyword 'a", "type str"}},
      {"rust", "let c = 'x'; let d = '\\n'; let e = '\\u{1F600}';",
       {"keyword let", "string 'x'", "keyword let", "string '\\n'", "keyword let", "string '\\u{1F600}'"}},
      {"rust", "println!(\"{}\", a != b)", {"meta println!", "string \"{}\""}},
      {"rust", "#[derive(Debug, [x])] struct S;", {"meta #[derive(Debug, [x])]", "keyword struct", "type S"}},
      {"rust", "'outer: loop {}", {"keyword 'outer", "keyword loop"}},
  });
}

TEST(CodeScannerTest, NumbersWordsAndTypes) {
  expectSpans({
      {"json", "[-1, 2.5e-3, x-1]", {"number -1", "number 2.5e-3", "number 1"}},
      {"dart", "0xFFu 1_000 1.5e+10f 1e+", {"number 0xFFu", "number 1_000", "number 1.5e+10f", "number 1e"}},
      {"typescript", "class Foo extends URL", {"keyword class", "type Foo", "keyword extends", "type URL"}},
      {"dart", "Foo URL", {"type Foo"}},
      {"typescript", "a.Foo; a.class; a..class", {"type Foo", "keyword class"}},
      {"javascript", "get(x); get y() {}", {"keyword get"}},
      {"javascript", "get = 1; static [k]", {"number 1", "keyword static"}},
      // After a dot only the capitalised rule counts: no literal, but a type.
      {"python", "x.None x.True", {"type None", "type True"}},
  });
}

TEST(CodeScannerTest, AnnotationsAndRubySyntax) {
  expectSpans({
      {"java", "@Override @a.b.C @interface X", {"meta @Override", "meta @a.b.C", "keyword @interface"}},
      {"ruby", "$stdout @x @@y :sym :\"q r\" a::Name x ? y : z",
       {"meta $stdout", "meta @x", "meta @@y", "literal :sym", "literal :\"q r\"", "type Name"}},
      {"ruby", "defined?(x) x != y", {"keyword defined?"}},
      {"ruby", "f(key: 1)", {"property key", "number 1"}},
  });
}

TEST(CodeScannerTest, MarkupElements) {
  expectSpans({
      {"jsx", "return <Foo.Bar a=\"1\" b={x + 1}>hi &amp; {y}</Foo.Bar>",
       {"keyword return", "type Foo.Bar", "property a", "string \"1\"", "property b", "number 1", "literal &amp;",
        "type Foo.Bar"}},
      {"jsx", "x = <div/>", {"keyword div"}},
      {"jsx", "a <b", {}},
      {"jsx", "f(<T, U>(x) => x)", {}},
      {"jsx", "f(<T extends X>() => 1)", {"keyword extends", "type X", "number 1"}},
      // In a language without elements a "<" is always an operator.
      {"typescript", "x = <div/>", {}},
  });
}

TEST(CodeScannerTest, ShellVariables) {
  expectSpans({
      {"shell", "echo ${a:-{x}} $(ls $HOME) $1 $? $", {"keyword echo", "meta ${a:-{x}}", "meta $(", "meta $HOME",
                                                      "meta )", "meta $1", "meta $?"}},
  });
}

TEST(CodeScannerTest, MarksStopAtTheEndOfTheRange) {
  // Unclosed forms run to the end and never beyond it; a range of the whole text is the worst case.
  for (const char* text : {"/* open", "\"open", "x = `a ${b", "r#\"open", "#[attr"}) {
    const QString t = QString::fromLatin1(text);
    for (const char* language : {"javascript", "rust", "dart", "shell"}) {
      for (const CodeMark& mark : CodeHighlight::marks(t, QString::fromLatin1(language))) {
        EXPECT_LE(mark.end, t.size()) << text << " " << language;
        EXPECT_LT(mark.start, mark.end);
      }
    }
  }
}

TEST(StringLiteralTest, EscapesPrefixesAndRawForms) {
  expectSpans({
      {"dart", "'a\\'b' r'a\\' x", {"string 'a\\'b'", "string r'a\\'"}},
      // Raw: the backslash escapes nothing, so the first closer ends it.
      {"kotlin", "\"\"\"a\\\"\"\"\" x", {"string \"\"\"a\\\"\"\"", "string \" x"}},
      {"csharp", "@\"a\"\"b\nc\" x", {"string @\"a\"\"b\nc\""}},
      {"csharp", "$@\"{{a}} {b}\"",
       {"string $@\"{{a}} ", "meta {", "meta }", "string \""}},
      {"csharp", "$\"{a}\nb\"", {"string $\"", "meta {", "meta }", "string \""}},
      {"cpp", "R\"xy(a)\" \n)xy\" b", {"string R\"xy(a)\" \n)xy\""}},
      {"cpp", "R\"12345678901234567(a)\" b", {"string R\"12345678901234567(a)\""}},
      {"cpp", "u8R\"(x)\" L'c'", {"string u8R\"(x)\"", "string L'c'"}},
      {"rust", "r##\"a\"# b\"## br#\"x\"#", {"string r##\"a\"# b\"##", "string br#\"x\"#"}},
      {"python", "xr'a' Rb'b' F'{x}'",
       {"string 'a'", "string Rb'b'", "string F'", "meta {", "meta }", "string '"}},
      {"json", "{\"a\": \"b\", \"c\" : [\"d\"]}", {"property \"a\"", "string \"b\"", "property \"c\"", "string \"d\""}},
      {"dart", "'open\nx'", {"string 'open", "string '"}},
  });
}

TEST(StringLiteralTest, Interpolation) {
  expectSpans({
      {"dart", "'a ${f(\"b\")} \\$x $y $1 $ z'",
       {"string 'a ", "meta ${", "string \"b\"", "meta }", "string  \\$x ", "meta $y", "string  $1 $ z'"}},
      {"groovy", "\"$a.b.c x\"", {"string \"", "meta $a.b.c", "string  x\""}},
      {"kotlin", "\"$a.b\"", {"string \"", "meta $a", "string .b\""}},
      {"javascript", "`a $b ${c}`", {"string `a $b ", "meta ${", "meta }", "string `"}},
      {"swift", "\"a \\(b + \"c\") d\"", {"string \"a ", "meta \\(", "string \"c\"", "meta )", "string  d\""}},
      {"ruby", "\"a #{b} c\"", {"string \"a ", "meta #{", "meta }", "string  c\""}},
      {"shell", "echo \"$a ${b} $(c) $1 $@ x\"",
       {"keyword echo", "string \"", "meta $a", "string  ", "meta ${b}", "string  ", "meta $(", "meta )",
        "string  ", "meta $1", "string  ", "meta $@", "string  x\""}},
      // An unclosed embedded expression runs to the end; its closer is never marked.
      {"javascript", "`a ${b", {"string `a ", "meta ${"}},
  });
}

}  // namespace
}  // namespace vexa

#include <gtest/gtest.h>

#include "vexa_highlight/tests/highlight_test_support.h"

namespace vexa {
namespace {

using testing::expectSpans;

TEST(CFamilyScannerTest, Directives) {
  expectSpans({
      {"c", "#if 0\nint a;\n#if X\n#endif\n#else\nint b;\n#endif",
       {"meta #if", "number 0", "comment int a;\n#if X\n#endif", "meta #else", "keyword int", "meta #endif"}},
      {"c", "#if 0 // off\nx\n#elif Y\n", {"meta #if", "number 0", "comment // off\nx", "meta #elif"}},
      {"c", "#if 0\nnever closed", {"meta #if", "number 0", "comment never closed"}},
      {"c", "#if 00\n", {"meta #if", "number 00"}},
      {"c", "#if 0 + 1\n", {"meta #if", "number 0", "number 1"}},
      {"c", "#if 0x0\n", {"meta #if", "number 0x0"}},
      {"c", "#pragma mark - Section\n#pragma once", {"meta #pragma mark - Section", "meta #pragma"}},
      {"c", "#error no \"way\"\n", {"meta #error", "string no \"way\""}},
      {"c", "#include <stdio.h>\n#import \"a.h\"", {"meta #include", "string <stdio.h>", "meta #import", "string \"a.h\""}},
      {"c", "#define M(x) \\\n  #x \\\n  # include", {"meta #define"}},
      {"c", "#if defined(X) && defined Y\ndefined", {"meta #if", "keyword defined", "keyword defined"}},
      {"c", "#if __has_include(<a/b.h>)", {"meta #if", "string <a/b.h>"}},
  });
}

TEST(CFamilyScannerTest, NumbersAndAttributes) {
  expectSpans({
      {"cpp", "x = .5f + 1'000'000 + 0x1.8p-3 + 1..2", {"number .5f", "number 1'000'000", "number 0x1.8p-3", "number 1", "number .2"}},
      {"cpp", "a.b5 x.5", {"number 5"}},
      {"cpp", "[[nodiscard]] int f(); [[self foo] bar];", {"meta [[nodiscard]]", "keyword int"}},
      {"cpp", "[[a]\n]", {}},
  });
}

TEST(CFamilyScannerTest, ObjectiveCForms) {
  expectSpans({
      {"objective-c", "@42 @YES @\"s\" @end @interface",
       {"number @42", "literal @YES", "string @\"s\"", "keyword @end", "keyword @interface"}},
      {"objective-c", "@property (nonatomic, getter=isOn) BOOL on;",
       {"keyword @property", "keyword nonatomic", "keyword getter", "type BOOL"}},
  });
}

TEST(CFamilyScannerTest, CapitalisedWordsAsValuesOrTypes) {
  expectSpans({
      {"cpp", "Foo(x); return Bar; case Baz: x = Qux; Quux = 1;", {"keyword return", "keyword case", "number 1"}},
      {"cpp", "int a[] = {Red, Green}; f(Blue);", {"keyword int"}},
      {"cpp", "Foo *p; Foo &r; Foo<int> v; Foo{}; Foo::bar();",
       {"type Foo", "type Foo", "type Foo", "keyword int", "type Foo", "type Foo"}},
      {"cpp", "struct Foo(x)", {"keyword struct", "type Foo"}},
      {"cpp", "size_t n; ab_t x; a_t y; std::string s;", {"type size_t", "type ab_t", "type a_t", "type std"}},
  });
}

TEST(SwiftScannerTest, ExtendedDelimiters) {
  expectSpans({
      {"swift", "#\"a \" b\\(c)\"# x", {"string #\"a \" b\\(c)\"#"}},
      {"swift", "#\"a \\#(b)\"#", {"string #\"a ", "meta \\#(", "meta )", "string \"#"}},
      {"swift", "##\"\"\"\na\"\"\"#\n\"\"\"##", {"string ##\"\"\"\na\"\"\"#\n\"\"\"##"}},
      {"swift", "#/a/b/# #available #if", {"string #/a/b/#", "meta #available", "meta #if"}},
      {"swift", "#/never", {}},
  });
}

TEST(SwiftScannerTest, KeywordsUsedAsNames) {
  expectSpans({
      {"swift", "x = .default; self.init(); a.self", {"keyword self", "keyword init", "keyword self"}},
      {"swift", "f(in: 1, for x: 2)", {"number 1", "number 2"}},
      {"swift", "for x in y", {"keyword for", "keyword in"}},
      {"swift", "optional(1) optional var", {"number 1", "keyword optional", "keyword var"}},
      {"swift", "func default()", {"keyword func"}},
      {"swift", "f(Foo)\nf(Foo).x\nlet a: Foo\nURL", {"type Foo", "keyword let", "type Foo", "type URL"}},
      {"swift", "f(Foo).x", {"type Foo"}},
      {"swift", "{ $0 + $12 } `class`", {"keyword $0", "keyword $12"}},
      {"swift", "1.x 1.5 1'", {"number 1", "number 1.5", "number 1"}},
  });
}

TEST(JvmRulesTest, JavaAndKotlin) {
  expectSpans({
      {"java", "non-sealed class A", {"keyword non-sealed", "keyword class"}},
      {"java", "record R(int x) {} record(1); record = 2; x.record", {"keyword record", "keyword int", "number 1", "number 2"}},
      {"java", "yield 1; yield \"s\"; yield;", {"keyword yield", "number 1", "keyword yield", "string \"s\""}},
      {"kotlin", "@field:Inject @get:a.B", {"meta @field:Inject", "meta @get:a.B"}},
      {"kotlin", "val x get() = 1\nfun get() {}\nval get = 2", {"keyword val", "keyword get", "number 1", "keyword fun", "keyword val", "number 2"}},
      {"kotlin", "init { } init()", {"keyword init"}},
      {"kotlin", "constructor(x) constructor", {"keyword constructor"}},
      {"kotlin", "data class A\nval data = 1\nx.data", {"keyword data", "keyword class", "keyword val", "number 1"}},
      {"kotlin", "f: suspend () -> Unit", {"keyword suspend", "type Unit"}},
      {"kotlin", "fun Foo() = 1", {"keyword fun", "number 1"}},
      {"kotlin", "#!/usr/bin/env kotlin\nx", {"comment #!/usr/bin/env kotlin"}},
  });
}

TEST(JvmRulesTest, ScalaAndGroovy) {
  expectSpans({
      {"scala", "end foo\nx end y", {"keyword end"}},
      {"scala", "extension (x: Int) extension", {"keyword extension", "type Int"}},
      {"scala", "open class A\nval open = 1", {"keyword open", "keyword class", "keyword val", "number 1"}},
      {"scala", "val Foo = 1; `weird name` + 1", {"keyword val", "number 1", "number 1"}},
      {"scala", "s\"a $b\" raw\"\\n\"", {"string s\"a ", "meta $b", "string \"", "string raw\"\\n\""}},
      {"groovy", "#!/usr/bin/env groovy\ndef x = 1", {"comment #!/usr/bin/env groovy", "keyword def", "number 1"}},
      {"groovy", "a `b", {}},
  });
}

TEST(JvmRulesTest, CSharp) {
  expectSpans({
      {"csharp", "#region Name\n#if DEBUG\n#pragma warning disable", {"meta #region Name", "meta #if", "meta #pragma warning disable"}},
      {"csharp", "var @class = 1;", {"keyword var", "number 1"}},
      {"csharp", "[assembly: InternalsVisibleTo(\"x\")]\n[Obsolete, Serializable]",
       {"keyword assembly", "meta InternalsVisibleTo", "string \"x\"", "meta Obsolete", "meta Serializable"}},
      {"csharp", "void F([NotNull] string s) { a[Index] = 1; }",
       {"keyword void", "meta NotNull", "keyword string", "number 1"}},
      {"csharp", "List<int> a; Foo b; Foo? c; Foo[] d; Task<int>.Run; Foo.Bar();",
       {"type List", "keyword int", "type Foo", "type Foo", "type Foo", "type Task", "keyword int", "type Foo"}},
      {"csharp", "using System.Text;\nusing Alias = Foo.Bar;\nnamespace My.App;",
       {"keyword using", "keyword using", "type Foo", "keyword namespace"}},
      {"csharp", "Call(); Get<int>(x); x = (Foo)y; f(Foo);", {"keyword int", "type Foo"}},
      {"csharp", "class A : Base, IFace\n{", {"keyword class", "type A", "type Base", "type IFace"}},
      {"csharp", "int X { get; set; } x.get; async Task F() => await G();",
       {"keyword int", "keyword get", "keyword set", "keyword async", "type Task", "keyword await"}},
  });
}

}  // namespace
}  // namespace vexa

#include <gtest/gtest.h>

#include "vexa_highlight/tests/highlight_test_support.h"

namespace vexa {
namespace {

using testing::expectSpans;

TEST(ScriptScannersTest, Ruby) {
  expectSpans({
      {"ruby", "f(<<A, <<-B) + x\nbody #{a}\nA\n  b\n  B\nnil",
       {"string <<A", "string <<-B", "string body ", "meta #{", "meta }", "string \nA", "string   b\n  B",
        "literal nil"}},
      {"ruby", "x = <<~'Q'\n #{a}\n  Q\n", {"string <<~'Q'", "string  #{a}\n  Q"}},
      {"ruby", "x = <<A\n  A\n", {}},
      {"ruby", "x %(y)\na = %(y)\nx % y", {"string %(y)"}},
      {"ruby", "%w[a [b] c] + %i(a b) + %q{x}", {"string %w[a [b] c]", "literal %i(a b)", "string %q{x}"}},
      {"ruby", "%r{a/#{b}}ix", {"string %r{a/", "meta #{", "meta }", "string }ix"}},
      {"ruby", "x = 1 =begin\n=begin\nall\n=end tail\nnil", {"number 1", "keyword begin", "comment =begin\nall\n=end tail", "literal nil"}},
      {"ruby", "=begin\nopen", {"comment =begin\nopen"}},
      {"ruby", "if /a/ then", {"keyword if", "string /a/", "keyword then"}},
  });
}

TEST(ScriptScannersTest, Python) {
  expectSpans({
      {"python", "match x:\n  case [a]:\nmatch = 1\nmatch(x)\nx = case y",
       {"keyword match", "keyword case", "number 1"}},
      {"python", "f\"{x!r:>{width}} {{y}} {z['k']}\"",
       {"string f\"", "meta {", "meta {", "meta }", "meta }", "string  {{y}} ", "meta {", "string 'k'", "meta }",
        "string \""}},
      {"python", "class A(B): pass  # c", {"keyword class", "type A", "keyword pass", "comment # c"}},
      {"python", "'''a\nb''' b\"x\"", {"string '''a\nb'''", "string b\"x\""}},
  });
}

TEST(ScriptScannersTest, Sql) {
  expectSpans({
      {"sql", "E'a\\'b' 'a\\' 'it''s' N'x' \"q\"", {"string E'a\\'b'", "string 'a\\'", "string 'it''s'",
                                                  "string N'x'", "string \"q\""}},
      {"sql", "select $1, $$ x $$, $body$ y $body$, $ z", {"keyword select", "meta $1", "meta $$", "meta $$",
                                                          "meta $body$", "meta $body$"}},
      {"sql", "-- note\nINSERT INTO t VALUES (NULL, 'a\nb') -- x", {"comment -- note", "keyword INSERT", "keyword INTO",
                                                                  "keyword VALUES", "literal NULL", "string 'a\nb'",
                                                                  "comment -- x"}},
      {"sql", "select t.select from t", {"keyword select", "keyword from"}},
  });
}

TEST(ScriptScannersTest, Go) {
  expectSpans({
      {"go", "var x T\nreturn T", {"keyword var", "type T", "keyword return"}},
      {"go", "f(*Foo, *bar)", {"type Foo"}},
      {"go", "v.(T) Point{1} new(T)", {"type T", "type Point", "number 1", "type T"}},
      {"go", "var x pkg.Name", {"keyword var", "type Name"}},
      {"go", "func (r *R) M(a int) error", {"keyword func", "type R", "type int", "type error"}},
      {"go", "x := []byte(s); m := map[string]T{}", {"type byte", "keyword map", "type string", "type T"}},
  });
}

TEST(ScriptScannersTest, Rust) {
  expectSpans({
      {"rust", "let r#type = T; fn f<T>()", {"keyword let", "type T", "keyword fn", "type T"}},
      {"rust", "b\"x\" c\"y\" 'a'", {"string b\"x\"", "string c\"y\"", "string 'a'"}},
  });
}

TEST(ShellScannerTest, CommandPosition) {
  expectSpans({
      {"shell", "if true; then echo x; fi", {"keyword if", "literal true", "keyword then", "keyword echo", "keyword fi"}},
      {"shell", "echo if then", {"keyword echo"}},
      {"shell", "sudo echo hi; ls echo", {"keyword echo"}},
      {"shell", "export PATH=$PATH:/bin", {"keyword export", "meta PATH", "meta $PATH"}},
      {"shell", "FOO=1 BAR=2 make", {"meta FOO", "number 1", "meta BAR", "number 2"}},
      {"shell", "x==1", {}},
      // After "+=" no name stands right before the "=", so the 1 is no number; "a[2" is no assignment.
      {"shell", "a[2]=x n+=1 a[2 =y", {"meta a", "number 2", "meta n", "number 2"}},
      {"shell", "for f in *.txt; do echo in; done",
       {"keyword for", "keyword in", "keyword do", "keyword echo", "keyword done"}},
      {"shell", "echo 2>&1; a & b", {"keyword echo", "number 2", "number 1"}},
      {"shell", "x 1.5 42 1.5.2 10px", {"number 1.5", "number 42"}},
      {"shell", "a=(1 2 3)", {"meta a", "number 1", "number 2", "number 3"}},
      {"shell", "! echo; { echo; }; . ./env.sh", {"keyword echo", "keyword echo", "keyword ."}},
      {"shell", "echo $'it\\'s' x#y # c", {"keyword echo", "string $'it\\'s'", "comment # c"}},
      {"shell", "a\\\nb", {}},
  });
}

TEST(ShellScannerTest, HeredocsAndArithmetic) {
  expectSpans({
      {"shell", "cat <<EOF\nhome $HOME\nEOF\necho", {"string EOF", "string home ", "meta $HOME", "string \nEOF",
                                                      "keyword echo"}},
      {"shell", "cat <<'EOF'\n$HOME\nEOF", {"string 'EOF'", "string $HOME\nEOF"}},
      {"shell", "cat <<\\EOF\n$HOME\nEOF", {"string \\EOF", "string $HOME\nEOF"}},
      {"shell", "cat <<-EOF\n\t$x\n\tEOF\n", {"string EOF", "string \t", "meta $x", "string \n\tEOF"}},
      {"shell", "cat <<-EOF\n  EOF\n", {}},
      {"shell", "bash <<EOF\nif x; then\nEOF\n", {"string EOF", "keyword if", "keyword then", "string EOF"}},
      {"shell", "<<EOF cat\nexit\nEOF", {"string EOF", "keyword exit", "string EOF"}},
      {"shell", "echo $((1 << 2)) <<< x", {"keyword echo", "meta $(", "meta (", "number 1", "number 2", "meta )",
                                           "meta )"}},
  });
}

}  // namespace
}  // namespace vexa

#include <gtest/gtest.h>

#include "vexa_highlight/tests/highlight_test_support.h"

namespace vexa {
namespace {

using testing::expectSpans;

TEST(CssScannerTest, SelectorsDeclarationsAndValues) {
  expectSpans({
      {"css", "div.note #main::before {}", {"keyword div", "type .note", "type #main", "meta ::before"}},
      {"css", "a { color: #fff; margin: 2px !important }",
       {"keyword a", "property color", "number #fff", "property margin", "number 2px", "keyword !important"}},
      {"css", "p { border: solid rgba(0, 0, 0, .5); width: calc(100% - 2em) }",
       {"keyword p", "property border", "literal solid", "number 0", "number 0", "number 0", "number .5",
        "property width", "number 100%", "number 2em"}},
      {"css", "a { background: url(//x.org/a.png) }", {"keyword a", "property background", "string //x.org/a.png"}},
      {"css", "a { background: url(\"a.png\") }", {"keyword a", "property background", "string \"a.png\""}},
      {"css", "@media screen and (min-width: 600px) {}",
       {"keyword @media", "literal screen", "keyword and", "property min-width", "number 600px"}},
      {"css", "@media (width >= 600px) {}", {"keyword @media", "property width", "number 600px"}},
      {"css", "@supports selector(:has(a)) {}", {"keyword @supports", "meta :has"}},
      {"css", "nav { a:hover { color: red } }",
       {"keyword nav", "keyword a", "meta :hover", "property color", "literal red"}},
      {"css", "input[type=text], a[href^='x'] {}",
       {"keyword input", "property type", "string text", "keyword a", "property href", "string 'x'"}},
      {"css", "@font-face { unicode-range: U+0025-00FF, u+4??; }",
       {"keyword @font-face", "property unicode-range", "number U+0025-00FF", "number u+4??"}},
      {"css", "a { --gap: 1px; margin: var(--gap) }",
       {"keyword a", "property --gap", "number 1px", "property margin", "property --gap"}},
      {"css", "50% { top: 0 }", {"number 50%", "property top", "number 0"}},
      {"css", "a { content: \"x\n} b {}", {"keyword a", "property content", "string \"x", "keyword b"}},
      {"css", "}} a /* open", {"keyword a", "comment /* open"}},
  });
}

TEST(CssScannerTest, ScssAndLess) {
  expectSpans({
      {"scss", "$gap: 4px; // note\n.a { margin: $gap; }",
       {"meta $gap", "number 4px", "comment // note", "type .a", "property margin", "meta $gap"}},
      {"scss", ".a-#{$b} { c: \"x#{$d}y\" }",
       {"type .a-", "meta #{", "meta $b", "meta }", "property c", "string \"x", "meta #{", "meta $d", "meta }",
        "string y\""}},
      {"scss", "@mixin m { @include n; }\n%p { @extend %p; }",
       {"keyword @mixin", "keyword @include", "type %p", "keyword @extend", "type %p"}},
      {"scss", "@w: 10px;\na { width: @w; }", {"meta @w", "number 10px", "keyword a", "property width", "meta @w"}},
      {"scss", ".m when (@a > 0) {}", {"type .m", "keyword when", "meta @a", "number 0"}},
      {"scss", "a { b: math.div(1, 2) }", {"keyword a", "property b", "number 1", "number 2"}},
  });
}

TEST(MarkupScannerTest, ElementsAttributesAndText) {
  expectSpans({
      {"html", "<!-- c --><p class=\"a &amp; b\">x &lt; y</p>",
       {"comment <!-- c -->", "keyword p", "property class", "string \"a ", "literal &amp;", "string  b\"",
        "literal &lt;", "keyword p"}},
      {"html", "<!DOCTYPE html><br/><img src=a.png>",
       {"meta <!DOCTYPE html>", "keyword br", "keyword img", "property src", "string a.png"}},
      {"html", "<a style=\"color: red\">", {"keyword a", "property style", "string \"", "property color",
                                             "literal red", "string \""}},
      {"html", "<b onclick=\"go(1)\" on-click=\"x\">",
       {"keyword b", "property onclick", "string \"", "number 1", "string \"", "property on-click", "string \"x\""}},
      {"html", "{{ 1 }} and {{ 2\n}}", {"meta {{", "number 1", "meta }}"}},
      {"html", "&verylongname12; & x", {}},
      {"html", "<!-->x", {"comment <!-->"}},
      {"html", "<!-- open", {"comment <!-- open"}},
      {"xml", "<?xml version=\"1.0\"?><m xmlns:android=\"u\" tools:context='c'><![CDATA[<x>]]></m>",
       {"meta <?xml version=\"1.0\"?>", "keyword m", "property xmlns:android", "string \"u\"",
        "property tools:context", "string 'c'", "string <![CDATA[<x>]]>", "keyword m"}},
      {"xml", "<script>var a = 1;</script>", {"keyword script", "keyword script"}},
  });
}

TEST(MarkupScannerTest, EmbeddedScriptsAndStyles) {
  expectSpans({
      {"html", "<script type=module>null</script>", {"keyword script", "property type", "string module",
                                                     "literal null", "keyword script"}},
      {"html", "<script>null</SCRIPT>", {"keyword script", "literal null", "keyword SCRIPT"}},
      {"html", "<script type=\"text/plain\">null</script>", {"keyword script", "property type",
                                                             "string \"text/plain\"", "keyword script"}},
      {"html", "<script type=\"application/ld+json\">{\"a\": 1}</script>",
       {"keyword script", "property type", "string \"application/ld+json\"", "property \"a\"", "number 1",
        "keyword script"}},
      {"html", "<script lang=\"ts\">let a: number</script>",
       {"keyword script", "property lang", "string \"ts\"", "keyword let", "type number", "keyword script"}},
      {"html", "<script src=a.js />null", {"keyword script", "property src", "string a.js"}},
      {"html", "<style>a { color: red }</style>", {"keyword style", "keyword a", "property color", "literal red",
                                                   "keyword style"}},
      {"html", "<style lang=\"stylus\">a { }</style>", {"keyword style", "property lang", "string \"stylus\"",
                                                        "keyword style"}},
      {"html", "<style>a {", {"keyword style", "keyword a"}},
      {"html", "<a :p=\"null\" v-if=\"true\" [x]=\"1\">", {"keyword a", "property :p", "string \"",
                                                           "literal null", "string \"", "property v-if", "string \"",
                                                           "literal true", "string \"", "property [x]", "string \"",
                                                           "number 1", "string \""}},
  });
}

TEST(MarkdownScannerTest, Blocks) {
  expectSpans({
      {"markdown", "# Title\ntext\n> quote\n***\n", {"keyword # Title", "comment > quote", "meta ***"}},
      {"markdown", "```python\nNone\n```\n", {"meta ```python", "literal None", "meta ```"}},
      {"markdown", "```\nNone\n```", {"meta ```", "meta ```"}},
      {"markdown", "```{r}\nNone\n```", {"meta ```{r}", "meta ```"}},
      {"markdown", "~~~python\nNone\n````\nTrue", {"meta ~~~python", "literal None", "literal True"}},
      {"markdown", "Title `x`\n===\n", {"keyword Title `x`\n==="}},
      {"markdown", "text\n- - -\n", {"meta - - -"}},
      {"markdown", "\n    code\n", {"string code"}},
      {"markdown", "text\n    more\n* item\n    deeper", {"keyword *"}},
      {"markdown", "1) one\n1234567890. no", {"keyword 1)"}},
      {"markdown", "[^1]: note\n\n[a]: http://x 'T'", {"property http://x", "string 'T'"}},
      {"markdown", "<!--\na\nb\n--> rest\ntext `c`", {"comment <!--\na\nb\n-->", "string `c`"}},
      {"markdown", "---\ntitle: x\n---\n# H", {"meta ---", "property title", "string x", "meta ---", "keyword # H"}},
      {"markdown", "---\ntitle: x\n", {"meta ---"}},
      {"markdown", "<div>\n<b>x</b>\n\ntext", {"keyword div", "keyword b", "keyword b"}},
  });
}

TEST(MarkdownScannerTest, Inline) {
  expectSpans({
      {"markdown", "a `b` and ``c ` d`` e", {"string `b`", "string ``c ` d``"}},
      {"markdown", "a \\`b` c", {}},
      {"markdown", "see [t](http://x/(a) \"T\") <https://y> <a@b.org> a < b <br/>",
       {"property http://x/(a)", "string \"T\"", "property <https://y>", "property <a@b.org>", "keyword br"}},
      {"markdown", "a <!-- c --> b", {"comment <!-- c -->"}},
  });
}

}  // namespace
}  // namespace vexa

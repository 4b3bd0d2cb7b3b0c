#pragma once

#include "vexa_highlight/src/scanner.h"

// The scanner classes and hooks that language records name.
namespace vexa::highlight {

std::unique_ptr<Scanner> makeCScanner(const QString& text, const Language& language, CodeMarks& marks, int start, int end);
std::unique_ptr<Scanner> makeSwiftScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                          int end);
std::unique_ptr<Scanner> makeGoScanner(const QString& text, const Language& language, CodeMarks& marks, int start, int end);
std::unique_ptr<Scanner> makeRustScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                         int end);
std::unique_ptr<Scanner> makePythonScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                           int end);
std::unique_ptr<Scanner> makeRubyScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                         int end);
std::unique_ptr<Scanner> makeSqlScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                        int end);
std::unique_ptr<Scanner> makeShellScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                          int end);

void scanToml(const QString& text, const Language& language, CodeMarks& marks, int start, int end);
void scanCMake(const QString& text, const Language& language, CodeMarks& marks, int start, int end);
void scanMake(const QString& text, const Language& language, CodeMarks& marks, int start, int end);
void scanDocker(const QString& text, const Language& language, CodeMarks& marks, int start, int end);
void scanYaml(const QString& text, const Language& language, CodeMarks& marks, int start, int end);
void scanIgnore(const QString& text, const Language& language, CodeMarks& marks, int start, int end);
void scanCss(const QString& text, const Language& language, CodeMarks& marks, int start, int end, bool scss);
// A style attribute's value: bare declarations.
void scanInlineStyle(const QString& text, CodeMarks& marks, int start, int end);
void scanMarkup(const QString& text, const Language& language, CodeMarks& marks, int start, int end, bool html);
void scanMarkdown(const QString& text, const Language& language, CodeMarks& marks, int start, int end);
void scanIni(const QString& text, const Language& language, CodeMarks& marks, int start, int end, bool xcconfig);

// A "#!" line at the start of any line is a comment.
bool shebang(Scanner& scanner);
std::optional<CodeToken> javaWord(Scanner& scanner, std::u16string_view word, int start, std::optional<CodeToken> token);
std::optional<CodeToken> kotlinWord(Scanner& scanner, std::u16string_view word, int start, std::optional<CodeToken> token);
bool kotlinSpecial(Scanner& scanner);
std::optional<CodeToken> scalaWord(Scanner& scanner, std::u16string_view word, int start, std::optional<CodeToken> token);
bool scalaSpecial(Scanner& scanner);
std::optional<CodeToken> csharpWord(Scanner& scanner, std::u16string_view word, int start, std::optional<CodeToken> token);
bool csharpSpecial(Scanner& scanner);

}  // namespace vexa::highlight

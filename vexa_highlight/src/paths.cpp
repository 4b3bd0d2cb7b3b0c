#include <QHash>

#include "vexa_highlight/src/language.h"
#include "vexa_highlight/src/scanner.h"

namespace vexa::highlight {

namespace {

using Table = QHash<QString, QString>;

Table invert(std::initializer_list<std::pair<const char*, const char*>> groups) {
  Table table;
  for (const auto& [target, names] : groups) {
    for (const QString& name : QString::fromLatin1(names).split(QLatin1Char(' ')))
      table.insert(name, QString::fromLatin1(target));
  }
  return table;
}

const Table& fileNames() {
  static const Table table = invert({
      {"dockerfile", "dockerfile containerfile"},
      {"makefile", "makefile gnumakefile"},
      {"cmake", "cmakelists.txt"},
      {"groovy", "jenkinsfile"},
      {"ruby",
       "podfile gemfile rakefile fastfile appfile matchfile pluginfile brewfile dangerfile vagrantfile gymfile "
       "scanfile snapfile deliverfile guardfile capfile .irbrc .pryrc"},
      {"yaml", "pubspec.lock podfile.lock .metadata .clang-format .clang-tidy"},
      {"gitignore",
       ".gitignore .gitattributes .dockerignore .npmignore .prettierignore .eslintignore .vxignore .vscodeignore "
       ".gcloudignore .helmignore codeowners"},
      {"ini", ".editorconfig .gitconfig .gitmodules .npmrc .flake8 .pylintrc"},
      {"shell",
       ".bashrc .bash_profile .zshrc .zprofile .profile .zshenv .zlogin .zlogout .bash_aliases .bash_logout .kshrc "
       ".envrc pkgbuild"},
      {"json", ".babelrc .eslintrc .prettierrc .jshintrc .stylelintrc .swcrc .watchmanconfig"},
      {"toml", "cargo.lock poetry.lock uv.lock pipfile"},
  });
  return table;
}

const Table& extensions() {
  static const Table table = invert({
      {"dart", "dart"},
      {"javascript", "js mjs cjs"},
      {"jsx", "jsx"},
      {"typescript", "ts mts cts"},
      {"tsx", "tsx"},
      {"python", "py pyi pyw"},
      {"shell", "sh bash zsh ksh command"},
      {"ruby", "ru rb podspec gemspec rake"},
      {"json", "json jsonc json5 arb webmanifest code-workspace geojson jsonl ndjson"},
      {"yaml", "yaml yml"},
      {"toml", "toml"},
      {"ini", "ini cfg properties env"},
      {"xcconfig", "xcconfig"},
      {"swift", "swift swiftinterface"},
      {"kotlin", "kt kts"},
      {"java", "java"},
      {"csharp", "cs csx"},
      {"scala", "scala sc sbt"},
      {"groovy", "groovy gradle gvy gy"},
      {"c", "c"},
      {"cpp", "cpp cc cxx c++ hpp hh hxx h++ ipp inl tpp ixx cppm metal"},
      {"objective-c", "m mm pch"},
      {"go", "go"},
      {"rust", "rs"},
      {"sql", "sql"},
      {"css", "css pcss postcss"},
      {"scss", "scss less"},
      {"html", "html htm xhtml vue svelte"},
      {"xml",
       "xml plist storyboard xib svg xsd xsl xslt xcscheme xcworkspacedata entitlements csproj vcxproj props targets "
       "resx xaml iml xliff xlf xcprivacy xcsettings rss atom wsdl"},
      {"markdown", "md markdown mdx mdown mkd"},
      {"dockerfile", "dockerfile"},
      {"makefile", "mk mak"},
      {"cmake", "cmake"},
      {"diff", "diff patch rej"},
  });
  return table;
}

const Table& interpreters() {
  static const Table table = invert({
      {"shell", "sh bash zsh dash ksh ash"},
      {"python", "python python2 python3 pypy"},
      {"ruby", "jruby ruby"},
      {"rust", "rust-script"},
      {"javascript", "node nodejs bun"},
      {"typescript", "deno ts-node tsx"},
      {"dart", "dart"},
      {"swift", "swift"},
      {"makefile", "make"},
      {"groovy", "groovy"},
      {"kotlin", "kotlin"},
      {"scala", "scala"},
  });
  return table;
}

// Splits at runs of white space (the Overview's set).
QStringList splitWords(const QString& text) {
  QStringList words;
  QString current;
  for (const QChar c : text) {
    if (isWhiteSpace(c.unicode())) {
      if (!current.isEmpty()) words.append(std::exchange(current, QString()));
    } else {
      current.append(c);
    }
  }
  if (!current.isEmpty()) words.append(current);
  return words;
}

std::optional<QString> fromShebang(const QString& line) {
  const QStringList words = splitWords(line.mid(2));
  if (words.isEmpty()) return std::nullopt;
  QString program = words.first().mid(words.first().lastIndexOf(QLatin1Char('/')) + 1);
  if (program == QStringLiteral("env")) {
    program.clear();
    for (qsizetype i = 1; i < words.size(); ++i) {
      if (!words[i].startsWith(QLatin1Char('-'))) {
        program = words[i];
        break;
      }
    }
  }
  const Table& table = interpreters();
  if (const auto it = table.constFind(program); it != table.constEnd()) return *it;
  qsizetype cut = program.size();
  while (cut > 0 && (isDigit(program[cut - 1].unicode()) || program[cut - 1] == QLatin1Char('.')))
    --cut;
  if (const auto it = table.constFind(program.left(cut)); it != table.constEnd()) return *it;
  return std::nullopt;
}

}  // namespace

bool isWhiteSpace(char16_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

QString headerLanguage(const std::optional<QString>& firstLine) {
  const QString line = firstLine.value_or(QString());
  qsizetype i = 0;
  while (i < line.size() && isWhiteSpace(line[i].unicode())) ++i;
  const QStringView rest = QStringView(line).mid(i);
  if (rest.startsWith(QLatin1Char('@')) || rest.startsWith(QLatin1String("NS_"))) return QStringLiteral("objective-c");
  if (rest.startsWith(QLatin1Char('#'))) {
    qsizetype p = 1;
    while (p < rest.size() && (rest[p] == QLatin1Char(' ') || rest[p] == QLatin1Char('\t'))) ++p;
    const QStringView word = rest.mid(p);
    if (word.startsWith(QLatin1String("import")) &&
        (word.size() == 6 || !(word[6].isLetterOrNumber() || word[6] == QLatin1Char('_'))))
      return QStringLiteral("objective-c");
  }
  return QStringLiteral("cpp");
}

std::optional<QString> languageOf(const QString& path, const std::optional<QString>& firstLine) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  const QString name = path.mid(cut + 1).toLower();
  if (name.isEmpty()) return std::nullopt;
  if (const auto it = fileNames().constFind(name); it != fileNames().constEnd()) return *it;
  if (name.startsWith(QStringLiteral("dockerfile."))) return QStringLiteral("dockerfile");
  if (name == QStringLiteral(".env") || name.startsWith(QStringLiteral(".env."))) return QStringLiteral("ini");
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot > 0 || (dot == 0 && name.size() >= 2)) {
    const QString extension = name.mid(dot + 1);
    if (extension == QStringLiteral("h")) return headerLanguage(firstLine);
    if (const auto it = extensions().constFind(extension); it != extensions().constEnd()) return *it;
  }
  if (firstLine && firstLine->startsWith(QStringLiteral("#!"))) return fromShebang(*firstLine);
  return std::nullopt;
}

}  // namespace vexa::highlight

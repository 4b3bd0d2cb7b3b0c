#include <QHash>
#include <deque>
#include <string_view>

#include "vexa_highlight/src/language.h"
#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

// The word sets, as space-separated lists; "%c", "%script" and "%objcAt" stand for the shared lists.
constexpr const char* k_dart_keywords =
    "abstract as assert async await base break case catch class const continue covariant default "
    "deferred do dynamic else enum export extends extension external factory final finally for Function "
    "get hide if implements import in interface is late library mixin new of on operator part required "
    "rethrow return sealed set show static super switch sync this throw try type typedef var void when "
    "while with yield ";
constexpr const char* k_dart_literals =
    "true false null ";
constexpr const char* k_dart_types =
    "int double num bool ";
constexpr const char* k_javascript_keywords =
    "as async await break case catch class const constructor continue debugger default delete do else "
    "export extends finally for from function get if import in instanceof let new of return set static "
    "super switch this throw try typeof var void while with yield ";
constexpr const char* k_javascript_literals =
    "true false null undefined NaN Infinity ";
constexpr const char* k_javascript_typeIntroducers =
    "class extends new instanceof ";
constexpr const char* k_javascript_softKeywords =
    "get set static of from ";
constexpr const char* k_typescript_keywords =
    "%script abstract accessor asserts declare enum global implements infer interface is keyof module "
    "namespace override private protected public readonly satisfies type unique ";
constexpr const char* k_typescript_literals =
    "true false null undefined NaN Infinity ";
constexpr const char* k_typescript_types =
    "string number boolean any unknown never object symbol bigint A B C D E F G H I J K L M N O P Q R S "
    "T U V W X Y Z ";
constexpr const char* k_typescript_typeIntroducers =
    "class extends new instanceof interface implements type enum namespace ";
constexpr const char* k_typescript_softKeywords =
    "get set static of from abstract accessor asserts declare enum global implements infer interface is "
    "module namespace override private protected public readonly satisfies type unique ";
constexpr const char* k_json_literals =
    "true false null ";
constexpr const char* k_c_keywords =
    "asm auto break case char const continue default do double else enum extern float for goto if inline "
    "int long register restrict return short signed sizeof static struct switch typedef union unsigned "
    "void volatile while bool _Alignas _Alignof _Atomic _Bool _Complex _Generic _Imaginary _Noreturn "
    "_Static_assert _Thread_local alignas alignof constexpr static_assert thread_local typeof "
    "typeof_unqual __attribute__ __declspec __inline __inline__ __asm__ __restrict __typeof__ "
    "__extension__ __volatile__ __cdecl __stdcall __fastcall __forceinline _Nullable _Nonnull "
    "_Null_unspecified ";
constexpr const char* k_c_literals =
    "true false NULL nullptr ";
constexpr const char* k_c_typeIntroducers =
    "struct union enum ";
constexpr const char* k_cpp_keywords =
    "%c catch class concept consteval constinit co_await co_return co_yield decltype delete explicit "
    "export final friend mutable namespace new noexcept operator override private protected public "
    "requires static_cast dynamic_cast const_cast reinterpret_cast template this throw try typeid "
    "typename using virtual wchar_t char8_t char16_t char32_t and and_eq bitand bitor compl not not_eq "
    "or or_eq xor xor_eq instancetype nullable nonnull __weak __strong __block __kindof __autoreleasing "
    "__unsafe_unretained IBOutlet IBAction ";
constexpr const char* k_cpp_literals =
    "true false NULL nullptr YES NO nil Nil ";
constexpr const char* k_cpp_typeIntroducers =
    "struct union enum class typename namespace concept using ";
constexpr const char* k_cpp_atKeywords =
    "%objcAt ";
constexpr const char* k_objc_keywords =
    "%c id self super _cmd instancetype in oneway bycopy byref nullable nonnull null_unspecified "
    "null_resettable __block __weak __strong __kindof __autoreleasing __unsafe_unretained __bridge "
    "__bridge_transfer __bridge_retained __covariant __contravariant IBOutlet IBAction IBInspectable "
    "IB_DESIGNABLE ";
constexpr const char* k_objc_literals =
    "true false NULL nil Nil YES NO ";
constexpr const char* k_objc_types =
    "BOOL SEL IMP ";
constexpr const char* k_objc_typeIntroducers =
    "struct union enum ";
constexpr const char* k_objc_atKeywords =
    "interface implementation end property synthesize dynamic protocol optional required class selector "
    "import autoreleasepool try catch finally throw encode public private protected package available "
    "synchronized compatibility_alias defs ";
constexpr const char* k_swift_keywords =
    "actor any as associatedtype async await borrowing break case catch class consume consuming continue "
    "convenience default defer deinit didSet distributed do dynamic else enum extension fallthrough "
    "fileprivate final for func get guard if import in indirect infix init inout internal is isolated "
    "lazy let macro mutating nonisolated nonmutating open operator optional override package postfix "
    "precedencegroup prefix private protocol public repeat required rethrows return self Self sending "
    "set some static struct subscript super switch throw throws try typealias unowned var weak where "
    "while willSet ";
constexpr const char* k_swift_literals =
    "true false nil ";
constexpr const char* k_swift_types =
    "URL UUID ";
constexpr const char* k_java_keywords =
    "abstract assert boolean break byte case catch char class const continue default do double else enum "
    "exports extends final finally float for goto if implements import instanceof int interface long "
    "module native new package permits private protected public record requires return sealed short "
    "static strictfp super switch synchronized this throw throws transient try var void volatile when "
    "while yield ";
constexpr const char* k_java_literals =
    "true false null ";
constexpr const char* k_java_atKeywords =
    "interface ";
constexpr const char* k_kotlin_keywords =
    "abstract actual annotation as break by catch class companion const constructor continue crossinline "
    "data do else enum expect external final finally for fun get if import in infix init inline inner "
    "interface internal is lateinit noinline object open operator out override package private protected "
    "public reified return sealed set super suspend tailrec this throw try typealias typeof val value "
    "var vararg when where while ";
constexpr const char* k_kotlin_literals =
    "true false null ";
constexpr const char* k_scala_keywords =
    "abstract case catch class def derives do else end enum export extends extension final finally for "
    "forSome given if implicit import infix inline lazy match new object opaque open override package "
    "private protected return sealed super then this throw trait transparent try type using val var "
    "while with yield ";
constexpr const char* k_scala_literals =
    "true false null ";
constexpr const char* k_groovy_keywords =
    "abstract as assert boolean break byte case catch char class const continue def default do double "
    "else enum extends final finally float for goto if implements import in instanceof int interface "
    "long native new package private protected public return short static strictfp super switch "
    "synchronized this throw throws trait transient try var void volatile while ";
constexpr const char* k_groovy_literals =
    "true false null ";
constexpr const char* k_csharp_keywords =
    "abstract and as async await base bool break byte case catch char checked class const continue "
    "decimal default delegate do double dynamic else enum event explicit extern finally fixed float for "
    "foreach get global goto if implicit in init int interface internal is lock long nameof namespace "
    "new nint not notnull nuint object operator or out override params partial private protected public "
    "readonly record ref required return sbyte sealed set short sizeof stackalloc static string struct "
    "switch this throw try typeof uint ulong unchecked unmanaged unsafe ushort using var virtual void "
    "volatile when where while with yield ";
constexpr const char* k_csharp_literals =
    "true false null ";
constexpr const char* k_csharp_typeIntroducers =
    "class struct record interface enum new is as ";
constexpr const char* k_go_keywords =
    "break case chan const continue default defer else fallthrough for func go goto if import interface "
    "map package range return select struct switch type var ";
constexpr const char* k_go_literals =
    "true false nil iota ";
constexpr const char* k_go_types =
    "any bool byte comparable complex64 complex128 error float32 float64 int int8 int16 int32 int64 rune "
    "string uint uint8 uint16 uint32 uint64 uintptr ";
constexpr const char* k_go_typeIntroducers =
    "type ";
constexpr const char* k_rust_keywords =
    "as async await break const continue crate dyn else enum extern fn for if impl in let loop match mod "
    "move mut pub ref return self Self static struct super trait type union unsafe use where while ";
constexpr const char* k_rust_literals =
    "true false ";
constexpr const char* k_rust_types =
    "i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64 bool char str ";
constexpr const char* k_python_keywords =
    "and as assert async await break case class continue def del elif else except finally for from "
    "global if import in is lambda match nonlocal not or pass raise return try while with yield self cls ";
constexpr const char* k_python_literals =
    "True False None NotImplemented Ellipsis __debug__ ";
constexpr const char* k_python_types =
    "int float str bytes bool list dict set tuple object complex frozenset bytearray ";
constexpr const char* k_python_typeIntroducers =
    "class ";
constexpr const char* k_shell_keywords =
    "if then else elif fi for in do done while until case esac function select time coproc alias "
    "autoload bindkey break builtin cd command continue declare echo eval exec exit export getopts hash "
    "kill let local popd printf pushd pwd read readonly return set setopt shift shopt source test trap "
    "type typeset ulimit umask unalias unset unsetopt wait zstyle ";
constexpr const char* k_shell_literals =
    "true false ";
constexpr const char* k_ruby_keywords =
    "alias and begin break case class def defined? do else elsif end ensure for if in module next not or "
    "redo require require_relative rescue retry return self super then undef unless until when while "
    "yield attr_reader attr_writer attr_accessor private protected public private_constant "
    "module_function include extend prepend raise fail __FILE__ __LINE__ __dir__ __method__ ";
constexpr const char* k_ruby_literals =
    "true false nil ";
constexpr const char* k_sql_keywords =
    "add after all alter analyze and any as asc auto_increment autoincrement before begin between by "
    "cascade case cast check collate column commit concurrently conflict constraint create cross "
    "current_date current_time current_timestamp current_user database declare default deferrable "
    "deferred delete desc distinct do drop each else elsif end escape except exception execute exists "
    "explain extension fetch filter first following for foreign from full function grant group having if "
    "ilike immediate in index initially inner insert instead intersect into is join key language last "
    "lateral left like limit loop materialized natural not nothing nulls of offset on only or order "
    "outer over partition pragma preceding primary procedure raise recursive references rename replace "
    "restrict return returning returns revoke right rollback row rows savepoint schema select sequence "
    "set some table temp temporary then to transaction trigger truncate unbounded union unique unsigned "
    "update using vacuum values view when where window with without zone ";
constexpr const char* k_sql_literals =
    "null true false ";
constexpr const char* k_sql_types =
    "bigint bigserial binary blob bool boolean bytea char character cidr citext date datetime decimal "
    "double enum float inet int integer interval json jsonb longtext mediumint mediumtext money nchar "
    "numeric nvarchar precision real serial smallint smallserial text time timestamp timestamptz timetz "
    "tinyint tinytext tsvector uuid varbinary varchar varying xml ";

// Owns the words the sets view.
std::u16string_view keep(const QString& word) {
  static std::deque<std::u16string> store;
  store.emplace_back(reinterpret_cast<const char16_t*>(word.utf16()), size_t(word.size()));
  return store.back();
}

WordSet words(const char* list) {
  WordSet set;
  for (const QString& word : QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (word == QStringLiteral("%c")) {
      set.merge(words(k_c_keywords));
    } else if (word == QStringLiteral("%script")) {
      set.merge(words(k_javascript_keywords));
    } else if (word == QStringLiteral("%objcAt")) {
      set.merge(words(k_objc_atKeywords));
    } else {
      set.insert(keep(word));
    }
  }
  return set;
}

Language code() { return Language{}; }

Language kindOnly(Kind kind) {
  Language l;
  l.kind = kind;
  l.lineComments = {};
  l.blockComment.reset();
  l.quotes.clear();
  return l;
}

Language javascript(bool jsx) {
  Language l = code();
  l.keywords = words(k_javascript_keywords);
  l.literals = words(k_javascript_literals);
  l.typeIntroducers = words(k_javascript_typeIntroducers);
  l.softKeywords = words(k_javascript_softKeywords);
  l.quotes = u"\"'`";
  l.multilineQuotes = u"`";
  l.interpolatingQuotes = u"`";
  l.interpolation = Interp::dollarBrace;
  l.annotations = true;
  l.regexLiterals = true;
  l.jsxElements = jsx;
  l.wordChars = u"$";
  l.memberNames = true;
  l.shebangComment = true;
  return l;
}

Language typescript(bool jsx) {
  Language l = javascript(jsx);
  l.keywords = words(k_typescript_keywords);
  l.literals = words(k_typescript_literals);
  l.types = words(k_typescript_types);
  l.typeIntroducers = words(k_typescript_typeIntroducers);
  l.softKeywords = words(k_typescript_softKeywords);
  return l;
}

void setStart(Language& l, StartFlag flag, size_t unit) {
  if (unit < 128) l.starts[unit] |= flag;
}

void derive(Language& l) {
  size_t words = l.literals.size() + l.keywords.size() + l.softKeywords.size() + l.types.size() + l.typeIntroducers.size();
  size_t slotCount = 16;
  while (slotCount < words * 4) slotCount *= 2;
  l.roleSlots.assign(slotCount, {});
  l.roleMask = slotCount - 1;
  auto role = [&](const WordSet& set, unsigned char bit) {
    for (const auto word : set) l.addRole(word, bit);
  };
  role(l.literals, kLiteral);
  role(l.keywords, kKeyword);
  role(l.softKeywords, kSoftKeyword);
  role(l.types, kTypeWord);
  role(l.typeIntroducers, kTypeIntroducer);
  for (const auto& marker : l.lineComments) setStart(l, kStartsComment, marker[0]);
  if (l.blockComment) setStart(l, kStartsComment, l.blockComment->first[0]);
  if (l.shebangComment) setStart(l, kStartsComment, '#');
  for (const char16_t q : l.quotes) setStart(l, kStartsString, q);
  for (const auto& prefix : l.stringPrefixes) {
    setStart(l, kStartsString, prefix[0]);
    if (l.prefixAnyCase && prefix[0] >= 'a' && prefix[0] <= 'z') setStart(l, kStartsString, prefix[0] - 32);
  }
  if (l.hashLiterals) setStart(l, kStartsString, '#');
  // Forms of the languages' own scanners: "=begin" comments, SQL's prefixed strings, Swift's "#" literals.
  if (l.rubySyntax) setStart(l, kStartsComment, '=');
  // Every unit any special rule, hook or scanner class acts on (a superset is harmless).
  for (const char c : std::string_view("$#/<:@_.[`%\n")) setStart(l, kStartsSpecial, size_t(c));
  l.specialEverywhere = l.scanner == makeShellScanner;
  if (l.scanner == makeSqlScanner) {
    for (const char c : {'E', 'e', 'N', 'n', 'X', 'x', 'B', 'b'}) setStart(l, kStartsString, size_t(c));
  }
}

struct Table {
  std::deque<Language> records;
  QHash<QString, const Language*> byId;
  QHash<QString, QString> aliases;

  const Language* add(const QString& id, Language language) {
    language.id = id;
    derive(language);
    records.push_back(std::move(language));
    byId.insert(id, &records.back());
    return &records.back();
  }
};

Table makeTable() {
  Table t;
  // dart
  {
    Language l = code();
    l.keywords = words(k_dart_keywords);
    l.literals = words(k_dart_literals);
    l.types = words(k_dart_types);
    l.nestedComments = true;
    l.tripleQuotes = true;
    l.stringPrefixes = {u"r"};
    l.rawPrefixLetters = u"r";
    l.interpolatingQuotes = u"\"'";
    l.interpolation = Interp::dollar;
    l.annotations = true;
    t.add(QStringLiteral("dart"), std::move(l));
  }
  // web
  t.byId.insert(QStringLiteral("jsx"), t.add(QStringLiteral("javascript"), javascript(true)));
  t.add(QStringLiteral("typescript"), typescript(false));
  t.add(QStringLiteral("tsx"), typescript(true));
  {
    Language l = code();
    l.literals = words(k_json_literals);
    l.capitalisedTypes = false;
    l.propertyKeys = true;
    l.signedNumbers = true;
    t.add(QStringLiteral("json"), std::move(l));
  }
  t.add(QStringLiteral("css"), kindOnly(Kind::css));
  t.add(QStringLiteral("scss"), kindOnly(Kind::scss));
  t.add(QStringLiteral("html"), kindOnly(Kind::html));
  // C family
  {
    Language l = code();
    l.keywords = words(k_c_keywords);
    l.literals = words(k_c_literals);
    l.typeIntroducers = words(k_c_typeIntroducers);
    l.stringPrefixes = {u"u8", u"L", u"u", u"U"};
    l.hashDirectives = true;
    l.scanner = makeCScanner;
    t.add(QStringLiteral("c"), std::move(l));
  }
  {
    Language l = code();
    l.keywords = words(k_cpp_keywords);
    l.literals = words(k_cpp_literals);
    l.typeIntroducers = words(k_cpp_typeIntroducers);
    l.atKeywords = words(k_cpp_atKeywords);
    l.stringPrefixes = {u"u8R", u"LR", u"uR", u"UR", u"u8", u"R", u"L", u"u", u"U", u"@"};
    l.rawPrefixLetters = u"R";
    l.annotations = true;
    l.hashDirectives = true;
    l.scanner = makeCScanner;
    t.add(QStringLiteral("cpp"), std::move(l));
  }
  {
    Language l = code();
    l.keywords = words(k_objc_keywords);
    l.literals = words(k_objc_literals);
    l.types = words(k_objc_types);
    l.typeIntroducers = words(k_objc_typeIntroducers);
    l.atKeywords = words(k_objc_atKeywords);
    l.stringPrefixes = {u"@", u"u8", u"L", u"u", u"U"};
    l.annotations = true;
    l.hashDirectives = true;
    l.scanner = makeCScanner;
    t.add(QStringLiteral("objective-c"), std::move(l));
  }
  {
    Language l = code();
    l.keywords = words(k_swift_keywords);
    l.literals = words(k_swift_literals);
    l.types = words(k_swift_types);
    l.nestedComments = true;
    l.quotes = u"\"";
    l.tripleQuotes = true;
    l.interpolatingQuotes = u"\"";
    l.interpolation = Interp::swift;
    l.annotations = true;
    l.regexLiterals = true;
    l.hashLiterals = true;
    l.scanner = makeSwiftScanner;
    t.add(QStringLiteral("swift"), std::move(l));
  }
  // JVM and C#
  {
    Language l = code();
    l.keywords = words(k_java_keywords);
    l.literals = words(k_java_literals);
    l.atKeywords = words(k_java_atKeywords);
    l.tripleQuotes = true;
    l.annotations = true;
    l.wordHook = javaWord;
    t.add(QStringLiteral("java"), std::move(l));
  }
  {
    Language l = code();
    l.keywords = words(k_kotlin_keywords);
    l.literals = words(k_kotlin_literals);
    l.nestedComments = true;
    l.tripleQuotes = true;
    l.rawTripleQuotes = true;
    l.interpolatingQuotes = u"\"";
    l.interpolation = Interp::dollar;
    l.annotations = true;
    l.wordHook = kotlinWord;
    l.specialHook = kotlinSpecial;
    t.add(QStringLiteral("kotlin"), std::move(l));
  }
  {
    Language l = code();
    l.keywords = words(k_scala_keywords);
    l.literals = words(k_scala_literals);
    l.nestedComments = true;
    l.tripleQuotes = true;
    l.rawTripleQuotes = true;
    l.stringPrefixes = {u"raw", u"s", u"f"};
    l.rawPrefixLetters = u"w";
    l.interpolationPrefixLetters = u"sfr";
    l.interpolation = Interp::dollar;
    l.annotations = true;
    l.wordHook = scalaWord;
    l.specialHook = scalaSpecial;
    t.add(QStringLiteral("scala"), std::move(l));
  }
  {
    Language l = code();
    l.keywords = words(k_groovy_keywords);
    l.literals = words(k_groovy_literals);
    l.tripleQuotes = true;
    l.interpolatingQuotes = u"\"";
    l.interpolation = Interp::dollar;
    l.annotations = true;
    l.regexLiterals = true;
    l.dottedInterpolation = true;
    l.specialHook = shebang;
    t.add(QStringLiteral("groovy"), std::move(l));
  }
  {
    Language l = code();
    l.keywords = words(k_csharp_keywords);
    l.literals = words(k_csharp_literals);
    l.typeIntroducers = words(k_csharp_typeIntroducers);
    l.tripleQuotes = true;
    l.rawTripleQuotes = true;
    l.stringPrefixes = {u"$@", u"@$", u"@", u"$"};
    l.interpolationPrefixLetters = u"$";
    l.doubledPrefixLetters = u"@";
    l.interpolation = Interp::braces;
    l.capitalisedTypes = false;
    l.hashDirectives = true;
    l.wordHook = csharpWord;
    l.specialHook = csharpSpecial;
    t.add(QStringLiteral("csharp"), std::move(l));
  }
  // scripts
  {
    Language l = code();
    l.keywords = words(k_go_keywords);
    l.literals = words(k_go_literals);
    l.types = words(k_go_types);
    l.typeIntroducers = words(k_go_typeIntroducers);
    l.quotes = u"\"'`";
    l.multilineQuotes = u"`";
    l.rawQuotes = u"`";
    l.capitalisedTypes = false;
    l.scanner = makeGoScanner;
    t.add(QStringLiteral("go"), std::move(l));
  }
  {
    Language l = code();
    l.keywords = words(k_rust_keywords);
    l.literals = words(k_rust_literals);
    l.types = words(k_rust_types);
    l.nestedComments = true;
    l.multilineQuotes = u"\"";
    l.stringPrefixes = {u"br", u"cr", u"b", u"r", u"c"};
    l.rawPrefixLetters = u"r";
    l.rustSyntax = true;
    l.scanner = makeRustScanner;
    t.add(QStringLiteral("rust"), std::move(l));
  }
  {
    Language l = code();
    l.keywords = words(k_python_keywords);
    l.literals = words(k_python_literals);
    l.types = words(k_python_types);
    l.typeIntroducers = words(k_python_typeIntroducers);
    l.lineComments = {u"#"};
    l.blockComment.reset();
    l.tripleQuotes = true;
    l.stringPrefixes = {u"rb", u"br", u"fr", u"rf", u"r", u"b", u"f", u"u"};
    l.prefixAnyCase = true;
    l.interpolationPrefixLetters = u"fF";
    l.interpolation = Interp::braces;
    l.annotations = true;
    l.memberNames = true;
    l.scanner = makePythonScanner;
    t.add(QStringLiteral("python"), std::move(l));
  }
  {
    Language l = code();
    l.keywords = words(k_shell_keywords);
    l.literals = words(k_shell_literals);
    l.lineComments = {u"#"};
    l.blockComment.reset();
    l.hashAfterSpace = true;
    l.quotes = u"\"'`";
    l.multilineQuotes = u"\"'`";
    l.rawQuotes = u"'";
    l.interpolatingQuotes = u"\"";
    l.interpolation = Interp::shell;
    l.capitalisedTypes = false;
    l.dollarVariables = true;
    l.scanner = makeShellScanner;
    t.add(QStringLiteral("shell"), std::move(l));
  }
  {
    Language l = code();
    l.keywords = words(k_ruby_keywords);
    l.literals = words(k_ruby_literals);
    l.lineComments = {u"#"};
    l.blockComment.reset();
    l.quotes = u"\"'`";
    l.multilineQuotes = u"\"'`";
    l.interpolatingQuotes = u"\"`";
    l.interpolation = Interp::hashBrace;
    l.regexLiterals = true;
    l.rubySyntax = true;
    l.memberNames = true;
    l.scanner = makeRubyScanner;
    t.add(QStringLiteral("ruby"), std::move(l));
  }
  {
    Language l = code();
    l.keywords = words(k_sql_keywords);
    l.literals = words(k_sql_literals);
    l.types = words(k_sql_types);
    l.lineComments = {u"--"};
    l.quotes = u"'\"`";
    l.annotations = true;
    l.capitalisedTypes = false;
    l.caseInsensitive = true;
    l.memberNames = true;
    l.scanner = makeSqlScanner;
    t.add(QStringLiteral("sql"), std::move(l));
  }
  // configuration
  t.add(QStringLiteral("yaml"), kindOnly(Kind::yaml));
  t.add(QStringLiteral("toml"), kindOnly(Kind::toml));
  t.add(QStringLiteral("ini"), kindOnly(Kind::ini));
  t.add(QStringLiteral("xcconfig"), kindOnly(Kind::xcconfig));
  t.add(QStringLiteral("gitignore"), kindOnly(Kind::ignore));
  t.add(QStringLiteral("dockerfile"), kindOnly(Kind::docker));
  t.add(QStringLiteral("makefile"), kindOnly(Kind::make));
  t.add(QStringLiteral("cmake"), kindOnly(Kind::cmake));
  t.add(QStringLiteral("markdown"), kindOnly(Kind::markdown));
  t.add(QStringLiteral("xml"), kindOnly(Kind::xml));
  t.add(QStringLiteral("diff"), kindOnly(Kind::diff));

  const char* aliases[][2] = {
      {"javascript", "js mjs cjs node"}, {"jsx", "javascriptreact"}, {"typescript", "ts mts cts"},
      {"tsx", "typescriptreact"}, {"json", "jsonc json5 arb jsonl"}, {"scss", "less"}, {"css", "postcss pcss"},
      {"html", "htm xhtml vue svelte"}, {"cpp", "h c++ cc cxx hpp hh hxx metal"},
      {"objective-c", "objc objectivec obj-c m mm objective-cpp objective-c++ objc++ objcpp"},
      {"kotlin", "kt kts"}, {"csharp", "cs c#"}, {"groovy", "gradle"}, {"scala", "sbt"},
      {"python", "py py3 python3"}, {"shell", "sh bash zsh ksh console shellsession shellscript"},
      {"go", "golang"}, {"rust", "rs"}, {"ruby", "rb podfile gemfile podspec"},
      {"sql", "postgres postgresql pgsql plpgsql mysql sqlite"}, {"yaml", "yml"},
      {"ini", "properties env dotenv cfg editorconfig gitconfig gitmodules npmrc"},
      {"xml", "plist svg storyboard xib xsd xsl xslt"}, {"markdown", "md mdx"},
      {"dockerfile", "docker containerfile"}, {"makefile", "make mk"}, {"diff", "patch"},
      {"gitignore", "ignore gitattributes dockerignore"}};
  for (const auto& [target, names] : aliases) {
    for (const QString& alias : QString::fromLatin1(names).split(QLatin1Char(' ')))
      t.aliases.insert(alias, QString::fromLatin1(target));
  }
  return t;
}

const Table& table() {
  static const Table t = makeTable();
  return t;
}

}  // namespace

void Language::addRole(std::u16string_view word, unsigned char role) {
  for (size_t i = WordHash()(word) & roleMask;; i = (i + 1) & roleMask) {
    Slot& slot = roleSlots[i];
    if (slot.word.empty()) slot.word = word;
    if (slot.word == word) {
      slot.roles |= role;
      return;
    }
  }
}

const Language* languageRecord(const QString& id) {
  const Table& t = table();
  const QString key = id.toLower();
  if (const Language* language = t.byId.value(key)) return language;
  const auto alias = t.aliases.constFind(key);
  return alias == t.aliases.constEnd() ? nullptr : t.byId.value(*alias);
}

}  // namespace vexa::highlight
